#pragma once

#include "assistant/Action.h"

#include <QString>

#include <optional>
#include <utility>

namespace pellora {

// The four kinds of request. A request without a keyword is a question.
enum class AssistantMode { answer, open, search, execute };

namespace assistant_mode {

// Splits a typed request into its mode and the rest (trimmed). Never fails; an empty rest after a
// keyword is the caller's to report.
std::pair<AssistantMode, QString> parse(const QString& text);

// What Tab appends to a partly typed keyword (the missing tail and one space), or nullopt.
std::optional<QString> completion(const QString& text);

// The one web-search action for the query (the query goes in unchanged and fully encoded).
Action searchAction(const QString& query);

// The mode's instruction line for the AI model.
QString instruction(AssistantMode mode);

// The web search page that searchAction and the search instruction share.
QString searchPage();

}  // namespace assistant_mode
}  // namespace pellora
