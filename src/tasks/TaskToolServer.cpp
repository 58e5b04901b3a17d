#include "tasks/TaskToolServer.h"

#include "assistant/LauncherError.h"
#include "core/MainThread.h"
#include "platform/Platform.h"
#include "tasks/MCPConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellora {

struct TaskToolServer::State {
    std::mutex lock;
    std::condition_variable idle;
    std::set<std::shared_ptr<MCPConnection>> connections;
    int calls = 0;  // tool calls still running
    bool stopping = false;
    int wake[2] = {-1, -1};  // written to end the accept loop

    void spawnCall(std::function<void()> work, const std::shared_ptr<State>& self) {
        {
            std::lock_guard guard(lock);
            ++calls;
        }
        std::thread([self, work = std::move(work)] {
            work();
            std::lock_guard guard(self->lock);
            --self->calls;
            self->idle.notify_all();
        }).detach();
    }
};

namespace {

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

void serveClient(const std::shared_ptr<TaskToolServer::State>& state, int fd) {
    if (!peerIsUs(fd)) {
        ::close(fd);
        return;
    }
    std::weak_ptr<TaskToolServer::State> weak = state;
    auto connection = std::make_shared<MCPConnection>(fd, [weak](std::function<void()> work) {
        if (auto s = weak.lock())
            s->spawnCall(std::move(work), s);
        else
            std::thread(std::move(work)).detach();
    });
    {
        std::lock_guard guard(state->lock);
        if (state->stopping) return;  // the connection's destructor closes fd
        state->connections.insert(connection);
    }
    std::thread([state, connection] {
        connection->serve();
        std::lock_guard guard(state->lock);
        state->connections.erase(connection);
        state->idle.notify_all();
    }).detach();
}

void acceptLoop(std::shared_ptr<TaskToolServer::State> state, int listener) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {state->wake[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A peer that gave up before we took it is no reason to stop serving.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
            return;
        }
        serveClient(state, fd);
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

TaskToolServer::TaskToolServer(QString path) : m_path(std::move(path)), m_state(std::make_shared<State>()) {}

TaskToolServer::~TaskToolServer() {
    if (m_listener < 0) return;
    {
        std::lock_guard guard(m_state->lock);
        m_state->stopping = true;
    }
    const char byte = 0;
    (void)!::write(m_state->wake[1], &byte, 1);
    m_acceptThread.join();
    ::close(m_listener);
    ::close(m_state->wake[0]);
    ::close(m_state->wake[1]);

    {
        std::lock_guard guard(m_state->lock);
        for (const auto& c : m_state->connections) c->interrupt();
    }
    // Tool calls may be waiting for the main thread (this one), so keep its events flowing.
    QDeadlineTimer deadline(10000);
    std::unique_lock guard(m_state->lock);
    while ((m_state->calls > 0 || !m_state->connections.empty()) && !deadline.hasExpired()) {
        guard.unlock();
        if (main_thread::isCurrent()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        guard.lock();
        m_state->idle.wait_for(guard, std::chrono::milliseconds(2));
    }
}

void TaskToolServer::start() {
    if (m_listener >= 0) return;
    const QByteArray path = m_path.toUtf8();
    if (!path.isEmpty()) ::unlink(path.constData());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw LauncherError::bad(QStringLiteral("Couldn't open the task tools socket"));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() > kMaxPathBytes) {
        ::close(fd);
        throw LauncherError::bad(QStringLiteral("Task tools socket path is too long"));
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));

    // The socket file is born owner-only; nobody else gets a moment to connect. Without a private
    // folder there is nowhere safe to put it.
    bool bound = false;
    if (!path.isEmpty()) {
        const mode_t previous = ::umask(0177);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::umask(previous);
    }
    if (!bound || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        throw LauncherError::bad(QStringLiteral("Couldn't start the task tools socket"));
    }
    ::chmod(path.constData(), 0600);

    if (::pipe2(m_state->wake, O_CLOEXEC) != 0) {
        ::close(fd);
        throw LauncherError::bad(QStringLiteral("Couldn't start the task tools socket"));
    }
    m_listener = fd;
    m_acceptThread = std::thread(acceptLoop, m_state, fd);
}

}  // namespace pellora
