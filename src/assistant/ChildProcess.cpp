/*
 * Runs a program while feeding its input and collecting both of its outputs, and builds the
 * commands that go through the user's login shell. run starts the child in a session of its own;
 * one poll loop then moves the data until the pipes close, a limit is reached, the caller has its
 * answer or the application quits, and the child is reaped at the end. askLoginShell builds on it:
 * the query is framed by marker lines, and a FrameReader picks the answer out of whatever the
 * shell's startup files print. The shell set for tests is the one changeable state that calls
 * share, and a mutex guards it.
 */
#include "assistant/ChildProcess.h"
#include "assistant/FileDescriptor.h"

#include "core/Quitting.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace pellora::child_process {

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    Fd read, write;
};

Pipe makePipe() {
    int fds[2];
    // Close-on-exec is set as the pipe is made, so a child started by another thread at the same
    // moment can't inherit an end and hold it open. The child meant to have them gets copies from
    // dup2, which don't carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw platform::SystemError("Couldn't make a pipe: " + errnoText(errno) + ".");
    return {Fd(fds[0]), Fd(fds[1])};
}

// Keeps the other flags. The two ends of a pipe have separate flags, so the child's end stays
// blocking as programs expect.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The attributes and file actions of one spawn, released however the spawn goes.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // The child starts with every signal at its default and none blocked: an application
        // that ignores SIGPIPE must not hand that on.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        // SIGKILL and SIGSTOP are left out because their handling can't be changed.
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&defaults, sig);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // A session of its own: no terminal to read from, and a process group to stop as one.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Blocks SIGPIPE on this thread for its lifetime, so that writing to a child that has gone
// fails with EPIPE instead of ending the application; a SIGPIPE left pending is taken away.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    ~SigpipeGuard() {
        sigset_t pending;
        sigpending(&pending);
        // The pending signal has to be taken while SIGPIPE is still blocked; once the old mask is
        // back, it would be delivered and could end the application. The zero timeout keeps this
        // from waiting.
        if (sigismember(&pending, SIGPIPE)) {
            const timespec zero{0, 0};
            while (sigtimedwait(&m_set, nullptr, &zero) < 0 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

private:
    sigset_t m_set;
    sigset_t m_previous;
};

// "more" means that the pipe is empty for now but still open. "ended" covers both the end of the
// data and a read error.
enum class Drained { more, ended, full };

// Reads what is there, keeping at most `limit` bytes in `into`: `full` once the pipe holds more.
Drained drain(const Fd& fd, QByteArray& into, qsizetype limit) {
    char buffer[65536];
    for (;;) {
        // One byte past the limit tells a full pipe from one that ends there.
        const qsizetype left = limit - into.size();
        // With a limit of 10 and 7 bytes kept, left is 3 and up to 4 are asked for. If 4 arrive, 3
        // are kept and the result is full; if 3 arrive, the next round asks for 1 byte to see
        // whether the pipe goes on. Comparing before adding 1 also avoids an overflow when there
        // is practically no limit.
        const size_t want = left >= qsizetype(sizeof buffer) ? sizeof buffer : size_t(left) + 1;
        const ssize_t n = ::read(fd.get(), buffer, want);
        if (n > left) {
            into.append(buffer, left);
            return Drained::full;
        }
        if (n > 0) {
            into.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // An error is treated as the end, so that run closes the pipe instead of polling it again
        // and again.
        return n < 0 && errno == EAGAIN ? Drained::more : Drained::ended;
    }
}

}  // namespace

QString temporaryFolder() {
    const auto& folders = platform::services().folders;
    const QString folder = folders ? folders->temporary() : QString();
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

// Exit codes and signal numbers share one range: a child that exits with 9 and one killed by
// signal 9 both give 9. Where the difference matters, the other fields of Finished have to tell.
int terminationStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
    return waitStatus;
}

bool isExecutableFile(const QByteArray& path) {
    if (path.isEmpty() || !path.startsWith('/')) return false;
    struct stat st {};
    // The test for a regular file is needed because a folder can pass the X_OK check too.
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0;
}

namespace {

std::mutex& testShellMutex() {
    static std::mutex m;
    return m;
}
std::optional<QByteArray>& testShell() {
    static std::optional<QByteArray> shell;
    return shell;
}

}  // namespace

// Tries the shell set for tests, the user's account entry, then SHELL, and finally /bin/sh. The
// middle two count only if they name an executable file by absolute path. A failed lookup, for
// instance of an entry too large for the buffer, simply moves on to the next choice.
QByteArray loginShell() {
    {
        std::lock_guard lock(testShellMutex());
        if (testShell()) return *testShell();
    }
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell) {
        // Copied, because pw_shell points into the local buffer.
        const QByteArray shell(found->pw_shell);
        if (isExecutableFile(shell)) return shell;
    }
    if (const QByteArray shell = qgetenv("SHELL"); isExecutableFile(shell)) return shell;
    return "/bin/sh";
}

