#include "tasks/TaskToolServer.h"

#include "assistant/LauncherError.h"
#include "core/MainThread.h"
#include "platform/Platform.h"
#include "tasks/MCPConnection.h"
#include "tasks/WorkerPool.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellora {

struct TaskToolServer::State {
    WorkerPool connections{std::size_t(kMaxConnections)};
    WorkerPool calls{std::size_t(kMaxCalls)};
    std::mutex lock;
    std::set<std::shared_ptr<MCPConnection>> open;  // for the stop to interrupt
    int wake[2] = {-1, -1};                         // written to end the accept loop
};

namespace {

// After a failed accept (out of descriptors, say): long enough not to spin, short enough that a
// waiting client hardly notices.
constexpr int kAcceptPauseMs = 100;

std::unique_ptr<TaskToolServer>& slot() {
    static std::unique_ptr<TaskToolServer> s;
    return s;
}

// Whether the connected peer runs as this process's user.
bool peerIsUs(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

void serveClient(TaskToolServer::State& state, int fd) {
    if (!peerIsUs(fd)) {
        ::close(fd);
        return;
    }
    const timeval timeout{MCPConnection::kWriteTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    auto connection = std::make_shared<MCPConnection>(
        fd, [calls = &state.calls](std::function<void()> work) { return calls->tryRun(std::move(work)); });
    std::lock_guard guard(state.lock);
    const bool served = state.connections.tryRun([&state, connection] {
        connection->serve();
        std::lock_guard done(state.lock);
        state.open.erase(connection);
    });
    // Without a thread the client is let go at once (the connection's end closes the descriptor).
    if (served) state.open.insert(connection);
}

// Waits out a pause after a failed accept; false when the server stops meanwhile.
bool pause(int wake) {
    pollfd p{wake, POLLIN, 0};
    return ::poll(&p, 1, kAcceptPauseMs) == 0 || !(p.revents & POLLIN);
}

void acceptLoop(TaskToolServer::State& state, int listener) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {state.wake[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR && !pause(state.wake[0])) return;
            continue;
        }
        if (fds[1].revents) return;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            serveClient(state, fd);
            continue;
        }
        // Nobody there after all (a peer that gave up, another wake-up), or interrupted.
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        // Out of descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM): giving up would leave the
        // task tools gone for the rest of the session, so pause and try again.
        if (!pause(state.wake[0])) return;
    }
}

}  // namespace

TaskToolServer& TaskToolServer::shared() {
    auto& s = slot();
    if (!s) s = std::make_unique<TaskToolServer>(defaultPath());
    return *s;
}

void TaskToolServer::resetShared() { slot().reset(); }

QString TaskToolServer::defaultPath() {
    const auto& folders = platform::services().folders;
    const QString folder = folders ? folders->temporary() : QString();
    if (folder.isEmpty()) return {};
    return folder + QStringLiteral("/pellora-") + QString::number(QCoreApplication::applicationPid()) +
           QStringLiteral(".sock");
}

TaskToolServer::TaskToolServer(QString path) : m_path(std::move(path)), m_state(std::make_unique<State>()) {}

TaskToolServer::~TaskToolServer() {
    if (m_listener < 0) return;
    const char byte = 0;
    (void)!::write(m_state->wake[1], &byte, 1);
    m_acceptThread.join();
    ::close(m_listener);
    // The socket's name goes with it, unless something else has taken that name since.
    const QByteArray path = m_path.toUtf8();
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == m_socketDevice &&
        st.st_ino == m_socketInode)
        ::unlink(path.constData());
    ::close(m_state->wake[0]);
    ::close(m_state->wake[1]);

    // Every client's reads and writes end now, a reply stuck in a socket its client doesn't read
    // included; no lock is held that a write could be holding up.
    m_state->connections.close();
    m_state->calls.close();
    {
        std::lock_guard guard(m_state->lock);
        for (const auto& c : m_state->open) c->interrupt();
    }
    // Tool calls may be waiting for the main thread (at quit, this one), so keep its events
    // flowing until every call has returned; none is given up on, as its thread reads what this
    // server and the process's shared objects hold.
    const bool mainThread = QCoreApplication::instance() && main_thread::isCurrent();
    for (;;) {
        const bool callsIdle = m_state->calls.waitUntilIdle(std::chrono::milliseconds(2));
        if (m_state->connections.waitUntilIdle(std::chrono::milliseconds(callsIdle ? 2 : 0)) && callsIdle) break;
        if (mainThread) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    m_state->connections.stop();
    m_state->calls.stop();
}

void TaskToolServer::start() {
    if (m_listener >= 0) return;
    const QByteArray path = m_path.toUtf8();
    if (!path.isEmpty()) ::unlink(path.constData());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw LauncherError::bad(QStringLiteral("Couldn't open the task tools socket"));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() > kMaxPathBytes) {
        ::close(fd);
        throw LauncherError::bad(QStringLiteral("Task tools socket path is too long"));
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));

    // The socket lives in the private (0700) folder, so nobody else can reach it between the bind
    // and the chmod; the process-wide umask, which other threads' new files get, stays as it is.
    // Without a private folder there is nowhere safe to put it.
    const bool bound = !path.isEmpty() && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        throw LauncherError::bad(QStringLiteral("Couldn't start the task tools socket"));
    }
    ::chmod(path.constData(), 0600);
    struct stat made {};
    if (::lstat(path.constData(), &made) == 0) {
        m_socketDevice = made.st_dev;
        m_socketInode = made.st_ino;
    }

    if (::pipe2(m_state->wake, O_CLOEXEC) != 0) {
        ::close(fd);
        throw LauncherError::bad(QStringLiteral("Couldn't start the task tools socket"));
    }
    try {
        m_acceptThread = std::thread(acceptLoop, std::ref(*m_state), fd);
    } catch (const std::system_error&) {
        for (const int wake : m_state->wake) ::close(wake);
        ::close(fd);
        throw LauncherError::bad(QStringLiteral("Couldn't start the task tools socket"));
    }
    m_listener = fd;
}

}  // namespace pellora
