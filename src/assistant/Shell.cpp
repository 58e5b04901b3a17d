#include "assistant/Shell.h"

#include "assistant/ChildProcess.h"
#include "assistant/Commands.h"
#include "assistant/FileDescriptor.h"
#include "core/Text.h"
#include "platform/Platform.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QPromise>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellora::Shell {

namespace {

using Seconds = std::chrono::duration<double>;

// How long the process group gets to end after SIGTERM before it is killed.
constexpr std::chrono::seconds kTermGrace{2};
// Waits are capped here so that a huge time-out cannot overflow the clock.
constexpr double kLongestWait = 1e9;

// The run's private folder: made 0700 and exclusively (an existing folder of that name is a
// failure), removed with everything in it when the run ends.
class ScratchFolder {
public:
    ScratchFolder() {
        const QString base = child_process::temporaryFolder();
        QDir().mkpath(base);
        const QString path = base + "/pellora-" + text::newUuidText();
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
            throw LauncherError::bad("Couldn't make a temporary folder for the command: " + errnoText(errno) + ".");
        m_path = path;
        ::chmod(QFile::encodeName(path).constData(), 0700);  // whatever the umask left
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() { QDir(m_path).removeRecursively(); }

    QString file(const char* name) const { return m_path + "/" + QLatin1String(name); }

private:
    QString m_path;
};

Fd openCapture(const QString& path) {
    Fd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) throw LauncherError::bad("Couldn't make a file for the command's output: " + errnoText(errno) + ".");
    return fd;
}

// Starts the shell in a process group of its own (so that a time-out can stop pipelines and
// background children too). Throws the launch error; the child reports a failed exec through a
// close-on-exec pipe.
pid_t launch(const QString& commandLine, int outFd, int errFd) {
    const QByteArray shell = child_process::loginShell();
    const QByteArray command = commandLine.toUtf8();
    const QByteArray home = QFile::encodeName(QDir::homePath());
    const QByteArrayList env = child_process::environmentWithPath(child_process::commandFallbackPath);
    // Everything the child touches is made before the fork: it may only make async-signal-safe calls.
    std::vector<char*> argv{const_cast<char*>(shell.constData()), const_cast<char*>("-lc"),
                            const_cast<char*>(command.constData()), nullptr};
    std::vector<char*> envp;
    for (const QByteArray& e : env) envp.push_back(const_cast<char*>(e.constData()));
    envp.push_back(nullptr);

    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (devNull.get() < 0) throw LauncherError::bad("Couldn't open the null device: " + errnoText(errno) + ".");
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw LauncherError::bad("Couldn't start the shell: " + errnoText(errno) + ".");
    Fd reportRead(report[0]), reportWrite(report[1]);

    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int error = 0;
        if (::dup2(devNull.get(), 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || ::chdir(home.constData()) != 0)
            error = errno;
        else {
            ::execve(argv[0], argv.data(), envp.data());
            error = errno;
        }
        [[maybe_unused]] auto n = ::write(reportWrite.get(), &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) throw LauncherError::bad("Couldn't start the shell: " + errnoText(forkError) + ".");
    ::setpgid(pid, pid);  // also here, so the group exists before anyone signals it
    reportWrite.reset();

    int childError = 0;
    ssize_t got;
    do got = ::read(reportRead.get(), &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    if (got == sizeof childError) {
        int ignored;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {}
        throw LauncherError::bad("Couldn't start " + QFile::decodeName(shell) + ": " + errnoText(childError) + ".");
    }
    return pid;
}

// Waits for the shell to end without reaping it, so that its process group id stays ours until
// the group has been signalled.
class ExitWatch {
public:
    explicit ExitWatch(pid_t pid)
        : m_thread([this, pid] {
              siginfo_t info{};
              while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
              std::lock_guard lock(m_mutex);
              m_ended = true;
              m_cv.notify_all();
          }) {}
    ~ExitWatch() { m_thread.join(); }

    // True when the shell ended within `wait`.
    template <typename Duration>
    bool waitFor(Duration wait) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, wait, [this] { return m_ended; });
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_ended; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ended = false;
    std::thread m_thread;
};

QString readCapture(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return text::trimmed(text::utf8OrEmpty(f.readAll()));
}

Result runHere(const QString& commandLine, double timeoutSeconds) {
    const ScratchFolder folder;
    const QString outPath = folder.file("out"), errPath = folder.file("err");
    Fd out = openCapture(outPath);
    Fd err = openCapture(errPath);
    const pid_t pid = launch(commandLine, out.get(), err.get());
    out.reset();
    err.reset();

    bool timedOut = false;
    {
        ExitWatch watch(pid);
        if (!watch.waitFor(Seconds(std::min(timeoutSeconds, kLongestWait)))) {
            timedOut = true;
            ::kill(-pid, SIGTERM);
            watch.waitFor(kTermGrace);
            // The shell is not reaped yet, so the group id cannot have been reused.
            ::kill(-pid, SIGKILL);
            watch.wait();
        }
    }
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {}

    if (timedOut)
        throw LauncherError::bad("Command took longer than " + QString::number(std::trunc(timeoutSeconds), 'f', 0) +
                                 "s and was stopped");
    return Result{child_process::terminationStatus(waitStatus), readCapture(outPath), readCapture(errPath)};
}

}  // namespace

QFuture<Result> run(const QString& commandLine, double timeoutSeconds) {
    QPromise<Result> promise;
    QFuture<Result> future = promise.future();
    promise.start();
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < 0) {
        promise.setException(std::make_exception_ptr(
            LauncherError::bad("A command's time-out must be a finite number of seconds.")));
        promise.finish();
        return future;
    }
    std::thread([promise = std::move(promise), commandLine, timeoutSeconds]() mutable {
        try {
            promise.addResult(runHere(commandLine, timeoutSeconds));
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
    }).detach();
    return future;
}

bool confirm(const QString& commandLine, bool risky) {
    const CommandPolicy policy = storedCommandPolicy().value_or(CommandPolicy::risky);
    const bool ask = policy == CommandPolicy::ask || (policy == CommandPolicy::risky && risky);
    if (!ask) return true;
    const auto& dialogs = platform::services().dialogs;
    if (!dialogs) return false;
    platform::Dialogs::Question q;
    q.style = risky ? platform::Dialogs::Style::warning : platform::Dialogs::Style::informational;
    q.message = risky ? QStringLiteral("Run this command? It may change or delete things.")
                      : QStringLiteral("Run this command?");
    q.detail = commandLine;
    q.confirmTitle = QStringLiteral("Run");
    q.cancelTitle = QStringLiteral("Cancel");
    return dialogs->confirm(q);
}

LauncherError failure(const Result& result) {
    QString detail = !result.stderr.isEmpty()   ? result.stderr
                     : !result.stdout.isEmpty() ? result.stdout
                                                : "Command failed (exit " + QString::number(result.status) + ")";
    const auto has = [&detail](const char* s) { return detail.contains(QString::fromUtf8(s)); };
    if (has("-1743") || has("Not authorized to send Apple events"))
        return LauncherError::bad(QStringLiteral("Allow Pellora in System Settings › Privacy & Security › Automation, then retry."));
    if (has("-1719") || has("-25211") || has("assistive access"))
        return LauncherError::bad(
            QStringLiteral("Allow Pellora in System Settings › Privacy & Security › Accessibility, then retry."));
    if (has("Allow JavaScript from Apple Events") || has("JavaScript through AppleScript is turned off"))
        return LauncherError::bad(
            QStringLiteral("Turn on View › Developer › Allow JavaScript from Apple Events in your browser, then retry."));
    return LauncherError::bad(text::firstCharacters(detail, 300));
}

}  // namespace pellora::Shell
