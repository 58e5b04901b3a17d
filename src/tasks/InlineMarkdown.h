#pragma once

#include <QString>

namespace pellora::inline_markdown {

// The summary and step notes come from the AI: only inline Markdown is honoured (strong,
// emphasis, strikethrough, inline code, links, backslash escapes); everything else, HTML
// included, shows as the characters it is. Line breaks are kept. Result: rich text for a label.
// Takes time in proportion to the text's length, however it is marked up.
QString toHtml(const QString& markdown);

// Links and emphasis inside one another are drawn to this depth; markers deeper in show as typed.
inline constexpr int kMaxNesting = 32;

}  // namespace pellora::inline_markdown
