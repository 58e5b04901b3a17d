// The to-do store: adding, ticking, editing, removing, its order and what is kept in the defaults.
#include "core/Settings.h"
#include "dashboard/Notes.h"
#include "support/TestPlatform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

// Drives the shared Notes store over the defaults of the platform fixture and looks at it from
// three sides: the items in stored order, the sorted view, and the bytes under "notes". Changes
// are saved as they are made, so a test can remove the key and see whether a call writes it again.
// resetShared stands for a restart, after which the list is read back from those bytes.
class NotesTest : public PlatformTest {
protected:
    Notes& notes() { return Notes::shared(); }
    // The text must not be blank: add would then do nothing, and front() would be an older task or
    // read an empty list.
    QUuid addTask(const QString& text) {
        notes().setDraft(text);
        notes().add();
        return notes().items().front().id;
    }
    QStringList shown() {
        QStringList out;
        for (const Note& n : notes().sorted()) out << n.text;
        return out;
    }
    std::optional<QByteArray> stored() { return platform::dataValue(*m_defaults, "notes"); }
    // Writes the stored list and starts the store again over it.
    void storeRaw(const QByteArray& bytes) {
        // Written first, because the restarted store reads what is there.
        m_defaults->set("notes", bytes);
        Notes::resetShared();
    }
};

TEST_F(NotesTest, AddTrimsTheDraftAndPutsTheTaskFirst) {
    addTask("older");
    notes().setDraft("  buy milk \n");
    notes().add();
    ASSERT_EQ(notes().items().size(), 2u);
    EXPECT_EQ(notes().items()[0].text, "buy milk");
    EXPECT_FALSE(notes().items()[0].done);
    EXPECT_EQ(notes().draft(), "");

    // A draft that trims to nothing adds no task and is left as typed, not cleared.
    notes().setDraft("   ");
    notes().add();
    EXPECT_EQ(notes().items().size(), 2u);
    EXPECT_EQ(notes().draft(), "   ");
}

TEST_F(NotesTest, OpenTasksComeBeforeDoneOnesEachInStoredOrder) {
    const QUuid c = addTask("C");
    const QUuid b = addTask("B");
    const QUuid a = addTask("A");
    notes().toggle(b);
    EXPECT_EQ(shown(), QStringList({"A", "C", "B"}));
    // Among the done tasks A comes before B although B was ticked first: stored order counts, not
    // the time of ticking.
    notes().toggle(a);
    EXPECT_EQ(shown(), QStringList({"C", "A", "B"}));
    notes().toggle(a);
    EXPECT_EQ(shown(), QStringList({"A", "C", "B"}));
    notes().toggle(QUuid::createUuid());  // no such task: nothing
    EXPECT_EQ(shown(), QStringList({"A", "C", "B"}));
    (void)c;
}

TEST_F(NotesTest, EditsAndRemovalsAreSavedAsTheyHappen) {
    const QUuid id = addTask("draft");
    const QByteArray before = *stored();
    // With the key gone, its return shows that a call has written.
    m_defaults->remove("notes");
    notes().setText(id, "draft");  // the same text: not written
    EXPECT_FALSE(stored());
    // Edited text keeps its blanks, unlike a draft being added.
    notes().setText(id, " new text ");
    EXPECT_EQ(notes().items()[0].text, " new text ");
    ASSERT_TRUE(stored());
    EXPECT_NE(*stored(), before);

    m_defaults->remove("notes");
    notes().remove(QUuid::createUuid());  // nothing matched, still written
    EXPECT_TRUE(stored());
    EXPECT_EQ(notes().items().size(), 1u);

    const QUuid done = addTask("done");
    notes().toggle(done);
    notes().clearDone();
    ASSERT_EQ(notes().items().size(), 1u);
    EXPECT_EQ(notes().items()[0].id, id);
    notes().clearDone();  // none done: unchanged
    EXPECT_EQ(notes().items().size(), 1u);
    notes().remove(id);
    EXPECT_TRUE(notes().items().empty());
}

TEST_F(NotesTest, TheListComesBackAfterARestartButNotTheDraft) {
    const QUuid first = addTask("first");
    addTask("second");
    notes().toggle(first);
    notes().setDraft("unsaved");
    const auto before = notes().items();

    const auto json = QJsonDocument::fromJson(*stored()).array();
    ASSERT_EQ(json.size(), 2);
    // New tasks go in front, so "first" is the second element.
    const QJsonObject o = json[1].toObject();
    EXPECT_EQ(o.value("id").toString(), first.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(o.value("text").toString(), "first");
    EXPECT_EQ(o.value("done").toBool(), true);

    reopenDefaults();
    Notes::resetShared();
    EXPECT_EQ(notes().items(), before);
    EXPECT_EQ(notes().draft(), "");
}

// One bad element empties the whole list, and 1 does not pass for true.
TEST_F(NotesTest, AnUnreadableStoredListLoadsEmpty) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"malformed JSON", "[{"},
        {"not an array", "{}"},
        {"an element without done", "[{\"id\":\"" + id.toUtf8() + "\",\"text\":\"a\"}]"},
        {"done of the wrong type", "[{\"id\":\"" + id.toUtf8() + "\",\"text\":\"a\",\"done\":1}]"},
        {"an id that is no UUID", "[{\"id\":\"x\",\"text\":\"a\",\"done\":false}]"},
    };
    for (const auto& c : cases) {
        storeRaw(c.bytes);
        EXPECT_TRUE(notes().items().empty()) << c.what;
    }
    // The same shape with a proper done loads, and its lower-case id is read although the store
    // writes upper case.
    storeRaw("[{\"id\":\"" + id.toUtf8() + "\",\"text\":\"a\",\"done\":false}]");
    ASSERT_EQ(notes().items().size(), 1u);
    EXPECT_EQ(notes().items()[0].id, QUuid::fromString(id));
}

}  // namespace
}  // namespace pellora::testing
