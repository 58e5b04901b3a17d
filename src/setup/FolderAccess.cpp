#include "setup/FolderAccess.h"

#include "core/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <dirent.h>

#include <thread>

namespace pellora::FolderAccess {

namespace {

// Listing the whole folder, as a file manager would, and nothing else.
bool list(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return false;
    while (::readdir(dir)) {
    }
    ::closedir(dir);
    return true;
}

}  // namespace

const QStringList& names() {
    static const QStringList n{QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Downloads")};
    return n;
}

QString path(const QString& name) {
    // Qt reads user-dirs.dirs afresh on each call and falls back to the home folder's own.
    const auto location = name == QLatin1String("Desktop")     ? QStandardPaths::DesktopLocation
                          : name == QLatin1String("Documents") ? QStandardPaths::DocumentsLocation
                          : name == QLatin1String("Downloads") ? QStandardPaths::DownloadLocation
                                                               : QStandardPaths::HomeLocation;
    if (location != QStandardPaths::HomeLocation) {
        const QString configured = QStandardPaths::writableLocation(location);
        if (!configured.isEmpty()) return configured;
    }
    return QDir::homePath() + u'/' + name;
}

void request(std::function<void()> then) {
    QStringList folders;
    for (const QString& name : names()) folders << path(name);
    std::thread([folders, then = std::move(then)]() mutable {
        for (const QString& folder : folders) list(folder);
        main_thread::post(std::move(then));
    }).detach();
}

bool allowed(const QString& name) { return list(path(name)); }

bool exists(const QString& name) { return QFileInfo(path(name)).isDir(); }

}  // namespace pellora::FolderAccess
