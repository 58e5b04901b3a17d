/*
 * Exercises a settings store that keeps typed values in a JSON file, using real files in a
 * temporary folder. A test saves through one store, or plants something at the settings path
 * itself, then opens a store on the same path to see what the disk really holds. Content the store
 * can't take as settings has to end up beside the file under a ".bad" name, with the store
 * starting empty and still able to save. The later tests look at file modes and at the helpers
 * that read a value as a number, flag or text.
 */
#include "platform/linux/JsonFileDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform {
namespace {

using linux_backend::JsonFileDefaults;

// GoogleTest builds a new fixture for each test, so every one gets its own temporary folder and no
// settings carry over. Nothing here creates config/Pellora: a test that saves without calling
// writeFile() also relies on the store making the folders.
class JsonFileDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.path() + "/config/Pellora/defaults.json"; }
    QByteArray fileBytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Makes the folder first, because QFile::open() creates a file but not its parents. The ASSERT
    // needs a void function, and when it fails it leaves this helper only.
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir m_dir;
};

TEST_F(JsonFileDefaultsTest, EveryTypeSurvivesARestartAsItsOwnType) {
    // Pairs that are easily confused once written as JSON: 1.0 must not come back as an integer,
    // nor the empty string as a missing key. The byte array needs its explicit length because it
    // holds a NUL: ten characters of text, the NUL, 0xff and the literal's own terminator make 13.
    const std::vector<std::pair<QString, DefaultsValue>> values{
        {"flag", DefaultsValue(false)},
        {"count", DefaultsValue(std::int64_t{49})},
        {"negative", DefaultsValue(std::int64_t{-7})},
        {"scale", DefaultsValue(1.0)},
        {"fraction", DefaultsValue(0.85)},
        {"text", DefaultsValue(QString("⌥ Space"))},
        {"empty", DefaultsValue(QString())},
        {"data", DefaultsValue(QByteArray("[{\"id\":1}]\0\xff", 13))},
        {"list", DefaultsValue(QStringList{"a", "b c", ""})},
    };
    {
        // The block ends this store before the next one opens, so the values below can only come
        // from the file.
        JsonFileDefaults d(path());
        for (const auto& [k, v] : values) d.set(k, v);
    }
    JsonFileDefaults reopened(path());
    for (const auto& [k, v] : values) {
        auto read = reopened.value(k);
        ASSERT_TRUE(read) << k.toStdString();
        // Checked apart from the value, so a failure shows whether the type or the content was
        // lost.
        EXPECT_EQ(read->index(), v.index()) << k.toStdString();
        EXPECT_TRUE(*read == v) << k.toStdString();
    }
    EXPECT_FALSE(reopened.value("missing"));
}

TEST_F(JsonFileDefaultsTest, RemoveIsPersisted) {
    {
        JsonFileDefaults d(path());
        d.set("a", QString("x"));
        d.set("b", true);
        d.remove("a");
        // Removing a key that was never set must leave the other entries alone.
        d.remove("never-there");
    }
    JsonFileDefaults reopened(path());
    EXPECT_FALSE(reopened.value("a"));
    EXPECT_TRUE(reopened.value("b"));
}

TEST_F(JsonFileDefaultsTest, CorruptFileIsKeptAsideAndReadsEmpty) {
    writeFile("{\"hoverToOpen\": false, oops");
    JsonFileDefaults d(path());
    EXPECT_FALSE(d.value("hoverToOpen"));
    EXPECT_TRUE(QFile::exists(path() + ".bad"));
    // This save writes a new settings file; the copy set aside must still hold the broken text
    // byte for byte afterwards.
    d.set("notchPeek", false);
    QFile bad(path() + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), "{\"hoverToOpen\": false, oops");
    EXPECT_TRUE(JsonFileDefaults(path()).value("notchPeek"));
}

