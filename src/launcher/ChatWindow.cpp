/*
 * Keeps the one chat window with its session, and handles the message field's special keys before
 * the widgets see them. ChatWindow owns both: the session exists from the start, the frame from
 * the first show(). The view refers to the session, so m_session is declared first and thereby
 * destroyed last.
 */
#include "launcher/ChatWindow.h"

#include "core/PointerLocation.h"
#include "launcher/ChatView.h"
#include "launcher/ModeCompletionHint.h"
#include "launcher/PromptHistory.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace pellora {

namespace {
// Built on first use; after a reset the slot is empty and shared() fills it with a new owner.
std::unique_ptr<ChatWindow>& sharedSlot() {
    static std::unique_ptr<ChatWindow> s;
    return s;
}
}  // namespace

ChatFrame::ChatFrame(ChatSession& session) : m_view(new ChatView(session, this)) {
    setWindowTitle(QStringLiteral("Pellora Assistant"));
    // Closing this window as the last one must not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(560, 520);
    auto* close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // Forces the native window into being; before that windowHandle() is null and could take no
    // filter.
    winId();
    windowHandle()->installEventFilter(this);
}

bool ChatFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Key presses reach the QWindow before the focused widget, where Tab would move the focus.
        // Returning true keeps a handled key from going further.
        if (ModeCompletionHint::completeOnTab(key, this) || PromptHistory::recallOnArrow(key, this)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

ChatWindow::ChatWindow() : m_session(std::make_unique<ChatSession>()) {}

ChatWindow& ChatWindow::shared() {
    auto& s = sharedSlot();
    if (!s) s.reset(new ChatWindow());
    return *s;
}

void ChatWindow::resetShared() { sharedSlot().reset(); }

void ChatWindow::show(const std::vector<Exchange>& thread) {
    m_session->setThread(thread);
    m_session->setInput(QString());
    m_session->setError(std::nullopt);
    // Placed when it is made, on the pointer's screen or else the primary one; later shows leave
    // it where the user moved it.
    if (!m_window) {
        m_window = std::make_unique<ChatFrame>(*m_session);
        const auto pointer = pointerLocation();
        QScreen* screen = pointer ? QGuiApplication::screenAt(*pointer) : nullptr;
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

}  // namespace pellora
