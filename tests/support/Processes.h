#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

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

}  // namespace pellora::testing
