#include "ServerFixture.h"

#include "assistant/LauncherError.h"
#include "support/SkipOrFail.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// Stopping removes the socket it made, and only that: a file that took the name meanwhile stays.
TEST_F(TaskToolServerTest, StoppingRemovesItsSocketAndNothingElse) {
    const QString path = m_folders->temporary() + "/tools.sock";
    {
        TaskToolServer server(path);
        server.start();
        ASSERT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    {
        TaskToolServer server(path);
        server.start();
        ASSERT_TRUE(QFile::remove(path));
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(QFileInfo(path).isFile());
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

// Runs `work` on a thread of its own; false when it has not returned within the time (it is then
// left running: whatever it waits for will never come).
bool endsWithin(std::function<void()> work, int ms) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

Json callOf(int id, const char* name) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}}}};
}

TEST_F(TaskToolServerTest, ClientsBeyondTheBoundAreTurnedAwayAndTheOthersServed) {
    TaskToolServer server(m_folders->temporary() + "/bound.sock");
    server.start();
    std::vector<std::unique_ptr<testing::SocketClient>> clients;
    for (int i = 0; i < TaskToolServer::kMaxConnections; ++i) {
        clients.push_back(std::make_unique<testing::SocketClient>(server.path()));
        ASSERT_TRUE(clients.back()->send(ping(i)));
        ASSERT_EQ(clients.back()->readMessage(), pong(i)) << i;
    }
    testing::SocketClient extra(server.path());
    ASSERT_TRUE(extra.connected());
    EXPECT_TRUE(extra.closedByPeer());
    for (int i = 0; i < TaskToolServer::kMaxConnections; ++i) {
        clients[i]->send(ping(i));
        EXPECT_EQ(clients[i]->readMessage(), pong(i));
    }
    // A client that leaves makes room for the next one.
    clients.pop_back();
    EXPECT_TRUE(testing::waitUntil([&] { return answersPing(server.path()); }));
}

// Once the process has run out of descriptors, accepting fails until some are free again; then
// the waiting client is served and so are new ones.
TEST_F(TaskToolServerTest, AcceptingGoesOnAfterTheProcessRanOutOfDescriptors) {
    TaskToolServer server(m_folders->temporary() + "/emfile.sock");
    server.start();
    // Every thread of the server is up before the descriptors run out, and none is let go meanwhile.
    testing::SocketClient first(server.path());
    ASSERT_TRUE(first.send(ping(0)));
    ASSERT_EQ(first.readMessage(), pong(0));

    // The client's socket is made while descriptors are left; it connects once none are.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(client, 0);
    ASSERT_GE(spare, 0);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    int highest = 0;
    for (QDirIterator it("/proc/self/fd"); it.hasNext();) highest = std::max(highest, it.next().section('/', -1).toInt());
    rlimit low = limit;
    low.rlim_cur = rlim_t(highest) + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::dup(spare)) >= 0;) fillers.push_back(fd);
    const sockaddr_un address = testing::unixAddress(server.path());
    const bool connected = ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server meets EMFILE meanwhile
    for (int fd : fillers) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ::close(spare);
    ASSERT_TRUE(connected);

    const std::string request = ping(1).dump() + "\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    pollfd p{client, POLLIN, 0};
    char reply[256] = {};
    ASSERT_EQ(::poll(&p, 1, 5000), 1) << "the waiting client was never served";
    const ssize_t n = ::read(client, reply, sizeof reply - 1);
    ::close(client);
    ASSERT_GT(n, 0);
    EXPECT_EQ(json::parse(std::string(reply, std::size_t(n))), pong(1));
    EXPECT_TRUE(answersPing(server.path()));
}

// A client that stops reading leaves a reply stuck in the socket; the server still stops at once.
TEST_F(TaskToolServerTest, StoppingDoesNotWaitForAClientThatDoesNotRead) {
    auto server = std::make_unique<TaskToolServer>(m_folders->temporary() + "/stuck.sock");
    server->start();
    testing::SocketClient client(server->path());
    ASSERT_TRUE(client.connected());
    ::fcntl(client.fd(), F_SETFL, ::fcntl(client.fd(), F_GETFL) | O_NONBLOCK);
    const std::string request = Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}}.dump() + "\n";
    for (int i = 0; i < 5000; ++i)
        if (::send(client.fd(), request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) break;
    testing::waitUntil([] { return false; }, 500);  // the replies fill the socket

    TaskToolServer* raw = server.release();
    EXPECT_TRUE(endsWithin([raw] { delete raw; }, 20000));
}

