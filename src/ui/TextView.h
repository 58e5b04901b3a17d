#pragma once

#include <QString>

class QWidget;

namespace pellora::text_view {

// The widget of `window` that has the keyboard focus when it is a text field (a line edit or a
// text edit); nullptr otherwise.
QWidget* focused(QWidget* window);
bool isTextView(const QWidget* w);

QString text(const QWidget* view);
// Replaces the whole text as if typed (the field's change signals fire).
void replace(QWidget* view, const QString& text);
// Inserts at the end of the text as if typed.
void append(QWidget* view, const QString& text);
// An empty selection at the end of the text.
void moveCaretToEnd(QWidget* view);

}  // namespace pellora::text_view
