#include "convert/ToolRunner.h"

#include "convert/OutputNames.h"
#include "convert/RunningTools.h"

#include "core/Text.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellora::FileConverter {

namespace {

constexpr qsizetype kMessageCharacters = 300;
// Far more bytes than 300 characters can take; the rest of a flood is read and dropped.
constexpr qsizetype kKeptBytes = 64 * 1024;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&&) = delete;
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The end of a tool's standard error, however much it writes: the last bytes that hold more than
// white space, and whether everything read so far was UTF-8.
class ErrorTail {
public:
    void add(const char* data, qsizetype size) {
        const QByteArray chunk(data, size);
        [[maybe_unused]] const QString decoded = m_decoder.decode(chunk);  // to learn whether it is UTF-8
        if (chunk.trimmed().isEmpty()) {
            m_pendingSpace.append(chunk);
            if (m_pendingSpace.size() > kKeptBytes) m_pendingSpace = m_pendingSpace.right(kKeptBytes);
            return;
        }
        m_kept.append(m_pendingSpace).append(chunk);
        m_pendingSpace.clear();
        if (m_kept.size() > kKeptBytes) {
            qsizetype cut = m_kept.size() - kKeptBytes;
            // Start on a character, not inside one.
            while (cut < m_kept.size() && (static_cast<unsigned char>(m_kept[cut]) & 0xC0) == 0x80) ++cut;
            m_kept.remove(0, cut);
        }
    }

    QString message(const QString& tool) const {
        const QString text = m_decoder.hasError() ? QString() : text::trimmed(QString::fromUtf8(m_kept));
        if (text.isEmpty()) return fileName(tool) + " failed";
        return text::lastCharacters(text, kMessageCharacters);
    }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QByteArray m_kept;
    QByteArray m_pendingSpace;
};

struct Spawn {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    Spawn() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~Spawn() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;
};

// Starts the tool in a new session with standard input from the null device, standard output to `out` (-1: the
// null device) and standard error to `err` (-1: the null device). Returns its process id.
pid_t start(const QString& tool, const QStringList& arguments, const QString& workingFolder, int out, int err,
            bool inheritInput = false, const QStringList& environment = {}) {
    const QByteArray program = QFile::encodeName(tool);
    std::vector<QByteArray> args{program};
    for (const QString& a : arguments) args.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This process's environment, less what the extra settings replace, then those.
    std::vector<QByteArray> extra;
    for (const QString& e : environment) extra.push_back(e.toUtf8());
    const auto replaced = [&extra](const char* e) {
        for (const QByteArray& x : extra) {
            const qsizetype name = x.indexOf('=') + 1;
            if (name > 0 && std::strncmp(e, x.constData(), size_t(name)) == 0) return true;
        }
        return false;
    };
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) envp.push_back(*e);
    for (QByteArray& e : extra) envp.push_back(e.data());
    envp.push_back(nullptr);

    Spawn spawn;
    if (!inheritInput) posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&spawn.actions, out, 1);
    } else {
        posix_spawn_file_actions_addopen(&spawn.actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (err >= 0) {
        posix_spawn_file_actions_adddup2(&spawn.actions, err, 2);
    } else {
        posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!workingFolder.isEmpty()) posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.constData());
    // The child starts with no blocked signals and default handlers (this process ignores SIGPIPE).
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&spawn.attributes, &none);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    // A session of its own has no controlling terminal: a tool that wants to ask (a password, a
    // confirmation) fails at once instead of waiting on the terminal the app was started from.
    posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.constData(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
    if (error != 0) throw platform::SystemError("Couldn't start " + tool + ": " + errnoText(error) + ".");
    running_tools::started(pid);  // the quit and the disk watch can end its group now
    return pid;
}

