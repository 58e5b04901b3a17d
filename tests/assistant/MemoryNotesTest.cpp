/*
 * Checks how the user's notes are loaded, chosen for the prompt, saved, imported and removed,
 * using real files in the notes folder. Tests put files there directly or go through
 * MemoryNotes::shared(), then compare the folder's contents, the list of notes and the prompt
 * text. Two rules run through them: a title becomes a file name, so it is cleaned, shortened and
 * kept apart from names already there, and an operation that fails leaves the existing files as
 * they were. Prompt text is bounded too: when the notes are too long together, only those that
 * match the request are shown.
 */
#include "assistant/MemoryNotes.h"

#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pellora {
namespace {

using testing::ScopedEnv;

// Compared word for word with the start of the prompt block, including the line break in front, so
// a change of wording has to be made here as well.
const QString kHeader =
    "\nThe user's notes (their own guidance and samples, e.g. how they write messages or PR descriptions). When you "
    "write text for the user, follow the matching note's style, format and tone; samples show the shape, not the "
    "content to copy.\n";

class MemoryNotesTest : public testing::PlatformTest {
protected:
    QString folder() const { return m_folders->applicationSupport() + "/Pellora/Notes"; }
    QString path(const QString& fileName) const { return folder() + "/" + fileName; }

    void writeNote(const QString& fileName, const QByteArray& text) {
        QDir().mkpath(folder());
        QFile f(path(fileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A file that can't be opened gives "<missing>", so it is never mistaken for an empty note.
    QByteArray read(const QString& fileName) const {
        QFile f(path(fileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Hidden files are listed too, so a temporary file left behind under a dot name would show up.
    // Folders are left out, and the order puts capitals before small letters: "Plan.md" comes
    // before "ideas.md".
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    static QStringList titles(const QList<MemoryNote>& notes) {
        QStringList out;
        for (const auto& n : notes) out << n.title;
        return out;
    }
    // Filler text of exactly `n` characters whose words match nothing.
    static QByteArray filler(qsizetype n) { return QByteArray("zq ").repeated(n / 3 + 1).left(n); }
};

TEST_F(MemoryNotesTest, LoadsNoteFilesInFinderOrder) {
    writeNote("note 10.md", "ten");
    writeNote("Note 2.TXT", "two");
    writeNote("alpha.markdown", "a");
    writeNote(".hidden.text", "h");
    writeNote("image.png", "png");
    writeNote("README", "no extension");
    writeNote("broken.md", "\xff\xfe not utf-8");
    QDir().mkpath(path("folder.md"));
    const auto notes = MemoryNotes::load();
    // Case is ignored and numbers go by value, so "Note 2" comes before "note 10". The extension
    // counts in any case, a hidden file is a note like others, and a file that isn't UTF-8 is left
    // out whole, as is a folder with a note's name.
    EXPECT_EQ(titles(notes), (QStringList{".hidden", "alpha", "Note 2", "note 10"}));
    EXPECT_EQ(notes[2], (MemoryNote{path("Note 2.TXT"), "Note 2", "two"}));
    EXPECT_EQ(MemoryNotes::shared().notes(), notes);
}

TEST_F(MemoryNotesTest, NoNotesNoBlock) {
    EXPECT_EQ(MemoryNotes::promptBlock("anything", false), "");
    // No note was written here, so asking for the block must leave an empty folder for the user's
    // notes.
    EXPECT_TRUE(QFileInfo(folder()).isDir());
}

TEST_F(MemoryNotesTest, WithinTheBudgetEveryNoteIsShownInFull) {
    writeNote("b.md", filler(2000));
    writeNote("a.md", "  Sign off with -- Jo  \n\n");
    writeNote("c.md", filler(2900));
    writeNote("blank.md", " \n\t\n");
    // With everything fitting, the request plays no part: no note matches it, and they still come
    // in the order of their names. The blank note has nothing to show and is only listed.
    EXPECT_EQ(titles(MemoryNotes::relevant("unrelated")), (QStringList{"a", "b", "c"}));
    const QString block = MemoryNotes::promptBlock("unrelated", false);
    EXPECT_EQ(block, kHeader + "- blank (not shown)\n" + "\n### a\nSign off with -- Jo\n" + "\n### b\n" +
                         QString(filler(2000)).trimmed() + "\n" + "\n### c\n" + QString(filler(2900)).trimmed() + "\n");
}

TEST_F(MemoryNotesTest, OverTheBudgetOnlyMatchingNotesAreShown) {
    // The opening words are 16 and 26 characters long, so each of these two notes has exactly
    // 6000.
    writeNote("PR descriptions.md", "Write it short. " + filler(6000 - 16));
    writeNote("Release notes.md", "We write these for users. " + filler(6000 - 26));
    writeNote("Recipes.md", filler(500));

    // The word "the" does occur inside "these" in the release notes, but a part of a word is no
    // match.
    EXPECT_TRUE(MemoryNotes::relevant("the and of").isEmpty());
    EXPECT_EQ(MemoryNotes::promptBlock("the and of", false),
              kHeader + "- PR descriptions (not shown)\n- Recipes (not shown)\n- Release notes (not shown)\n");

    const auto shown = MemoryNotes::relevant("write a PR description");
    // PR descriptions matches in its title and comes first; Release notes is there only for the
    // word "write" in its text.
    ASSERT_EQ(titles(shown), (QStringList{"PR descriptions", "Release notes"}));
    const QString block = MemoryNotes::promptBlock("write a PR description", false);
    const QString release = QString::fromUtf8(read("Release notes.md"));
    // The better match is shown whole with 6000 characters and the next gets the 2000 that are
    // left, 8000 in all. The cut is marked, so the reader can tell that the note goes on.
    EXPECT_EQ(block, kHeader + "- Recipes (not shown)\n" + "\n### PR descriptions\n" +
                         QString::fromUtf8(read("PR descriptions.md")).trimmed() + "\n" + "\n### Release notes\n" +
                         release.left(2000) + "\n[\u2026cut]\n");
}

TEST_F(MemoryNotesTest, ScoresDistinctWordsAndTitlesTenfold) {
    // The three notes come to more than 9000 characters together. That is needed here: when all
    // notes fit, they are listed by name and the scores would not show.
    writeNote("many.md", QByteArray("deploy ").repeated(20) + filler(3000));
    writeNote("both.md", "deploy the server. " + filler(3000));
    writeNote("Server setup.md", filler(3000));
    // both: 2 text words; many: 1 (counted once); "Server setup": 10 for its title.
    EXPECT_EQ(titles(MemoryNotes::relevant("deploy server")), (QStringList{"Server setup", "both", "many"}));
}

TEST_F(MemoryNotesTest, BlockWithPathsNamesEveryFile) {
    writeNote("Style.md", "Short sentences. " + filler(8000));
    writeNote("Other.md", filler(100));
    const QString block = MemoryNotes::promptBlock("style", true);
    // With paths asked for, a note that is left out carries its path and a hint to read it, so its
    // text can still be fetched; a shown note has the path in its heading.
    EXPECT_TRUE(block.startsWith(kHeader + "- Other (not shown; read " + path("Other.md") + " if it applies)\n" +
                                 "\n### Style (" + path("Style.md") + ")\nShort sentences."))
        << block.left(600).toStdString();
    EXPECT_TRUE(block.endsWith("\n[\u2026cut]\n"));
}

TEST_F(MemoryNotesTest, SavingDerivesTheFileName) {
    auto& notes = MemoryNotes::shared();
    QSignalSpy changed(&notes, &MemoryNotes::notesChanged);
    EXPECT_TRUE(notes.save("a/b: c.", "first", std::nullopt));
    // Slash and colon each become a hyphen and the dot at the end is dropped.
    EXPECT_EQ(read("a-b- c.md"), "first");
    // Nothing is left of this title once blanks and dots are gone, so the note is called Untitled.
    EXPECT_TRUE(notes.save(" ... ", "dots", std::nullopt));
    EXPECT_EQ(read("Untitled.md"), "dots");
    EXPECT_FALSE(notes.save("", "again", std::nullopt));  // Untitled.md exists
    EXPECT_EQ(read("Untitled.md"), "dots");
    EXPECT_TRUE(notes.save(QString(100, 'x'), "long", std::nullopt));
    EXPECT_EQ(read(QString(80, 'x') + ".md"), "long");
    // Four saves were tried; the refused one sends no signal.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(notes.notes().size(), 3);
}

TEST_F(MemoryNotesTest, EditingKeepsTheExtensionAndRefusesClashes) {
    writeNote("Old.txt", "old text");
    writeNote("Taken.txt", "other");
    QDir().mkpath(path("Folder.txt"));
    auto& notes = MemoryNotes::shared();
    // A copy, which goes on naming the note as it was when the list changes with the next save.
    const MemoryNote old = notes.notes()[0];
    ASSERT_EQ(old.title, "Old");

    EXPECT_TRUE(notes.save("Old", "new text", old));  // its own file is overwritten
    EXPECT_EQ(read("Old.txt"), "new text");

    const MemoryNote edited = notes.notes()[0];
    EXPECT_FALSE(notes.save("Taken", "x", edited));
    // Folder.txt is a folder and so not in the list of notes; the clash is found on disk, not in
    // the list.
    EXPECT_FALSE(notes.save("Folder", "x", edited));  // also a name that is no note
    EXPECT_EQ(read("Old.txt"), "new text");
    EXPECT_EQ(read("Taken.txt"), "other");

    EXPECT_TRUE(notes.save("Renamed", "moved", edited));
    // A rename leaves no file under the old name, and .txt is kept although new notes get .md.
    EXPECT_EQ(files(), (QStringList{"Renamed.txt", "Taken.txt"}));
    EXPECT_EQ(read("Renamed.txt"), "moved");
    EXPECT_EQ(titles(notes.notes()), (QStringList{"Renamed", "Taken"}));
}

TEST_F(MemoryNotesTest, AFailedWriteIsNotATakenTitleAndLosesNothing) {
    writeNote("Old.md", "old text");
    writeNote("Taken.md", "other");
    auto& notes = MemoryNotes::shared();
    const MemoryNote old = notes.notes()[0];
    using R = MemoryNotes::SaveResult;
    EXPECT_EQ(notes.saveNote("Taken", "x", old), R::titleTaken);
    // Eighty four-byte characters make a file name longer than the file system takes.
    QString tooLong;
    // Each character is two QChars and four bytes in UTF-8, so 80 make 320 bytes where 255 are
    // usual for a name. The title limit must count characters: cut to 80 QChars, the name would
    // have 160 bytes and the save would work.
    for (int i = 0; i < 80; ++i) tooLong += QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(notes.saveNote(tooLong, "renamed", old), R::failed);
    EXPECT_EQ(notes.saveNote(tooLong, "new", std::nullopt), R::failed);
    // Neither the failed rename nor the failed new note leaves a partial file, hidden ones
    // included.
    EXPECT_EQ(files(), (QStringList{"Old.md", "Taken.md"}));
    EXPECT_EQ(read("Old.md"), "old text");
    EXPECT_EQ(notes.saveNote("Old", "edited", old), R::saved);
    EXPECT_EQ(read("Old.md"), "edited");
}

// A huge note costs no more than its first readBytes: only that is read, ranked and shown, it is
// marked as cut, and it can't be saved back over the whole file.
TEST_F(MemoryNotesTest, AHugeNoteIsReadOnlyToItsBound) {
    const qint64 bound = MemoryNotes::readBytes;
    // One character of two bytes sits across the bound; a word far past it matches nothing.
    writeNote("Huge.md", "x" + QByteArray("\xc3\xa9").repeated(bound / 2) + filler(4 << 20) + " deployment");
    writeNote("Small.md", "small");
    const auto notes = MemoryNotes::load();
    ASSERT_EQ(titles(notes), (QStringList{"Huge", "Small"}));
    EXPECT_TRUE(notes[0].cut);
    EXPECT_FALSE(notes[1].cut);
    // The halved character is dropped, and the note isn't refused as invalid UTF-8 because of it.
    // For a bound of 8 that leaves "x" and 8 / 2 - 1 = 3 characters.
    EXPECT_EQ(notes[0].text, "x" + QString(bound / 2 - 1, QChar(0xe9)));
    EXPECT_FALSE(MemoryNotes::promptBlock("deployment", false).contains("### Huge"));
    const QString block = MemoryNotes::promptBlock("huge", false);
    EXPECT_TRUE(block.contains("### Huge\nx"));
    // The 200 leave room for headings, the list of notes not shown and the mark of the cut, which
    // come on top of the budget.
    EXPECT_LE(block.size(), MemoryNotes::budget + kHeader.size() + 200);

    using R = MemoryNotes::SaveResult;
    QString why;
    EXPECT_EQ(MemoryNotes::shared().saveNote("Huge", "edited", notes[0], &why), R::failed);
    EXPECT_EQ(why, "the note is too long to edit here");
    // The file still has every byte: 1 for the "x", the bound, 4 MiB of filler and 11 for the last
    // word with its blank.
    EXPECT_EQ(QFileInfo(path("Huge.md")).size(), 1 + bound + (4 << 20) + 11);
}

TEST_F(MemoryNotesTest, ImportNumbersClashesAndReportsNonText) {
    writeNote("ideas.md", "mine");
    QDir().mkpath(m_dir.filePath("in/b"));
    // Makes a file to import and returns its path. It uses EXPECT because ASSERT can't be used in
    // a function that returns a value.
    const auto source = [this](const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath("in/" + name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QStringList given{source("Ideas.txt", "imported"), source("Paper.pdf", "%PDF-1.7\n\xff\xd8\xff\x00\x9c"),
                            source("b/Ideas.markdown", "second"), m_dir.filePath("in/missing.md"),
                            source("Plan.text", "plan")};
    auto& notes = MemoryNotes::shared();
    using F = MemoryNotes::ImportFailure;
    // Only failures are returned, in the order given. A file that isn't text has no reason
    // attached; for other failures the reason is spelled out. One failure doesn't stop the files
    // after it.
    EXPECT_EQ(notes.importFiles(given), (QList<F>{{"Paper.pdf", std::nullopt}, {"missing.md", "not found"}}));
    // Imports are stored as .md whatever they were, and case is ignored when names are compared.
    // So Ideas.txt clashes with ideas.md and becomes "Ideas 2", and Ideas.markdown then finds both
    // taken and becomes "Ideas 3".
    EXPECT_EQ(files(), (QStringList{"Ideas 2.md", "Ideas 3.md", "Plan.md", "ideas.md"}));
    EXPECT_EQ(read("Ideas 2.md"), "imported");
    EXPECT_EQ(read("Ideas 3.md"), "second");
    EXPECT_EQ(notes.notes().size(), 4);
}

// Nothing in the folder is overwritten and nothing chosen is dropped without a word.
TEST_F(MemoryNotesTest, ImportNumbersPastWhatIsNoNoteAndSaysWhatWasNotAdded) {
    writeNote("Ideas.md", "\xff\xfe not utf-8");  // a note the list can't show
    QDir().mkpath(path("Plan.md"));                 // a folder with a note's name
    QDir().mkpath(m_dir.filePath("in/Folder.txt"));
    // No extension, so ".md" makes the note's file name longer than the file system takes;
    // flags are one character of eight bytes each, so the title is not cut.
    QString longName;
    for (int i = 0; i < 31; ++i) longName += QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
    longName += "abcdef";
    // 31 flags of 8 bytes and 6 letters make 254: the source file can just be created, while ".md"
    // brings the note's name to 257, past the usual limit of 255.
    ASSERT_EQ(QFile::encodeName(longName).size(), 254);
    const auto source = [this](const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath("in/" + name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        f.write(bytes);
        return f.fileName();
    };
    const QStringList given{source("Ideas.txt", "ideas"), source("Plan.txt", "plan"), m_dir.filePath("in/Folder.txt"),
                            source(longName, "long")};

    auto& notes = MemoryNotes::shared();
    const auto failures = notes.importFiles(given);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0], (MemoryNotes::ImportFailure{"Folder.txt", "a folder"}));
    EXPECT_EQ(failures[1].fileName, longName);
    // The system's own text for the error is passed on as the reason.
    EXPECT_EQ(failures[1].reason, QString("File name too long"));
    // The list of notes shows neither the unreadable Ideas.md nor the folder Plan.md, yet both
    // names count as taken, so the imports are numbered past them.
    EXPECT_EQ(files(), (QStringList{"Ideas 2.md", "Ideas.md", "Plan 2.md"}));
    EXPECT_EQ(read("Ideas 2.md"), "ideas");
    EXPECT_EQ(read("Ideas.md"), "\xff\xfe not utf-8");
    EXPECT_EQ(read("Plan 2.md"), "plan");
}

TEST_F(MemoryNotesTest, ImportingALongNameTwiceNumbersWithinTheTitleLength) {
    // Three times 47 characters without the last blank are 140, far more than a title may have.
    const QString stem = QString("Quarterly planning notes for the platform team ").repeated(3).trimmed();  // > 80
    ASSERT_GT(stem.size(), 80);
    QDir().mkpath(m_dir.filePath("in"));
    QFile f(m_dir.filePath("in/" + stem + ".txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plan");
    f.close();
    auto& notes = MemoryNotes::shared();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(notes.importFiles({f.fileName()}).isEmpty());
    // The number is part of the 80 characters: " 2" takes two, so 78 of the name remain. Added
    // behind a full 80 it would be cut off again, and the name would clash as before.
    QStringList expected{stem.left(80) + ".md", stem.left(78) + " 2.md", stem.left(78) + " 3.md"};
    // files() is sorted by name, so the expected names have to be as well.
    expected.sort();
    EXPECT_EQ(files(), expected) << files().join(" | ").toStdString();
}

TEST_F(MemoryNotesTest, NotesAreTheUsersAloneAndFifosAreSkipped) {
    ASSERT_TRUE(MemoryNotes::shared().save("Private", "mine", std::nullopt));
    // Permission bits of a path, or -1 if it can't be read, which equals no mode expected below.
    const auto mode = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(path("Private.md")), 0600);
    EXPECT_EQ(mode(folder()), 0700);
    EXPECT_EQ(mode(m_folders->applicationSupport() + "/Pellora"), 0700);

    // Opening a FIFO for reading waits for a writer, and none ever comes here: if load() opened it
    // that way, the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.md")).constData(), 0600), 0);
    EXPECT_EQ(titles(MemoryNotes::load()), QStringList{"Private"});
}

TEST_F(MemoryNotesTest, RemoveMovesTheFileToTheTrash) {
    const QString data = m_dir.filePath("xdg-data");
    QDir().mkpath(data);
    // The trash lies below the data folder, so this keeps the test out of the user's own trash and
    // lets it look inside.
    const ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(data));
    writeNote("Gone.md", "bye");
    writeNote("Kept.md", "stay");
    auto& notes = MemoryNotes::shared();
    // Gone.md sorts before Kept.md, so it is the first note in the list.
    notes.remove(notes.notes()[0]);
    EXPECT_EQ(files(), QStringList{"Kept.md"});
    EXPECT_EQ(titles(notes.notes()), QStringList{"Kept"});
    QFile trashed(data + "/Trash/files/Gone.md");
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    // The file can be recovered with its contents: it was moved, not deleted.
    EXPECT_EQ(trashed.readAll(), "bye");
}

}  // namespace
}  // namespace pellora
