/*
 * These tests run the program named by PELLORA_BINARY as a separate process with --mcp-bridge and
 * a socket path, and check that it carries bytes between its standard streams and that Unix
 * socket. Most of them put a bare socket server at the other end, so raw bytes and closed
 * connections can be seen directly; the last one uses the real tool server. The listening socket
 * has to exist before the relay starts, because a relay that finds nobody there exits with status
 * 1. After a connection, the end of either side makes it exit with status 0.
 */
#include "ServerFixture.h"
#include "support/SkipOrFail.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellora {
namespace {

using json::Json;

// Every wait here ends as soon as its state is reached; the relay is a sanitizer build of the whole
// program, which a busy machine may take many seconds to start and end.
constexpr int kWaitMs = 180000;

// A bare listening socket, so that the test sees exactly the bytes the relay sends.
class RawServer {
public:
    // Binding creates the socket file at path. A failure in bind or listen is only remembered in
    // m_ok, so a test that depends on it has to check ok().
    explicit RawServer(const QString& path) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un a = testing::unixAddress(path);
        m_ok = ::bind(m_listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && ::listen(m_listener, 4) == 0;
    }
    // The descriptors are closed but the socket file stays on disk, which is how NobodyListening
    // gets its stale path.
    ~RawServer() {
        closeClient();
        ::close(m_listener);
    }
    bool ok() const { return m_ok; }
    bool accept(int timeoutMs = kWaitMs) {
        // Polling first gives the wait a limit: accept4 alone would block forever if the relay
        // never connected.
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
    // Reads until `count` bytes have come (or the time is up).
    QByteArray read(qsizetype count, int timeoutMs = kWaitMs) {
        QByteArray got;
        while (got.size() < count) {
            pollfd p{m_client, POLLIN, 0};
            // The time limit starts again for each piece. A timeout, an error or the end of the
            // connection returns what has come so far, and the result may be longer than count
            // because a read takes whatever is there.
            if (::poll(&p, 1, timeoutMs) <= 0) break;
            char buf[65536];
            const ssize_t n = ::read(m_client, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, n);
        }
        return got;
    }
    bool write(const QByteArray& bytes) {
        // A short send counts as a failure. MSG_NOSIGNAL turns a vanished peer into a false result
        // instead of a SIGPIPE that would end the test program.
        return ::send(m_client, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    void closeClient() {
        if (m_client >= 0) ::close(m_client);
        // Resetting the number lets the destructor call this again without closing a descriptor
        // that may by then belong to something else.
        m_client = -1;
    }

private:
    int m_listener = -1;
    int m_client = -1;
    bool m_ok = false;
};

class MCPBridgeTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        m_binary = qEnvironmentVariable("PELLORA_BINARY");
        if (m_binary.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "PELLORA_BINARY is not set";
    }
    void TearDown() override {
        // A test that stopped early may leave the relay running, so it is killed and waited for
        // before the temporary folder's fixture is torn down.
        if (m_relay.state() != QProcess::NotRunning) {
            m_relay.kill();
            m_relay.waitForFinished();
        }
        PlatformTest::TearDown();
    }

    // The relay as Claude Code starts it, with no display to lean on.
    void startRelay(const QString& socketPath) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        m_relay.setProcessEnvironment(env);
        m_relay.start(m_binary, {"--mcp-bridge", socketPath});
        // A failed assertion here leaves only this helper, and the calling test goes on to its
        // next line.
        ASSERT_TRUE(m_relay.waitForStarted());
    }
    QByteArray readStdout(qsizetype count) {
        QByteArray got;
        // Bytes already buffered are looked for first, since waitForReadyRead waits for new ones
        // and could wait in vain when all have arrived.
        while (got.size() < count && (m_relay.bytesAvailable() > 0 || m_relay.waitForReadyRead(kWaitMs)))
            got += m_relay.readAllStandardOutput();
        return got;
    }
    void expectExit(int status) {
        ASSERT_TRUE(m_relay.waitForFinished(kWaitMs));
        // The exit code means something only after a normal exit, so a crash is ruled out
        // separately.
        EXPECT_EQ(m_relay.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_relay.exitCode(), status);
    }

    QString m_binary;
    QProcess m_relay;
};

TEST_F(MCPBridgeTest, NobodyListening) {
    // No file at all, and a socket file nobody listens on any more.
    const QString missing = m_folders->temporary() + "/missing.sock";
    const QString stale = m_folders->temporary() + "/stale.sock";
    { RawServer gone(stale); }
    for (const QString& path : {missing, stale}) {
        // The same QProcess serves both paths, which works because expectExit waits for the first
        // process to end before the second starts.
        startRelay(path);
        expectExit(1);
        EXPECT_EQ(m_relay.readAllStandardError(), QByteArray("Pellora isn't running\n"));
        EXPECT_EQ(m_relay.readAllStandardOutput(), QByteArray());
    }
}

TEST_F(MCPBridgeTest, RelaysBytesUnchangedBothWays) {
    const QString path = m_folders->temporary() + "/raw.sock";
    RawServer server(path);
    ASSERT_TRUE(server.ok());
    startRelay(path);
    ASSERT_TRUE(server.accept());

    // A request written in small pieces arrives as the same bytes in the same order.
    const QByteArray request = QByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n\n") +
                               QByteArray("not json at all \xff\xfe") + QByteArray(70000, 'z');
    // The first 210 bytes go out in 30 pieces of 7, the last one starting at 203. Waiting after
    // each piece keeps them from being collected into one write.
    for (qsizetype at = 0; at < 210; at += 7) {
        m_relay.write(request.mid(at, 7));
        ASSERT_TRUE(m_relay.waitForBytesWritten(kWaitMs));
    }
    // The rest is over 65536 bytes, more than one read of the test server can hold, so it also
    // covers data that takes several reads.
    m_relay.write(request.mid(210));
    while (m_relay.bytesToWrite() > 0) ASSERT_TRUE(m_relay.waitForBytesWritten(kWaitMs));
    EXPECT_EQ(server.read(request.size()), request);

    // Every byte value, a reply without a final line feed, forwarded as it comes.
    QByteArray reply;
    for (int b = 0; b < 256; ++b) reply.append(static_cast<char>(b));
    reply += "{\"result\":{}}";
    // The reply is 256 + 13 = 269 bytes and includes zero bytes and a line feed in the middle, so
    // a relay that worked by lines or by C strings would change or hold back part of it.
    ASSERT_TRUE(server.write(reply));
    EXPECT_EQ(readStdout(reply.size()), reply);
    EXPECT_EQ(m_relay.state(), QProcess::Running);
}

TEST_F(MCPBridgeTest, EndOfStandardInputEndsIt) {
    const QString path = m_folders->temporary() + "/raw.sock";
    RawServer server(path);
    startRelay(path);
    ASSERT_TRUE(server.accept());
    // These 7 bytes have no line feed, so the relay must pass them on when its input ends instead
    // of waiting for a whole line.
    m_relay.write("partial");
    m_relay.closeWriteChannel();
    expectExit(0);
    // Reading after the relay has exited still works, because sent bytes stay in the socket's
    // buffer until they are read.
    EXPECT_EQ(server.read(7), QByteArray("partial"));
    EXPECT_EQ(m_relay.readAllStandardError(), QByteArray());
}

TEST_F(MCPBridgeTest, TheApplicationClosingEndsIt) {
    const QString path = m_folders->temporary() + "/raw.sock";
    RawServer server(path);
    startRelay(path);
    ASSERT_TRUE(server.accept());
    server.closeClient();
    expectExit(0);  // standard input is still open
    EXPECT_EQ(m_relay.readAllStandardError(), QByteArray());
}

TEST_F(MCPBridgeTest, ALongPathIsCutTo103Bytes) {
    const QString folder = m_folders->temporary() + "/";
    // The length is counted in UTF-8 bytes, as the socket address holds them. A folder path of 20
    // bytes would be followed by 83 letters.
    const QString path103 = folder + QString(103 - folder.toUtf8().size(), QChar('p'));
    ASSERT_EQ(path103.toUtf8().size(), 103);
    RawServer server(path103);
    ASSERT_TRUE(server.ok());
    // The relay is given 150 bytes and the server is bound to the first 103 of them, so they meet
    // only if the relay drops the 47 extra letters.
    startRelay(path103 + QString(47, QChar('q')));
    EXPECT_TRUE(server.accept());
    m_relay.closeWriteChannel();
    expectExit(0);
}

TEST_F(MCPBridgeTest, TalksToTheToolServer) {
    TaskToolServer tools(m_folders->temporary() + "/tools.sock");
    tools.start();
    // The dispatcher repeats the tool name and arguments it was given, so the reply proves that
    // both passed through the relay and the server.
    task_tools::installDispatcher([](const QString& name, const Json& args) {
        return task_tools::text(name + " " + json::qs(args.dump()));
    });
    startRelay(tools.path());
    // Three messages go out but only two replies are due, since the middle one has no id.
    m_relay.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"
                  "\n"
                  R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                  "\n"
                  R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"open_app","arguments":{"name":"Mail"}}})"
                  "\n");
    // A read may end in the middle of a line, so output is collected until two line feeds have
    // come.
    QByteArray out;
    while (out.count('\n') < 2 && m_relay.waitForReadyRead(kWaitMs)) out += m_relay.readAllStandardOutput();
    const auto lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(Json::parse(lines[0].toStdString()).at("result").at("protocolVersion"), "2024-11-05");
    EXPECT_EQ(Json::parse(lines[1].toStdString()),
              (Json{{"jsonrpc", "2.0"}, {"id", 2}, {"result", task_tools::text("open_app {\"name\":\"Mail\"}")}}));
    m_relay.closeWriteChannel();
    expectExit(0);
}

}  // namespace
}  // namespace pellora
