#pragma once

#include "assistant/MemoryNotes.h"

#include <QDialog>
#include <QUuid>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pellora {

// A note being written or edited; every opening of the editor starts a new one.
struct NoteDraft {
    QUuid id = QUuid::createUuid();
    std::optional<MemoryNote> original;
    QString title;
    QString text;

    explicit NoteDraft(const std::optional<MemoryNote>& note = std::nullopt);
};

// The sheet over the preferences window in which a note is written. Cancel (or Escape) writes
// nothing; Save writes the note and closes, or says why it couldn't and keeps the draft.
class NoteEditor : public QDialog {
    Q_OBJECT
public:
    NoteEditor(NoteDraft draft, QWidget* parent);

    const NoteDraft& draft() const { return m_draft; }
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* textField() const { return m_text; }
    QPushButton* saveButton() const { return m_save; }
    // The message beside the buttons; empty while there is none.
    QString error() const;

    void save();

    static QString titleTakenText();
    static QString failedText();

private:
    NoteDraft m_draft;
    QLineEdit* m_title;
    QPlainTextEdit* m_text;
    QLabel* m_error;
    QPushButton* m_save;
};

}  // namespace pellora
