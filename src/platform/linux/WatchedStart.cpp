#include "platform/linux/WatchedStart.h"

#include "platform/Programs.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellora::platform::linux_backend {

namespace {

constexpr qsizetype kKeptError = 16384;
constexpr qsizetype kReadAtOnce = 256 * 1024;

void keepTail(QByteArray& tail, const char* bytes, qsizetype n) {
    tail.append(bytes, n);
    if (tail.size() > kKeptError) tail.remove(0, tail.size() - kKeptError);
}

// Reads what is in the pipe now (a bounded amount, so that a flood can't hold the caller), without
// waiting; false once it is closed at the other end.
bool readAvailable(int fd, QByteArray& tail) {
    char buffer[4096];
    for (qsizetype taken = 0; taken < kReadAtOnce;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) keepTail(tail, buffer, n), taken += n;
        else if (n == 0) return false;
        else if (errno != EINTR) break;
    }
    return true;
}

// Reads a pipe to its end, so that whatever inherited it never writes into a closed pipe, then
// closes it.
void drain(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    ::close(fd);
}

// Watches a program that outlived its grace: reaps it, tells `lateEnd` how it ended, and drains
// its standard error.
void watchInBackground(pid_t pid, int fd, QByteArray tail, LateEnd lateEnd) {
    std::thread([pid, fd, tail = std::move(tail), lateEnd = std::move(lateEnd)]() mutable {
        bool open = true;
        int status = 0;
        pid_t ended = 0;
        while (true) {
            if (open) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 200);
                open = readAvailable(fd, tail);
            }
            ended = ::waitpid(pid, &status, open ? WNOHANG : 0);
            if (ended == 0 || (ended < 0 && errno == EINTR)) continue;
            break;
        }
        if (open) open = readAvailable(fd, tail);
        // A status reaped elsewhere is lost: nothing to tell.
        if (ended > 0 && lateEnd) lateEnd(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), tail);
        if (open) drain(fd);
        else ::close(fd);
    }).detach();
}

}  // namespace

WatchedStart startWatched(const QString& program, const QStringList& arguments, std::chrono::milliseconds grace,
                          bool ownSession, const QString& workingFolder, LateEnd lateEnd) {
    WatchedStart out;
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Nobody reads what it prints; it must not flood ours.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded;
    encoded.reserve(arguments.size());
    for (const QString& a : arguments) encoded.push_back(a.toUtf8());
    std::vector<char*> argv{const_cast<char*>(path.constData())};
    for (QByteArray& a : encoded) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environment = programs::childEnvironmentEntries();
    std::vector<char*> envp;
    for (QByteArray& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(err[0]);
        out.error = spawned;
        return out;
    }
    out.started = true;
    ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);

    // A bounded read each time: a program that floods its standard error can't keep the grace
    // from being looked at.
    QByteArray tail;
    const auto collect = [&] {
        char buffer[4096];
        ssize_t n;
        for (qsizetype taken = 0; taken < kReadAtOnce && (n = ::read(err[0], buffer, sizeof buffer)) > 0; taken += n) {
            if (out.standardError.size() < kKeptError)
                out.standardError.append(buffer, std::min<qsizetype>(n, kKeptError - out.standardError.size()));
            keepTail(tail, buffer, n);
        }
    };
    int status = 0;
    pid_t ended = 0;
    const auto until = std::chrono::steady_clock::now() + grace;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
        collect();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    collect();
    if (ended == 0) {
        watchInBackground(pid, err[0], std::move(tail), std::move(lateEnd));
        return out;
    }
    std::thread(drain, err[0]).detach();
    if (ended > 0) out.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else out.exitStatus = 1;  // reaped elsewhere: its status is lost
    return out;
}

QString lastLine(const QByteArray& written) {
    const QStringList lines = QString::fromUtf8(written).split(u'\n', Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString reason = line->trimmed();
        if (!reason.isEmpty()) return reason.left(300);
    }
    return {};
}

}  // namespace pellora::platform::linux_backend
