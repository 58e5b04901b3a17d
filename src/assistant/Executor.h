#pragma once

// Carries out the actions of an AI reply or a learned phrase.

#include "assistant/Action.h"

#include <QFuture>
#include <QString>

#include <vector>

namespace pellora::Executor {

struct Outcome {
    // "Opened " or "Done: " and what each action did, joined with ", ".
    QString summary;
    // The commands' non-empty outputs in action order, one per line.
    QString output;

    bool operator==(const Outcome&) const = default;
};

// Carries out the first eight actions one after the other on the main thread (a caller elsewhere
// is moved there); only a command's run leaves the main thread, and the next action waits for it.
// The future holds the outcome, or the first error met, unchanged: LauncherError, or
// platform::SystemError for a tool that could not be started. What was done before an error
// stays done.
QFuture<Outcome> run(const std::vector<Action>& actions);

}  // namespace pellora::Executor
