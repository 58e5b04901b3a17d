// What the real program loads: the relay none of the application (not even Qt), the update
// check's fetch only the network's, the started application none of the libraries only some
// conversions and the keyring need.
#include "support/LocalHttpServer.h"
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

// The files of the shared libraries a process has mapped now.
QStringList librariesOf(qint64 pid) {
    // A process that has gone, or whose maps can't be read, gives an empty list. An empty list
    // would pass any check that a library is absent, so the tests below also check for something
    // that must be there.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // The address, permissions, offset, device and inode in front of the path hold no slash,
        // so the first one starts the path: "7f10-7f20 r-xp 0000 08:01 42 /usr/lib/libc.so.6"
        // yields "/usr/lib/libc.so.6". Anonymous memory and entries such as [heap] have none and
        // are skipped.
        const qsizetype at = line.indexOf('/');
        if (at < 0 || !line.contains(".so")) continue;
        const QString file = QString::fromUtf8(line.mid(at));
        // A library is mapped in several segments with a line for each, so its path comes up
        // repeatedly.
        if (!files.contains(file)) files << file;
    }
    return files;
}

// Names are looked for anywhere in the full path, so "libQt6" finds libQt6Core and libQt6Gui
// alike. A file that fits two names is listed twice, which doesn't matter to checks for an empty
// result.
QStringList matching(const QStringList& files, const QStringList& names) {
    QStringList found;
    for (const QString& file : files)
        for (const QString& name : names)
            if (file.contains(name)) found << file;
    return found;
}

TEST(LibrariesTest, TheRelayLoadsNothingOfTheApplication) {
    const QString binary = qEnvironmentVariable("PELLORA_BINARY");
    if (binary.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "PELLORA_BINARY is not set";
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("tools.sock"));
    const int listener = testing::listeningSocket(path);
    ASSERT_GE(listener, 0) << std::strerror(errno);

    // The socket listens before the relay starts, so the relay's connection can't come too early.
    QProcess relay;
    relay.start(binary, {"--mcp-bridge", QString::fromUtf8(path)});
    ASSERT_TRUE(relay.waitForStarted(10000));
    // Connected: it has started all it will.
    pollfd waiting{listener, POLLIN, 0};
    // poll gives 0 when the time runs out. Without it, accept4 would block for good on a relay
    // that doesn't connect.
    ASSERT_EQ(::poll(&waiting, 1, 30000), 1) << "the relay never connected";
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);

    // Read while the relay's input and its connection are both still open, as a finished process
    // has no maps left to read.
    const QStringList files = librariesOf(relay.processId());
    EXPECT_FALSE(files.isEmpty());
    EXPECT_EQ(matching(files, {"libQt6", "libpellora_"}), QStringList());

    // The end of its input is what the relay must finish on: the accepted connection stays open
    // until after the exit code is checked.
    relay.closeWriteChannel();
    EXPECT_TRUE(relay.waitForFinished(10000));
    EXPECT_EQ(relay.exitCode(), 0);
    ::close(peer);
    ::close(listener);
}

TEST(LibrariesTest, TheFeedFetchLoadsTheNetworkAndNoDrawing) {
    const QString binary = qEnvironmentVariable("PELLORA_BINARY");
    if (binary.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "PELLORA_BINARY is not set";
    // An answer that waits: the fetch is connected, with all it loads loaded, while it is read.
    testing::LocalHttpServer server(
        [](const auto&) { return testing::HttpResponse{200, "application/json", R"({"version":"1.0"})", 2000}; });
    QProcess fetch;
    fetch.start(binary, {"--update-feed", server.url("/latest.json").toString(), "65536", "15000", "60000"});
    ASSERT_TRUE(testing::waitUntil([&] { return server.activeConnections() == 1; }, 30000))
        << "the fetch never connected";

    // This has to happen before the held answer is delivered, since the fetch ends after it.
    const QStringList files = librariesOf(fetch.processId());
    // Either name is enough here; a hit also shows that the maps were read.
    EXPECT_FALSE(matching(files, {"libQt6Network", "libpellora_network.so"}).isEmpty());
    EXPECT_EQ(matching(files, {"libQt6Gui", "libQt6Widgets", "libGL", "libOpenGL", "libEGL", "libX11", "libxcb",
                               "libfontconfig", "libfreetype", "libharfbuzz", "libpellora_application"})
                  .join(' ')
                  .toStdString(),
              "");
    ASSERT_TRUE(fetch.waitForFinished(30000));
    EXPECT_EQ(fetch.exitCode(), 0);
    // The output must be the body exactly, byte for byte, with no line break added.
    EXPECT_EQ(fetch.readAllStandardOutput(), R"({"version":"1.0"})");
}

TEST(LibrariesTest, TheStartedApplicationLeavesPdfSvgPropertyListsAndTheKeyringUnloaded) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "no X display";
    const QString binary = qEnvironmentVariable("PELLORA_BINARY");
    if (binary.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "PELLORA_BINARY is not set";
    QTemporaryDir home;
    ASSERT_TRUE(testing::settledHome(home.path()));

    QProcess app;
    ASSERT_TRUE(testing::startInHome(app, binary, home.path()));
    // Started to its end: the hot key is registered late in the start.
    const auto started = [&] {
        // Opened afresh at each poll. Until the application has written the file, opening fails
        // and the wait goes on.
        QFile state(home.filePath("state.json"));
        return state.open(QIODevice::ReadOnly) && state.readAll().contains(R"("hotKeyRegistered": true)");
    };
    const bool ready = testing::waitUntil(started, 30000);
    // A failure here doesn't end the test, so the application is still stopped at the end.
    EXPECT_TRUE(ready) << "the start never ended";

    const QStringList files = librariesOf(app.processId());
    EXPECT_FALSE(matching(files, {"libpellora_application.so"}).isEmpty());
    EXPECT_EQ(matching(files, {"libpoppler", "libQt6Svg", "libplist", "libqt6keychain", "libpellora_pdf",
                               "libpellora_svg", "libpellora_plist", "libpellora_keyring"}),
              QStringList());
    testing::stopProcess(app);
}

}  // namespace
}  // namespace pellora
