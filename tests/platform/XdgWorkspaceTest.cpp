/*
 * Drives the Linux workspace against desktop entries in a temporary folder whose programs are
 * scripts that record their arguments. A test calls open() or openInBrowserProfile(), the script
 * writes the record file, and started() waits for it, returns the arguments and deletes it. That
 * one file is shared by the launches, so a launch must be followed by started() before the next,
 * and a record that is absent at the end shows that nothing else ran. Tests of xdg-open put a fake
 * one in a folder that is the whole PATH; tests of profiles also move HOME and XDG_CONFIG_HOME.
 */
#include "platform/linux/XdgWorkspace.h"

#include "platform/SystemError.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace pellora::platform {
namespace {

using linux_backend::XdgWorkspace;
using testing::ScopedEnv;

// Desktop entries of our own only; their Exec is a script that records its arguments.
class XdgWorkspaceTest : public ::testing::Test {
protected:
    // XDG_DATA_DIRS names a folder that is never made, which keeps the machine's own applications
    // out of the results. m_workspace is constructed before this runs, so the variables reach it
    // only if they are read when it is called.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        m_dirs = std::make_unique<ScopedEnv>("XDG_DATA_DIRS", m_dir.filePath("none").toUtf8());
        QDir().mkpath(m_dir.filePath("data/applications"));
        const QString script = m_dir.filePath("record.sh");
        QFile s(script);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        // One argument per line, written to a .part file and renamed when complete, so the record
        // appears whole or not at all. An argument with a line break in it would read back as two.
        s.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record().toUtf8() + ".part'\nmv '" + record().toUtf8() +
                ".part' '" + record().toUtf8() + "'\n");
        // Written out and closed before anything runs it; Linux won't execute a file still open
        // for writing.
        s.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(m_dir.filePath("data/applications/fake-browser.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // --from-entry in a record proves that the program was started through this Exec line. %U
        // is the place where the addresses go, and it disappears when there are none.
        entry.write("[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + script.toUtf8() + " --from-entry %U\n");
    }

    QString record() const { return m_dir.filePath("args"); }
    // The arguments the entry's program was started with, once it has run.
    QStringList started() {
        // EXPECT, not ASSERT, since ASSERT can't be used in a function that returns a value. When
        // nothing was started, the test fails here and gets an empty list.
        EXPECT_TRUE(pellora::testing::waitUntil([&] { return QFile::exists(record()); }, 10000));
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly)) return {};
        // The record ends with a line break, so "a\nb\n" splits into "a", "b" and an empty piece,
        // which is dropped.
        QStringList args = QString::fromUtf8(f.readAll()).split('\n');
        args.removeLast();
        f.close();
        // Without this the next wait would end at once on the old record.
        QFile::remove(record());
        return args;
    }

