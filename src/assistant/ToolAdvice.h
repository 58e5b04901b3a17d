#pragma once

// What the user is told about an AI command-line tool that failed or isn't ready: which tool, its
// own words, and what fixes it.

#include "core/Provider.h"

#include <QString>

#include <optional>

namespace pellora::tool_advice {

struct Failure {
    Provider tool;
    QString said;  // the tool's last line of error output, or what went wrong ("not found")
};

// Reads the detail of a failed tool run as the backends write it ("codex failed: …", "Claude
// Code CLI not found"); nullopt for any other text.
std::optional<Failure> read(const QString& detail);

// What fixes what the tool said: signing in, installing it, or trying it in a terminal.
QString fix(Provider tool, const QString& said);

}  // namespace pellora::tool_advice
