#pragma once

#include "platform/FileManager.h"
#include "platform/Workspace.h"

#include <QDBusConnection>

#include <memory>

namespace pellora::platform::linux_backend {

// The file manager that owns org.freedesktop.FileManager1 on the session bus (ShowItems,
// ShowFolders); when none answers, the folder is opened through the workspace (xdg-open), which
// shows it but cannot select anything in it. All items go in one call, so the file manager shows
// them selected in one window.
class FreedesktopFileManager final : public FileManager {
public:
    // `service` is the bus name asked, on `bus`; tests give their own.
    explicit FreedesktopFileManager(std::shared_ptr<Workspace> fallback,
                                    QString service = QStringLiteral("org.freedesktop.FileManager1"),
                                    QDBusConnection bus = QDBusConnection::sessionBus());

    void reveal(const QStringList& paths, Done done = {}) override;
    void showFolder(const QString& path, Done done = {}) override;

private:
    std::shared_ptr<Workspace> m_fallback;
    QString m_service;
    QDBusConnection m_bus;
};

}  // namespace pellora::platform::linux_backend
