/*
 * Checks the phrase memory on both of its sides: the entries held by the shared instance and the
 * memory.json file behind them. A test changes the shared instance, then builds a second Memory on
 * the same folder, which loads the file again and so shows what was really saved. Most tests that
 * plant a file do so before they first call memory(), because they count on that first use to load
 * it. Changing the file later tests the save path instead, where the entries in memory win over
 * what is on disk.
 */
#include "assistant/Memory.h"
#include "assistant/PersonalContext.h"

#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {
namespace {

// Sets nothing beyond the kind and the command line. The tests compare whole Action values, also
// after a reload, so the remaining fields have to stay at their defaults.
Action command(const QString& line) {
    Action a;
    a.type = Action::Kind::runCommand;
    a.command = line;
    return a;
}

Action url(const QString& address) {
    Action a;
    a.type = Action::Kind::openURL;
    a.url = address;
    return a;
}

class MemoryTest : public testing::PlatformTest {
protected:
    // Has to name the place that Memory::shared() picks by itself;
    // StartingWithoutAFileWritesAnEmptyArray compares the two through url().
    QString folder() const { return m_folders->applicationSupport() + "/Pellora"; }
    QString file() const { return folder() + "/memory.json"; }
    // Gives an empty array for a missing file as well as for an empty one, so a test that must
    // tell them apart asks QFile::exists() instead.
    QByteArray fileBytes() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Makes the folder first, since the memory may not have created it yet. Opening with WriteOnly
    // drops the earlier content, and the file is closed on return, so the bytes are on disk before
    // the caller goes on. A failed ASSERT leaves this helper but not the calling test.
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(folder());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The pattern needs the hyphen and a suffix, so it counts the copies of undecodable files but
    // not the plain memory.json.bad that a displaced link gets.
    QStringList asideCopies() const { return QDir(folder()).entryList({"memory.json.bad-*"}, QDir::Files); }
    Memory& memory() { return Memory::shared(); }
};

// The normal form is the key by which upsert, exact and remove compare phrases. Letters and digits
// stay, and any run of other characters between words becomes one space: "Road-Map / Q3" gives
// "road map q3". A phrase with no letter or digit ends up empty.
TEST(MemoryNormalizeTest, LowerCaseWordsJoinedBySingleSpaces) {
    // The rows with letters beyond the basic plane need whole code points: 𐐀 takes two UTF-16
    // units in a QString, and neither unit has a category or a lower case of its own.
    const std::vector<std::pair<QString, QString>> cases{
        {"  Open GitHub PRs!!  ", "open github prs"},
        {"Road-Map / Q3", "road map q3"},
        {"!!!", ""},
        {"", ""},
        {"Café_Crème 2", "café crème 2"},
        {"Cafe\u0301 menu", "cafe\u0301 menu"},  // a combining accent stays with its letter
        {"日本語のテキスト", "日本語のテキスト"},
        {"emoji 🚀 launch", "emoji launch"},
        {"𝐀𝐁 x", "𝐀𝐁 x"},  // letters outside the basic plane, with and without case
        {"𐐀𐐁-y", "𐐨𐐩 y"},
        {"ÉCOLE", "école"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Memory::normalize(in), out) << in.toStdString();
}

TEST_F(MemoryTest, StartingWithoutAFileWritesAnEmptyArray) {
    // Has to come before the first call to memory(), because using the memory is what creates the
    // file.
    ASSERT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(memory().entries().empty());
    EXPECT_EQ(memory().url(), file());
    // A saved file ends with a line break; trimmed() takes it off so that the array alone is
    // compared.
    EXPECT_EQ(fileBytes().trimmed(), "[]");
}

// "open-github" and "Open GitHub" share the normal form "open github", so the lookup succeeds and
// returns the phrase as first typed. "standup" is stored but has no actions to run, and "open
// github now" has one word too many, so neither is found.
TEST_F(MemoryTest, ExactNeedsActionsAndTheSameNormalForm) {
    memory().upsert("Open GitHub", std::nullopt, std::vector<Action>{url("https://github.com")});
    memory().upsert("standup", QString("the daily meeting"), std::nullopt);
    const auto found = memory().exact("open-github");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->phrase, "Open GitHub");
    EXPECT_FALSE(memory().exact("standup"));
    EXPECT_FALSE(memory().exact("open github now"));
}

// The arguments merge by different rules. A nullopt leaves the stored value alone, an empty note
// overwrites it, and an empty action list does not. The count rises by one with each call, here 1,
// 2, 3, and the spelling of the first call stays.
TEST_F(MemoryTest, UpsertCountsMergesAndAppends) {
    auto& m = memory();
    m.upsert("Open GitHub", QString("the org"), std::vector<Action>{url("https://github.com")});
    m.upsert("open-github", std::nullopt, std::nullopt);  // counts only
    ASSERT_EQ(m.entries().size(), 1u);
    EXPECT_EQ(m.entries()[0].uses, 2);
    EXPECT_EQ(m.entries()[0].note, "the org");

    m.upsert("OPEN GITHUB", QString(""), std::vector<Action>{});  // an empty note replaces; empty actions keep
    auto e = m.entries()[0];
    EXPECT_EQ(e.phrase, "Open GitHub");
    EXPECT_EQ(e.note, "");
    EXPECT_EQ(e.actions, (std::vector<Action>{url("https://github.com")}));
    EXPECT_EQ(e.uses, 3);

    m.upsert("open github", std::nullopt, std::vector<Action>{command("gh pr list")});
    EXPECT_EQ(m.entries()[0].actions, (std::vector<Action>{command("gh pr list")}));

    m.upsert("new one", std::nullopt, std::vector<Action>{});  // stored as given: an empty list
    ASSERT_EQ(m.entries().size(), 2u);
    // With no earlier actions to keep, the empty list itself is stored, and it differs from
    // nullopt when entries are compared.
    EXPECT_EQ(m.entries()[1], (MemoryEntry{"new one", std::nullopt, std::vector<Action>{}, 1}));

    // Everything reached the file.
    Memory reread(folder());
    // Equality here also means that an empty action list and an absent one stay distinct on their
    // way through the file.
    EXPECT_EQ(reread.entries(), m.entries());
}

TEST_F(MemoryTest, PhraseWithoutWordsChangesNothing) {
    auto& m = memory();
    // The file from the first use is deleted so that any save by the next call would show up as a
    // new file.
    ASSERT_TRUE(QFile::remove(file()));
    m.upsert("!!!", QString("x"), std::nullopt);
    EXPECT_TRUE(m.entries().empty());
    EXPECT_FALSE(QFile::exists(file()));
}

// setEntries stores the list as given, so it can hold two spellings that upsert would have merged.
// Both share the normal form "open github" and go together, whatever their counts.
TEST_F(MemoryTest, RemoveDeletesEveryVariantAndAlwaysSaves) {
    auto& m = memory();
    m.setEntries({{"Open GitHub", std::nullopt, std::nullopt, 1},
                  {"keep me", std::nullopt, std::nullopt, 1},
                  {"open-github", std::nullopt, std::nullopt, 4}});
    m.remove("open github");
    ASSERT_EQ(m.entries().size(), 1u);
    EXPECT_EQ(m.entries()[0].phrase, "keep me");
    // Deleting the file makes the next save visible: remove() writes even when no phrase matched.
    ASSERT_TRUE(QFile::remove(file()));
    m.remove("nothing like it");
    EXPECT_TRUE(QFile::exists(file()));
    EXPECT_EQ(Memory(folder()).entries(), m.entries());
}

TEST_F(MemoryTest, FileIsPrettyPrintedWithSortedKeys) {
    Action shortcut;
    shortcut.type = Action::Kind::runShortcut;
    shortcut.shortcut = "gpu";
    shortcut.ports = std::vector<std::int64_t>{22, 9};
    memory().upsert("GPU box", QString("ssh in"), std::vector<Action>{shortcut});
    memory().upsert("plain", std::nullopt, std::nullopt);
    // Compares bytes, so indentation, key order and the last line break all count. Keys are sorted
    // but the ports keep their given order, 22 before 9, and an absent note or action list leaves
    // no key behind.
    EXPECT_EQ(fileBytes(), R"([
  {
    "actions": [
      {
        "ports": [
          22,
          9
        ],
        "shortcut": "gpu",
        "type": "run_shortcut"
      }
    ],
    "note": "ssh in",
    "phrase": "GPU box",
    "uses": 1
  },
  {
    "phrase": "plain",
    "uses": 1
  }
]
)");
}

