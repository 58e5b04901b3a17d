#pragma once

#include "core/Json.h"

#include <optional>
#include <string_view>

namespace pellora::peer_json {

// Arrays and objects nested deeper than this are refused. Copying, comparing or writing a JSON
// value recurses once per level, so a line from a peer nested thousands deep would end the process
// on the first copy; nothing the tools or Claude Code's stream need comes near this.
inline constexpr int kMaxDepth = 100;

struct Parsed {
    std::optional<json::Json> value;  // nullopt: not JSON, or too deep
    bool tooDeep = false;
    // For an answer to a refused request: the top-level object's "id" when it was a plain value
    // (text, number, null) read before the parser stopped; null otherwise.
    json::Json id;
};

// Parses one JSON text from outside. A text nested deeper than kMaxDepth is refused as soon as the
// parser reaches the level past it, before anything that deep has been built.
Parsed parse(std::string_view text);

}  // namespace pellora::peer_json
