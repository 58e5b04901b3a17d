// The "Memory notes" rows over a temporary notes folder: list, add, edit, import, remove into the
// trash, and a save that fails.
#include "PreferencesFixture.h"

#include "assistant/MemoryNotes.h"
#include "preferences/MemoryNotesSection.h"
#include "preferences/NoteEditor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The tests work the "Memory notes" rows and the note sheet as a user would, then compare the
// files in the folder with the rows and messages shown. Notes are mostly written before
// view().show(), because the rows are read from the folder when the form comes on screen. The
// sheet is reached through section().editor() while it is open, and a QPointer kept beside it
// tells when it has been deleted.
class MemoryNotesSectionTest : public testing::PreferencesTest {
public:
    QString folder() const { return MemoryNotes::folder(); }
    void writeNote(const QString& fileName, const QByteArray& text) {
        QFile f(folder() + "/" + fileName);
        // A failed ASSERT here leaves just this helper; the test that called it goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read(const QString& fileName) const {
        QFile f(folder() + "/" + fileName);
        // The marker keeps a file that can't be opened from passing for an empty note.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    MemoryNotesSection& section() { return *view().memoryNotes(); }

    // Each note row's title and preview, in order.
    QStringList rows() {
        QStringList out;
        for (auto* edit : section().findChildren<QPushButton*>())
            if (edit->text() == "Edit" && !edit->parentWidget()->isHidden()) {
                // Relies on the order of the row's labels: title, preview and, for a note past the
                // bound, a third with the warning.
                const auto labels = edit->parentWidget()->findChildren<QLabel*>();
                out << labels[0]->text() + " | " + labels[1]->text();
            }
        return out;
    }
    QPushButton* editButton(const QString& title) { return named<QPushButton>("Edit " + title); }
    // The sheet's Save, after typing into its fields as given.
    NoteEditor& editor() {
        // Call this only while a sheet is open.
        EXPECT_NE(section().editor(), nullptr);
        return *section().editor();
    }
    void type(const QString& title, const QString& text) {
        editor().titleField()->setText(title);
        editor().textField()->setPlainText(text);
    }
};

TEST_F(MemoryNotesSectionTest, ListsTheFolderEachTimeTheFormComesOnScreen) {
    writeNote("PR descriptions.md", "  Short.\nThen a list.\n\n");
    writeNote("blank.txt", "\n \n");
    view().show();
    // The preview drops outer white space and joins lines with a space; a note of nothing but
    // white space has an empty one. "blank" comes before "PR", so letter case doesn't decide the
    // order.
    EXPECT_EQ(rows(), (QStringList{"blank | ", "PR descriptions | Short. Then a list."}));
    writeNote("Added by hand.markdown", "hi");
    // Hiding and showing again is what makes the form read the folder anew.
    view().hide();
    view().show();
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(rows()[0], "Added by hand | hi");
}

TEST_F(MemoryNotesSectionTest, ANotePastTheBoundSaysSoAndIsNotEditedHere) {
    // Five bytes repeated readBytes times make a file five times readBytes long.
    writeNote("Huge.md", QByteArray("word ").repeated(MemoryNotes::readBytes));
    writeNote("Small.md", "small");
    view().show();
    ASSERT_NE(editButton("Huge"), nullptr);
    EXPECT_FALSE(editButton("Huge")->isEnabled());
    EXPECT_TRUE(editButton("Small")->isEnabled());
    const auto labels = editButton("Huge")->parentWidget()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[2]->text(), "Longer than 64 KB: the assistant reads only its beginning.");
    EXPECT_EQ(editButton("Small")->parentWidget()->findChildren<QLabel*>().size(), 2);
}

