#include "dashboard/ArtworkCache.h"

#include "dashboard/ImageDownload.h"

#include <QCache>
#include <QMutex>

#include <algorithm>

namespace pellora::artwork_cache {

namespace {

// QCache lets the least recently used go first; an image's cost is its decoded size in bytes.
struct Cache {
    QMutex mutex;
    QCache<QString, QImage> images{kMaxBytes};
};

Cache& cache() {
    static Cache c;
    return c;
}

std::optional<QImage> cached(const QString& address) {
    QMutexLocker lock(&cache().mutex);
    const QImage* image = cache().images.object(address);  // marks it as just used
    if (!image) return std::nullopt;
    return *image;
}

}  // namespace

void image(const std::optional<QString>& address, const QObject* context, std::function<void(QImage)> done) {
    if (!address) return done({});
    const auto url = image_download::webAddress(*address);
    if (!url) return done({});
    if (auto hit = cached(*address)) return done(std::move(*hit));
    image_download::fetch(*url, context, [key = *address, done = std::move(done)](QImage image) {
        if (!image.isNull()) {
            QMutexLocker lock(&cache().mutex);
            // One image bigger than the whole budget is shown but not kept.
            cache().images.insert(key, new QImage(image), std::max<qint64>(1, image.sizeInBytes()));
        }
        done(std::move(image));
    });
}

bool contains(const QString& address) { return cached(address).has_value(); }

qint64 size() {
    QMutexLocker lock(&cache().mutex);
    return cache().images.totalCost();
}

void clear() {
    QMutexLocker lock(&cache().mutex);
    cache().images.clear();
}

}  // namespace pellora::artwork_cache
