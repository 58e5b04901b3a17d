#include "DesktopPrograms.h"

#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>

#include <unistd.h>

namespace pellora::testing {

namespace {

// The program in a process group of its own, so that it ends with all its children.
// What it writes goes to `log`: browsers write a lot, and nobody reads it unless a test fails.
std::unique_ptr<QProcess> startInItsOwnGroup(const QString& program, const QStringList& arguments,
                                             const QProcessEnvironment& environment, const QString& log) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(log);
    p->setChildProcessModifier([] { ::setsid(); });
    p->start(program, arguments);
    p->waitForStarted(10000);
    return p;
}

QString tail(const QString& log) {
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll().right(3000));
}

void endGroup(QProcess& p) {
    const qint64 pid = p.processId();
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    if (!p.waitForFinished(15000)) {
        ::kill(-pid, SIGKILL);
        p.waitForFinished(5000);
    }
    // Children that outlived their parent go too.
    ::kill(-pid, SIGKILL);
}

}  // namespace

SoundServer::SoundServer() {
    const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulse.isEmpty()) {
        m_error = QStringLiteral("pulseaudio isn't installed (scripts/packages-test.txt)");
        return;
    }
    QDir(m_dir.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(m_dir.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
    m_process = startInItsOwnGroup(
        pulse,
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
         QStringLiteral("-L"), QStringLiteral("module-null-sink"), QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(m_dir.path())},
        env, m_dir.path() + QStringLiteral("/log"));
    const bool listening = waitUntil(
        [&] { return QFile::exists(m_dir.path() + QStringLiteral("/native")) || m_process->state() == QProcess::NotRunning; },
        30000);
    if (!listening || m_process->state() == QProcess::NotRunning)
        m_error = QStringLiteral("pulseaudio didn't start: ") + tail(m_dir.path() + QStringLiteral("/log"));
}

SoundServer::~SoundServer() {
    if (m_process) endGroup(*m_process);
}

QString SoundServer::address() const { return QStringLiteral("unix:") + m_dir.path() + QStringLiteral("/native"); }

QProcessEnvironment DesktopProgram::environment(const QString& home, const SoundServer& sound) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {".config", ".cache", ".local/share"}) QDir(home).mkpath(QString::fromLatin1(sub));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    // GTK programs find their schemas and icons in the system's folders.
    env.remove(QStringLiteral("XDG_DATA_DIRS"));
    env.remove(QStringLiteral("XDG_CONFIG_DIRS"));
    env.insert(QStringLiteral("PULSE_SERVER"), sound.address());
    // The test binary's sanitizer settings are no business of theirs.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

DesktopProgram::DesktopProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                               const QString& log)
    : m_process(startInItsOwnGroup(program, arguments, environment, log)), m_program(program), m_log(log) {}

DesktopProgram::~DesktopProgram() { endGroup(*m_process); }

bool DesktopProgram::running() const { return m_process->state() != QProcess::NotRunning; }

QString DesktopProgram::output() const { return m_program + QStringLiteral(" said: ") + tail(m_log); }

}  // namespace pellora::testing
