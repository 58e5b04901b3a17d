#pragma once

// What the Claude Code and Codex backends share: finding a tool, and how it is started.

#include "assistant/ChildProcess.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace pellora::command_line_tool {

// How long the login shell may take to answer "command -v"; a profile that hangs counts as no
// answer.
inline constexpr std::chrono::seconds loginShellLimit{15};

// The first candidate that is an executable file.
std::optional<QString> firstExecutable(const QStringList& candidates);

// The login shell's answer to "command -v <name>" (child_process::askLoginShell), trimmed, when it
// is one absolute path to an executable file; nullopt otherwise (an alias, a function, nothing, or
// no answer at all). The shell is asked about every tool at once, and its answers are kept while the
// user's login setup (the shell, its login files, HOME and PATH) stays as it is: a kept path is asked
// for again once it is no executable file any more, and a tool it didn't find is taken from the
// first folder of the PATH it had that now holds one. So what a profile starts is started once, not
// at every question. Blocks while the shell runs.
std::optional<QString> loginShellAnswer(const QString& name);

// Drops the kept answers: the next look-up asks the login shell again.
void forgetLoginShellAnswers();


// What a tool answered when asked whether it can work now (its status command).
struct Readiness {
    bool ready = false;
    // Its own last line (of the error output, else of the output), or why it couldn't be asked.
    QString said;
    QString output;  // its whole standard output, for tools that answer in JSON
};

// How long a status command may take; one that hangs counts as not ready.
inline constexpr std::chrono::seconds readinessLimit{10};

// Runs the tool at `path` with `arguments` as the AI runs do, within `limit`; ready when it exits
// with 0. Blocks while the tool runs; never on the main thread.
Readiness askReady(const QString& path, const QStringList& arguments,
                   std::chrono::milliseconds limit = readinessLimit);

// The last line of `text` that holds more than white space, trimmed.
QString lastLine(const QString& text);

// A run of the tool at `path` with `arguments`, in the temporary folder, with the PATH the tools
// get, reading the null device (or `input`).
child_process::Launch launch(const QString& path, const QStringList& arguments,
                             const std::optional<QByteArray>& input = std::nullopt);

}  // namespace pellora::command_line_tool
