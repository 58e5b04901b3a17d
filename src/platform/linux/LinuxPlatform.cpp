#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/DesktopFileSharing.h"
#include "platform/linux/DesktopTerminal.h"
#include "platform/linux/EwmhRunningApps.h"
#include "platform/linux/FreedesktopFileManager.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/KeyringSecretStore.h"
#include "platform/linux/MadeOnFirstUse.h"
#include "platform/linux/MprisPlayers.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/QtScreenCapture.h"
#include "platform/linux/ThemeSounds.h"
#include "platform/linux/X11KeyCapture.h"
#include "platform/linux/X11GlobalHotKey.h"
#include "platform/linux/X11Pointer.h"
#include "platform/linux/X11WindowEffects.h"
#include "platform/linux/X11SessionInput.h"
#include "platform/linux/XTestInput.h"
#include "platform/linux/XdgAutostart.h"
#include "platform/linux/XdgFileSelection.h"
#include "platform/linux/XdgFolders.h"
#include "platform/linux/XdgPrivacy.h"
#include "platform/linux/XdgWorkspace.h"

#include <QFileInfo>

namespace pellora::platform::linux_backend {

QString defaultsPath(const Folders& folders) { return folders.config() + "/Pellora/defaults.json"; }

// Launch at login starts the installed program when there is one, not the build folder's copy
// that happens to be running.
QString installedBinary() {
    const QString path = QStringLiteral(PELLORA_INSTALLED_BINARY);
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable() ? path : QString();
}

Services systemServices() {
    Services s;
    auto folders = std::make_shared<XdgFolders>();
    s.defaults = std::make_shared<JsonFileDefaults>(defaultsPath(*folders));
    s.secrets = std::make_shared<KeyringSecretStore>();
    s.folders = folders;
    s.dialogs = std::make_shared<QtDialogs>();
    s.sounds = std::make_shared<ThemeSounds>();
    s.pointer = std::make_shared<X11Pointer>();
    s.hotKey = std::make_shared<HotKeyOnFirstUse<X11GlobalHotKey>>();
    s.loginItem = std::make_shared<XdgAutostart>(folders->config() + "/autostart", installedBinary());
    s.accessibility = std::make_shared<AtspiAccessibility>();
    s.input = std::make_shared<XTestInput>();
    s.runningApps = std::make_shared<EwmhRunningApps>();
    s.screenCapture = std::make_shared<QtScreenCapture>();
    s.workspace = std::make_shared<XdgWorkspace>(s.runningApps);
    s.terminal = std::make_shared<DesktopTerminal>();
    s.fileManager = std::make_shared<FreedesktopFileManager>(s.workspace);
    s.windowEffects = std::make_shared<X11WindowEffects>();
    s.privacy = std::make_shared<XdgPrivacy>();
    s.musicPlayers = std::make_shared<MprisPlayers>();
    s.sessionInput = std::make_shared<SessionInputOnFirstUse<X11SessionInput>>();
    s.keyCapture = std::make_shared<X11KeyCapture>();
    s.fileSelection = std::make_shared<XdgFileSelection>(s.runningApps);
    s.fileSharing = std::make_shared<DesktopFileSharing>();
    s.notifications = std::make_shared<FreedesktopNotifications>();
    return s;
}

}  // namespace pellora::platform::linux_backend