void setLoginShellForTesting(std::optional<QByteArray> shell) {
    std::lock_guard lock(testShellMutex());
    testShell() = std::move(shell);
}

ShellKind shellKind(const QByteArray& shell) {
    static const QByteArrayList posix{"sh", "bash", "zsh", "dash", "ksh", "ksh93", "mksh", "pdksh", "yash", "ash", "posh"};
    // Goes by the file name alone: "/usr/bin/zsh" gives "zsh". Without a slash, lastIndexOf gives
    // -1 and the whole text is the name.
    const QByteArray name = shell.mid(shell.lastIndexOf('/') + 1);
    if (posix.contains(name)) return ShellKind::posix;
    if (name == "fish") return ShellKind::fish;
    return ShellKind::other;
}

// Makes the text a single quoted word. In fish, backslashes are doubled first, or those added for
// the quotes would be doubled too. "it's" becomes 'it\'s' for fish and 'it'\''s' for the others,
// where the quote is closed, an escaped one added and the quote opened again.
QString quotedWord(ShellKind kind, const QString& text) {
    QString word = text;
    if (kind == ShellKind::fish) {
        word.replace(u'\\', QStringLiteral("\\\\"));
        word.replace(u'\'', QStringLiteral("\\'"));
    } else {
        word.replace(u'\'', QStringLiteral("'\\''"));
    }
    return u'\'' + word + u'\'';
}

// A shell whose syntax isn't known is replaced by /bin/sh, since the command line and the quoting
// assume POSIX or fish rules.
QByteArrayList loginShellCommand(const QByteArray& commandLine) {
    const QByteArray shell = loginShell();
    if (shellKind(shell) == ShellKind::other) return {"/bin/sh", "-l", "-c", commandLine};
    return {shell, "-l", "-c", commandLine};
}

// A new UUID for each run keeps text printed by startup files from matching the marker by chance.
QByteArray newFrameMarker() { return "pellora-" + text::newUuidText().toLatin1(); }

QByteArrayList framedLoginShellCommand(const QByteArray& commandLine, const QByteArray& marker) {
    // Asks for the command with an empty line just to learn which shell will really run, and fills
    // in the last argument below. The quoting thus fits /bin/sh when that has taken the place of
    // another shell.
    QByteArrayList command = loginShellCommand({});
    const ShellKind kind = shellKind(command.first());
    const QByteArray line = quotedWord(kind, QString::fromUtf8(commandLine)).toUtf8();
    // printf is a builtin of every shell run here, fish's too.
    const QByteArray open = "printf '%s-begin\\n' " + marker, close = "printf '%s-end\\n' " + marker;
    const QByteArray opened = open + "; " + open + " >&2; ", closed = close + "; " + close + " >&2; ";
    // The status is saved before the closing markers, because each printf overwrites it, and the
    // shell finally exits with it. In the POSIX form the parentheses run the line in a subshell:
    // an "exit 3" inside ends only that subshell, the closing markers still follow, and the 3 is
    // passed on through $1.
    if (kind == ShellKind::fish)
        command.last() = opened + "eval " + line + "; set -l pellora_status $status; " + closed + "exit $pellora_status";
    else
        command.last() = opened + "(eval " + line + "); set -- $?; " + closed + "exit \"$1\"";
    return command;
}

FrameReader::FrameReader(const QByteArray& marker) : m_begin(marker + "-begin"), m_end(marker + "-end") {}

// Returns the part of the framed output that is certain so far and holds back the rest, so a
// marker may arrive split over several calls. The state only moves forward; after the closing
// marker, further bytes are ignored.
QByteArray FrameReader::take(QByteArrayView bytes) {
    QByteArray mine;
    if (m_state == State::after) return mine;
    m_held.append(bytes);
    for (;;) {
        switch (m_state) {
        case State::before: {
            const qsizetype at = m_held.indexOf(m_begin);
            if (at < 0) {
                // Keeps just enough to recognise an opening marker cut in two: for a marker of 10
                // bytes, the last 9. Everything before that is startup output and is dropped.
                m_held.remove(0, std::max<qsizetype>(0, m_held.size() - (m_begin.size() - 1)));
                return mine;
            }
            m_held.remove(0, at + m_begin.size());
            m_state = State::lineBreak;
            break;
        }
        case State::lineBreak:
            // The line break after the marker may come with the next bytes, so the state waits for
            // it instead of passing it on as part of the answer.
            if (m_held.isEmpty()) return mine;
            if (m_held.front() == '\n') m_held.remove(0, 1);
            m_state = State::inside;
            break;
        case State::inside: {
            const qsizetype at = m_held.indexOf(m_end);
            if (at >= 0) {
                mine += m_held.left(at);
                m_held.clear();
                m_state = State::after;
                return mine;
            }
            // The end of what came may be the start of the closing marker.
            const qsizetype kept = std::min(m_held.size(), m_end.size() - 1);
            // With a closing marker of 10 bytes and 25 bytes held, 16 are given out and 9 stay for
            // the next call or for finish.
            mine += m_held.first(m_held.size() - kept);
            m_held.remove(0, m_held.size() - kept);
            return mine;
        }
        case State::after: return mine;
        }
    }
}

