#pragma once

#include <QDir>
#include <QFile>
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellora::testing {

// The process ids of the running programs (zombies aside) whose command line names `text`.
inline QList<qint64> processesNaming(const QString& text) {
    QList<qint64> out;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.toLongLong() <= 0) continue;
        QFile cmdline("/proc/" + pid + "/cmdline"), stat("/proc/" + pid + "/stat");
        if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray state = stat.readAll();
        const qsizetype close = state.lastIndexOf(')');
        const bool zombie = close >= 0 && state.size() > close + 2 && state[close + 2] == 'Z';
        if (!zombie && cmdline.readAll().contains(text.toUtf8())) out << pid.toLongLong();
    }
    return out;
}

// This environment with a home of the program's own: its config, data, cache and runtime folders
// below `home` (the runtime folder as "run"), and its state report in "state.json".
inline QProcessEnvironment inHome(QProcessEnvironment env, const QString& home) {
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("PELLORA_STATE_FILE", home + "/state.json");
    return env;
}

// Lays out a home for the program at `home` (see inHome): its folders, the runtime one private,
// and defaults of a user past the first launch (no setup guide) with no update feed to ask.
inline bool settledHome(const QString& home) {
    for (const char* sub : {".config/Pellora", ".local/share", ".cache", "run"})
        if (!QDir(home).mkpath(sub)) return false;
    QFile defaults(home + "/.config/Pellora/defaults.json");
    return QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
           defaults.open(QIODevice::WriteOnly) &&
           defaults.write(R"({"setupGuideShown": true, "updateSiteURL": "http://127.0.0.1:9/"})") > 0;
}

// Starts `binary` in a home of its own (see inHome), its output shown with the test's; false when
// it didn't start.
inline bool startInHome(QProcess& app, const QString& binary, const QString& home) {
    app.setProcessEnvironment(inHome(QProcessEnvironment::systemEnvironment(), home));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(binary, {});
    return app.waitForStarted(10000);
}

// Asked to end, then killed if it doesn't within ten seconds.
inline void stopProcess(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A Unix socket listening at `path` (the tool socket a relay connects to), or -1.
inline int listeningSocket(const QByteArray& path) {
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path) return -1;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

}  // namespace pellora::testing
