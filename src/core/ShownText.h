#pragma once

#include <QString>

namespace pellora::text {

// One field of a line made of several (a title, then an artist): wrapped in a first-strong
// isolate, so that no direction it sets (a right-to-left override, an isolate it leaves open or
// closes too often, a line break that starts a new paragraph) reaches the text around it.
QString isolated(const QString& field);

// The text with every character that changes how text around it is drawn or read, yet shows
// nothing itself, written out as "\u202E" (code points above FFFF as "\U000E0041"): controls (but
// the line break and the tab), format characters such as the direction marks, embeddings,
// overrides and isolates, line and paragraph separators, and lone surrogates. For a command or
// other text a user must be able to check exactly before it runs.
QString withVisibleControls(const QString& s);

}  // namespace pellora::text