// For output that stops without a closing marker: the bytes held back turn out to belong to the
// answer after all. If the opening marker never came, the result is empty.
QByteArray FrameReader::finish() {
    QByteArray rest;
    if (m_state == State::inside) rest = std::exchange(m_held, {});
    m_held.clear();
    m_state = State::after;
    return rest;
}

// Copies the application's environment with a single PATH at the end. The fallback is used only if
// there is no PATH at all. With PATH=/usr/bin and the home folder /home/me, the result is
// PATH=/home/me/.local/bin:/usr/local/bin:/usr/bin.
QByteArrayList environmentWithPath(const QByteArray& fallbackPath) {
    QByteArrayList env;
    QByteArray path = fallbackPath;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        if (entry.startsWith("PATH=")) path = entry.mid(5);
        else env.push_back(entry);
    }
    env.push_back("PATH=" + QFile::encodeName(QDir::homePath()) + "/.local/bin:/usr/local/bin:" + path);
    return env;
}

// Blocks the calling thread until the child has been reaped. A SystemError means that the child
// never started; a timeout, too much output or an early answer is reported in the result instead.
Finished run(const Launch& launch) {
    Pipe out = makePipe(), err = makePipe();
    Pipe in;
    Fd devNull;
    if (launch.input) {
        in = makePipe();
    } else {
        // A child that reads its input sees the end at once and doesn't wait for someone to type.
        devNull = Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!devNull.isOpen()) throw platform::SystemError("Couldn't open the null device: " + errnoText(errno) + ".");
    }

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, launch.input ? in.read.get() : devNull.get(), 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), 2);
    const QByteArray folder = QFile::encodeName(launch.workingFolder);
    // The change of folder happens in the child, so the application's own working folder stays as
    // it is. An empty folder means that the child inherits it.
    if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&setup.actions, folder.constData());

    // These are borrowed pointers into launch, which has to stay unchanged until the spawn
    // returns. Both arrays end with a null pointer, as exec requires.
    std::vector<char*> argv{const_cast<char*>(launch.program.constData())};
    for (const QByteArray& a : launch.arguments) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (launch.environment) {
        for (const QByteArray& e : *launch.environment) envp.push_back(const_cast<char*>(e.constData()));
        envp.push_back(nullptr);
    }

    pid_t pid = 0;
    // posix_spawn returns the error code itself, so errno isn't consulted. The program is taken as
    // a path and isn't searched for in PATH.
    const int spawnError = ::posix_spawn(&pid, launch.program.constData(), &setup.actions, &setup.attributes,
                                         argv.data(), launch.environment ? envp.data() : environ);
    if (spawnError != 0)
        throw platform::SystemError("Couldn't start " + QFile::decodeName(launch.program) + ": " +
                                    errnoText(spawnError) + ".");
    // The child's ends must be closed here. With a write end still open in this process, reading
    // would never reach the end of the output; with the read end open, a child that has gone would
    // not be noticed while writing.
    in.read.reset();
    out.write.reset();
    err.write.reset();

    SigpipeGuard sigpipe;
    Finished result;
    const QByteArray input = launch.input.value_or(QByteArray());
    qsizetype written = 0;
    // An input that is given but empty is closed straight away, so the child sees its end and the
    // loop has nothing to write.
    if (launch.input && input.isEmpty()) in.write.reset();
    for (Fd* fd : {&in.write, &out.read, &err.read})
        if (fd->isOpen()) setNonBlocking(fd->get());

    // Quitting ends the child at once, and stops waiting for what it may have left holding the
    // pipes; the cut is gone before the child is reaped, so it never reaches another process.
    const Fd quit(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // The negative pid addresses the process group, whose number is the child's pid because it was
    // started in its own session. Programs it started that are still in the group end with it. The
    // write to the eventfd then wakes the poll below.
    std::optional<quitting::Cut> cut;
    if (quit.isOpen())
        cut.emplace([pid, fd = quit.get()] {
            ::kill(-pid, SIGKILL);
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
        });

    const auto deadline = launch.limit ? std::optional(Clock::now() + *launch.limit) : std::nullopt;
    const qsizetype outputLimit = launch.outputLimit.value_or(std::numeric_limits<qsizetype>::max());
    while (!result.cut && (out.read.isOpen() || err.read.isOpen() || in.write.isOpen())) {
        int wait = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                // Whatever the child left behind may hold the pipes open: stop reading too.
                ::kill(-pid, SIGKILL);
                result.timedOut = true;
                break;
            }
            // Capped at a minute so that a long limit fits poll's int; the loop then works out the
            // time left afresh. Without a deadline, wait stays -1 and poll waits for as long as it
            // takes.
            wait = static_cast<int>(std::min<long long>(left, 1000 * 60));
        }
        // There is room for the three pipes and the quit event. That event goes last and has no
        // entry in owners, so the loop over the pipes stops before it.
        pollfd fds[4];
        nfds_t count = 0;
        Fd* owners[3];
        for (Fd* fd : {&in.write, &out.read, &err.read}) {
            if (!fd->isOpen()) continue;
            fds[count] = pollfd{fd->get(), static_cast<short>(fd == &in.write ? POLLOUT : POLLIN), 0};
            owners[count++] = fd;
        }
        if (quit.isOpen()) fds[count] = pollfd{quit.get(), POLLIN, 0};
        const int ready = ::poll(fds, count + (quit.isOpen() ? 1 : 0), wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Looked at before the pipes, so quitting wins over data that is ready at the same time.
        if (quit.isOpen() && fds[count].revents) break;
        for (nfds_t i = 0; i < count; ++i) {
            // Hang-ups and errors count as events too: the read or write that follows then finds
            // the end or the error, and closes the pipe.
            if (fds[i].revents == 0) continue;
            Fd* fd = owners[i];
            if (fd == &in.write) {
                const ssize_t n = ::write(fd->get(), input.constData() + written,
                                          static_cast<size_t>(std::min<qsizetype>(input.size() - written, 65536)));
                // A pipe may take only part of a block, so written marks where the next round goes
                // on. Closing the pipe after the last byte is how the child learns that the input
                // is complete.
                if (n > 0) written += n;
                // A child that stopped reading (EPIPE) keeps running; the rest of the input is dropped.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) fd->reset();
            } else {
                QByteArray& into = fd == &out.read ? result.standardOutput : result.standardError;
                // Marks where the new bytes begin, since the callback is shown only those and only
                // from standard output. It is asked before the limit is acted on, so an answer
                // completed by the last permitted bytes still counts.
                const qsizetype before = into.size();
                const Drained drained = drain(*fd, into, outputLimit);
                if (drained == Drained::ended) fd->reset();
                if (fd == &out.read && launch.answered && into.size() > before &&
                    launch.answered(QByteArrayView(into).sliced(before))) {
                    ::kill(-pid, SIGKILL);
                    result.answered = true;
                    break;
                }
                // The limit applies to each of the two outputs by itself. What was kept up to it
                // stays in the result.
                if (drained == Drained::full && !result.cut) {
                    ::kill(-pid, SIGKILL);
                    result.cut = true;
                }
            }
        }
        if (result.answered) break;
    }
    // Closed before the wait, so that a child still writing gets an error instead of blocking on a
    // full pipe while this thread waits for it.
    in.write.reset();
    out.read.reset();
    err.read.reset();
    cut.reset();

    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {}
    result.status = terminationStatus(waitStatus);
    return result;
}

// Gives what the query printed between the markers on standard output. A shell that doesn't start,
// a timeout, too much output or a missing closing marker all give nullopt. The query's exit status
// isn't looked at, so a failed query that printed nothing gives an empty answer, not nullopt.
std::optional<QByteArray> askLoginShell(const QByteArray& query, std::chrono::milliseconds limit) {
    const QByteArray marker = newFrameMarker();
    const QByteArrayList command = framedLoginShellCommand(query, marker);
    FrameReader frame(marker);
    QByteArray answer;
    Launch shell;
    shell.program = command.first();
    shell.arguments = command.mid(1);
    shell.limit = limit;
    shell.outputLimit = loginShellOutputLimit;
    // Returns true once the closing marker has come, which makes run stop the shell at once.
    // Processes started in the background that still hold the pipe therefore don't delay the
    // answer.
    shell.answered = [&](QByteArrayView bytes) {
        answer += frame.take(bytes);
        return frame.closed();
    };
    try {
        if (run(shell).answered) return answer;
    } catch (const platform::SystemError&) {
    }
    return std::nullopt;
}

}  // namespace pellora::child_process