TEST_F(MemoryNotesSectionTest, AddingANoteWritesItAndClosesTheSheet) {
    view().show();
    named<QPushButton>("Add note")->click();
    ASSERT_NE(section().editor(), nullptr);
    EXPECT_EQ(editor().windowTitle(), "New note");
    type(" \t ", "text");
    EXPECT_FALSE(editor().saveButton()->isEnabled());  // spaces and tabs are no title
    type("  How I write PR descriptions ", "Say why.");
    ASSERT_TRUE(editor().saveButton()->isEnabled());
    // Becomes null when the sheet is deleted, which the wait after Ctrl+S looks for.
    QPointer<NoteEditor> sheet = section().editor();
    // Ctrl+S belongs to the active window. The window manager may activate the form after the
    // sheet (the form maps later): the sheet is made active again until it stays so, and the key
    // follows in the same turn of the event loop, before anything can change that.
    ASSERT_TRUE(testing::waitUntil([&] {
        if (QApplication::activeWindow() == sheet) return true;
        sheet->activateWindow();
        return false;
    }));
    QTest::keyClick(editor().titleField(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(testing::waitUntil([&] { return !sheet; }));
    // The spaces around the typed title are gone from the file name, and a new note gets the .md
    // extension.
    EXPECT_EQ(files(), QStringList{"How I write PR descriptions.md"});
    EXPECT_EQ(read("How I write PR descriptions.md"), "Say why.");
    EXPECT_EQ(rows(), QStringList{"How I write PR descriptions | Say why."});
}

TEST_F(MemoryNotesSectionTest, EditingRefusesATakenTitleAndChangesNothing) {
    writeNote("Old.txt", "old");
    writeNote("Taken.txt", "other");  // an edited note keeps its extension
    view().show();
    editButton("Old")->click();
    EXPECT_EQ(editor().windowTitle(), "Edit note");
    EXPECT_EQ(editor().titleField()->text(), "Old");
    type("Taken", "changed");
    // A refused save must leave the sheet open, since the second attempt below goes on in the same
    // one.
    editor().save();
    EXPECT_EQ(editor().error(), "Another note already has this title.");
    EXPECT_TRUE(editor().isVisible());
    EXPECT_EQ(editor().titleField()->text(), "Taken");  // the draft as typed
    EXPECT_EQ(files(), (QStringList{"Old.txt", "Taken.txt"}));
    EXPECT_EQ(read("Old.txt"), "old");
    EXPECT_EQ(read("Taken.txt"), "other");

    type("Renamed", "changed");
    editor().save();
    // The file is renamed, not copied: Old.txt must not remain beside Renamed.txt.
    EXPECT_EQ(files(), (QStringList{"Renamed.txt", "Taken.txt"}));
    EXPECT_EQ(read("Renamed.txt"), "changed");
}

TEST_F(MemoryNotesSectionTest, ASaveThatFailsSaysSoAndKeepsTheNote) {
    writeNote("Old.md", "old");
    view().show();
    editButton("Old")->click();
    QString tooLong;  // a file name longer than the file system takes
    // Each character takes four bytes in UTF-8, so 80 of them make 320 bytes, over the 255 that
    // common Linux file systems allow for a name, though the title is just 80 characters long.
    for (int i = 0; i < 80; ++i) tooLong += QString::fromUcs4(U"\U0001F4DD", 1);
    type(tooLong, "new");
    editor().save();
    EXPECT_EQ(editor().error(), NoteEditor::failedText());
    // The two texts must differ, or the check above could not tell a failed write from a taken
    // title.
    EXPECT_NE(editor().error(), NoteEditor::titleTakenText());
    EXPECT_EQ(files(), QStringList{"Old.md"});
    EXPECT_EQ(read("Old.md"), "old");
    // Cancel writes nothing either.
    QPointer<NoteEditor> sheet = section().editor();
    QTest::keyClick(editor().textField(), Qt::Key_Escape);
    EXPECT_TRUE(testing::waitUntil([&] { return !sheet; }));
    EXPECT_EQ(read("Old.md"), "old");
}

TEST_F(MemoryNotesSectionTest, ImportNumbersTitlesAndNamesWhatIsNotText) {
    writeNote("Ideas.md", "mine");
    const QString in = m_dir.filePath("in");
    QDir().mkpath(in);
    const auto source = [&](const QString& name, const QByteArray& bytes) {
        QFile f(in + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // One pick for each outcome: a title already in use, a path where no file was written, and
    // bytes that aren't valid UTF-8.
    std::optional<QStringList> chosen = QStringList{source("Ideas.txt", "again"), in + "/gone.md",
                                                    source("photo.png", "\x89PNG\r\n\x1a\n\xff\xfe\x00")};
    view().show();
    // Stands in for the file dialog. It captures chosen by reference, so changing that variable
    // sets what the next import gets; an empty optional means cancelled.
    section().chooseFiles = [&] { return chosen; };
    named<QPushButton>("Import file\u2026")->click();
    // The second "Ideas" is numbered from 2 and stored as .md although it came from a .txt file.
    // "Ideas 2.md" sorts first because a space comes before a dot.
    EXPECT_EQ(files(), (QStringList{"Ideas 2.md", "Ideas.md"}));
    // Lines are grouped by reason, not by the order of the picks: photo.png was chosen last but is
    // named first.
    const QString message = "Not text, so not added: photo.png\nNot added: gone.md (not found)";
    EXPECT_EQ(section().importMessage(), message);

    chosen.reset();  // cancelled: the message stays
    section().importNotes();
    EXPECT_EQ(section().importMessage(), message);

    chosen = QStringList{source("Plan.text", "plan")};
    section().importNotes();
    // An import that adds all its files clears the earlier message, unlike a cancelled one.
    EXPECT_EQ(section().importMessage(), "");
    EXPECT_EQ(files(), (QStringList{"Ideas 2.md", "Ideas.md", "Plan.md"}));
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(MemoryNotesSectionTest, RemovingMovesTheFileIntoTheTrashAtOnce) {
    writeNote("Gone.md", "bye");
    writeNote("Kept.md", "stay");
    view().show();
    named<QAbstractButton>("Move to Trash")->click();  // the first row's
    // The file must be gone as soon as click() returns, while the row may take some turns of the
    // event loop to follow.
    EXPECT_EQ(files(), QStringList{"Kept.md"});
    EXPECT_TRUE(testing::waitUntil([&] { return rows() == QStringList{"Kept | stay"}; }));
    // The trash lies under XDG_DATA_HOME, which the fixture points at the temporary "data" folder.
    QFile trashed(m_dir.filePath("data/Trash/files/Gone.md"));
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), "bye");
}

}  // namespace
}  // namespace pellora