int waitFor(pid_t pid) {
    // Seen to end first, and only then reaped: until then no other process can take its id.
    siginfo_t ended{};
    while (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    running_tools::ended(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// Milliseconds left before the deadline, for poll(); -1 (for ever) without one.
int millisecondsLeft(const Deadline& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// Reads to the end; false when the deadline comes first or `take` wants no more.
bool readAll(int fd, const std::function<bool(const char*, qsizetype)>& take, const Deadline& deadline = {}) {
    char buffer[16384];
    for (;;) {
        if (deadline) {
            pollfd ready{fd, POLLIN, 0};
            const int n = ::poll(&ready, 1, millisecondsLeft(deadline));
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return false;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (!take(buffer, n)) return false;
        } else if (n == 0 || errno != EINTR) {
            return true;
        }
    }
}

// Whether the child has ended by the deadline. It is left unreaped, so that its process group
// id stays its own until waitFor().
bool endsBy(pid_t pid, const Deadline& deadline) {
    const auto ended = [pid] {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };
    if (ended()) return true;
    if (!deadline) return false;
    // A pidfd turns readable when the process ends.
    if (const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0)); pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        while (::poll(&ready, 1, millisecondsLeft(deadline)) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        return ended();
    }
    while (Clock::now() < *deadline) {
        if (ended()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ended();
}

// Ends the tool and everything it started: its session is its process group.
void endGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    endsBy(pid, Clock::now() + std::chrono::seconds(2));
    ::kill(-pid, SIGKILL);
}

std::mutex g_limitLock;
std::optional<std::chrono::milliseconds> g_testLimit;

std::pair<Fd, Fd> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw platform::SystemError("Couldn't make a pipe: " + errnoText(errno) + ".");
    return {Fd(fds[0]), Fd(fds[1])};
}

// Runs the tool to its end with standard error on the null device; its standard output, read
// while it runs, and its wait status. Nullopt when it goes past the limit: it is ended then.
std::optional<std::pair<QByteArray, int>> readOutput(const QString& tool, const QStringList& arguments,
                                                     bool inheritInput, const AnswerLimit& limit) {
    auto [readEnd, writeEnd] = makePipe();
    const pid_t pid = start(tool, arguments, {}, writeEnd.get(), -1, inheritInput);
    writeEnd.reset();
    const Deadline deadline = Clock::now() + limit.within;
    QByteArray out;
    const bool read = readAll(readEnd.get(), [&](const char* data, qsizetype size) {
        if (size > limit.bytes - out.size()) return false;
        out.append(data, size);
        return true;
    }, deadline);
    if (!(read && endsBy(pid, deadline))) {
        endGroup(pid);
        waitFor(pid);
        return std::nullopt;
    }
    return std::pair{out, waitFor(pid)};
}

std::mutex g_encodersLock;
std::optional<QString> g_encoders;

}  // namespace

namespace sync {

void run(const QString& tool, const QStringList& arguments, const QString& workingFolder, Messages messages,
         const QStringList& environment, const std::optional<TimeLimit>& limit) {
    auto [readEnd, writeEnd] = makePipe();
    const int out = messages == Messages::bothOutputs ? writeEnd.get() : -1;
    const pid_t pid = start(tool, arguments, workingFolder, out, writeEnd.get(), false, environment);
    writeEnd.reset();
    const Deadline deadline = limit ? Deadline(Clock::now() + limit->after) : std::nullopt;
    // Read while it runs, so that a tool writing more than the pipe holds never stalls.
    ErrorTail tail;
    const bool read = readAll(readEnd.get(), [&tail](const char* data, qsizetype size) {
        tail.add(data, size);
        return true;
    }, deadline);
    if (limit && !(read && endsBy(pid, deadline))) {
        endGroup(pid);
        waitFor(pid);
        throw Failure(limit->tool + " took too long with " + limit->source + " and was stopped.");
    }
    const int status = waitFor(pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    throw Failure(Outputs::explainFailure(tail.message(tool)));
}

std::optional<QByteArray> output(const QString& tool, const QStringList& arguments, const AnswerLimit& limit) {
    try {
        const auto answer = readOutput(tool, arguments, false, limit);
        if (answer && WIFEXITED(answer->second) && WEXITSTATUS(answer->second) == 0) return answer->first;
    } catch (const platform::SystemError&) {
    }
    return std::nullopt;
}

}  // namespace sync

TimeLimit documentLimit(Engine tool, const QString& source) {
    const TimeLimit named{{}, engine::title(tool), fileName(source)};
    {
        std::lock_guard lock(g_limitLock);
        if (g_testLimit) return {*g_testLimit, named.tool, named.source};
    }
    // Three minutes, and one more for every 10 MB, at most twenty: an ordinary document takes
    // seconds, one that keeps a tool busy longer never ends.
    struct stat st {};
    const qint64 size = ::stat(QFile::encodeName(source).constData(), &st) == 0 ? st.st_size : 0;
    const qint64 minutes = std::min<qint64>(20, 3 + size / (10 * 1024 * 1024));
    return {std::chrono::minutes(minutes), named.tool, named.source};
}

void setDocumentLimit(std::optional<std::chrono::milliseconds> after) {
    std::lock_guard lock(g_limitLock);
    g_testLimit = after;
}

QFuture<void> run(const QString& tool, const QStringList& arguments, const QString& workingFolder,
                  Messages messages) {
    return background([=] { sync::run(tool, arguments, workingFolder, messages); });
}

void requireMade(const QString& made, const QString& tool, const QString& source, bool emptyIsNothing) {
    struct stat st {};
    const bool there = ::stat(QFile::encodeName(made).constData(), &st) == 0;
    if (!there || (emptyIsNothing && S_ISREG(st.st_mode) && st.st_size == 0))
        throw Failure(tool + " made no file for " + fileName(source) + ".");
}

bool encoderAvailable(const QString& name) {
    std::optional<QString> listing;
    {
        std::lock_guard lock(g_encodersLock);
        listing = g_encoders;
    }
    if (!listing) {
        const std::optional<QString> ffmpeg = engine::path(Engine::ffmpeg);
        if (!ffmpeg) return false;
        QByteArray out;
        try {
            if (const auto answer = readOutput(*ffmpeg, {"-hide_banner", "-encoders"}, true, {})) out = answer->first;
        } catch (const platform::SystemError&) {
            out.clear();
        }
        std::lock_guard lock(g_encodersLock);
        if (!g_encoders) g_encoders = QString::fromUtf8(out);
        listing = g_encoders;
    }
    return listing->contains(" " + name + " ");
}

void forgetEncoders() {
    std::lock_guard lock(g_encodersLock);
    g_encoders.reset();
}

QString ghostscriptOutputFile(const QString& path) {
    QString escaped = path;
    escaped.replace('%', QLatin1String("%%"));
    return "-sOutputFile=" + escaped;
}

}  // namespace pellora::FileConverter