// The text is valid JSON, but an array has no keys. Asking for "0" makes sure that positions
// aren't taken for keys.
TEST_F(JsonFileDefaultsTest, TopLevelThatIsNotAnObjectCountsAsCorrupt) {
    writeFile("[1, 2]");
    JsonFileDefaults d(path());
    EXPECT_FALSE(d.value("0"));
    EXPECT_TRUE(QFile::exists(path() + ".bad"));
}

// Only the entries that fit no supported type are dropped. The document itself parses, so it stays
// in place and no ".bad" file appears.
TEST_F(JsonFileDefaultsTest, ValuesOfUnknownShapeAreSkippedNotFatal) {
    writeFile(R"({"good": 3, "nested": {"a": 1}, "mixed": ["a", 1], "null": null})");
    JsonFileDefaults d(path());
    EXPECT_TRUE(d.value("good"));
    EXPECT_FALSE(d.value("nested"));
    EXPECT_FALSE(d.value("mixed"));
    EXPECT_FALSE(d.value("null"));
    EXPECT_FALSE(QFile::exists(path() + ".bad"));
}

TEST_F(JsonFileDefaultsTest, FileIsPrivateToTheUser) {
    JsonFileDefaults d(path());
    d.set("k", true);
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

// Opens the store on another thread; a start that would never end fails the test (and ends the
// binary, since the stuck read cannot be stopped) instead of hanging it.
std::unique_ptr<JsonFileDefaults> openWithin(const QString& path, std::chrono::seconds limit) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::unique_ptr<JsonFileDefaults> store;
    };
    // Shared ownership, because the detached thread may still be using this state after the
    // function has given up waiting.
    auto shared = std::make_shared<Shared>();
    std::thread([shared, path] {
        // Built before the lock is taken. If the thread held the mutex during a stuck read,
        // wait_for() couldn't get it back at the timeout and would hang as well.
        auto store = std::make_unique<JsonFileDefaults>(path);
        std::lock_guard lock(shared->mutex);
        shared->store = std::move(store);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate covers a store that was ready before the wait began, as well as spurious
    // wakeups.
    if (!shared->done.wait_for(lock, limit, [&] { return shared->store != nullptr; })) {
        ADD_FAILURE() << "reading " << path.toStdString() << " did not end";
        std::fprintf(stderr, "[  FAILED  ] the settings read hangs\n");
        // Ends the process without running destructors or exit handlers, which is why the message
        // above goes straight to stderr.
        std::_Exit(1);
    }
    return std::move(shared->store);
}

TEST_F(JsonFileDefaultsTest, SomethingOtherThanASaneFileIsKeptAsideAndTheStartGoesOn) {
    // Three ways a plain read goes wrong: opening a FIFO blocks until a writer comes, /dev/zero
    // never reaches an end, and the last file is 64 << 20 = 67,108,864 bytes long.
    const struct {
        const char* what;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"a link to /dev/zero", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }},
        {"a huge file",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(qint64(64) << 20));  // sparse
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous round's ".bad" entry too, so the name is free again for this case.
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(path()).absolutePath());
        c.make(path());
        // lstat() describes the link itself; stat() would follow it to /dev/zero. The inode noted
        // here is compared below to tell a rename from a copy.
        struct stat made {};
        ASSERT_EQ(::lstat(QFile::encodeName(path()).constData(), &made), 0);

        auto d = openWithin(path(), std::chrono::seconds(10));
        EXPECT_FALSE(d->value("hoverToOpen"));
        // The very thing found there, moved aside as it was.
        struct stat aside {};
        ASSERT_EQ(::lstat(QFile::encodeName(path() + ".bad").constData(), &aside), 0);
        EXPECT_EQ(aside.st_ino, made.st_ino);
        d->set("notchPeek", false);
        // isFile() follows links, so the second check is needed to prove that the save left a real
        // file here.
        EXPECT_TRUE(QFileInfo(path()).isFile() && !QFileInfo(path()).isSymLink());
        EXPECT_EQ(JsonFileDefaults(path()).value("notchPeek"), DefaultsValue(false));
    }
}

