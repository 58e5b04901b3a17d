#include "dashboard/ShelfThumbnail.h"

#include "core/MainThread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

namespace pellora::shelf_thumbnail {

namespace {

QThreadPool& pool() {
    static QThreadPool* p = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(2);
        return pool;
    }();
    return *p;
}

QImage scaledImage(const QString& path, QSize pixels) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) reader.setScaledSize(size.scaled(pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

QImage load(const QString& path, QSize pixels) {
    if (!QImageReader::imageFormat(path).isEmpty()) {
        if (QImage image = scaledImage(path, pixels); !image.isNull()) return image;
    }
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails";
    const QUrl url = QUrl::fromLocalFile(path);
    for (const char* size : {"large", "normal"}) {
        const QString cached = cachedPath(root, QString::fromLatin1(size), url);
        if (QFileInfo::exists(cached))
            if (QImage image = scaledImage(cached, pixels); !image.isNull()) return image;
    }
    return {};
}

}  // namespace

QString cachedPath(const QString& thumbnailsRoot, const QString& size, const QUrl& file) {
    const QByteArray hash = QCryptographicHash::hash(file.toEncoded(), QCryptographicHash::Md5).toHex();
    return thumbnailsRoot + '/' + size + '/' + QString::fromLatin1(hash) + ".png";
}

void request(const QUrl& file, QSize pixels, const QObject* context, std::function<void(QImage)> done) {
    QPointer<const QObject> guard(context);
    pool().start([path = file.toLocalFile(), pixels, guard, done = std::move(done)] {
        QImage image = load(path, pixels);
        main_thread::post([guard, image = std::move(image), done] {
            if (guard) done(image);
        });
    });
}

QImage typeIcon(const QString& path, QSize pixels) {
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = QFileIconProvider().icon(info);
    return icon.pixmap(pixels).toImage();
}

}  // namespace pellora::shelf_thumbnail
