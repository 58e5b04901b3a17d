#pragma once

// Documents, ebooks and office files: Pandoc, calibre's ebook-convert and LibreOffice run
// headless. Each writes one new file beside its source as "<stem>.<ext>" under a free name and
// returns it; the futures run on the conversion threads, the sync twins block.

#include "convert/FileConverter.h"

namespace pellora::FileConverter {

// The tool's path, or a Failure "Needs <title>. Install it with: <install>".
QString requireTool(Engine tool);

// Whether Pandoc reads documents of the (lower-cased) extension: itself, or (old Word documents)
// once LibreOffice has made them a Word document.
bool pandocReads(const QString& ext);
bool pandocReadsThroughWord(const QString& ext);

// Pandoc to `ext` (the writer: "gfm" for md, "plain" for txt, else the extension), as a
// standalone document, in one run that keeps the document to its own folder; the reader is named
// from the source's extension. With `temporary` the output goes to the temporary folder (the
// caller removes it) instead of beside the source. "Pandoc can't read <name>" for a format it
// doesn't read.
QFuture<QString> pandoc(const QString& source, const QString& ext, bool temporary);

// calibre's ebook-convert, the formats taken from the two extensions ("kepub" is written as
// "<stem>.kepub.epub"; "html" is taken out of calibre's HTMLZ as one page with its pictures in
// it); without calibre, Pandoc beside the source.
QFuture<QString> ebook(const QString& source, const QString& ext);

// LibreOffice, headless, with a profile of its own for the run (so a LibreOffice the user has
// open never holds the conversion up) that loads no linked picture or data and runs no macro,
// into a private folder; the file it made is moved beside the source with its own extension.
// "LibreOffice couldn't convert <name>" when it made none.
QFuture<QString> office(const QString& source, const QString& ext);

// Runs LibreOffice headless on `input` with `convertTo` (an extension, or "ext:filter…") and
// returns the first file it made in `outFolder`; "LibreOffice couldn't convert <name>" when it
// made none. The profile folder is its own and removed afterwards. Blocking.
QString libreOfficeInto(const QString& input, const QString& convertTo, const QString& outFolder,
                        const QString& name);

namespace sync {
QString pandoc(const QString& source, const QString& ext, bool temporary);
QString ebook(const QString& source, const QString& ext);
QString office(const QString& source, const QString& ext);
}  // namespace sync

}  // namespace pellora::FileConverter
