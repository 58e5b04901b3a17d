#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QKeyEvent;
class QWidget;

namespace pellora {

// The last hundred submitted prompts, shared by the launcher and the chat window, kept in the
// user defaults under "promptHistory". Up and Down step through them, keeping the half-typed
// prompt as a draft. Main thread only.
class PromptHistory {
public:
    static constexpr int kLimit = 100;

    // Reads "promptHistory" once (missing or not a list of texts: empty).
    PromptHistory();

    static PromptHistory& shared();
    static void resetShared();

    const QStringList& items() const { return m_items; }
    std::optional<int> index() const { return m_index; }
    const QString& draft() const { return m_draft; }

    // Stores the trimmed text as the newest entry (moving an equal entry); empty text is ignored.
    // Ends any stepping.
    void add(const QString& text);
    // The text to show for one step older or newer from the field's current text, or nullopt
    // when the key should go on to the field.
    std::optional<QString> step(bool older, const QString& current);

    // Up/Down without modifiers in the window's focused text field; true when consumed.
    static bool recallOnArrow(const QKeyEvent& event, QWidget* window);

private:
    QStringList m_items;
    std::optional<int> m_index;
    QString m_draft;
};

}  // namespace pellora
