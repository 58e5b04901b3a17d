#pragma once

#include <QSize>
#include <QString>

#include <memory>

class QWidget;

namespace pellora::plain_window {

// An ordinary top-level window with a title, centred on the screen under the pointer; closing
// only hides it.
std::unique_ptr<QWidget> make(const QString& title, QSize size, bool resizable);

// Shows the window, brings it in front of the other applications' windows and gives it the
// keyboard.
void bringToFront(QWidget& window);

}  // namespace pellora::plain_window