// A link in the settings file's place, with a folder already standing at "defaults.json.bad": the
// first save once replaced the linked document with the settings.
TEST_F(JsonFileDefaultsTest, ALinkedSettingsFileNeverHasItsTargetReplaced) {
    const QString thesis = m_dir.path() + "/Documents/thesis.txt";
    QDir().mkpath(QFileInfo(thesis).absolutePath());
    {
        QFile f(thesis);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("chapter one");
    }
    // Takes the first name for setting things aside: a link can't be renamed over an existing
    // folder.
    QDir().mkpath(path() + ".bad");
    ASSERT_TRUE(QFile::link(thesis, path()));

    JsonFileDefaults d(path());
    d.set("setupGuideShown", true);

    QFile f(thesis);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "chapter one");
    EXPECT_TRUE(QFileInfo(path()).isFile() && !QFileInfo(path()).isSymLink());
    EXPECT_EQ(JsonFileDefaults(path()).value("setupGuideShown"), DefaultsValue(true));
    // The link itself is kept beside it, under a free name.
    EXPECT_EQ(QFileInfo(path() + ".bad-2").symLinkTarget(), thesis);
}

TEST_F(JsonFileDefaultsTest, TheFolderIsTheUsersAlone) {
    const QString folder = QFileInfo(path()).absolutePath();
    const auto mode = [](const QString& p) {
        struct stat st {};
        // The mask drops the file type and keeps the permission bits. A failed stat() gives 0,
        // which matches none of the modes expected below.
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    const QString parent = m_dir.path() + "/config";
    ASSERT_TRUE(QDir().mkpath(parent));
    // Set explicitly because the mode mkpath() gives depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0755), 0);
    {
        JsonFileDefaults fresh(path());
        fresh.set("k", true);
        EXPECT_EQ(mode(folder), 0700u);
        EXPECT_EQ(mode(path()), 0600u);
        EXPECT_EQ(mode(parent), 0755u);  // only its own folder
    }
    // One an earlier version left open to others.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // Opening alone must tighten the folder; nothing is saved before the check.
    JsonFileDefaults reopened(path());
    EXPECT_EQ(mode(folder), 0700u);
}

// integerValue() is the lenient one: 2.9 is cut to 2, true counts as 1 and " 12 " is read despite
// its spaces. Text that isn't a number, a missing key and 1e30, far above the 64-bit limit of
// about 9.2e18, all give 0, so a caller can't tell these from a stored 0. The other helpers return
// nothing on a mismatch: a flag is no number, and 49 is neither a flag nor text.
TEST(UserDefaultsReads, LooseNumberConversions) {
    QTemporaryDir dir;
    JsonFileDefaults d(dir.path() + "/d.json");
    d.set("int", std::int64_t{49});
    d.set("float", 2.9);
    d.set("bool", true);
    d.set("numericText", QString(" 12 "));
    d.set("text", QString("x"));
    d.set("huge", 1e30);
    EXPECT_EQ(integerValue(d, "int"), 49);
    EXPECT_EQ(integerValue(d, "float"), 2);
    EXPECT_EQ(integerValue(d, "bool"), 1);
    EXPECT_EQ(integerValue(d, "numericText"), 12);
    EXPECT_EQ(integerValue(d, "text"), 0);
    EXPECT_EQ(integerValue(d, "huge"), 0);
    EXPECT_EQ(integerValue(d, "missing"), 0);
    EXPECT_EQ(numberValue(d, "int"), 49.0);
    EXPECT_FALSE(numberValue(d, "bool"));
    EXPECT_FALSE(boolValue(d, "int"));
    EXPECT_EQ(boolValue(d, "bool"), true);
    EXPECT_FALSE(stringValue(d, "int"));
}

}  // namespace
}  // namespace pellora::platform
