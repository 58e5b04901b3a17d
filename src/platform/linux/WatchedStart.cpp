#include "platform/linux/WatchedStart.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellora::platform::linux_backend {

namespace {

constexpr qsizetype kKeptError = 16384;
constexpr qsizetype kReadAtOnce = 256 * 1024;

// Reads a pipe to its end, so that whatever inherited it never writes into a closed pipe, then
// closes it.
void drainInBackground(int fd) {
    std::thread([fd] {
        char buffer[4096];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0 || (n < 0 && errno == EINTR)) continue;
            if (n < 0 && errno == EAGAIN) {
                const int flags = ::fcntl(fd, F_GETFL);
                ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
                continue;
            }
            break;
        }
        ::close(fd);
    }).detach();
}

}  // namespace

WatchedStart startWatched(const QString& program, const QStringList& arguments, std::chrono::milliseconds grace,
                          bool ownSession, const QString& workingFolder) {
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

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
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
    const auto collect = [&] {
        char buffer[4096];
        ssize_t n;
        for (qsizetype taken = 0; taken < kReadAtOnce && (n = ::read(err[0], buffer, sizeof buffer)) > 0; taken += n)
            if (out.standardError.size() < kKeptError)
                out.standardError.append(buffer, std::min<qsizetype>(n, kKeptError - out.standardError.size()));
    };
    int status = 0;
    pid_t ended = 0;
    const auto until = std::chrono::steady_clock::now() + grace;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
        collect();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    collect();
    drainInBackground(err[0]);
    if (ended == 0) {
        std::thread([pid] {
            int ignored;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {}
        }).detach();
        return out;
    }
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
