/*
 * Checks the Linux privacy backend against desktop entries and settings programs the test makes
 * itself. The fixture points the XDG data folders and PATH into a temporary folder; entry() adds
 * an application there and isInstalled() is asked about it. For the settings pane, program()
 * writes a script that records how it was started, and the test waits for that record and then for
 * the process to vanish. The folders searched for settings programs are passed to the constructor,
 * apart from PATH.
 */
#include "platform/linux/XdgPrivacy.h"

#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace pellora::platform {
namespace {

using linux_backend::XdgPrivacy;
using testing::ScopedEnv;

// Desktop entries in two data folders of the test's own, and a PATH of its own.
class XdgPrivacyTest : public ::testing::Test {
protected:
    // m_privacy already exists when this runs, so the variables reach it only if they are read at
    // the time of a call. They are held by pointers because their values need m_dir's path, and
    // they must last until the fixture ends.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_dir.filePath("home").toUtf8());
        m_dirs = std::make_unique<ScopedEnv>("XDG_DATA_DIRS", m_dir.filePath("system").toUtf8());
        m_path = std::make_unique<ScopedEnv>("PATH", m_dir.filePath("bin").toUtf8());
        for (const char* d : {"home/applications", "system/applications", "bin"}) QDir().mkpath(m_dir.filePath(d));
    }
    void entry(const QString& folder, const QString& id, const QByteArray& extra = {}) {
        QFile f(m_dir.filePath(folder + "/applications/" + id + ".desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=true\n" + extra);
    }

    // A stand-in settings program that writes "name|arguments|process|session" to `record`; PATH
    // holds nothing of the system's, so it names its tools in full.
    static void program(const QString& path, const QString& record) {
        QFile tool(path);
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        const QByteArray r = record.toUtf8();
        // The arguments are saved in `args` first, because `set --` replaces them with the fields
        // of /proc/<pid>/stat, where field 1 is the process and field 6 its session. The line goes
        // to a .part file that is then renamed, so a test waiting for the record can't read it
        // half written.
        tool.write("#!/bin/sh\nargs=\"$*\"\nread -r stat < /proc/$$/stat\nset -- $stat\n"
                   "printf '%s|%s|%s|%s\\n' \"${0##*/}\" \"$args\" \"$1\" \"$6\" > '" + r + ".part'\n"
                   "/bin/mv '" + r + ".part' '" + r + "'\n");
        // Closed before it is run: the text must have left the buffer, and Linux refuses to
        // execute a file that is open for writing.
        tool.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static QString read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Declared first and so destroyed last: the folder outlives the variables that point into it.
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_data, m_dirs, m_path;
    XdgPrivacy m_privacy;
};

TEST_F(XdgPrivacyTest, ATargetIsInstalledByTheDesktopEntryOfAnAppThatStandsForIt) {
    entry("system", "chromium");
    entry("home", "brave-browser");
    entry("system", "com.spotify.Client");  // the Flatpak
    entry("system", "spotify-like", "Hidden=true\n");
    entry("system", "google-chrome");
    // The user's data folder comes before the system's, so this entry wins over the one with the
    // same id there, and Hidden=true makes it count as deleted.
    entry("home", "google-chrome", "Hidden=true\n");  // the user hid the system's entry

    EXPECT_TRUE(m_privacy.isInstalled("org.chromium.Chromium"));
    EXPECT_TRUE(m_privacy.isInstalled("com.brave.Browser"));
    EXPECT_TRUE(m_privacy.isInstalled("com.spotify.client"));
    EXPECT_FALSE(m_privacy.isInstalled("com.google.Chrome"));
    EXPECT_FALSE(m_privacy.isInstalled("com.apple.Terminal"));
    EXPECT_FALSE(m_privacy.isInstalled("com.apple.Safari"));
    EXPECT_FALSE(m_privacy.isInstalled("com.apple.systemevents"));

    entry("system", "org.gnome.Console");
    EXPECT_TRUE(m_privacy.isInstalled("com.apple.Terminal")) << "looked up afresh";
    entry("home", "com.microsoft.Edge");  // Flatpak's id, as the music player knows it
    EXPECT_TRUE(m_privacy.isInstalled("com.microsoft.edgemac"));
    EXPECT_FALSE(m_privacy.isInstalled("org.mozilla.firefox"));
    entry("system", "firefox-esr");  // Debian's
    EXPECT_TRUE(m_privacy.isInstalled("org.mozilla.firefox"));
}

TEST_F(XdgPrivacyTest, ThereIsNoAutomationConsentAndNothingIsStartedForOne) {
    // The application is there, so the refusals below can't come from its being missing.
    entry("system", "chromium");
    EXPECT_EQ(m_privacy.automationUnavailableReason(),
              "Linux asks no consent for this; nothing needs allowing here");
    EXPECT_EQ(m_privacy.consent("org.chromium.Chromium", false), Privacy::Consent::unknown);
    EXPECT_EQ(m_privacy.consent("org.chromium.Chromium", true), Privacy::Consent::unknown);
    EXPECT_FALSE(m_privacy.launchHidden("org.chromium.Chromium"));
    EXPECT_EQ(m_privacy.launchState("org.chromium.Chromium"), Privacy::Launch::notRunning);
}

// The desktop's own accessibility settings, started from the folders the backend is given (never
// PATH or the current folder), in a session of their own and reaped when they end. Each stand-in
// records its name, arguments, process and session.
TEST_F(XdgPrivacyTest, TheDesktopsOwnAccessibilitySettingsOpen) {
    const QString none = "There is no settings pane for this on this system.";
    struct Case {
        const char* desktop;
        QStringList installed;
        QString opened;  // "name|arguments", or else
        QString reason;
    };
    // The first two cases also install the other desktop's program, so the choice must follow
    // XDG_CURRENT_DESKTOP and not what happens to be found first. That variable is a
    // colon-separated list, hence "ubuntu:GNOME". XFCE with only GNOME's program gets a reason,
    // not the wrong program; an empty list of programs under no named desktop gets the general
    // one.
    const Case cases[] = {
        {"XFCE", {"gnome-control-center", "xfce4-accessibility-settings"}, "xfce4-accessibility-settings|", {}},
        {"ubuntu:GNOME", {"xfce4-accessibility-settings", "gnome-control-center"}, "gnome-control-center|universal-access", {}},
        {"KDE", {"kcmshell5", "systemsettings5"}, "systemsettings5|kcm_access", {}},
        {"MATE", {"mate-at-properties"}, "mate-at-properties|", {}},
        {"X-Cinnamon", {"cinnamon-settings"}, "cinnamon-settings|universal-access", {}},
        // A desktop of its own (openbox): whichever is installed.
        {"", {"mate-at-properties"}, "mate-at-properties|", {}},
        {"XFCE", {"gnome-control-center"}, {},
         "Xfce's accessibility settings aren't installed (sudo apt-get install xfce4-settings)."},
        {"", {}, {}, none},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 with %2").arg(c.desktop, c.installed.join(' ')).toStdString());
        // A folder per case (case1, case2 and so on), so neither the programs nor the record of an
        // earlier case can be found by a later one.
        const QString folder = m_dir.filePath(QStringLiteral("case%1").arg(++n));
        const QString record = folder + "/record";
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& name : c.installed) program(folder + "/" + name, record);
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", QByteArray(c.desktop));
        XdgPrivacy privacy({folder});

        // No value means the pane opened; "(opened)" takes its place so that both outcomes compare
        // as text.
        const std::string said = privacy.openSettingsPane("Privacy_Accessibility").value_or("(opened)").toStdString();
        if (c.opened.isEmpty()) {
            EXPECT_EQ(said, c.reason.toStdString());
            continue;
        }
        ASSERT_EQ(said, "(opened)");
        ASSERT_TRUE(pellora::testing::waitUntil([&] { return QFile::exists(record); }, 30000));
        // Empty parts are kept, so a program without arguments still gives four fields:
        // "mate-at-properties||812|812" splits into the name, "", 812 and 812, and the first two
        // join to "mate-at-properties|".
        const QStringList fields = read(record).trimmed().split('|');
        ASSERT_EQ(fields.size(), 4) << read(record).toStdString();
        EXPECT_EQ(fields[0] + "|" + fields[1], c.opened);
        // A session's leader has a session id equal to its process id. The /proc folder of an
        // ended process stays until its parent has waited for it, so its going away shows the
        // reaping.
        const pid_t pid = fields[2].toInt();
        EXPECT_EQ(fields[3].toInt(), pid) << "a session of its own";
        EXPECT_NE(pid_t(fields[3].toInt()), ::getsid(0));
        EXPECT_TRUE(pellora::testing::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 30000))
            << "not reaped";
        EXPECT_EQ(privacy.openSettingsPane("Privacy_Automation"), none);
    }

    // A settings program only on PATH and in the current folder is none of the system's.
    const QString elsewhere = m_dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    program(elsewhere + "/xfce4-accessibility-settings", elsewhere + "/record");
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", QByteArray("XFCE"));
    ScopedEnv path("PATH", (elsewhere + ":.").toUtf8());
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked, and a failure can't leave later tests elsewhere.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    // "empty" is never created: a search folder that doesn't exist is the same as one without the
    // program.
    const auto said = XdgPrivacy({m_dir.filePath("empty")}).openSettingsPane("Privacy_Accessibility");
    QDir::setCurrent(before);
    EXPECT_EQ(said, "Xfce's accessibility settings aren't installed (sudo apt-get install xfce4-settings).");
}

}  // namespace
}  // namespace pellora::platform
