#pragma once

#include "platform/Accessibility.h"
#include "platform/DesktopNotifications.h"
#include "platform/Dialogs.h"
#include "platform/FileManager.h"
#include "platform/FileSelection.h"
#include "platform/FileSharing.h"
#include "platform/Folders.h"
#include "platform/GlobalHotKey.h"
#include "platform/KeyCapture.h"
#include "platform/LoginItem.h"
#include "platform/MusicPlayers.h"
#include "platform/Pointer.h"
#include "platform/Privacy.h"
#include "platform/RunningApps.h"
#include "platform/ScreenCapture.h"
#include "platform/SecretStore.h"
#include "platform/SessionInput.h"
#include "platform/Sounds.h"
#include "platform/SyntheticInput.h"
#include "platform/Terminal.h"
#include "platform/UserDefaults.h"
#include "platform/WindowEffects.h"
#include "platform/Workspace.h"

#include <memory>

namespace pellora::platform {

// The platform services in use. The executable installs the system's backends at start-up; tests
// install real backends over temporary folders, or fakes.
struct Services {
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<Folders> folders;
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Sounds> sounds;
    std::shared_ptr<Pointer> pointer;
    std::shared_ptr<GlobalHotKey> hotKey;
    // Starting the application at login.
    std::shared_ptr<LoginItem> loginItem;
    // Operating other applications (the task tools).
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<SyntheticInput> input;
    std::shared_ptr<RunningApps> runningApps;
    std::shared_ptr<ScreenCapture> screenCapture;
    // Opening pages, apps, windows and folders; AppleScript (the assistant's executor).
    std::shared_ptr<Workspace> workspace;
    // New windows of the desktop's terminal (terminal shortcuts). May be unset: no terminal.
    std::shared_ptr<Terminal> terminal;
    // Showing files and folders in the file manager.
    std::shared_ptr<FileManager> fileManager;
    // Translucency and click-through of the application's borderless windows.
    std::shared_ptr<WindowEffects> windowEffects;
    // Automation consent and the privacy settings panes (the permissions window, the setup guide).
    std::shared_ptr<Privacy> privacy;
    // What music players play, and their transport (the dashboard). May be unset: no players.
    std::shared_ptr<MusicPlayers> musicPlayers;
    // The wheel: the session's keys and clicks, the keyboard while it is open, the files picked
    // in the file manager.
    std::shared_ptr<SessionInput> sessionInput;
    std::shared_ptr<KeyCapture> keyCapture;
    std::shared_ptr<FileSelection> fileSelection;
    // Sending files through the desktop's own senders (the smart wheel's Share).
    std::shared_ptr<FileSharing> fileSharing;
    // The desktop's notifications (where no tray shows the status item, the start is said there).
    std::shared_ptr<DesktopNotifications> notifications;
};

// The installed services. Every member is set once install() has run.
const Services& services();
void install(Services services);

}  // namespace pellora::platform
