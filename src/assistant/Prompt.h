#pragma once

// The two texts of every AI request, and the reading of the answer.

#include "assistant/Action.h"
#include "assistant/AssistantMode.h"
#include "assistant/Memory.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pellora::Prompt {

// The system prompt: with commands (naming the login shell they run in), or without them when the
// stored command policy is "off". Reads the policy at every call. Any thread.
QString system();

// The user text: personal context, learned aliases (given best first), a sample of the installed
// apps, the notes for the query, the last eight exchanges, the mode's instruction and the typed
// request. Reads the context and notes afresh. Never fails. Any thread.
QString user(const QString& query, const std::vector<MemoryEntry>& memory, const QStringList& apps,
             const std::vector<Exchange>& history, AssistantMode mode);

// Names of the installed applications: the ".app" bundles directly inside /Applications,
// /System/Applications and ~/Applications, and the desktop's own applications; in code-point
// order, duplicates kept. Never fails. Any thread.
QStringList installedApps();

// The reply inside the model's raw answer: the span from the first "{" to the last "}" decoded
// as one reply. Throws LauncherError::provider ("No JSON in reply: …" or "Bad reply format: …").
ModelReply parse(const QString& raw);

}  // namespace pellora::Prompt
