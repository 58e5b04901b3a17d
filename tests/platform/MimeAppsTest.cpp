// The desktop's mail client (and any default application) found in-process from real
// mimeapps.list files and desktop entries in the XDG folders; where xdg-mime's own rules decide,
// the answer is the one the real xdg-mime gives for the same folders.
#include "platform/linux/InstalledApps.h"

#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pellora::platform {
namespace {

using linux_backend::defaultApplication;
using linux_backend::xdgMimeDefault;
using testing::ScopedEnv;

// The one type that every helper, entry and query in these tests is about. It is kept as bytes
// because it is joined into file text; the calls that want a QString convert it.
const QByteArray kMail = "x-scheme-handler/mailto";

// One thing to lay in a case's folder: a file with text or, when linkTo isn't empty, a symbolic
// link, for which the text is ignored.
struct File {
    QString path;  // below the case's folder
    QByteArray text;
    QString linkTo;  // set for a symbolic link, of that target
};

// `more` lands after the MimeType line and so still in the [Desktop Entry] group; it must bring
// its own line end, as "Hidden=true\n" does. The type is listed in every entry made here, so each
// one is also a candidate when no default is set.
QByteArray entryText(const QString& name, const QByteArray& program, const QByteArray& more = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + program + " %u\nMimeType=" + kMail +
           ";\n" + more;
}
// An application entry in an applications folder ("data" is $XDG_DATA_HOME, "share1" and
// "share2" the two of $XDG_DATA_DIRS) that starts `program` and says it opens mail.
File entry(const QString& folder, const QString& id, const QByteArray& program, const QByteArray& more = {}) {
    // The id may hold a slash: "vendor/mua" in share1 becomes
    // share1/applications/vendor/mua.desktop, which the lists then name "vendor-mua.desktop".
    return {folder + "/applications/" + id + ".desktop", entryText(id, program, more), {}};
}
// Unlike entry(), this takes the whole path below the case's folder, since the lists stand in
// config folders as well as in applications folders.
File list(const QString& path, const QByteArray& groups) { return {path, groups, {}}; }
// The target goes into the link as written, so a relative one counts from the link's own folder:
// "../../outside" in data/applications leads to the case's "outside", and "." leads back to the
// folder that holds the link.
File link(const QString& path, const QString& target) { return {path, {}, target}; }
// The ids go in as given, with their ".desktop" and separated by semicolons; the cases write the
// last semicolon or leave it out. Each of these helpers returns a whole group with its heading and
// a line end, so another group can be appended for the same file.
QByteArray defaults(const QByteArray& ids) { return "[Default Applications]\n" + kMail + "=" + ids + "\n"; }
QByteArray added(const QByteArray& ids) { return "[Added Associations]\n" + kMail + "=" + ids + "\n"; }
QByteArray removed(const QByteArray& ids) { return "[Removed Associations]\n" + kMail + "=" + ids + "\n"; }
// The group of a mimeinfo.cache, where the order of the ids matters: with
// "other.desktop;mua.desktop;" the expected answer is "other".
QByteArray cache(const QByteArray& ids) { return "[MIME Cache]\n" + kMail + "=" + ids + "\n"; }

// One row of a table: what to lay, under which desktop, and the answer expected.
struct Case {
    const char* what;
    // Empty means the variable is unset, not set to an empty value.
    const char* desktop;  // $XDG_CURRENT_DESKTOP
    std::vector<File> files;
    // Without ".desktop", and with hyphens for subfolders.
    const char* found;     // the id, empty for none
    // When false, the first test doesn't ask xdg-mime at all.
    bool asXdgMime;        // xdg-mime's own rules decide this one: it says the same
};

// lay() has to come before any lookup: it points the process's own environment at the case's
// folders, and both the in-process lookup and the xdg-mime child read it from there.
class MimeAppsTest : public ::testing::Test {
protected:
    void TearDown() override { m_env.clear(); }