// The server's end waits for every tool call still running, however long that takes, so that none
// of its threads outlives what it reads.
TEST_F(TaskToolServerTest, StoppingWaitsForToolCallsStillRunning) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered{false}, finished{false};
    task_tools::installDispatcher([&, released](const QString&, const Json&) {
        entered = true;
        released.wait();
        finished = true;
        return task_tools::text("late");
    });
    auto server = std::make_unique<TaskToolServer>(m_folders->temporary() + "/calls.sock");
    server->start();
    testing::SocketClient client(server->path());
    client.send(callOf(1, "x"));
    ASSERT_TRUE(testing::waitUntil([&] { return entered.load(); }));

    std::atomic<bool> stopped{false};
    bool finishedFirst = false;
    std::thread stopper([&] {
        server.reset();
        finishedFirst = finished;
        stopped = true;
    });
    // Longer than any limit the stop might give up after.
    testing::waitUntil([&] { return stopped.load(); }, 11000);
    release.set_value();
    stopper.join();
    EXPECT_TRUE(finishedFirst) << "the server stopped while a tool call was still running";
}

// bind() makes the socket file; the private folder already keeps others out, so the process-wide
// umask (which every other thread's new files get) is never touched.
TEST_F(TaskToolServerTest, StartingLeavesTheProcessUmaskAlone) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QByteArray folder = m_folders->temporary().toUtf8();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread maker([&] {
        const std::string file = folder.toStdString() + "/made";
        while (!stop) {
            ::unlink(file.c_str());
            const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0777) != (0666 & ~mask)) ++wrong;
            if (fd >= 0) ::close(fd);
        }
    });
    for (int i = 0; i < 300 && wrong == 0; ++i) {
        TaskToolServer server(m_folders->temporary() + "/umask.sock");
        server.start();
    }
    stop = true;
    maker.join();
    EXPECT_EQ(wrong, 0);
}

// Under a limit on threads (here: a user of its own with RLIMIT_NPROC, in a process of its own) a
// thread that cannot start turns a client or a call away; the server and the process go on.
void threadLimitScenario() {
    char folder[] = "/tmp/pellora-threads-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const QString path = QString::fromUtf8(folder) + "/t.sock";
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    task_tools::installDispatcher([released](const QString& name, const Json&) {
        if (name == "wait") released.wait();
        return task_tools::text("answered " + name);
    });
    {
        TaskToolServer server(path);
        server.start();
        testing::SocketClient client(path);
        ASSERT_TRUE(client.send(ping(0)));
        ASSERT_EQ(client.readMessage(), pong(0));
        for (int i = 1; i <= 6; ++i) client.send(callOf(i, "wait"));
        int refused = 0;
        while (auto m = client.readMessage(2000)) {
            EXPECT_EQ(m->at("result").value("isError", false), true) << m->dump();
            ++refused;
        }
        EXPECT_GE(refused, 4) << "some calls should have found no thread";
        for (int i = 0; i < 3; ++i) {
            testing::SocketClient other(path);
            EXPECT_TRUE(other.closedByPeer()) << "a client without a thread is turned away";
        }
        client.send(ping(7));
        EXPECT_EQ(client.readMessage(), pong(7));
        release.set_value();
        int answered = 0;
        while (auto m = client.readMessage(1000)) answered += m->at("result") == task_tools::text("answered wait");
        EXPECT_EQ(answered + refused, 6);
    }
    task_tools::installDispatcher({});
    QDir(QString::fromUtf8(folder)).removeRecursively();
}

TEST(TaskToolServerThreads, AThreadThatCannotStartEndsNothing) {
    if (qEnvironmentVariableIsSet("PELLORA_THREAD_LIMIT_CHILD")) {
        threadLimitScenario();
        return;
    }
    if (::geteuid() != 0) SKIP_OR_FAIL_UNDER_CI() << "needs root to run as a user of its own under a thread limit";
    // Everything the child needs is made before the fork: only async-signal-safe calls after it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
    env.emplace_back("PELLORA_THREAD_LIMIT_CHILD=1");
    env.emplace_back("ASAN_OPTIONS=detect_leaks=0");  // the leak check needs a thread of its own
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = QFile::symLinkTarget("/proc/self/exe").toStdString();
    std::string filter = "--gtest_filter=TaskToolServerThreads.AThreadThatCannotStartEndsNothing";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    const uid_t uid = 200000 + uid_t(::getpid() % 100000);
    // The child's main thread, the accept thread, one client's thread and one call's.
    const rlimit threads{4, 4};

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(110);
        if (::setrlimit(RLIMIT_NPROC, &threads) != 0) ::_exit(111);
        ::execve(exe.c_str(), argv, envp.data());
        ::_exit(112);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 112) SKIP_OR_FAIL_UNDER_CI() << "the test executable can't run as another user here";
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "110/111: couldn't set up the user or the limit; otherwise a test failed";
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
    if (::geteuid() != 0) SKIP_OR_FAIL_UNDER_CI() << "needs root to connect as another user";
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
