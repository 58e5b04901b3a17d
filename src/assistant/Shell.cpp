#include "assistant/Shell.h"

#include "assistant/ChildProcess.h"
#include "assistant/Commands.h"
#include "assistant/FileDescriptor.h"
#include "core/ShownText.h"
#include "core/Text.h"
#include "platform/Platform.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QPromise>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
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
// What is kept of each output stream.
constexpr qint64 kKeptOutput = 1 << 20;
// After the shell has ended, at most this much more is read from a stream at once.
constexpr qint64 kLastRead = 4 << 20;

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
pid_t launch(const QString& commandLine, const QByteArray& marker, int outFd, int errFd) {
    const QByteArrayList command = child_process::framedLoginShellCommand(commandLine.toUtf8(), marker);
    const QByteArray& shell = command.first();
    const QByteArray home = QFile::encodeName(QDir::homePath());
    const QByteArrayList env = child_process::environmentWithPath(child_process::commandFallbackPath);
    // Everything the child touches is made before the fork: it may only make async-signal-safe calls.
    std::vector<char*> argv;
    for (const QByteArray& a : command) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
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
// the group has been signalled. The end is also written to a pipe, for a poll to wake on.
class ExitWatch {
public:
    explicit ExitWatch(pid_t pid) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw LauncherError::bad("Couldn't watch the shell: " + errnoText(errno) + ".");
        m_read = Fd(fds[0]);
        m_write = Fd(fds[1]);
        m_thread = std::thread([this, pid] {
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
            m_ended = true;
            const char byte = 1;
            [[maybe_unused]] auto n = ::write(m_write.get(), &byte, 1);
        });
    }
    ~ExitWatch() { m_thread.join(); }

    int fd() const { return m_read.get(); }
    bool ended() const { return m_ended; }

private:
    Fd m_read, m_write;
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

// One output stream of the command: read from its pipe while the command runs, the command's own
// part of it (inside the frame, without the profile's greetings) kept: its first kKeptOutput bytes
// written to the capture file, the rest counted and dropped, so that a chatty command cannot fill the
// folder.
class Capture {
public:
    Capture(Fd pipe, Fd file, const QByteArray& marker)
        : m_pipe(std::move(pipe)), m_file(std::move(file)), m_frame(marker) {
        ::fcntl(m_pipe.get(), F_SETFL, ::fcntl(m_pipe.get(), F_GETFL) | O_NONBLOCK);
    }
    ~Capture() {
        // Whatever still holds the pipe (a background child of the shell) may go on writing:
        // it is read to its end elsewhere, never left with a closed pipe.
        if (!m_pipe.isOpen()) return;
        std::thread([fd = std::move(m_pipe)]() mutable {
            ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
            char buffer[16384];
            ssize_t n;
            while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {}
        }).detach();
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // -1 once there is nothing more to read for the command: what comes after its frame is left.
    int fd() const { return m_pipe.isOpen() && !m_frame.closed() ? m_pipe.get() : -1; }
    bool cut() const { return m_dropped > 0; }

    // Takes what the pipe holds now, at most `limit` bytes (0: no limit); at its end the pipe
    // is closed.
    void take(qint64 limit = 0) {
        char buffer[16384];
        qint64 taken = 0;
        while (m_pipe.isOpen() && !m_frame.closed() && (limit == 0 || taken < limit)) {
            const ssize_t n = ::read(m_pipe.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;  // nothing more for now
            if (n == 0) {
                m_pipe.reset();
                break;
            }
            taken += n;
            keep(m_frame.take(QByteArrayView(buffer, n)));
        }
        if (!m_pipe.isOpen()) finish();
    }
    // Once the shell has ended: what the command printed last, when it ended the shell before its
    // frame was closed.
    void finish() { keep(m_frame.finish()); }

private:
    void keep(const QByteArray& bytes) {
        const qint64 room = std::max<qint64>(0, kKeptOutput - m_kept);
        const qint64 keep = std::min<qint64>(room, bytes.size());
        for (qint64 done = 0; done < keep;) {
            const ssize_t w = ::write(m_file.get(), bytes.constData() + done, static_cast<size_t>(keep - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;  // a full disk keeps what was written
            done += w;
        }
        m_kept += keep;
        m_dropped += bytes.size() - keep;
    }

    Fd m_pipe, m_file;
    child_process::FrameReader m_frame;
    qint64 m_kept = 0;
    qint64 m_dropped = 0;
};

// A UTF-8 text cut at a byte count may end inside a character: that partial character goes.
QByteArray withoutPartialCharacter(QByteArray bytes) {
    qsizetype start = bytes.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) --start;
    if (start < 0) return bytes;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (bytes.size() - start < length) bytes.truncate(start);
    return bytes;
}

QString readCapture(const QString& path, bool cut) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    if (!cut) return text::trimmed(text::utf8OrEmpty(bytes));
    QString kept = text::trimmed(text::utf8OrEmpty(withoutPartialCharacter(std::move(bytes))));
    return kept + QStringLiteral("\n[output cut: only its first 1 MB is kept]");
}

Result runHere(const QString& commandLine, double timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    const ScratchFolder folder;
    const QString outPath = folder.file("out"), errPath = folder.file("err");
    Fd outFile = openCapture(outPath);
    Fd errFile = openCapture(errPath);
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw LauncherError::bad("Couldn't start the shell: " + errnoText(errno) + ".");
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) throw LauncherError::bad("Couldn't start the shell: " + errnoText(errno) + ".");
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);
    const QByteArray marker = child_process::newFrameMarker();
    const pid_t pid = launch(commandLine, marker, outWrite.get(), errWrite.get());
    outWrite.reset();
    errWrite.reset();

    Capture out(std::move(outRead), std::move(outFile), marker);
    Capture err(std::move(errRead), std::move(errFile), marker);
    bool timedOut = false, killed = false;
    {
        ExitWatch watch(pid);
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                  Seconds(std::min(timeoutSeconds, kLongestWait)));
        auto killAt = Clock::time_point::max();
        while (!watch.ended()) {
            const auto now = Clock::now();
            if (!timedOut && now >= deadline) {
                timedOut = true;
                ::kill(-pid, SIGTERM);
                killAt = now + kTermGrace;
            } else if (timedOut && !killed && now >= killAt) {
                // The shell is not reaped yet, so the group id cannot have been reused.
                ::kill(-pid, SIGKILL);
                killed = true;
            }
            const auto next = timedOut ? killAt : deadline;
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
            pollfd fds[3] = {{watch.fd(), POLLIN, 0}, {out.fd(), POLLIN, 0}, {err.fd(), POLLIN, 0}};
            const int timeout = killed ? -1 : int(std::clamp<long long>(wait + 1, 0, 60000));
            if (::poll(fds, 3, timeout) < 0 && errno != EINTR) break;
            out.take();
            err.take();
        }
        if (timedOut && !killed) ::kill(-pid, SIGKILL);
    }
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {}
    // What the shell wrote is in the pipes by now; a background child that goes on writing
    // cannot hold the result back.
    out.take(kLastRead);
    err.take(kLastRead);
    out.finish();
    err.finish();

    if (timedOut)
        throw LauncherError::bad("Command took longer than " + QString::number(std::trunc(timeoutSeconds), 'f', 0) +
                                 "s and was stopped");
    return Result{child_process::terminationStatus(waitStatus), readCapture(outPath, out.cut()),
                  readCapture(errPath, err.cut())};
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
    // Exactly what will run: a direction override or an invisible character can't dress it up.
    q.detail = text::withVisibleControls(commandLine);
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
