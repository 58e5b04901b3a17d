#pragma once

// A program the benchmarks start and watch from outside, as the system sees it: Pellora with a
// home of its own (the setup guide already seen, no update feed to ask), or another program, and
// what it costs the machine so far.
#include "AppRig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <map>

#include <unistd.h>

namespace pellora::bench {

class RunningApp {
public:
    // Pellora, with these settings added to the defaults file.
    explicit RunningApp(const QByteArray& settings = {}) : m_home(settings) { start(PELLORA_BINARY_PATH); }
    // Another program, in the same kind of home.
    RunningApp(const QString& program, const QStringList& arguments) { start(program, arguments); }
    ~RunningApp() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

    // User and system CPU time so far, in seconds.
    double cpuSeconds() const {
        const QByteArray line = read(QStringLiteral("/proc/%1/stat").arg(pid()));
        // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return 0;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    // Times each thread of the process was switched out so far (each wake-up ends in one), by
    // thread id; the main thread's id is the process's.
    std::map<qint64, long long> switches() const {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid());
        std::map<qint64, long long> counts;
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QByteArray& line : read(tasks + '/' + tid + "/status").split('\n'))
                if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                    counts[tid.toLongLong()] += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        return counts;
    }
    // The switches between two readings of the threads alive at the second (a thread that ended
    // between them takes its last ones along).
    static long long switchesBetween(const std::map<qint64, long long>& before,
                                     const std::map<qint64, long long>& after) {
        long long total = 0;
        for (const auto& [tid, count] : after) {
            const auto was = before.find(tid);
            total += count - (was == before.end() ? 0 : was->second);
        }
        return total;
    }

private:
    void start(const QString& program, const QStringList& arguments = {}) {
        const QString home = m_home.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.remove("PELLORA_STATE_FILE");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program, arguments);
        m_process.waitForStarted();
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    AppHome m_home;
    QProcess m_process;
};

}  // namespace pellora::bench
