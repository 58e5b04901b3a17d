#pragma once

// The executor's parts that drive other applications through AppleScript, and what they share
// with the rest of the executor. Main thread only.

#include "assistant/Action.h"
#include "platform/Workspace.h"

#include <QString>

namespace pellora::Executor::detail {

// The installed workspace; throws platform::SystemError when there is none.
platform::Workspace& workspace();

// Opens `address` in a new window of the Safari profile called `profile` (not empty), through
// Safari's File › New Window menu. Throws LauncherError, or the workspace's SystemError.
void openInSafariProfile(const QString& profile, const QString& address);

// Starts the run_shortcut action's Terminal shortcut with its remote command, ports and working
// folder, asking where the shortcut or the command policy wants it. Returns the done item ("ran"
// and the command line in double quotes). Throws LauncherError, or the workspace's SystemError.
QString runShortcut(const Action& action);

}  // namespace pellora::Executor::detail
