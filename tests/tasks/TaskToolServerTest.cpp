#include "ServerFixture.h"

#include "assistant/LauncherError.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellora {
namespace {

using json::Json;
using testing::ping;
using testing::pong;

// The error text start() threw, or empty when it listened.
QString startError(TaskToolServer& server) {
    try {
        server.start();
        return {};
    } catch (const LauncherError& e) {
        return e.errorDescription();
    }
}

bool answersPing(const QString& path) {
    testing::SocketClient c(path);
    return c.connected() && c.send(ping(1)) && c.readMessage() == pong(1);
}

class TaskToolServerTest : public testing::PlatformTest {
protected:
    // A socket path of exactly `bytes` UTF-8 bytes in the private folder.
    QString pathOf(int bytes) {
        const QString folder = m_folders->temporary() + "/";
        const QString stem = "s";
        const int fill = bytes - static_cast<int>(folder.toUtf8().size() + stem.size() + 5);
        EXPECT_GT(fill, 0);
        return folder + stem + QString(fill, QChar('x')) + ".sock";
    }
};

TEST_F(TaskToolServerTest, PathLimitIs103Bytes) {
    TaskToolServer fits(pathOf(103));
    ASSERT_EQ(fits.path().toUtf8().size(), 103);
    EXPECT_EQ(startError(fits), "");
    EXPECT_GE(fits.listener(), 0);
    EXPECT_TRUE(answersPing(fits.path()));

    TaskToolServer tooLong(pathOf(104));
    EXPECT_EQ(startError(tooLong), "Task tools socket path is too long");
    EXPECT_EQ(tooLong.listener(), -1);
}

TEST_F(TaskToolServerTest, AStaleFileIsReplacedAndTheSocketIsOwnerOnly) {
    const QString path = m_folders->temporary() + "/stale.sock";
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("left by an earlier process");
    stale.close();

    TaskToolServer server(path);
    EXPECT_EQ(startError(server), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(answersPing(path));
}

TEST_F(TaskToolServerTest, ASecondStartKeepsTheFirstSocket) {
    TaskToolServer server(m_folders->temporary() + "/twice.sock");
    server.start();
    const int listener = server.listener();
    server.start();
    EXPECT_EQ(server.listener(), listener);
    EXPECT_TRUE(answersPing(server.path()));
}

TEST_F(TaskToolServerTest, AFailedBindCanSucceedLater) {
    const QString folder = m_folders->temporary() + "/later";
    TaskToolServer server(folder + "/tools.sock");
    EXPECT_EQ(startError(server), "Couldn't start the task tools socket");
    EXPECT_EQ(server.listener(), -1);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(startError(server), "");
    EXPECT_TRUE(answersPing(server.path()));
}

TEST_F(TaskToolServerTest, ClientsAreServedSideBySide) {
    TaskToolServer server(m_folders->temporary() + "/many.sock");
    server.start();
    // One client that never says anything holds up nobody.
    testing::SocketClient silent(server.path());
    ASSERT_TRUE(silent.connected());
    std::vector<std::unique_ptr<testing::SocketClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<testing::SocketClient>(server.path()));
        ASSERT_TRUE(clients.back()->connected());
    }
    for (int i = 0; i < 6; ++i) clients[i]->send(ping(i));
    for (int i = 5; i >= 0; --i) EXPECT_EQ(clients[i]->readMessage(), pong(i));
}

TEST_F(TaskToolServerTest, TheSharedServerLivesInThePrivateFolder) {
    const QString expected =
        m_folders->temporary() + "/pellora-" + QString::number(QCoreApplication::applicationPid()) + ".sock";
    EXPECT_EQ(TaskToolServer::shared().path(), expected);
    EXPECT_EQ(TaskToolServer::shared().listener(), -1);
    TaskToolServer::shared().start();
    EXPECT_TRUE(answersPing(expected));
}

TEST_F(TaskToolServerTest, NoPrivateFolderMeansNoSocket) {
    struct Empty final : platform::Folders {
        QString applicationSupport() const override { return {}; }
        QString caches() const override { return {}; }
        QString config() const override { return {}; }
        QString temporary() const override { return {}; }
    };
    auto services = platform::services();
    services.folders = std::make_shared<Empty>();
    platform::install(services);
    TaskToolServer::resetShared();
    EXPECT_EQ(TaskToolServer::shared().path(), "");
    EXPECT_EQ(startError(TaskToolServer::shared()), "Couldn't start the task tools socket");
}

// Another user who can reach the socket file (here: the test opens the folder up) is still
// turned away by the server itself.
TEST_F(TaskToolServerTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    const QString path = m_folders->temporary() + "/shared.sock";
    TaskToolServer server(path);
    server.start();
    for (const QString& p : {m_dir.path(), m_folders->temporary()}) ::chmod(p.toUtf8().constData(), 0755);
    ::chmod(path.toUtf8().constData(), 0666);

    const QByteArray socketPath = path.toUtf8();
    const std::string request = ping(1).dump() + "\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls from here on. Exit 0: refused (closed without a reply).
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        testing::SocketClient c(QString::fromUtf8(socketPath));
        if (!c.connected()) ::_exit(11);
        ::send(c.fd(), request.data(), request.size(), MSG_NOSIGNAL);
        char buf[256];
        const ssize_t n = ::read(c.fd(), buf, sizeof buf);
        ::_exit(n <= 0 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: couldn't drop to nobody, 11: couldn't connect, 12: was answered";
    EXPECT_TRUE(answersPing(path));  // our own user still gets in
}

}  // namespace
}  // namespace pellora
