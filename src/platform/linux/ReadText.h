#pragma once

#include <QString>

namespace pellora::platform::linux_backend {

// The most characters (grapheme clusters) of a name or title read from another program: far more
// than anything shows, and far less than a player or a page may publish.
inline constexpr qsizetype kReadCharacters = 1000;

// The text cut to kReadCharacters characters; only the start of a long text is looked at.
QString readText(const QString& text);

}  // namespace pellora::platform::linux_backend
