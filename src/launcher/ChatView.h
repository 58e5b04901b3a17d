#pragma once

#include "assistant/Action.h"

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pellora {

class ChatSession;
class PlainButton;
class PromptField;
class Spinner;
class SymbolView;

// One exchange of the chat: the question in small print, the answer, and a copy button.
class ChatTurn : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCopyReset = 1.8;

    explicit ChatTurn(QWidget* parent = nullptr);

    void setExchange(const Exchange& exchange);
    const Exchange& exchange() const { return m_exchange; }
    bool copied() const { return m_copied; }
    // Puts the answer on the clipboard and shows "Copied" for 1.8 s.
    void copy();

    QLabel* questionLabel() const { return m_question; }
    QLabel* answerLabel() const { return m_answer; }
    PlainButton* copyButton() const { return m_copy; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void setCopied(bool copied);
    void applyColors();

    Exchange m_exchange;
    bool m_copied = false;
    SymbolView* m_symbol;
    QLabel* m_question;
    QLabel* m_answer;
    PlainButton* m_copy;
};

// The chat window's content: the conversation, a spinner while a message is handled, the last
// error, and the message field with its send button. Redrawn from the session.
class ChatView : public QWidget {
    Q_OBJECT
public:
    explicit ChatView(ChatSession& session, QWidget* parent = nullptr);

    PromptField* field() const { return m_field; }
    PlainButton* sendButton() const { return m_send; }
    QLabel* errorLabel() const { return m_error; }
    Spinner* spinner() const { return m_spinner; }
    QScrollArea* scrollArea() const { return m_scroll; }
    const std::vector<ChatTurn*>& turns() const { return m_turns; }

    // What the send button shows: the trimmed input (spaces and tabs) is not empty.
    bool canSend() const;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void syncThread();
    void syncInput();
    void syncBusy();
    void syncError();
    void syncSendButton();
    void sendLater();
    void scrollToBottomOf(QWidget* item);

    ChatSession& m_session;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    std::vector<ChatTurn*> m_turns;
    Spinner* m_spinner;
    QLabel* m_error;
    PromptField* m_field;
    PlainButton* m_send;
    bool m_focusedOnce = false;
};

}  // namespace pellora
