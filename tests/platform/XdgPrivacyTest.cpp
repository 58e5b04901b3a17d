#include "platform/linux/XdgPrivacy.h"

#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora::platform {
namespace {

using linux_backend::XdgPrivacy;
using testing::ScopedEnv;

// Desktop entries in two data folders of the test's own, and a PATH of its own.
class XdgPrivacyTest : public ::testing::Test {
protected:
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
    entry("system", "chromium");
    EXPECT_EQ(m_privacy.automationUnavailableReason(),
              "Linux asks no consent for this; nothing needs allowing here");
    EXPECT_EQ(m_privacy.consent("org.chromium.Chromium", false), Privacy::Consent::unknown);
    EXPECT_EQ(m_privacy.consent("org.chromium.Chromium", true), Privacy::Consent::unknown);
    EXPECT_FALSE(m_privacy.launchHidden("org.chromium.Chromium"));
    EXPECT_EQ(m_privacy.launchState("org.chromium.Chromium"), Privacy::Launch::notRunning);
}

TEST_F(XdgPrivacyTest, OnlyTheDesktopsAccessibilitySettingsOpen) {
    const QString none = "There is no settings pane for this on this system.";
    EXPECT_EQ(m_privacy.openSettingsPane("Privacy_Accessibility"), none);

    const QString record = m_dir.filePath("args");
    QFile tool(m_dir.filePath("bin/gnome-control-center"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // PATH holds nothing else: the script names its tools in full.
    tool.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + ".part'\n/bin/mv '" + record.toUtf8() +
               ".part' '" + record.toUtf8() + "'\n");
    tool.close();
    QFile::setPermissions(tool.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(m_privacy.openSettingsPane("Privacy_Accessibility"), std::nullopt);
    ASSERT_TRUE(pellora::testing::waitUntil([&] { return QFile::exists(record); }, 10000));
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "universal-access\n");
    EXPECT_EQ(m_privacy.openSettingsPane("Privacy_Automation"), none);
}

}  // namespace
}  // namespace pellora::platform
