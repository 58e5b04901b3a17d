#pragma once

#include <QString>

namespace pellora::inline_markdown {

// The summary and step notes come from the AI: only inline Markdown is honoured (strong,
// emphasis, strikethrough, inline code, links, backslash escapes); everything else, HTML
// included, shows as the characters it is. Line breaks are kept. Result: rich text for a label.
QString toHtml(const QString& markdown);

}  // namespace pellora::inline_markdown
