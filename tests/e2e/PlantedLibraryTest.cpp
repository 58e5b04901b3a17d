// The program started in a folder that holds libraries under the names of those it loads (the C++
// runtime's, Qt's, X's), as a cloned repository could: neither the relay (which Claude Code starts
// in the user's project folder) nor the application, built or installed, loads any of them.
#include "support/Processes.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pellora {
namespace {

// A folder with the planted library under every name and in every folder the loader would try.
class PlantedFolder {
public:
    // Nine names in four folders make 36 copies of the one library.
    PlantedFolder() {
        const QStringList names = {"libgcc_s.so.1",     "libstdc++.so.6",     "libQt6Core.so.6",
                                   "libQt6Gui.so.6",    "libQt6Widgets.so.6", "libQt6DBus.so.6",
                                   "libQt6Network.so.6", "libX11.so.6",       "libxcb.so.1"};
        // For a folder it searches, glibc's loader tries the glibc-hwcaps subfolders that suit the
        // processor before the folder itself; the empty entry is that folder itself.
        for (const char* sub : {"", "/glibc-hwcaps/x86-64-v2", "/glibc-hwcaps/x86-64-v3", "/glibc-hwcaps/x86-64-v4"}) {
            const QString folder = m_dir.path() + "/repo" + QString::fromLatin1(sub);
            EXPECT_TRUE(QDir().mkpath(folder));
            // QFile::copy doesn't overwrite, but the folder is new, so a false result means that a
            // copy is really missing and the test would prove less than it seems to.
            for (const QString& name : names) EXPECT_TRUE(QFile::copy(PELLORA_PLANTED_LIBRARY, folder + '/' + name));
        }
    }
    QString folder() const { return m_dir.path() + "/repo"; }
    // Lies beside the repo folder, not in it. The tests hand this path to the program in
    // PELLORA_PLANTED_MARK, and a file found there counts as a planted library loaded.
    QString mark() const { return m_dir.path() + "/loaded"; }
    bool loaded() const { return QFile::exists(mark()); }

private:
    // Removed with the object. The tests make a new one for each layout, so a mark left by the
    // built program can't be blamed on the installed one.
    QTemporaryDir m_dir;
};

// The program as `cmake --install` lays it out, made once.
QString installedBinary() {
    // Both are static, so the first call installs and later ones reuse the result, a failed one
    // too. The folder must be declared first, as the install writes into it, and it lasts until
    // the test program ends.
    static QTemporaryDir prefix;
    static const bool installed = [] {
        QProcess install;
        install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        install.start(PELLORA_CMAKE, {"--install", PELLORA_BUILD_DIR, "--prefix", prefix.path()});
        // waitForFinished is also false when cmake couldn't be started. The exit status is checked
        // as well, because the exit code means nothing after a crash.
        return install.waitForFinished(300000) && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    }();
    return installed ? prefix.path() + "/bin/pellora" : QString();
}

// The list is built whole, so the install runs before the built program is tried. A failed install
// leaves an empty path, which the tests check for.
QList<QPair<const char*, QString>> binaries() {
    return {{"built", qEnvironmentVariable("PELLORA_BINARY")}, {"installed", installedBinary()}};
}

TEST(PlantedLibraryTest, TheRelayStartedInAFolderOfPlantedLibrariesLoadsNoneOfThem) {
    // Checked ahead of the loop, where an empty path would be reported as a failed install.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PELLORA_BINARY"));
    for (const auto& [layout, binary] : binaries()) {
        SCOPED_TRACE(layout);
        ASSERT_FALSE(binary.isEmpty()) << "cmake --install failed";
        PlantedFolder planted;
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("tools.sock"));
        const int listener = testing::listeningSocket(path);
        ASSERT_GE(listener, 0) << std::strerror(errno);

        QProcess relay;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PELLORA_PLANTED_MARK", planted.mark());
        relay.setProcessEnvironment(env);
        // This is what puts the planted copies within reach: an empty or relative entry in the
        // loader's search path is resolved against the working directory.
        relay.setWorkingDirectory(planted.folder());
        relay.start(binary, {"--mcp-bridge", QString::fromUtf8(path)});
        ASSERT_TRUE(relay.waitForStarted(10000));
        pollfd waiting{listener, POLLIN, 0};
        // Kept as a value instead of ending the test, so that a relay that didn't connect is still
        // wound up below; peer is then -1 and isn't closed.
        const bool connected = ::poll(&waiting, 1, 30000) == 1;
        EXPECT_TRUE(connected) << "the relay never connected";
        const int peer = connected ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        relay.closeWriteChannel();
        EXPECT_TRUE(relay.waitForFinished(30000));
        EXPECT_EQ(relay.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(relay.exitCode(), 0);
        // Looked at after the relay's exit, so a library loaded on its way out counts too.
        EXPECT_FALSE(planted.loaded());
        if (peer >= 0) ::close(peer);
        ::close(listener);
        // Reached with the relay running if it outlasted the 30 seconds above.
        if (relay.state() != QProcess::NotRunning) testing::stopProcess(relay);
    }
}

TEST(PlantedLibraryTest, TheApplicationStartedInAFolderOfPlantedLibrariesLoadsNoneOfThem) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "no X display";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PELLORA_BINARY"));
    for (const auto& [layout, binary] : binaries()) {
        SCOPED_TRACE(layout);
        ASSERT_FALSE(binary.isEmpty()) << "cmake --install failed";
        PlantedFolder planted;
        QTemporaryDir home;
        ASSERT_TRUE(testing::settledHome(home.path()));

        QProcess app;
        QProcessEnvironment env = testing::inHome(QProcessEnvironment::systemEnvironment(), home.path());
        env.insert("PELLORA_PLANTED_MARK", planted.mark());
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(planted.folder());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(binary, {});
        ASSERT_TRUE(app.waitForStarted(10000));
        // Started to its end, the update check's fetch (which the app leaves until its start is
        // over) included, and still running.
        const auto started = [&] {
            QFile state(home.filePath("state.json"));
            // An application that has ended won't write the file any more, so the wait stops at
            // once instead of lasting the full 60 seconds. The check of its state below then
            // reports the failure with the exit code.
            if (app.state() != QProcess::Running) return true;
            // A file that isn't there yet reads as empty and holds neither entry, so polling goes
            // on.
            const QByteArray now = state.open(QIODevice::ReadOnly) ? state.readAll() : QByteArray();
            return now.contains(R"("hotKeyRegistered": true)") && now.contains(R"("updateChecked": true)");
        };
        EXPECT_TRUE(testing::waitUntil(started, 60000)) << "the start never ended";
        EXPECT_EQ(app.state(), QProcess::Running) << "exit code " << app.exitCode();
        EXPECT_FALSE(planted.loaded());
        testing::stopProcess(app);
        // Checked a second time because shutting down can load libraries as well.
        EXPECT_FALSE(planted.loaded());
    }
}

}  // namespace
}  // namespace pellora