    // The case's folders, with the programs "mua", "other" and "third" on the PATH.
    void lay(const Case& c) {
        // The last case's overrides go before new ones are made, so two for the same variable are
        // never alive together.
        m_env.clear();
        // Replacing the old object also deletes its folder, so no file of one case is seen by the
        // next.
        m_dir = std::make_unique<QTemporaryDir>();
        // lay() must keep returning void, because ASSERT_TRUE returns from it without a value.
        ASSERT_TRUE(m_dir->isValid());
        // Made even when a case puts nothing in them, so each folder the variables name below
        // exists.
        for (const char* d : {"config", "sys1", "sys2", "data/applications", "share1/applications", "share2/applications", "bin"})
            ASSERT_TRUE(QDir().mkpath(m_dir->filePath(d)));
        // "no-such-program" must stay out of this list: a case relies on an entry whose program
        // can't be found.
        for (const char* program : {"mua", "other", "third"}) {
            const QString path = m_dir->filePath(QStringLiteral("bin/") + program);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            // A newly written file has no execute bit, and without one it is no program to a
            // search of the PATH.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        for (const File& file : c.files) {
            const QString path = m_dir->filePath(file.path);
            // Needed for paths outside the fixed folders, such as "outside/mua.desktop" or the
            // "vendor" subfolder.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            if (!file.linkTo.isEmpty()) {
                ASSERT_TRUE(QFile::link(file.linkTo, path));
                continue;
            }
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(file.text);
        }
        const auto folder = [&](const char* d) { return m_dir->filePath(d).toUtf8(); };
        // The case's programs come first; the system's folders follow because xdg-mime and the
        // tools its script runs are found there.
        m_env.emplace_back(std::make_unique<ScopedEnv>("PATH", folder("bin") + ":/usr/bin:/bin"));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", folder("config")));
        // The order is the precedence: sys1 is more important than sys2, as share1 is than share2
        // below.
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", folder("sys1") + ':' + folder("sys2")));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", folder("data")));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_DIRS", folder("share1") + ':' + folder("share2")));
        // Unset, so that the value of the session running the tests has no say in the answer.
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_MENU_PREFIX", std::nullopt));
        // "XFCE:GNOME" is passed on whole; its order decides that xfce-mimeapps.list is asked
        // before gnome-mimeapps.list.
        m_env.emplace_back(std::make_unique<ScopedEnv>(
            "XDG_CURRENT_DESKTOP", *c.desktop ? std::optional<QByteArray>(c.desktop) : std::nullopt));
    }

    // What the real xdg-mime answers here.
    static QString xdgMime() {
        // No environment is set on the process, so it inherits the one lay() prepared.
        QProcess p;
        // With nothing to read, the script can't wait for input from the terminal.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start("xdg-mime", {"query", "default", QString::fromUtf8(kMail)});
        // Also taken when xdg-mime can't be started. The text matches no expected id, whereas an
        // empty string would pass for "none found".
        if (!p.waitForFinished(60000)) return "(xdg-mime didn't answer)";
        QString id = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        // ".desktop" has 8 characters: "vendor-mua.desktop" becomes "vendor-mua", the form
        // Case::found uses.
        if (id.endsWith(".desktop")) id.chop(8);
        return id;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir and so destroyed before it: the variables stop naming the folder before
    // it is deleted.
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

TEST_F(MimeAppsTest, TheMailClientIsFoundAsTheDesktopSaysIt) {
    // In the climbing case, reading hyphens as slashes turns "sub-..-..-evil.desktop" into
    // data/applications/sub/../../evil.desktop, which is data/evil.desktop. That file exists and
    // is a valid entry, so only refusing the path gives "sub-other". Likewise the entries behind
    // the links are real: following a link would give "linked-mua" or an "a-" id instead of
    // "other".
    const Case cases[] = {
        {"none set, none installed", "", {}, "", true},
        {"the user's own default before the system's",
         "",
         {entry("share1", "mua", "mua"), entry("share1", "other", "other"), list("config/mimeapps.list", defaults("mua.desktop")),
          list("sys1/mimeapps.list", defaults("other.desktop;"))},
         "mua",
         true},
        {"the config folders before the applications folders",
         "",
         {entry("share1", "mua", "mua"), entry("share1", "other", "other"), list("share1/applications/mimeapps.list", defaults("mua.desktop")),
          list("sys2/mimeapps.list", defaults("other.desktop"))},
         "other",
         true},
        {"the current desktop's list first, in the order of its names",
         "XFCE:GNOME",
         {entry("data", "mua", "mua"), entry("data", "other", "other"), entry("data", "third", "third"),
          list("config/mimeapps.list", defaults("mua.desktop")), list("config/gnome-mimeapps.list", defaults("third.desktop")),
          list("config/xfce-mimeapps.list", defaults("other.desktop"))},
         "other",
         true},
        {"another desktop's list counts for nothing",
         "XFCE",
         {entry("data", "mua", "mua"), entry("data", "other", "other"), list("config/kde-mimeapps.list", defaults("other.desktop")),
          list("config/mimeapps.list", defaults("mua.desktop"))},
         "mua",
         true},
        {"a default whose entry is missing: the next listed",
         "",
         {entry("share2", "other", "other"), list("config/mimeapps.list", defaults("gone.desktop;other.desktop;"))},
         "other",
         true},
        {"a default whose program is missing: the next list",
         "",
         {entry("data", "mua", "no-such-program"), entry("data", "other", "other"), list("config/mimeapps.list", defaults("mua.desktop")),
          list("sys1/mimeapps.list", defaults("other.desktop"))},
         "other",
         true},
        {"an id below a subfolder of an applications folder",
         "",
         {entry("share1", "vendor/mua", "mua"), list("config/mimeapps.list", defaults("vendor-mua.desktop"))},
         "vendor-mua",
         true},
        {"the older defaults.list",
         "",
         {entry("share1", "mua", "mua"), entry("share1", "other", "other"), list("share2/applications/defaults.list", defaults("mua.desktop"))},
         "mua",
         true},
        {"no default: the entry that opens mail with the highest InitialPreference",
         "",
         {entry("share1", "mua", "mua"), entry("share1", "other", "other", "InitialPreference=3\n")},
         "other",
         true},
        {"a default whose entry is Hidden where it is first found: the next listed",
         "",
         {entry("data", "mua", "mua", "Hidden=true\n"), entry("share1", "mua", "mua"), entry("share1", "other", "other"),
          list("config/mimeapps.list", defaults("mua.desktop;other.desktop"))},
         "other",
         false},
        {"removed by the user: a system default no longer counts",
         "",
         {entry("share1", "mua", "mua"), entry("share1", "other", "other"), list("config/mimeapps.list", removed("mua.desktop")),
          list("share1/applications/mimeapps.list", defaults("mua.desktop;other.desktop"))},
         "other",
         false},
        {"removed by the user: an entry's own association no longer counts",
         "",
         {entry("share1", "mua", "mua", "InitialPreference=9\n"), entry("share1", "other", "other"),
          list("config/mimeapps.list", removed("mua.desktop"))},
         "other",
         false},
        {"a removal in a less important list leaves a more important default",
         "",
         {entry("share1", "mua", "mua"), list("config/mimeapps.list", defaults("mua.desktop")), list("sys1/mimeapps.list", removed("mua.desktop"))},
         "mua",
         false},
        {"a desktop's own list removes nothing",
         "XFCE",
         {entry("share1", "mua", "mua"), list("config/xfce-mimeapps.list", removed("mua.desktop")),
          list("sys1/mimeapps.list", defaults("mua.desktop"))},
         "mua",
         false},
        {"an id that climbs out of the applications folder names nothing",
         "",
         {entry("data", "sub/other", "other"), {"data/evil.desktop", entryText("evil", "mua"), {}},
          list("config/mimeapps.list", defaults("sub-..-..-evil.desktop;sub-other.desktop"))},
         "sub-other",
         false},
        {"a linked folder is not entered: it may lead out of the applications folders",
         "",
         {entry("share1", "other", "other"), {"outside/mua.desktop", entryText("mua", "mua"), {}},
          link("data/applications/linked", "../../outside"),
          list("config/mimeapps.list", defaults("linked-mua.desktop;other.desktop"))},
         "other",
         false},
        {"nor one back into itself",
         "",
         {entry("share1", "other", "other"), link("share1/applications/a", "."), link("share1/applications/a-a", "."),
          list("config/mimeapps.list", defaults("a-a-a-a-a-a-a-a-other.desktop;a-other.desktop;other.desktop"))},
         "other",
         false},
        {"no default: an added association before the entries' own",
         "",
         {entry("share1", "mua", "mua", "InitialPreference=9\n"), entry("share1", "other", "other"),
          list("sys2/mimeapps.list", added("other.desktop") + "[Default Applications]\ntext/plain=mua.desktop\n")},
         "other",
         false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.what);
        lay(c);
        // An empty `found` matches a null QString as well as an empty one.
        EXPECT_EQ(defaultApplication(QString::fromUtf8(kMail)), c.found);
        if (c.asXdgMime) {
            EXPECT_EQ(xdgMime(), c.found);
        }
    }
}

// The client xdg-email asks xdg-mime for, named in-process by xdg-mime's own rules, which differ
// from the mail-apps rules above: only the first id of a default counts, associations count for
// nothing, and a defaults.list or mimeinfo.cache line comes before the entries' preferences.
TEST_F(MimeAppsTest, TheMailClientXdgMimeNamesIsNamedAsItDoes) {
    // With "gone.desktop;mua.desktop" in config, the rules of the test above would go on to "mua";
    // here the rest of that line is dropped and sys1's "other" is the answer. In the last row
    // three lines compete: data's defaults.list ("third") wins over data's cache ("other"), which
    // stands before share1's cache ("mua").
    const Case cases[] = {
        {"an added association passed over: the first in the cache", "",
         {entry("share1", "mua", "mua"), entry("share1", "other", "other"), list("config/mimeapps.list", added("mua.desktop")),
          list("share1/applications/mimeinfo.cache", cache("other.desktop;mua.desktop;"))},
         "other", true},
        {"a removal passed over", "",
         {entry("share1", "mua", "mua"), list("config/mimeapps.list", removed("mua.desktop")),
          list("share1/applications/mimeinfo.cache", cache("mua.desktop;"))},
         "mua", true},
        {"the cache before the highest InitialPreference", "",
         {entry("share1", "mua", "mua", "InitialPreference=2\n"), entry("share1", "other", "other"),
          list("share1/applications/mimeinfo.cache", cache("other.desktop;mua.desktop;"))},
         "other", true},
        {"no cache: the highest InitialPreference", "",
         {entry("share1", "mua", "mua"), entry("share2", "other", "other", "InitialPreference=3\n")}, "other", true},
        {"only a default's first id: the next list's", "",
         {entry("share1", "mua", "mua"), entry("share1", "other", "other"), list("config/mimeapps.list", defaults("gone.desktop;mua.desktop")),
          list("sys1/mimeapps.list", defaults("other.desktop"))},
         "other", true},
        {"a desktop's own default", "XFCE",
         {entry("data", "mua", "mua"), entry("data", "other", "other"), list("config/mimeapps.list", defaults("mua.desktop")),
          list("config/xfce-mimeapps.list", defaults("other.desktop"))},
         "other", true},
        {"the user's folder before the system's, defaults.list before the cache", "",
         {entry("share1", "mua", "mua"), entry("share1", "other", "other"), entry("share1", "third", "third"),
          list("share1/applications/mimeinfo.cache", cache("mua.desktop;")), list("data/applications/mimeinfo.cache", cache("other.desktop;")),
          list("data/applications/defaults.list", defaults("third.desktop"))},
         "third", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lay(c);
        EXPECT_EQ(xdgMimeDefault(QString::fromUtf8(kMail)), c.found);
        // Asked for every row, without looking at asXdgMime, since agreeing with the real script
        // is the whole point here. It also checks the table itself: if only this line fails, the
        // expected id is not what the installed xdg-mime says.
        EXPECT_EQ(xdgMime(), c.found);
    }
}

}  // namespace
}  // namespace pellora::platform
