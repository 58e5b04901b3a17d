#pragma once

#include "assistant/CommandLineTool.h"

#include <QString>

#include <optional>

namespace pellora::ClaudeCLI {

// Where Claude Code is: the fixed places (Homebrew's, /usr/local/bin, /usr/bin, ~/.local/bin,
// ~/.claude/local), else the login shell's "command -v claude", else the newest copy inside an
// editor extension. Blocks while the login shell runs; never on the main thread.
std::optional<QString> findBinary();

// Asks Claude Code once ("-p") with the model and the user text and the system prompt read now;
// returns its standard output unchanged. Blocks until the tool exits; never on the main thread.
// Throws LauncherError::setup when the tool is missing or fails, and platform::SystemError when it
// cannot be started.
QString run(const QString& model, const QString& user);

// Whether the Claude Code at `path` can answer now: "auth status" exits with 0 when it is logged
// in. Blocks while it runs, within `limit`; never on the main thread.
command_line_tool::Readiness checkReady(const QString& path,
                                        std::chrono::milliseconds limit = command_line_tool::readinessLimit);

}  // namespace pellora::ClaudeCLI
