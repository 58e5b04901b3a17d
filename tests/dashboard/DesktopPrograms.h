#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace pellora::testing {

// A sound server with a sink that plays into nothing (PulseAudio's null sink), so that browsers
// and players really play, in real time, on a machine without a sound card.
class SoundServer {
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Empty once it listens; otherwise why it doesn't.
    const QString& error() const { return m_error; }
    // Its address, as PULSE_SERVER takes it.
    QString address() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};

// A desktop program (a browser, a music player) started for a test in a session of its own with
// a home of its own and the sound server; ended, with everything it started, with the object.
class DesktopProgram {
public:
    // The environment programs get: this one's, with `home` as their home and XDG folders under
    // it, the system's XDG data and configuration folders, and the sound server.
    static QProcessEnvironment environment(const QString& home, const SoundServer& sound);

    // What it writes goes to `log`.
    DesktopProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                   const QString& log);
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    bool running() const;
    // The last lines it wrote, for a test's message.
    QString output() const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_program;
    QString m_log;
};

}  // namespace pellora::testing
