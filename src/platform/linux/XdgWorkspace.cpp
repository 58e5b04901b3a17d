#include "platform/linux/XdgWorkspace.h"

#include "platform/SystemError.h"
#include "platform/linux/DesktopEntries.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellora::platform::linux_backend {

namespace {

ToolResult failed(const QString& reason) { return ToolResult{1, {}, reason.toUtf8()}; }

// The open command line taken apart.
struct OpenRequest {
    std::optional<QString> app;
    bool newInstance = false;
    QStringList targets;  // addresses and paths to open
    QStringList appArguments;  // after "--args"
};

// nullopt with `error` set when the command line is not one this workspace understands.
std::optional<OpenRequest> parse(const QStringList& arguments, QString& error) {
    OpenRequest r;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--args")) {
            r.appArguments = arguments.mid(i + 1);
            break;
        }
        if (a == QLatin1String("-a") || a == QLatin1String("-na") || a == QLatin1String("-an")) {
            if (i + 1 == arguments.size()) {
                error = QStringLiteral("open: option requires an argument -- a");
                return std::nullopt;
            }
            r.app = arguments[++i];
            if (a != QLatin1String("-a")) r.newInstance = true;
        } else if (a == QLatin1String("-n")) {
            r.newInstance = true;
        } else if (a.startsWith(u'-')) {  // also keeps a target from reading as an option
            error = QStringLiteral("open: unsupported option %1").arg(a);
            return std::nullopt;
        } else {
            r.targets << a;
        }
    }
    return r;
}

const QString kNoXdgOpen = QStringLiteral("xdg-open isn't available on this system (it comes with xdg-utils).");

// How long xdg-open gets to say it failed. On some desktops it runs the application in the
// foreground, so one still running after this has handed the target over.
constexpr std::chrono::milliseconds kOpenGrace{1500};

void requireXdgOpen() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) throw SystemError(kNoXdgOpen);
}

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

// Hands one address or path to xdg-open. nullopt when it took it (or is still busy handing it
// over), else the reason it gave.
std::optional<QString> xdgOpen(const QString& target) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return kNoXdgOpen;
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return QStringLiteral("xdg-open couldn't be started for %1").arg(target);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const QByteArray path = QFile::encodeName(program);
    const QByteArray argument = target.toUtf8();
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(argument.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(err[0]);
        return QStringLiteral("xdg-open couldn't be started for %1").arg(target);
    }
    ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);

    QByteArray said;
    const auto collect = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(err[0], buffer, sizeof buffer)) > 0)
            if (said.size() < 16384) said.append(buffer, n);
    };
    int status = 0;
    pid_t ended = 0;
    const auto until = std::chrono::steady_clock::now() + kOpenGrace;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
        collect();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    collect();
    drainInBackground(err[0]);
    if (ended == 0) {
        // Still running: the application it started runs in its place. Reaped when it ends.
        std::thread([pid] {
            int ignored;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {}
        }).detach();
        return std::nullopt;
    }
    if (ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    // xdg-open tries one opener after another and says so for each; its last line is its verdict.
    const QStringList lines = QString::fromUtf8(said).split(u'\n', Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString reason = line->trimmed();
        if (!reason.isEmpty()) return reason.left(300);
    }
    return QStringLiteral("xdg-open couldn't open %1.").arg(target);
}

// Runs `work` on the global pool (which the application waits for when it ends) and hands its
// result to `done` on the main thread.
template <typename Result>
void later(std::function<Result()> work, std::function<void(Result)> done) {
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] {
        Result result = work();
        if (!done) return;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [done, result] { done(result); }, Qt::QueuedConnection);
    });
}

}  // namespace

XdgWorkspace::XdgWorkspace(std::shared_ptr<RunningApps> runningApps) : m_runningApps(std::move(runningApps)) {}

ToolResult XdgWorkspace::open(const QStringList& arguments) {
    QString error;
    const auto request = parse(arguments, error);
    if (!request) return failed(error);

    if (!request->app) {
        if (request->targets.isEmpty()) return failed(QStringLiteral("open: nothing to open"));
        requireXdgOpen();
        for (const QString& target : request->targets)
            if (auto reason = xdgOpen(target)) return failed(*reason);
        return {};
    }

    const QString& name = *request->app;
    // Bringing a running application forward is what opening one alone means.
    if (m_runningApps && request->targets.isEmpty() && request->appArguments.isEmpty() && !request->newInstance) {
        if (auto reason = m_runningApps->open(name)) return failed(*reason);
        return {};
    }

    // The entry's file field codes are dropped, so the targets follow its own arguments, which is
    // where nearly every Exec line has them.
    if (auto reason = launchApplication(name, request->targets + request->appArguments)) return failed(*reason);
    return {};
}

ToolResult XdgWorkspace::runAppleScript(const QStringList&) {
    throw SystemError(QStringLiteral("AppleScript isn't available on this system."));
}

std::optional<QString> XdgWorkspace::openInDefaultBrowser(const QUrl& url) {
    return xdgOpen(url.toString(QUrl::FullyEncoded));
}

void XdgWorkspace::openLater(const QStringList& arguments, std::function<void(ToolResult)> done) {
    QString error;
    const auto request = parse(arguments, error);
    if (request && !request->app && !request->targets.isEmpty()) {
        // Only xdg-open, which touches nothing of the application, runs on the pool.
        const QStringList targets = request->targets;
        later<ToolResult>(
            [targets] {
                if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return failed(kNoXdgOpen);
                for (const QString& target : targets)
                    if (auto reason = xdgOpen(target)) return failed(*reason);
                return ToolResult{};
            },
            std::move(done));
        return;
    }
    // Applications start here (their look-up uses the display); the outcome still comes later.
    ToolResult result;
    try {
        result = open(arguments);
    } catch (const SystemError& e) {
        result = failed(e.description());
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (done && app) QMetaObject::invokeMethod(app, [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
}

void XdgWorkspace::openInDefaultBrowserLater(const QUrl& url, std::function<void(std::optional<QString>)> done) {
    const QString target = url.toString(QUrl::FullyEncoded);
    later<std::optional<QString>>([target] { return xdgOpen(target); }, std::move(done));
}

QStringList XdgWorkspace::applicationNames() {
    QStringList names;
    // What the desktop's own menus list: helpers marked NoDisplay are no apps to the user.
    for (const auto& e : desktopEntries())
        if (!e.name.isEmpty() && !e.noDisplay) names << e.name;
    return names;
}

QStringList XdgWorkspace::browserNames() {
    // Each applications folder's modification time, in nanoseconds (-1: missing).
    std::vector<qint64> stamp;
    for (const QString& folder : applicationFolders()) {
        struct stat st {};
        stamp.push_back(::stat(QFile::encodeName(folder).constData(), &st) == 0
                            ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
                            : -1);
    }
    std::lock_guard lock(m_browsersMutex);
    if (stamp == m_browsersStamp) return m_browsers;
    QStringList names;
    for (const auto& e : desktopEntries())
        if (!e.noDisplay && !e.name.isEmpty() && e.categories.contains(QStringLiteral("WebBrowser"))) names << e.name;
    names.removeDuplicates();
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // A folder changed within the last moment may change again within the same clock tick, which
    // its time would not show: read it again next time.
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    const bool settled = std::all_of(stamp.begin(), stamp.end(), [now](qint64 t) { return t < now - 1000000000; });
    m_browsersStamp = settled ? std::move(stamp) : std::vector<qint64>{};
    m_browsers = names;
    return names;
}

}  // namespace pellora::platform::linux_backend
