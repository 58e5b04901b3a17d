#pragma once

// The one way the launcher and the chat ask an AI model.

#include "assistant/Action.h"
#include "assistant/AssistantMode.h"
#include "core/Provider.h"

#include <QFuture>
#include <QString>

#include <vector>

namespace pellora::LLM {

// The role whose provider answers a mode: answer → chat, open and search → open, execute →
// execute.
AssistantRole role(AssistantMode mode);

// The user text for a request: the 40 most relevant learned aliases, the installed apps, and
// everything Prompt::user adds. Reads files; any thread.
QString userText(const QString& query, const std::vector<Exchange>& history, AssistantMode mode);

// The raw answer of the provider's backend. Blocks; never on the main thread.
QString runBackend(Provider provider, const QString& model, const QString& user);

// Builds the prompt, asks the backend of the mode's role with its model, and reads the reply, all
// on a thread of its own. The future holds the reply, or the error: LauncherError from the backend
// or the reply parser, platform::SystemError for a tool that could not start, a network failure
// or an answer that is not JSON. Call from the main thread; continue with
// `.then(context, …)` to be back on it. There is no cancelling a started request.
QFuture<ModelReply> ask(const QString& query, const std::vector<Exchange>& history, AssistantMode mode);

}  // namespace pellora::LLM
