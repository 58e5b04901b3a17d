#pragma once

// The executor's parts that drive other applications (Safari profiles through AppleScript, terminal
// shortcuts in a new terminal window), and what they share with the rest of the executor. Main
// thread only.

#include "assistant/Action.h"
#include "platform/Workspace.h"

#include <QString>

namespace pellora::Executor::detail {

// The installed workspace; throws platform::SystemError when there is none.
platform::Workspace& workspace();

// Opens `address` in a new window of the Safari profile called `profile` (not empty), through
// Safari's File › New Window menu. Throws LauncherError, or the workspace's SystemError.
void openInSafariProfile(const QString& profile, const QString& address);

// The command line of the run_shortcut action's terminal shortcut, with its remote command, ports
// and working folder, once asked where the shortcut or the command policy wants it. Throws
// LauncherError (also when there is no terminal to run it in).
QString shortcutCommandLine(const Action& action);

// What a new terminal window runs for a command line: the user's login shell running it, and then
// staying open as an interactive login shell.
QStringList terminalCommand(const QString& line);

}  // namespace pellora::Executor::detail
