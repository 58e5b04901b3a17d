#pragma once

#include "assistant/MemoryNotes.h"
#include "preferences/FormParts.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace pellora {

class NoteEditor;

// "Memory notes": the notes that teach the assistant, with the note editor, importing files and
// the notes folder.
class MemoryNotesSection : public form::FormSection {
    Q_OBJECT
public:
    explicit MemoryNotesSection(QWidget* parent = nullptr);

    // The files chosen to import, in the picker's order; nullopt when the picker was cancelled.
    std::function<std::optional<QStringList>()> chooseFiles;

    // Opens the editor on a new draft of the note (an empty one without a note).
    void edit(const std::optional<MemoryNote>& note);
    NoteEditor* editor() const;
    void importNotes();
    QString importMessage() const { return m_importMessage.value_or(QString()); }

    static QString preview(const QString& text);
    static std::optional<QStringList> pickFiles();

private:
    void rebuild();

    form::RowStack* m_list;
    QWidget* m_messageRow;
    QLabel* m_message;
    std::optional<QString> m_importMessage;
    QPointer<NoteEditor> m_editor;
};

}  // namespace pellora