    // Chromium and Firefox installed (their program the recording script), with these profile
    // lists in `home`.
    void installBrowsers(const QString& home, const QByteArray& localState, const QByteArray& profilesIni) {
        // Only writes the files: the lists are found there when the caller has set HOME to `home`
        // and XDG_CONFIG_HOME to its "config" folder. The chromium and firefox entries replace
        // earlier ones with the same ids.
        const QByteArray script = m_dir.filePath("record.sh").toUtf8();
        for (const auto& [path, text] : std::vector<std::pair<QString, QByteArray>>{
                 {m_dir.filePath("data/applications/chromium.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Chromium\nExec=" + script + " %U\nCategories=WebBrowser;\n"},
                 {m_dir.filePath("data/applications/firefox.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Firefox\nExec=" + script + " %U\nCategories=WebBrowser;\n"},
                 {home + "/config/chromium/Local State", localState},
                 {home + "/.mozilla/firefox/profiles.ini", profilesIni}}) {
            // The four files lie in different folders, some of them not made yet, so the parent is
            // made for each.
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
    }

    // First member, so destroyed last: the variables that point into the folder go before it does.
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_data, m_dirs;
    XdgWorkspace m_workspace{nullptr};
};

TEST_F(XdgWorkspaceTest, StartsTheApplicationsEntryWithEachArgumentAsItIs) {
    // The space, the semicolon and the $( ) would split the address or run a command if the
    // arguments ever passed through a shell; it has to arrive as one argument.
    const QString page = "https://example.com/?q=a b;$(touch x)";
    // "-na" is -n and -a written together, and what follows --args reaches the program even when
    // it looks like an option. Without --args, as in the next call, an address is still handed
    // over, and the name matches whatever its case. The third call names the entry by its id and
    // passes nothing, which leaves the entry's own argument.
    EXPECT_EQ(m_workspace.open({"-na", "Fake Browser", "--args", "--new-window", page}), ToolResult{});
    EXPECT_EQ(started(), QStringList({"--from-entry", "--new-window", page}));
    EXPECT_EQ(m_workspace.open({"-a", "fake browser", "https://example.com"}), ToolResult{});
    EXPECT_EQ(started(), QStringList({"--from-entry", "https://example.com"}));
    EXPECT_EQ(m_workspace.open({"-n", "-a", "fake-browser"}), ToolResult{});
    EXPECT_EQ(started(), QStringList({"--from-entry"}));
    EXPECT_TRUE(m_workspace.applicationNames().contains("Fake Browser"));
}

TEST_F(XdgWorkspaceTest, ApplicationNamesLeaveOutWhatMenusDoNotShow) {
    const auto write = [this](const QString& file, const QByteArray& text) {
        QFile f(m_dir.filePath("data/applications/" + file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nExec=true\n" + text);
    };
    write("helper.desktop", "Name=URL Helper\nNoDisplay=true\n");
    write("removed.desktop", "Name=Removed App\nHidden=true\n");
    // NoDisplay=false is written out to show that the key's value decides, not its presence.
    write("shown.desktop", "Name=Shown App\nNoDisplay=false\n");
    const QStringList names = m_workspace.applicationNames();
    EXPECT_TRUE(names.contains("Shown App"));
    EXPECT_TRUE(names.contains("Fake Browser"));
    EXPECT_FALSE(names.contains("URL Helper"));
    EXPECT_FALSE(names.contains("Removed App"));
}

// An application by the name a user says: its name, its id, its program, then a shorter name that
// leaves no doubt; a name several entries begin with is refused with their names.
TEST_F(XdgWorkspaceTest, ApplicationsByTheNameAUserSays) {
    const QString script = m_dir.filePath("record.sh");
    QDir().mkpath(m_dir.filePath("bin"));
    // A link to the same script under another name: "chromium-browser" is neither the entry's id
    // nor its name, so only the program in its Exec line can match it.
    ASSERT_TRUE(QFile::link(script, m_dir.filePath("bin/chromium-browser")));
    const auto write = [this](const QString& file, const QString& text) {
        QFile f(m_dir.filePath("data/applications/" + file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\nType=Application\n" + text).toUtf8());
    };
    // The entries run the same script with a different argument each, so the record tells which
    // one was picked. %u expands to nothing, as no address is passed.
    write("firefox-esr.desktop", "Name=Firefox ESR\nGenericName=Web Browser\nExec=" + script + " --firefox %u\n");
    // Its name begins with "Firefox" too, but menus don't show it, so "Firefox" still means one
    // application.
    write("firefox-helper.desktop", "Name=Firefox Profile Helper\nNoDisplay=true\nExec=" + script + " --helper\n");
    write("chromium.desktop", "Name=Chromium Web Browser\nGenericName=Web Browser\nExec=" + m_dir.filePath("bin/chromium-browser") + " --chromium\n");
    write("libreoffice-writer.desktop", "Name=LibreOffice Writer\nExec=" + script + " --writer\n");
    write("libreoffice-calc.desktop", "Name=LibreOffice Calc\nExec=" + script + " --calc\n");
    write("org.example.Editor.desktop", "Name=Example Editor Pro\nStartupWMClass=ExEditor\nExec=" + script + " --editor\n");
    write("starter.desktop", "Name=Fire Starter\nExec=" + script + " --fire\n");

    struct Case {
        QString name;
        QString started;  // the entry's own argument; empty when it fails
        QString error;
    };
    // The last four are refused. "LibreOffice" begins two names, which are listed in alphabetical
    // order although Writer was written first. "Writer" is a later word of a name, "Firefox ESR
    // Nightly" is longer than any name here, and "Edit" is only part of a word.
    const std::vector<Case> cases{
        {"firefox esr", "--firefox", {}},
        {"Firefox", "--firefox", {}},
        {"firefox-esr", "--firefox", {}},          // the id
        {"Chromium", "--chromium", {}},            // the name without its generic name, and its first word
        {"chromium-browser", "--chromium", {}},    // the program
        {"LibreOffice Writer", "--writer", {}},
        {"exeditor", "--editor", {}},              // its window class
        {"Example Editor", "--editor", {}},
        {"Fire", "--fire", {}},                    // a whole first word only: not Firefox's start
        {"LibreOffice", {}, "Several applications could be meant by 'LibreOffice': LibreOffice Calc, LibreOffice Writer"},
        {"Writer", {}, "Unable to find application named 'Writer'"},
        {"Firefox ESR Nightly", {}, "Unable to find application named 'Firefox ESR Nightly'"},
        {"Edit", {}, "Unable to find application named 'Edit'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const ToolResult result = m_workspace.open({"-a", c.name});
        if (c.started.isEmpty()) {
            // A refusal has status 1 and puts the message where a command's standard error would
            // be.
            EXPECT_EQ(result, (ToolResult{1, {}, c.error.toUtf8()}));
            continue;
        }
        EXPECT_EQ(result, ToolResult{});
        EXPECT_EQ(started(), QStringList{c.started});
    }
    // Since started() deletes the record after each launch, one found here would come from a name
    // that was refused.
    EXPECT_FALSE(QFile::exists(record()));
}

TEST_F(XdgWorkspaceTest, BrowsersAreTheShownWebBrowserEntriesAndFollowInstalls) {
    const QString folder = m_dir.filePath("data/applications");
    const auto write = [&](const QString& file, const QByteArray& text) {
        QFile f(folder + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nExec=true\n" + text);
    };
    // Settled long ago, so what was read is kept until the folder changes.
    const auto age = [&] {
        // The first time is that of the last access, left as it is; the second, the modification
        // time, goes back 3600 seconds.
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
    };
    write("firefox.desktop", "Name=Firefox\nCategories=Network;WebBrowser;\n");
    write("opener.desktop", "Name=Link Opener\nNoDisplay=true\nCategories=Network;WebBrowser;\n");
    write("mail.desktop", "Name=Mail\nCategories=Network;Email;\n");
    // Two details in one entry: the category counts without its closing semicolon, and the
    // lower-case name comes before "Firefox", where a comparison by bytes would put the capital F
    // first. The file name zz has no say in the order.
    write("zz.desktop", "Name=another browser\nCategories=WebBrowser\n");
    age();
    EXPECT_EQ(m_workspace.browserNames(), QStringList({"another browser", "Firefox"}));
    // Asked again with the folder unchanged: a kept answer must equal the one first read.
    EXPECT_EQ(m_workspace.browserNames(), QStringList({"another browser", "Firefox"}));

    // Creating a file sets the folder's modification time from an hour ago to now, which is the
    // sign that the list has to be read again.
    write("chromium.desktop", "Name=Chromium\nCategories=Network;WebBrowser;\n");
    EXPECT_EQ(m_workspace.browserNames(), QStringList({"another browser", "Chromium", "Firefox"}));
    // Aged once more, so that the removal is also noticed from a settled state. Removing a file
    // changes the folder's time just as adding one does.
    age();
    ASSERT_TRUE(QFile::remove(folder + "/firefox.desktop"));
    EXPECT_EQ(m_workspace.browserNames(), QStringList({"another browser", "Chromium"}));
}

// The default browser and files without an application go through xdg-open; a fake one here
// records what it was given and ends as each case says.
TEST_F(XdgWorkspaceTest, OpeningWithTheDesktopReportsWhatXdgOpenSaid) {
    const QString bin = m_dir.filePath("bin");
    QDir().mkpath(bin);
    // The folder is still empty and is all of PATH, so the machine's own xdg-open can't be found
    // and the first call must say that it is missing.
    const ScopedEnv path("PATH", bin.toUtf8());
    const QUrl page("https://example.com/a b");
    EXPECT_EQ(m_workspace.openInDefaultBrowser(page),
              std::optional<QString>("xdg-open isn't available on this system (it comes with xdg-utils)."));

    // The arguments are recorded before `body` runs, so they are there however it ends, and the
    // exit status of `body` is the script's. The record is written directly, as there is no mv on
    // this PATH.
    const auto fake = [&](const QByteArray& body) {
        QFile s(bin + "/xdg-open");
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record().toUtf8() + "'\n" + body + "\n");
        s.close();
        QFile::setPermissions(s.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // Only its verdict, not every opener it tried on the way.
    fake("echo '/usr/bin/xdg-open: 882: x-www-browser: not found' >&2; echo '/usr/bin/xdg-open: 882: firefox: not found' >&2; "
         "echo 'xdg-open: no method available for opening it' >&2; echo >&2; exit 3");
    // Three lines with text and one blank line came out on standard error, and only the third is
    // the reason. open() reports the same text in its result.
    EXPECT_EQ(m_workspace.openInDefaultBrowser(page),
              std::optional<QString>("xdg-open: no method available for opening it"));
    EXPECT_EQ(started(), QStringList{"https://example.com/a%20b"});
    EXPECT_EQ(m_workspace.open({"/tmp/some file.json"}),
              (ToolResult{1, {}, "xdg-open: no method available for opening it"}));
    EXPECT_EQ(started(), QStringList{"/tmp/some file.json"});
    fake("exit 4");
    // With nothing on standard error the reason is made from the address, in its encoded form: the
    // space in "a b" is %20, just as xdg-open received it.
    EXPECT_EQ(m_workspace.openInDefaultBrowser(page),
              std::optional<QString>("xdg-open couldn't open https://example.com/a%20b."));
    EXPECT_EQ(started(), QStringList{"https://example.com/a%20b"});

    fake("exit 0");
    EXPECT_EQ(m_workspace.openInDefaultBrowser(page), std::nullopt);
    EXPECT_EQ(started(), QStringList{"https://example.com/a%20b"});
    // Where xdg-open runs the browser in the foreground, a run that goes on has handed it over.
    fake("echo browser says hi >&2; exec /bin/sleep 3");
    // What was written to standard error is not taken for a failure here, in contrast to the runs
    // that ended with status 3.
    EXPECT_EQ(m_workspace.open({"/tmp/notes.md"}), ToolResult{});
    EXPECT_EQ(started(), QStringList{"/tmp/notes.md"});
}

// The "later" calls never wait for xdg-open, here one that takes a second to fail: they return
// at once and the outcome arrives on the main thread.
TEST_F(XdgWorkspaceTest, OpeningLaterReturnsAtOnceAndReportsOnTheMainThread) {
    const QString bin = m_dir.filePath("bin");
    QDir().mkpath(bin);
    const ScopedEnv path("PATH", bin.toUtf8());
    QFile s(bin + "/xdg-open");
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // No record this time: the message repeats the first argument, so each callback can be matched
    // to its own call.
    s.write("#!/bin/sh\n/bin/sleep 1\necho \"no way to open $1\" >&2\nexit 3\n");
    s.close();
    QFile::setPermissions(s.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Two layers: the outer optional is empty until the callback has run, the inner one is empty
    // when there is no failure to report. With one layer, "not called yet" and "opened" would look
    // alike.
    std::optional<std::optional<QString>> browser;
    std::optional<ToolResult> folder;
    // Combined with && in both callbacks, so a single call on another thread leaves it false.
    bool onMainThread = true;
    QElapsedTimer took;
    took.start();
    m_workspace.openInDefaultBrowserLater(QUrl("https://example.com/get"), [&](std::optional<QString> reason) {
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        browser = reason;
    });
    m_workspace.openLater({"/tmp/a folder"}, [&](ToolResult result) {
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        folder = result;
    });
    // Waiting for both runs in turn would take about two seconds, so 500 ms separates the two
    // behaviours clearly. The next checks add that neither callback ran inside the call that was
    // given it.
    EXPECT_LT(took.elapsed(), 500);  // xdg-open alone takes a second
    EXPECT_FALSE(browser);
    EXPECT_FALSE(folder);
    ASSERT_TRUE(pellora::testing::waitUntil([&] { return browser && folder; }, 10000));
    EXPECT_EQ(browser->value_or("(none)").toStdString(), "no way to open https://example.com/get");
    EXPECT_EQ(folder->status, 1);
    EXPECT_EQ(folder->standardError.toStdString(), "no way to open /tmp/a folder");
    EXPECT_TRUE(onMainThread);
}

TEST_F(XdgWorkspaceTest, WhatItCannotDoFailsWithAReason) {
    EXPECT_EQ(m_workspace.open({"-a", "Safari", "https://example.com"}),
              (ToolResult{1, {}, "Unable to find application named 'Safari'"}));
    // Nothing that looks like an option reaches the application.
    EXPECT_EQ(m_workspace.open({"-a", "Fake Browser", "--remote-debugging-port=9222"}).status, 1);
    // -a without a name after it is an error, not a request to open nothing.
    EXPECT_EQ(m_workspace.open({"-a"}).status, 1);
    // Caught by hand because the text is checked as well as the type; reaching ADD_FAILURE means
    // that nothing was thrown.
    try {
        m_workspace.runAppleScript({"-e", "tell application \"Terminal\" to activate"});
        ADD_FAILURE() << "AppleScript ran";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.description(), "AppleScript isn't available on this system.");
    }
    // A program that was started by mistake runs on its own, so it gets 200 ms to leave its record
    // before the absence of one means anything.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(record()));
}

// Firefox (the distribution's and Flatpak's) and the Chromium family keep profiles, which open in a
// new window by the name the browser shows: Firefox's with -P (by its folder when the name would
// read as an option), the Chromium family's with --profile-directory. A profile that isn't there
// and a browser without profiles are said.
TEST_F(XdgWorkspaceTest, BrowserProfilesOpenInANewWindowOfTheirBrowser) {
    const QString home = m_dir.filePath("home");
    const ScopedEnv homeEnv("HOME", home.toUtf8());
    const ScopedEnv config("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    const auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    const QByteArray script = m_dir.filePath("record.sh").toUtf8();
    // The five entries differ in their Exec lines. "@@u %u @@" is how Flatpak marks the addresses
    // it forwards into the sandbox; the marks stay in the command when %u is empty.
    const auto entry = [&](const char* id, const char* name, const QByteArray& exec) {
        write(m_dir.filePath("data/applications/") + id + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=" + exec +
                  "\nCategories=Network;WebBrowser;\n");
    };
    entry("firefox-esr", "Firefox ESR", script + " %u");
    entry("org.mozilla.firefox", "Firefox", script + " @@u %u @@");
    entry("chromium", "Chromium", script + " %U");
    entry("com.google.Chrome", "Google Chrome", script + " %U");
    entry("org.gnome.Epiphany", "GNOME Web", script + " %U");
    // The expected order is that of the file, not of the group numbers: Work is Profile1 but
    // stands first, and Default=1 doesn't move default-esr up. The [Install…] group is no profile
    // although it has a Default key. IsRelative=0 marks a path to be used as it stands.
    write(home + "/.mozilla/firefox/profiles.ini",
          "[General]\nVersion=2\n\n[Profile1]\nName=Work\nIsRelative=1\nPath=w.work\n\n"
          "[Profile0]\nName=default-esr\nIsRelative=1\nPath=d.default-esr\nDefault=1\n\n"
          "[Profile2]\nName=-safe-mode\nIsRelative=0\nPath=/srv/profiles/odd\n\n[Install3B6073811A6ABF12]\nDefault=w.work\n");
    // The Flatpak keeps a home of its own, so "Firefox" and "Firefox ESR" have separate lists.
    // This profile has no IsRelative key and is listed all the same.
    write(home + "/.var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini", "[Profile0]\nName=Boxed\nPath=b.boxed\n");
    // info_cache maps folders to the names shown, and profiles_order gives the order. Profile 4
    // isn't in the order and goes last: Work, Person 1, --no-sandbox.
    write(home + "/config/chromium/Local State",
          R"({"profile": {"info_cache": {"Default": {"name": "Person 1"}, "Profile 3": {"name": "Work"},
                                          "Profile 4": {"name": "--no-sandbox"}},
                          "profiles_order": ["Profile 3", "Default"]}})");

    EXPECT_EQ(m_workspace.browserProfiles("Firefox ESR"), QStringList({"Work", "default-esr", "-safe-mode"}));
    EXPECT_EQ(m_workspace.browserProfiles("firefox"), QStringList({"Boxed"}));
    EXPECT_EQ(m_workspace.browserProfiles("Chromium"), QStringList({"Work", "Person 1", "--no-sandbox"}));
    // An empty list is a browser that can have profiles but has none; no value, as below, is one
    // whose profiles aren't supported, a program that is no web browser, or a name that isn't
    // found.
    EXPECT_EQ(m_workspace.browserProfiles("Google Chrome"), QStringList());  // none made yet
    EXPECT_EQ(m_workspace.browserProfiles("GNOME Web"), std::nullopt);
    EXPECT_EQ(m_workspace.browserProfiles("Fake Browser"), std::nullopt);  // no web browser
    EXPECT_EQ(m_workspace.browserProfiles("Safari"), std::nullopt);

    const QString page = "https://example.com/?q=a b";
    struct Case {
        const char* browser;
        const char* profile;
        QStringList started;
    };
    // Names match whatever their case, but the stored spelling is passed on: "work" becomes
    // "Work". "-safe-mode" after -P would read as an option, so its folder is given instead.
    // Chromium always gets the folder, so the profile named "--no-sandbox" is reached as "Profile
    // 4". In the Flatpak's command the new arguments follow the empty pair of marks.
    const std::vector<Case> cases{
        {"Firefox ESR", "work", {"-P", "Work", "--new-window", page}},
        {"firefox esr", "-SAFE-MODE", {"--profile", "/srv/profiles/odd", "--new-window", page}},
        {"Firefox", "boxed", {"@@u", "@@", "-P", "Boxed", "--new-window", page}},
        {"Chromium", "person 1", {"--profile-directory=Default", "--new-window", page}},
        {"Chromium", "--no-sandbox", {"--profile-directory=Profile 4", "--new-window", page}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_workspace.openInBrowserProfile(c.browser, c.profile, page), std::nullopt) << c.profile;
        EXPECT_EQ(started(), c.started) << c.profile;
    }

    // The refusals come as text, with the profiles that do exist, and "none" for an empty list.
    // None of these five calls may start a program, which the wait and the last check confirm.
    EXPECT_EQ(m_workspace.openInBrowserProfile("Firefox ESR", "Home", page),
              "No Firefox ESR profile named \"Home\". Found: Work, default-esr, -safe-mode");
    EXPECT_EQ(m_workspace.openInBrowserProfile("Google Chrome", "Work", page),
              "No Google Chrome profile named \"Work\". Found: none");
    EXPECT_EQ(m_workspace.openInBrowserProfile("GNOME Web", "Work", page), "GNOME Web has no profiles to open \"Work\" in.");
    EXPECT_EQ(m_workspace.openInBrowserProfile("Safari", "Work", page), "Unable to find application named 'Safari'");
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(record()));
}

// A hundred thousand Chromium profiles (twenty thousand of Firefox's, as many as its list's bound
// takes) are each found by name, in the browser's order (a folder the order names twice is listed once).
TEST_F(XdgWorkspaceTest, LongProfileListsFindEveryProfile) {
    const QString home = m_dir.filePath("home");
    const ScopedEnv homeEnv("HOME", home.toUtf8());
    const ScopedEnv config("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    constexpr int kCount = 100000, kFirefoxCount = 20000;
    // The order begins with Profile 7 and then counts down from 99999 to 0, so it names Profile 7
    // twice and has 100,001 items for 100,000 profiles.
    QByteArray cache, order = "\"Profile 7\"", ini;
    for (int i = 0; i < kCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Stored counting up, the reverse of the order list, so a result in the storage order
        // would fail the checks below.
        cache += (i ? "," : "") + ("\"Profile " + n + "\":{\"avatar_icon\":\"x\",\"name\":\"Person " + n + "\"}");
        order += ",\"Profile " + QByteArray::number(kCount - 1 - i) + "\"";
        // A Firefox group takes at most 45 bytes, as in "[Profile19999]", "Name=Person 19999" and
        // "Path=p19999" with their line breaks, so 20,000 of them stay below 900,000 bytes and
        // within the 1 MiB that a list may have.
        if (i < kFirefoxCount) ini += "[Profile" + n + "]\nName=Person " + n + "\nPath=p" + n + "\n";
    }
    installBrowsers(home, "{\"profile\":{\"info_cache\":{" + cache + "},\"profiles_order\":[" + order + "]}}", ini);
    const QString page = "https://example.com/";
    const auto chromium = m_workspace.browserProfiles("Chromium").value_or(QStringList());
    // Exactly 100,000 shows that Profile 7 was counted once. ASSERT, because the lines after it
    // index into the list.
    ASSERT_EQ(chromium.size(), kCount);
    EXPECT_EQ(chromium.first(), "Person 7");
    EXPECT_EQ(chromium[1], "Person 99999");
    EXPECT_EQ(chromium.last(), "Person 0");
    const auto firefox = m_workspace.browserProfiles("Firefox").value_or(QStringList());
    ASSERT_EQ(firefox.size(), kFirefoxCount);
    EXPECT_EQ(firefox.last(), "Person 19999");
    // Person 0 is the last in the order and Person 19999 the last in the ini file, so both lookups
    // have to reach the end of their lists.
    EXPECT_EQ(m_workspace.openInBrowserProfile("Chromium", "person 0", page), std::nullopt);
    EXPECT_EQ(started(), QStringList({"--profile-directory=Profile 0", "--new-window", page}));
    EXPECT_EQ(m_workspace.openInBrowserProfile("Firefox", "PERSON 19999", page), std::nullopt);
    EXPECT_EQ(started(), QStringList({"-P", "Person 19999", "--new-window", page}));
}

// Profile lists that are no browser's (nested past any Local State, broken, too long) give no
// profiles and are read without building what they hold; a key given twice counts once, as its
// last value.
TEST_F(XdgWorkspaceTest, ProfileListsThatAreNoBrowsersGiveNoProfiles) {
    const QString home = m_dir.filePath("home");
    const ScopedEnv homeEnv("HOME", home.toUtf8());
    const ScopedEnv config("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    // The program is /bin/true because nothing is opened in this test; the entries only make the
    // two names count as installed browsers.
    for (const char* id : {"chromium", "firefox"}) {
        QFile f(m_dir.filePath("data/applications/") + id + ".desktop");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=" + QByteArray(id) + "\nExec=/bin/true\nCategories=WebBrowser;\n");
    }
    // Balanced, and so valid JSON: it is the depth alone that rules it out.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const QByteArray person = R"({"name": "Person 1"})";
    struct Case {
        const char* what;
        const char* browser;
        QByteArray list;
        QStringList profiles;
    };
    // The sizes sit on purpose on either side of the bounds. 15 MB of brackets is under 16 MiB,
    // and 1 << 20 brackets is exactly 1 MiB, so these are turned down for their content; the
    // padded lists hold a good profile and fail on length alone. In "twice" the second "profile"
    // replaces the first, so Gone disappears; A keeps its last name, Kept; C ends with the number
    // 3 as its name and is dropped; the order B, B, A gives Person 1, Kept.
    const std::vector<Case> cases{
        {"15 MB of brackets", "chromium", QByteArray(15 << 20, '['), {}},
        {"a profile nested 100,000 deep",
         "chromium", R"({"profile": {"info_cache": {"Default": {"name": "Person 1", "deep": )" + deep + "}}}}",
         {}},
        {"broken", "chromium", R"({"profile": {"info_cache": {"Default": )" + person, {}},
        {"longer than 16 MiB", "chromium",
         R"({"profile": {"info_cache": {"Default": )" + person + "}}, \"pad\": \"" + QByteArray(16 << 20, 'x') + "\"}",
         {}},
        {"twice", "chromium",
         R"({"profile": {"info_cache": {"A": {"name": "Gone"}}}, "profile": {"info_cache": {"A": {"name": "x"},
             "A": {"name": "Kept"}, "B": )" + person + R"(, "C": {"name": "y", "name": 3}}, "profiles_order": ["B", "B", "A"]}})",
         {"Person 1", "Kept"}},
        {"1 MB of brackets", "firefox", QByteArray(1 << 20, '['), {}},
        {"longer than 1 MiB", "firefox", "[Profile0]\nName=Work\nPath=w\n" + QByteArray(1 << 20, '\n'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool chromium = QByteArray(c.browser) == "chromium";
        const QString path = chromium ? home + "/config/chromium/Local State" : home + "/.mozilla/firefox/profiles.ini";
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.list);
        // Closed first, so that the whole list is on disk when it is read.
        f.close();
        // The result must hold an empty list, not be without a value: the browser is still one
        // that can have profiles.
        EXPECT_EQ(m_workspace.browserProfiles(c.browser), c.profiles);
        // The next case for this browser then starts from its own list only.
        QFile::remove(path);
    }
}

// A profile name that can't be read as written (bytes of another encoding, half a surrogate pair
// written as an escape) costs only itself: it shows with U+FFFD in their place and still opens
// (Firefox's by its folder, as its name can't be handed over as written); a Chromium profile whose
// folder can't be named to the browser is left out. A byte-order mark before profiles.ini's first
// line loses nothing.
TEST_F(XdgWorkspaceTest, AProfileNameThatIsntUtf8CostsOnlyItself) {
    const QString home = m_dir.filePath("home");
    const ScopedEnv homeEnv("HOME", home.toUtf8());
    const ScopedEnv config("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    installBrowsers(home,
                    R"({"profile": {"info_cache": {"Default": {"name": "Person 1"}, "Profile 2": {"name": "Caf)" "\xE9" R"("},
                        "Profile 3": {"name": "Half \ud83d of a pair"}, "Profile 4": {"name": "Whole \ud83d\ude00"},
                        "Lost)" "\xFF" R"(": {"name": "Lost"}},
                        "profiles_order": ["Profile 2", "Default", "Profile 3", "Profile 4", "Lost)" "\xFF" R"("]}})",
                    "\xEF\xBB\xBF[Profile0]\nName=Work\nPath=w.work\n\n[Profile1]\nName=M\xFCller\nIsRelative=1\nPath=m.mueller\n");
    const QString unreadable(QChar::ReplacementCharacter);
    // Four of the five are listed, in the given order. Lost has a readable name, but the byte FF
    // is in its folder, which is what --profile-directory would have to pass.
    EXPECT_EQ(m_workspace.browserProfiles("Chromium"),
              QStringList({"Caf" + unreadable, "Person 1", "Half " + unreadable + " of a pair", QString::fromUtf8("Whole \xF0\x9F\x98\x80")}));
    // Work is there only if the mark was taken off; otherwise the first line would not read as a
    // group.
    EXPECT_EQ(m_workspace.browserProfiles("Firefox"), QStringList({"Work", "M" + unreadable + "ller"}));

    const QString page = "https://example.com/";
    // A damaged name is asked for as it is shown, with U+FFFD, and still matches without regard to
    // case. Its folder, Profile 2, is plain text and can be passed as usual.
    EXPECT_EQ(m_workspace.openInBrowserProfile("Chromium", "caf" + unreadable, page), std::nullopt);
    EXPECT_EQ(started(), QStringList({"--profile-directory=Profile 2", "--new-window", page}));
    EXPECT_EQ(m_workspace.openInBrowserProfile("Firefox", "work", page), std::nullopt);
    EXPECT_EQ(started(), QStringList({"-P", "Work", "--new-window", page}));
    EXPECT_EQ(m_workspace.openInBrowserProfile("Firefox", "m" + unreadable + "ller", page), std::nullopt);
    // The relative path is joined to the folder that holds profiles.ini. -P would hand over U+FFFD
    // in place of the byte FC, a name that isn't the one in the file.
    EXPECT_EQ(started(), QStringList({"--profile", home + "/.mozilla/firefox/m.mueller", "--new-window", page}));
}

}  // namespace
}  // namespace pellora::platform
