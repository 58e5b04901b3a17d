#pragma once

#include "platform/FileManager.h"
#include "platform/Workspace.h"

#include <QByteArray>
#include <QDBusConnection>

#include <memory>

namespace pellora::platform::linux_backend {

// The file manager that owns org.freedesktop.FileManager1 on the session bus (ShowItems,
// ShowFolders); when none answers, the folder is opened through the workspace (xdg-open), which
// shows it but cannot select anything in it. All items go in one call, so the file manager shows
// them selected in one window; where it already shows the folder, Nautilus, Nemo and Dolphin
// select them in that window. Thunar opens one more window for every call: its window of the
// folder, where it has one, is brought forward instead, the new files appearing there.
class FreedesktopFileManager final : public FileManager {
public:
    // `service` is the bus name asked, on `bus`, and `display` the X display its windows are on
    // (empty: $DISPLAY); tests give their own.
    explicit FreedesktopFileManager(std::shared_ptr<Workspace> fallback,
                                    QString service = QStringLiteral("org.freedesktop.FileManager1"),
                                    QDBusConnection bus = QDBusConnection::sessionBus(), QByteArray display = {});

    void reveal(const QStringList& paths, Done done = {}) override;
    void showFolder(const QString& path, Done done = {}) override;

private:
    std::shared_ptr<Workspace> m_fallback;
    QString m_service;
    QDBusConnection m_bus;
    QByteArray m_display;
};

}  // namespace pellora::platform::linux_backend
