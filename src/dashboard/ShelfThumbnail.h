#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// Pictures for shelf files, all made off the main thread: an image file scaled down; else the
// desktop's thumbnail cache ($XDG_CACHE_HOME/thumbnails, by the MD5 of the file's URI) while its
// Thumb::MTime still matches the file; else the freedesktop thumbnailer registered for the file's
// MIME type ($XDG_DATA_DIRS/thumbnailers/*.thumbnailer), whose picture is stored in that cache
// for every program to share; else nothing (the caller keeps the file's type icon).
namespace pellora::shelf_thumbnail {

// `done` gets the picture (null when there is none) on the main thread, unless `context` is gone.
// `pixels` is the size wanted, in device pixels.
void request(const QUrl& file, QSize pixels, const QObject* context, std::function<void(QImage)> done);

// The cached thumbnail's path for a file under a cache root ("…/thumbnails/normal/<md5>.png").
QString cachedPath(const QString& thumbnailsRoot, const QString& size, const QUrl& file);

// The icon of the file's type from the theme, else the generic file or folder icon.
QImage typeIcon(const QString& path, QSize pixels);

// A thumbnailer's command for one file, ready to run: the Exec line split into arguments, with
// %s (the size), %u (the URI), %i (the path), %o (the output path) and %% put in.
QStringList thumbnailerCommand(const QString& exec, int size, const QUrl& file, const QString& output);

// The Exec line of the thumbnailer for a MIME type (or one of its parents), from the
// thumbnailers folders of the XDG data folders, the first found winning; nullopt when none is
// installed (its TryExec missing counts as none).
std::optional<QString> thumbnailerFor(const QString& mimeType);

}  // namespace pellora::shelf_thumbnail