TEST_F(MemoryTest, UndecodableFileCountsAsEmptyAndIsKeptAsideOnce) {
    // The second entry lacks "uses". That one gap makes the whole array undecodable, and the sound
    // first entry is not rescued from it.
    const QByteArray handEdited = R"([{"phrase": "mine", "uses": 2}, {"phrase": "typo"}])";
    writeFile(handEdited);
    auto& m = memory();
    EXPECT_TRUE(m.entries().empty());
    EXPECT_EQ(fileBytes(), handEdited);  // not touched until something is saved
    EXPECT_TRUE(asideCopies().isEmpty());

    // This save replaces the file, so the user's bytes have to be set aside first or the hand edit
    // would be lost.
    m.upsert("learned", std::nullopt, std::vector<Action>{command("ls")});
    ASSERT_EQ(Memory(folder()).entries().size(), 1u);
    EXPECT_EQ(Memory(folder()).entries()[0].phrase, "learned");
    const QStringList copies = asideCopies();
    ASSERT_EQ(copies.size(), 1);
    QFile copy(folder() + "/" + copies[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), handEdited);

    // By now the file on disk is the memory's own and decodes, so another save adds no second
    // copy.
    m.upsert("again", std::nullopt, std::nullopt);
    EXPECT_EQ(asideCopies().size(), 1);
}

