/*
 * Builds titled top-level windows that callers keep and reuse: make returns one still hidden, and
 * bringToFront puts it on screen at each request.
 */
#include "preferences/PlainWindow.h"

#include "core/PointerLocation.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

namespace pellora::plain_window {

std::unique_ptr<QWidget> make(const QString& title, QSize size, bool resizable) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    // Without this, closing the last visible window could end the whole application.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    // There is no application menu bar to carry the usual Close item.
    auto* close = new QShortcut(QKeySequence::Close, window.get());
    QObject::connect(close, &QShortcut::activated, window.get(), &QWidget::close);
    if (resizable) window->resize(size);
    else window->setFixedSize(size);
    const auto pointer = pointerLocation();
    QScreen* screen = pointer ? QGuiApplication::screenAt(*pointer) : nullptr;
    // screenAt gives null for a point that lies on no screen.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), size);
        // A 620 by 760 window on a 1920 by 1080 area at the origin gets its top left corner at
        // (650, 160).
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return window;
}

void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace pellora::plain_window
