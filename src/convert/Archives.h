#pragma once

// Archives: unpacking an archive into a folder beside it, re-packing it in another format, and
// compressing the selected items into a ZIP file. bsdtar reads and writes the archives (it refuses
// entries that climb out with ".." and strips leading "/"), zip makes the ZIP files.

#include "convert/FileConverter.h"

#include <QStringList>

namespace pellora::FileConverter {

// The format "extract" unpacks into a new folder beside the archive, named by its stem; any other
// format re-packs the archive's contents as "<stem>.<ext>" beside it. A name without a stem
// (".tar.gz") gives "Archive". The future holds the folder
// or the archive made. A failure leaves nothing beside the archive.
QFuture<QString> archive(const QString& source, const Format& format);

// Compresses the items into one ZIP file in the first item's folder: one item as "<its name>.zip"
// with the item itself at the top; several as "Archive.zip" with each item under its path from the
// deepest folder they all lie in. An empty list fails with "Nothing to compress".
QFuture<QString> zip(const QStringList& items);

// Packs the contents of `folder` (not the folder itself) into `to`, in the format of the route id:
// "zip", "7z", "tar.gz", "tar.xz", anything else a plain tar.
void pack(const QString& folder, const QString& to, const QString& formatId);

namespace sync {
QString archive(const QString& source, const Format& format);
QString zip(const QStringList& items);
}  // namespace sync

}  // namespace pellora::FileConverter
