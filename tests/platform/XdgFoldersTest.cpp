/*
 * Checks where the Linux backend puts data, caches, configuration and its private runtime folder:
 * the environment is set, the folder asked for and the path compared. The XdgFolders object is
 * built after the variables are in place. The last test changes the modes of real folders between
 * calls, so its steps build on one another.
 */
#include "platform/linux/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform {
namespace {

using linux_backend::privateRuntimeFolder;
using linux_backend::XdgFolders;
using testing::ScopedEnv;

TEST(XdgFoldersTest, FollowsTheXdgVariables) {
    QTemporaryDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit());
    ScopedEnv cache("XDG_CACHE_HOME", (dir.path() + "/cache").toLocal8Bit());
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    XdgFolders f;
    EXPECT_EQ(f.applicationSupport(), dir.path() + "/data");
    EXPECT_EQ(f.caches(), dir.path() + "/cache");
    EXPECT_EQ(f.config(), dir.path() + "/config");
}

TEST(XdgFoldersTest, RelativeOrMissingVariablesFallBackUnderHome) {
    // A relative value is treated like a missing one, as the XDG base directory specification
    // asks, so "relative/path" gives ~/.local/share.
    ScopedEnv data("XDG_DATA_HOME", QByteArray("relative/path"));
    ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    XdgFolders f;
    EXPECT_EQ(f.applicationSupport(), QDir::homePath() + "/.local/share");
    EXPECT_EQ(f.caches(), QDir::homePath() + "/.cache");
}

TEST(XdgFoldersTest, RuntimeFolderMustBePrivate) {
    QTemporaryDir dir;
    const QString runtime = dir.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(runtime));
    // Set before the first call, so a fallback can only land inside the test's own folder.
    ScopedEnv tmp("TMPDIR", dir.path().toLocal8Bit());

    // mkpath leaves the mode to the umask; chmod makes it exactly 0700.
    chmod(runtime.toLocal8Bit().constData(), 0700);
    ScopedEnv run("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    EXPECT_EQ(privateRuntimeFolder(), runtime);

    // Readable by others: not used; a private folder of our own under TMPDIR instead.
    chmod(runtime.toLocal8Bit().constData(), 0755);
    const QString fallback = dir.path() + "/pellora-" + QString::number(geteuid());
    EXPECT_EQ(privateRuntimeFolder(), fallback);
    // The call above made this folder, so its mode is the function's choice; the mask drops the
    // file type bits.
    struct stat st {};
    ASSERT_EQ(stat(fallback.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A fallback folder that someone left open is refused rather than used.
    chmod(fallback.toLocal8Bit().constData(), 0777);
    EXPECT_EQ(privateRuntimeFolder(), QString());
}

}  // namespace
}  // namespace pellora::platform
