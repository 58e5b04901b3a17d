#include "dashboard/ArtworkCache.h"

#include "dashboard/ImageDownload.h"

#include <QHash>
#include <QMutex>

namespace pellora::artwork_cache {

namespace {

struct Cache {
    QMutex mutex;
    QHash<QString, QImage> images;
};

Cache& cache() {
    static Cache c;
    return c;
}

std::optional<QImage> cached(const QString& address) {
    QMutexLocker lock(&cache().mutex);
    const auto it = cache().images.constFind(address);
    if (it == cache().images.cend()) return std::nullopt;
    return *it;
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
            cache().images.insert(key, image);
        }
        done(std::move(image));
    });
}

bool contains(const QString& address) { return cached(address).has_value(); }

void clear() {
    QMutexLocker lock(&cache().mutex);
    cache().images.clear();
}

}  // namespace pellora::artwork_cache
