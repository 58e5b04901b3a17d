#pragma once

// The one entry point that converts a single file into one of the formats offered for it: a
// route whose tool is missing is refused before anything runs; otherwise the file's kind and
// extension pick the one converter that runs the pair, and what it wrote is returned.

#include "convert/FileConverter.h"

#include <QStringList>

namespace pellora::FileConverter {

// Converts `source` into `to` beside it under free names; the future holds the files written, in
// order: one, or one per page for a PDF's pages as images. "Needs <title>. Install it with:
// <install>" when the format names a missing tool (nothing runs), "Can't convert <name>: it isn't
// a regular file." for a FIFO, device or folder (looked at without waiting on it), "Can't convert
// <name>" for a file of no known kind; every converter's failure is passed on unchanged.
QFuture<QStringList> convert(const QString& source, const Format& to);

namespace sync {
QStringList convert(const QString& source, const Format& to);
}  // namespace sync

}  // namespace pellora::FileConverter
