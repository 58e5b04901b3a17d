#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// Pictures for shelf files: an image file scaled down off the main thread, else the desktop's
// thumbnail cache ($XDG_CACHE_HOME/thumbnails, by the MD5 of the file's URI), else nothing (the
// caller keeps the file's type icon).
namespace pellora::shelf_thumbnail {

// `done` gets the picture (null when there is none) on the main thread, unless `context` is gone.
// `pixels` is the size wanted, in device pixels.
void request(const QUrl& file, QSize pixels, const QObject* context, std::function<void(QImage)> done);

// The cached thumbnail's path for a file under a cache root ("…/thumbnails/normal/<md5>.png").
QString cachedPath(const QString& thumbnailsRoot, const QString& size, const QUrl& file);

// The icon of the file's type from the theme, else the generic file or folder icon.
QImage typeIcon(const QString& path, QSize pixels);

}  // namespace pellora::shelf_thumbnail
