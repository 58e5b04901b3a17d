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
// overrides and isolates, joiners, variation selectors and tags, line and paragraph separators,
// and lone surrogates. For a command, which runs exactly as its characters say: a joiner inside a
// word names another file.
QString withVisibleControls(const QString& s);

// The text as a person reads it, with only what could disguise it written out as
// withVisibleControls writes it: direction marks, embeddings, overrides and isolates always, and
// the other invisible characters where they join or vary nothing (a joiner at a word's edge or
// between Latin letters, a stray variation selector or tag). What ordinary writing needs reads as
// written: a joiner inside an emoji sequence, a joiner or non-joiner that shapes letters (after a
// virama, between Arabic-script letters, as in Persian words), a soft hyphen inside a word, one
// variation selector after a character that takes it, the tags of a flag. A word that names
// something exactly (an address, a link, a path, a file name) shows every invisible character, as
// withVisibleControls does. For the messages, names and plans the user approves.
QString withVisibleDisguises(const QString& s);

}  // namespace pellora::text
