#pragma once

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

}  // namespace pellora::CodexCLI
