#pragma once

// Notes that teach the assistant how the user works: plain-text or Markdown files in one folder.
// The prompt side reads the folder afresh on every request; the preferences edit it through the
// shared object.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pellora {

struct MemoryNote {
    QString url;  // the file's absolute path; the note's identity
    QString title;  // the file name without its extension
    QString text;  // the file's first MemoryNotes::readBytes bytes
    bool cut = false;  // the file holds more than that

    bool operator==(const MemoryNote&) const = default;
};

class MemoryNotes : public QObject {
    Q_OBJECT
public:
    // Made on first use (main thread); resetShared() drops it (tests).
    static MemoryNotes& shared();
    static void resetShared();

    // "Notes" beside memory.json, created when missing.
    static QString folder();
    static const QSet<QString>& fileTypes();  // md, txt, markdown, text
    // The budget of note text in a prompt, in characters.
    static constexpr qsizetype budget = 8000;
    // How much of a note file is read, ranked and shown: a huge note would otherwise cost every
    // prompt its whole length in time and memory.
    static constexpr qint64 readBytes = 64 * 1024;

    // The folder's readable notes, in the Finder's title order. Any thread.
    static QList<MemoryNote> load();
    // The notes to show in full for a request, best first. Any thread.
    static QList<MemoryNote> relevant(const QString& request);
    // Every note for a prompt: the relevant ones in full (cut at the budget), the others by title;
    // with paths, each names its file. Empty when there are no notes. Any thread.
    static QString promptBlock(const QString& request, bool withPaths);

    const QList<MemoryNote>& notes() const { return m_notes; }
    void reload();

    enum class SaveResult { saved, titleTaken, failed };
    // Writes a note under a file name made from the title; nothing is written when another file
    // has that name, and the replaced note's old file goes only once the new one is complete.
    // `why`, when given, gets the reason of a failed write. Main thread.
    SaveResult saveNote(const QString& title, const QString& text, const std::optional<MemoryNote>& replacing,
                        QString* why = nullptr);
    bool save(const QString& title, const QString& text, const std::optional<MemoryNote>& replacing) {
        return saveNote(title, text, replacing) == SaveResult::saved;
    }
    // Moves the note's file to the trash. Main thread.
    void remove(const MemoryNote& note);
    // A file an import did not add: its name (with extension) and why; no reason when it is not
    // UTF-8 text.
    struct ImportFailure {
        QString fileName;
        std::optional<QString> reason;
        bool operator==(const ImportFailure&) const = default;
    };
    // Adds each file as a new note, numbering titles that clash with any note file (readable or
    // not) or anything else in the folder; returns the files that were not added. Main thread.
    QList<ImportFailure> importFiles(const QStringList& paths);

signals:
    void notesChanged();

private:
    MemoryNotes();

    QList<MemoryNote> m_notes;
};

}  // namespace pellora