TEST_F(MemoryTest, AFileBrokenWhileRunningIsKeptAsideBeforeTheNextSave) {
    auto& m = memory();
    m.upsert("first", std::nullopt, std::vector<Action>{command("ls")});
    EXPECT_TRUE(asideCopies().isEmpty());

    // A hand edit with a slip, made while the memory is in use.
    const QByteArray handEdited = R"([{"phrase": "first", "uses": 1}, {"phrase": "mine" "uses": 4}])";
    // The comma after "mine" is missing. The memory loaded a good file earlier, so the slip can be
    // noticed only if the file is looked at again when saving.
    writeFile(handEdited);
    m.upsert("second", std::nullopt, std::nullopt);
    QStringList copies = asideCopies();
    ASSERT_EQ(copies.size(), 1);
    QFile copy(folder() + "/" + copies[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), handEdited);
    // The two entries are "first" and "second", both from memory; "mine" from the broken edit
    // survives only in the copy.
    EXPECT_EQ(Memory(folder()).entries().size(), 2u);

    // A file that still decodes is simply replaced, as before.
    writeFile(R"([{"phrase": "edited", "uses": 1}])");
    m.upsert("third", std::nullopt, std::nullopt);
    EXPECT_EQ(asideCopies().size(), 1);
}

// If the save wrote through the link, or copied over its target, an unrelated document would be
// destroyed. The link itself is moved to memory.json.bad, still pointing at the document, and a
// regular file takes its place.
TEST_F(MemoryTest, ALinkInTheFilesPlaceNeverHasItsTargetReplaced) {
    const QString thesis = m_dir.filePath("thesis.txt");
    {
        // The inner scope closes the file, so its text is on disk before the link is made and the
        // memory looks at it.
        QFile f(thesis);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("chapter one");
    }
    QDir().mkpath(folder());
    ASSERT_TRUE(QFile::link(thesis, file()));
    memory().upsert("learned", std::nullopt, std::vector<Action>{command("ls")});
    QFile f(thesis);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "chapter one");
    EXPECT_FALSE(QFileInfo(file()).isSymLink());
    EXPECT_EQ(Memory(folder()).entries().size(), 1u);
    EXPECT_EQ(QFileInfo(file() + ".bad").symLinkTarget(), thesis);
}

