#pragma once

#include "core/Json.h"

#include <QString>

#include <functional>

namespace pellora::task_tools {

// The eleven task tools as "tools/list" shows them to Claude Code: name, description, input
// schema. Built once; safe to read from any thread.
const json::Json& definitions();

// Tool results: a text, the same marked as an error, and the screenshot's picture with its text.
json::Json text(const QString& message);
json::Json error(const QString& message);
json::Json image(const QByteArray& jpeg, const QString& description);

// Appends a line to the current run's activity log on the main thread; nothing without a run.
// Returns once the line is in.
void log(const QString& line);

// The task_step report: the current run's step update with the arguments' "note" when it is a
// text; nothing without a run. Runs on the main thread.
void reportStep(qint64 step, const QString& status, const json::Json& arguments);

// The approve tool: Claude Code's permission question for one of its tools, answered with one
// compact JSON object ("behavior" allow with the input unchanged, or deny with a message). Only
// shell commands ("Bash") are judged; a question for the user blocks until it is answered. Call it
// off the main thread.
QString permission(const QString& tool, const json::Json& input);

// The send guard's question to the user: true at once within 120 s of the last allowed approval,
// else the user's answer. Blocks until then; call it off the main thread.
bool allowSend(const QString& question);

// The task tools: the gate on a running task, then each tool's arguments, refusals and service.
// Throws what the services throw (call() turns that into an error result). Installed as the
// dispatcher when a task run starts. Blocks (for approvals, for opening apps): worker threads only.
json::Json dispatch(const QString& name, const json::Json& arguments);

// The dispatcher behind "tools/call": given the bare tool name and the arguments object, it
// returns a tool result. It runs on a worker thread of its own and may block (for an approval).
using Dispatcher = std::function<json::Json(const QString& name, const json::Json& arguments)>;
void installDispatcher(Dispatcher dispatcher);

// Runs the installed dispatcher. Never throws: a thrown error becomes an error result with its
// description; with no dispatcher installed no task can be running.
json::Json call(const QString& name, const json::Json& arguments);

}  // namespace pellora::task_tools
