// The real program started over a settings file it must not read, in a temporary home: it starts
// with the defaults, keeps the file aside, and keeps its folder and lock the user's alone.
#include "support/SkipOrFail.h"
#include "support/Processes.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pellora {
namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

TEST(StartupFilesTest, ASettingsFileThatIsAFifoNeitherStopsTheStartNorIsLost) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "no X display";
    const QString binary = qEnvironmentVariable("PELLORA_BINARY");
    if (binary.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "PELLORA_BINARY is not set";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.path() + "/.config/Pellora";
    for (const QString& sub : {config, home.path() + "/run", home.path() + "/.local/share", home.path() + "/.cache"})
        ASSERT_TRUE(QDir().mkpath(sub));
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0755), 0);  // as an older version made it
    ASSERT_EQ(::chmod(QFile::encodeName(home.path() + "/run").constData(), 0700), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(config + "/defaults.json").constData(), 0600), 0);

    QProcess app;
    ASSERT_TRUE(testing::startInHome(app, binary, home.path()));

    // It reports its state once it has started.
    const bool started = testing::waitUntil([&] { return QFile::exists(home.path() + "/state.json"); }, 30000);
    EXPECT_TRUE(started) << "the start hangs";
    if (started) {
        EXPECT_TRUE(S_ISFIFO(modeOf(config + "/defaults.json.bad")));
        EXPECT_EQ(modeOf(config) & 07777, 0700u);
        EXPECT_EQ(modeOf(home.path() + "/run/pellora.lock") & 07777, 0600u);
    }
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

// Saves cut short by a kill left their scratch files in the config and data folders, and
// thumbnails being made for the shelf theirs in the desktop's thumbnail cache: the next start
// removes them (a link as the link), and only them.
TEST(StartupFilesTest, ScratchFilesLeftByAKillAreRemovedAtTheNextStart) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "no X display";
    const QString binary = qEnvironmentVariable("PELLORA_BINARY");
    if (binary.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "PELLORA_BINARY is not set";
    QTemporaryDir home, elsewhere;
    const QString config = home.path() + "/.config/Pellora", data = home.path() + "/.local/share/Pellora";
    const QString thumbnails = home.path() + "/.cache/thumbnails";
    for (const QString& sub : {config, data + "/Notes", home.path() + "/run", thumbnails + "/normal", thumbnails + "/large",
                               thumbnails + "/fail"})
        ASSERT_TRUE(QDir().mkpath(sub));
    ASSERT_EQ(::chmod(QFile::encodeName(home.path() + "/run").constData(), 0700), 0);
    const auto write = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("half a save") == 11;
    };
    const QString uuid = "/.pellora-0f8fad5b-d9cb-469f-a165-70867728950e.png";
    const QStringList stale = {config + "/.pellora-9f3a0c.tmp", data + "/.pellora-1b.tmp", data + "/Notes/.pellora-77.tmp",
                               thumbnails + "/normal" + uuid, thumbnails + "/large/.pellora-7C9E6679-7425-40DE-944B-E07FC1F90AE7.png"};
    for (const QString& path : stale) ASSERT_TRUE(write(path));
    const QStringList kept = {config + "/.mine-9f3a0c.tmp", elsewhere.path() + "/.pellora-2c.tmp",
                              thumbnails + "/normal/0f8fad5bd9cb469fa16570867728950e.png", thumbnails + "/normal/.pellora-2c.png",
                              thumbnails + "/normal/.gnome-0f8fad5b-d9cb-469f-a165-70867728950e.png", thumbnails + "/fail" + uuid,
                              elsewhere.path() + "/picture.png"};
    for (const QString& path : kept) ASSERT_TRUE(write(path));
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/.pellora-2c.tmp", config + "/.pellora-2c.tmp"));
    // What a thumbnailer left at the picture's name is ours, a link too: it goes, not what it names.
    const QString linked = thumbnails + "/large/.pellora-9a1b2c3d-0000-4000-8000-000000000001.png";
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/picture.png", linked));

    QProcess app;
    ASSERT_TRUE(testing::startInHome(app, binary, home.path()));
    EXPECT_TRUE(testing::waitUntil([&] { return QFile::exists(home.path() + "/state.json"); }, 30000)) << "the start hangs";
    for (const QString& path : stale) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(config + "/.pellora-2c.tmp").isSymLink());
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

}  // namespace
}  // namespace pellora
