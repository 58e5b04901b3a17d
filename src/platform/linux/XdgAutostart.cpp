#include "platform/linux/XdgAutostart.h"

#include "platform/OwnFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace pellora::platform::linux_backend {

namespace {
const QString kEntryName = QStringLiteral("dev.corvane.pellora.desktop");
}

XdgAutostart::XdgAutostart(QString autostartFolder, QString executable)
    : m_folder(std::move(autostartFolder)), m_executable(std::move(executable)) {}

QString XdgAutostart::entryPath() const { return m_folder + u'/' + kEntryName; }

QString XdgAutostart::execArgument(const QString& path) {
    if (path.isEmpty() || path.contains(u'\n') || path.contains(u'\r')) return {};
    // Inside double quotes ", `, $ and \ take a backslash; the value as a whole is then a string
    // value, whose own backslashes are doubled; a literal % is written %%.
    QString quoted;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

bool XdgAutostart::isEnabled() const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        const QString key = line.section(u'=', 0, 0).trimmed();
        const QString value = line.section(u'=', 1).trimmed();
        // A desktop that honours either key would not start it.
        if (key == QLatin1String("Hidden") && value == QLatin1String("true")) return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")) return false;
    }
    return true;
}

bool XdgAutostart::setEnabled(bool enabled) {
    if (!enabled) {
        QFile file(entryPath());
        return !file.exists() || file.remove();
    }
    const QString program = m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
    const QString exec = execArgument(program);
    if (exec.isEmpty() || !QDir().mkpath(m_folder)) return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Pellora\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec);
    return !own_files::replace(entryPath(), entry.toUtf8());
}

}  // namespace pellora::platform::linux_backend
