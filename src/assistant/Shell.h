#pragma once

// Runs the shell commands the assistant writes, asks before them under the command policy, and
// turns a failed run into one sentence for the user.

#include "assistant/LauncherError.h"

#include <QFuture>
#include <QString>

#include <cstdint>

namespace pellora::Shell {

// One finished run. Both texts are read as UTF-8 (anything else reads as empty) and trimmed.
struct Result {
    std::int32_t status = 0;  // the exit status, or the number of the signal that ended the shell
    QString stdout;
    QString stderr;

    bool operator==(const Result&) const = default;
};

// Runs the line through the user's login shell (child_process::framedLoginShellCommand) in the home
// folder, with standard input from the null device, on a thread of its own. The future holds the
// result for every exit status; it holds a LauncherError when the run could not be made, or when
// it outlived `timeoutSeconds` (then the shell's whole process group is stopped and the output is
// dropped). Only what the line itself prints is its output, never what the login profile prints
// around it. Output is collected in two files in a private temporary folder that is removed when
// the run ends, whatever the way out; each keeps the first megabyte of the line's output on its
// stream, and a text cut there ends with a line that says so.
QFuture<Result> run(const QString& commandLine, double timeoutSeconds);

// Asks before a command under the stored policy: under `ask` always, under `risky` (also no or an
// unknown policy) only when `risky`; otherwise (and under `off`, which callers refuse first) true
// at once. The command is shown with its invisible characters written out (text::withVisibleControls).
// Main thread; blocks while the question is shown.
bool confirm(const QString& commandLine, bool risky);

// The error for a result whose status is not 0: a hint for a known cause, else the start of the
// detail (standard error, else standard output, else the exit status).
LauncherError failure(const Result& result);

}  // namespace pellora::Shell
