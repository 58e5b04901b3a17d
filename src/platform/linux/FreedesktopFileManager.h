#pragma once

#include "platform/FileManager.h"
#include "platform/Workspace.h"

#include <memory>

namespace pellora::platform::linux_backend {

// The file manager that owns org.freedesktop.FileManager1 on the session bus (ShowItems,
// ShowFolders); when none answers, the folder is opened through the workspace (xdg-open), which
// shows it but cannot select anything in it.
class FreedesktopFileManager final : public FileManager {
public:
    // `service` is the bus name asked; tests give one of their own.
    explicit FreedesktopFileManager(std::shared_ptr<Workspace> fallback,
                                    QString service = QStringLiteral("org.freedesktop.FileManager1"));

    void reveal(const QStringList& paths, Done done = {}) override;
    void showFolder(const QString& path, Done done = {}) override;

private:
    void ask(const QString& method, const QStringList& paths, const QString& folder, Done done);

    std::shared_ptr<Workspace> m_fallback;
    QString m_service;
};

}  // namespace pellora::platform::linux_backend
