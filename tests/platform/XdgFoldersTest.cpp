#include "platform/linux/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform {
namespace {

using linux_backend::privateRuntimeFolder;
using linux_backend::XdgFolders;

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    void set(const char* name, const QByteArray& value) {
        m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    void unset(const char* name) {
        m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qunsetenv(name);
    }
    ~EnvGuard() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->wasSet ? qputenv(it->name, it->value) : qunsetenv(it->name);
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

TEST(XdgFoldersTest, FollowsTheXdgVariables) {
    QTemporaryDir dir;
    EnvGuard env;
    env.set("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit());
    env.set("XDG_CACHE_HOME", (dir.path() + "/cache").toLocal8Bit());
    env.set("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    XdgFolders f;
    EXPECT_EQ(f.applicationSupport(), dir.path() + "/data");
    EXPECT_EQ(f.caches(), dir.path() + "/cache");
    EXPECT_EQ(f.config(), dir.path() + "/config");
}

TEST(XdgFoldersTest, RelativeOrMissingVariablesFallBackUnderHome) {
    EnvGuard env;
    env.set("XDG_DATA_HOME", "relative/path");
    env.unset("XDG_CACHE_HOME");
    XdgFolders f;
    EXPECT_EQ(f.applicationSupport(), QDir::homePath() + "/.local/share");
    EXPECT_EQ(f.caches(), QDir::homePath() + "/.cache");
}

TEST(XdgFoldersTest, RuntimeFolderMustBePrivate) {
    QTemporaryDir dir;
    EnvGuard env;
    const QString runtime = dir.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(runtime));
    env.set("TMPDIR", dir.path().toLocal8Bit());

    chmod(runtime.toLocal8Bit().constData(), 0700);
    env.set("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    EXPECT_EQ(privateRuntimeFolder(), runtime);

    // Readable by others: not used; a private folder of our own under TMPDIR instead.
    chmod(runtime.toLocal8Bit().constData(), 0755);
    const QString fallback = dir.path() + "/pellora-" + QString::number(geteuid());
    EXPECT_EQ(privateRuntimeFolder(), fallback);
    struct stat st {};
    ASSERT_EQ(stat(fallback.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A fallback folder that someone left open is refused rather than used.
    chmod(fallback.toLocal8Bit().constData(), 0777);
    EXPECT_EQ(privateRuntimeFolder(), QString());
}

}  // namespace
}  // namespace pellora::platform
