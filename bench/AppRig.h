#pragma once

// What the figures of the running program need beside it: an X server and a session bus of their
// own, a home with the setup guide already seen, child processes started and timed without Qt in
// between, and the CPU time a process (or the X server) has used so far.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellora::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The processor time each live thread of `pid` has used, in milliseconds by thread id (the
// scheduler's nanosecond account, not the 10 ms ticks of /proc/<pid>/stat).
inline std::map<int, double> threadCpuMs(pid_t pid) {
    std::map<int, double> used;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task) + "/schedstat");
        if (f.open(QIODevice::ReadOnly)) used[task.toInt()] = f.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return used;
}

// The processor time every live thread of `pid` has used, in milliseconds.
inline double cpuMs(pid_t pid) {
    double ms = 0;
    for (const auto& [task, used] : threadCpuMs(pid)) ms += used;
    return ms;
}

// The processor time `pid`'s threads use from now on, in milliseconds, read often enough that a
// thread ending meanwhile (an idle pool thread expires after 30 s) keeps what it used: a live
// threads' sum alone would drop by its whole account.
class CpuWatch {
public:
    explicit CpuWatch(pid_t pid) : m_pid(pid) {
        sample();
        m_start = m_seen;
    }
    void sample() {
        for (const auto& [task, used] : threadCpuMs(m_pid)) m_seen[task] = used;
    }
    double ms() const {
        double used = 0;
        for (const auto& [task, seen] : m_seen) {
            const auto start = m_start.find(task);
            used += seen - (start == m_start.end() ? 0 : start->second);
        }
        return used;
    }

private:
    pid_t m_pid;
    std::map<int, double> m_start, m_seen;
};

// The machine's load average over the last minute.
inline double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : 0;
}

// One child process, started with posix_spawn (so the time from the call to exec is only the
// kernel's), its standard input and output as given (else the null device), its standard error
// the benchmark's unless `quiet`; ended and reaped with the object.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in = -1, int out = -1,
          bool quiet = false) {
        start(argv, env, in, out, quiet);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    void start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in = -1, int out = -1,
               bool quiet = false) {
        std::vector<char*> args, vars;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) vars.push_back(const_cast<char*>(e.c_str()));
        vars.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, in >= 0 ? in : null, 0);
        posix_spawn_file_actions_adddup2(&actions, out >= 0 ? out : null, 1);
        if (quiet) posix_spawn_file_actions_adddup2(&actions, null, 2);
        // The benchmark ignores SIGPIPE (main); the child gets it back as a program started
        // from a shell has it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        started = Clock::now();
        if (posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), vars.data()) != 0) m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(null);
    }
    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0 && ::kill(m_pid, 0) == 0 && !m_reaped; }
    // Waits for the end; the exit status (or -1), with the CPU time of every thread in `cpu`.
    int wait(double* cpu = nullptr) {
        if (m_pid <= 0 || m_reaped) return -1;
        int status = 0;
        rusage usage{};
        ::wait4(m_pid, &status, 0, &usage);
        m_reaped = true;
        ended = Clock::now();
        if (cpu)
            *cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void stop() {
        if (m_pid <= 0 || m_reaped) return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_reaped = true;
                return;
            }
            ::usleep(50000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_reaped = true;
    }

    Clock::time_point started, ended;

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// Xvfb on a display number it picks itself.
class PrivateX {
public:
    explicit PrivateX(const char* size = "1440x900x24") {
        int pipe[2];
        if (::pipe(pipe) != 0) return;  // both ends inherited: Xvfb writes the number to its end
        const std::string fd = std::to_string(pipe[1]);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        m_server.start({"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", size, "-nolisten", "tcp"}, env, -1, -1, true);
        ::close(pipe[1]);
        std::string number;
        pollfd p{pipe[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 20000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipe[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    const std::string& display() const { return m_display; }
    pid_t pid() const { return m_server.pid(); }

private:
    Child m_server;
    std::string m_display;
};

// A dbus-daemon of its own.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        m_daemon.start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, env, -1, pipe[1], true);
        ::close(pipe[1]);
        pollfd p{pipe[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 20000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') m_address += c;
        ::close(pipe[0]);
    }
    const std::string& address() const { return m_address; }

private:
    Child m_daemon;
    std::string m_address;
};

// A home of Pellora's own: the setup guide already seen, the update site `site` (by default one
// where nothing listens), `settings` (JSON members) beside them.
class AppHome {
public:
    explicit AppHome(const QByteArray& settings = {}, const QByteArray& site = "http://127.0.0.1:9/") {
        const QString home = m_dir.path();
        for (const char* sub : {"/.config/Pellora", "/.local/share", "/.cache", "/run"}) QDir().mkpath(home + sub);
        QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile defaults(home + "/.config/Pellora/defaults.json");
        if (defaults.open(QIODevice::WriteOnly))
            defaults.write(R"({"setupGuideShown": true, "updateSiteURL": ")" + site + '"' +
                           (settings.isEmpty() ? QByteArray() : ", " + settings) + "}");
    }
    QString path() const { return m_dir.path(); }
    // The environment of a program started here: this home, `display`, `bus` (when given).
    std::vector<std::string> environment(const std::string& display, const std::string& bus = {}) const {
        const std::string home = m_dir.path().toStdString();
        std::vector<std::string> env;
        const auto replaced = [](const std::string& var) {
            for (const char* name : {"HOME=", "XDG_", "DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "WAYLAND_DISPLAY="})
                if (var.rfind(name, 0) == 0) return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!replaced(*e)) env.emplace_back(*e);
        env.push_back("HOME=" + home);
        env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
        env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
        env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
        env.push_back("DISPLAY=" + display);
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + (bus.empty() ? std::string("unix:path=/nonexistent") : bus));
        return env;
    }

private:
    QTemporaryDir m_dir;
};

inline std::string binaryPath(const char* variable, const char* built) {
    const char* set = std::getenv(variable);
    return set && *set ? set : built;
}

}  // namespace pellora::bench
