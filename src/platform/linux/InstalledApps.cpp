#include "platform/linux/InstalledApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace pellora::platform::linux_backend {

namespace {

QString configHome() {
    const QString v = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return v;
    return QDir::homePath() + QStringLiteral("/.config");
}

// The mimeapps.list files, most important first: the config folders, then the applications
// folders, each with the current desktops' own files before the common one.
QStringList mimeAppsFiles() {
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList folders{configHome()};
    QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (configDirs.isEmpty()) configDirs = QStringLiteral("/etc/xdg");
    folders << configDirs.split(u':', Qt::SkipEmptyParts);
    folders << applicationFolders();
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& d : desktops) files << folder + u'/' + d + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// The ids listed for `mimeType` in the file's "[Default Applications]" group.
QStringList defaultsIn(const QString& file, const QString& mimeType) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&f);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Default Applications]");
            continue;
        }
        if (!inGroup) continue;
        const auto eq = line.indexOf(u'=');
        if (eq <= 0 || line.left(eq).trimmed() != mimeType) continue;
        QStringList ids;
        for (QString id : line.mid(eq + 1).split(u';', Qt::SkipEmptyParts)) {
            id = id.trimmed();
            if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
            if (!id.isEmpty()) ids << id;
        }
        return ids;
    }
    return {};
}

}  // namespace

std::optional<DesktopEntry> installedEntry(const QStringList& ids) {
    const QStringList folders = applicationFolders();
    for (const QString& id : ids) {
        if (id.isEmpty() || id.contains(u'/')) continue;
        for (const QString& folder : folders) {
            const QString file = folder + u'/' + id + QStringLiteral(".desktop");
            if (!QFileInfo::exists(file)) continue;
            if (auto e = readDesktopEntry(file, id)) return e;
            break;  // a hidden entry hides the same id in later folders
        }
    }
    return std::nullopt;
}

QString defaultApplication(const QString& mimeType) {
    for (const QString& file : mimeAppsFiles())
        for (const QString& id : defaultsIn(file, mimeType))
            if (installedEntry({id})) return id;
    return {};
}

}  // namespace pellora::platform::linux_backend
