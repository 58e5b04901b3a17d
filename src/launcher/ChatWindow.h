#pragma once

#include "assistant/Action.h"
#include "launcher/ChatSession.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace pellora {

class ChatView;

// The chat's window: Tab completes a mode prefix and Up and Down step through the prompt
// history in its message field, as in the launcher.
class ChatFrame : public QWidget {
    Q_OBJECT
public:
    explicit ChatFrame(ChatSession& session);
    ChatView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChatView* m_view;
};

// The chat window's owner: one session for the life of the process, and the window, made on
// the first show and kept when closed. Main thread only.
class ChatWindow {
public:
    static ChatWindow& shared();
    static void resetShared();  // tests

    ChatSession& session() { return *m_session; }
    ChatFrame* window() const { return m_window.get(); }

    // Continues the given conversation: the session takes it (the field and the error are
    // cleared; a message still in flight later adds to it), and the window comes to the front.
    void show(const std::vector<Exchange>& thread);

private:
    ChatWindow();

    std::unique_ptr<ChatSession> m_session;
    std::unique_ptr<ChatFrame> m_window;
};

}  // namespace pellora
