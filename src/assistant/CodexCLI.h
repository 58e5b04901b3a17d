#pragma once

#include "assistant/CommandLineTool.h"

#include <QString>

#include <optional>

namespace pellora::CodexCLI {

// Where Codex is: the fixed places (Homebrew's, /usr/local/bin, /usr/bin, ~/.local/bin, the copy
// inside the ChatGPT app), else the login shell's "command -v codex". Blocks while the login shell
// runs; never on the main thread.
std::optional<QString> findBinary();

// Asks Codex once ("exec") with the model, writing the system prompt read now, a blank line and
// the user text to its standard input; returns its standard output trimmed. Blocks until the tool
// exits; never on the main thread. Throws LauncherError::setup when the tool is missing or fails,
// and platform::SystemError when it cannot be started.
QString run(const QString& model, const QString& user);

// Whether the Codex at `path` can answer now: "login status" exits with 0 when it is signed in.
// Blocks while it runs, within `limit`; never on the main thread.
command_line_tool::Readiness checkReady(const QString& path,
                                        std::chrono::milliseconds limit = command_line_tool::readinessLimit);

}  // namespace pellora::CodexCLI