// The planted count is already the largest 64-bit signed value. One more would overflow, which is
// undefined for signed integers, so upsert has to leave it there, and the file has to carry it
// without rounding.
TEST_F(MemoryTest, UsesStopAtTheLargestCount) {
    writeFile(R"([{"phrase": "busy", "uses": 9223372036854775807}])");
    auto& m = memory();
    m.upsert("busy", std::nullopt, std::nullopt);
    ASSERT_EQ(m.entries().size(), 1u);
    EXPECT_EQ(m.entries()[0].uses, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Memory(folder()).entries()[0].uses, std::numeric_limits<std::int64_t>::max());
}

// Opening a FIFO for reading waits for a writer: loading must refuse it at once instead.
TEST_F(MemoryTest, FilesThatAreNoRegularFilesAreRefusedWithoutWaiting) {
    QDir().mkpath(folder());
    for (const QString& name : {QString("memory.json"), QString("context.json")})
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder() + "/" + name).constData(), 0600), 0);
    // Loads on another thread so that this one can stop waiting. The job covers both loaders,
    // Memory and ContextStore, one after the other.
    auto loaded = std::async(std::launch::async, [this] {
        return std::make_pair(Memory(folder()).entries().size(), ContextStore::promptBlock());
    });
    // The future from std::async waits for its thread when destroyed, so leaving the test with a
    // blocked reader would hang the whole run. The reader has to be released before FAIL()
    // returns.
    if (loaded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Lets a reader that did open a FIFO go on, so that the test ends.
        while (loaded.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            for (const QString& name : {QString("memory.json"), QString("context.json")}) {
                // With O_NONBLOCK this open fails at once when nobody is reading, instead of
                // waiting in turn. If a reader is waiting, opening and closing gives it an end of
                // file. Both names are tried in every round because the loader can get stuck on
                // the second after the first lets go.
                const int fd = ::open(QFile::encodeName(folder() + "/" + name).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        FAIL() << "loading waited on a FIFO";
    }
    const auto [entries, block] = loaded.get();
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(block, "");
}

TEST_F(MemoryTest, FilesAndFoldersAreTheUsersAlone) {
    auto& m = memory();
    m.upsert("private", std::nullopt, std::nullopt);
    // Keeps the permission bits and drops the file type. A failed stat gives -1, which equals no
    // mode, so a missing file fails the comparison.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(file()), 0600);
    EXPECT_EQ(mode(folder()), 0700);
}

// Loading is all or nothing: a null note and unknown keys pass, but one wrong value leaves no
// entries. The limit for "uses" is exact: 9223372036854775807 loads and the next number does not,
// though both round to the same double. The largest unsigned value must not wrap round to -1
// either.
TEST_F(MemoryTest, LoadsTheStrictFormatOnly) {
    const std::vector<std::pair<QByteArray, size_t>> cases{
        {R"([{"phrase":"a","uses":1,"note":null,"extra":true}])", 1},
        {R"([{"phrase":"a","uses":1,"actions":[{"type":"open_app","app":"Mail"}]}])", 1},
        {R"([{"phrase":"a","uses":"1"}])", 0},
        {R"([{"phrase":"a","uses":9223372036854775807}])", 1},
        {R"([{"phrase":"a","uses":9223372036854775808}])", 0},
        {R"([{"phrase":"a","uses":18446744073709551615}])", 0},
        {R"([{"phrase":"a","uses":1,"actions":[{"type":"teleport"}]}])", 0},
        {R"({"phrase":"a","uses":1})", 0},
        {"not json", 0},
        {"", 0},
    };
    for (const auto& [bytes, count] : cases) {
        writeFile(bytes);
        EXPECT_EQ(Memory(folder()).entries().size(), count) << bytes.data();
    }
}

TEST_F(MemoryTest, RelevantRanksMatchesThenUses) {
    auto& m = memory();
    m.setEntries({
        {"stale", std::nullopt, std::nullopt, 3},
        {"github issues", std::nullopt, std::nullopt, 7},
        {"popular", std::nullopt, std::nullopt, 80},
        {"deploy", QString("push the site"), std::nullopt, 1},
        {"Git Deploy Docs", std::nullopt, std::nullopt, 1},
    });
    // A matching query word adds 100, and uses add at most 50. "Git Deploy Docs" gets 2 * 100 + 1
    // = 201, "github issues" gets 107 because "git" is found inside "github", and "popular" gets
    // 50 for its 80 uses. Entries without a match still fill the places left under the limit.
    const auto best = m.relevant("Git deploy!", 40);
    QStringList order;
    for (const auto& e : best) order << e.phrase;
    // two words (201), one word by uses (107, 101 in stored order), then uses alone (50, 3).
    EXPECT_EQ(order, (QStringList{"Git Deploy Docs", "github issues", "deploy", "popular", "stale"}));
    EXPECT_EQ(m.relevant("git", 2).size(), 2u);
    EXPECT_TRUE(m.relevant("git", 0).empty());

    // The note is compared as written: its capitals do not match a lower-case word.
    m.setEntries({{"a", QString("Kubernetes"), std::nullopt, 1}, {"b", QString("kubernetes"), std::nullopt, 1}});
    // Entry "a" scores 1 and "b" scores 101. The limit of one leaves just the winner, and "b" is
    // stored second, so its place in the list cannot be what puts it first.
    EXPECT_EQ(m.relevant("kubernetes", 1)[0].phrase, "b");
}

// Actions are described in order and joined with " + "; a missing detail leaves the bare kind
// word, such as "app". A web address loses its scheme, query and fragment. An empty action list
// counts as none, so the note is used, and without a note the summary is empty.
TEST(MemoryEntryTest, SummaryNamesActionsElseTheNote) {
    Action shortcut;
    shortcut.type = Action::Kind::runShortcut;
    shortcut.shortcut = "gpu";
    shortcut.ports = std::vector<std::int64_t>{22, 9};
    Action app, window, folder, bareUrl, badUrl;
    app.type = Action::Kind::openApp;
    window.type = Action::Kind::newWindow;
    window.app = "Safari";
    folder.type = Action::Kind::openFolder;
    folder.path = "pellora";
    bareUrl.type = Action::Kind::openURL;
    // The space in the host makes this an invalid address, so it is summed up like one that is
    // absent.
    badUrl = url("http://exa mple.com");
    const std::vector<std::pair<MemoryEntry, QString>> cases{
        {{"x", std::nullopt, std::vector<Action>{shortcut, command("ls")}, 1}, "run: gpu 22,9 + $ ls"},
        {{"x", std::nullopt, std::vector<Action>{url("https://github.com/org/repo/pulls?q=is%3Aopen#top")}, 1},
         "github.com/org/repo/pulls"},
        {{"x", std::nullopt, std::vector<Action>{app, window, folder}, 1}, "app + window: Safari + folder: pellora"},
        {{"x", std::nullopt, std::vector<Action>{bareUrl, badUrl}, 1}, "url + url"},
        {{"x", QString("a note"), std::vector<Action>{}, 1}, "a note"},
        {{"x", std::nullopt, std::nullopt, 1}, ""},
    };
    for (const auto& [entry, summary] : cases) EXPECT_EQ(entry.summary(), summary);
}

}  // namespace
}  // namespace pellora
