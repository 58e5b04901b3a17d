#pragma once

// SubRip (SRT) subtitles rewritten as WebVTT and back, as text.

#include "convert/FileConverter.h"

namespace pellora::FileConverter {

// The text rewritten: to "vtt" under the WEBVTT header with full stops before the milliseconds;
// to anything else as numbered SRT cues (WebVTT headers, notes, styles, cue identifiers and cue
// settings dropped, times given hours). Line ends may be CRLF; a leading byte-order mark is
// dropped.
QString rewriteSubtitles(QString text, const QString& to);

// "<stem>.<to>" beside the source. A source that isn't UTF-8 text fails with "Couldn't read
// <name>"; "Couldn't write <name>".
QString subtitle(const QString& source, const QString& to);

}  // namespace pellora::FileConverter
