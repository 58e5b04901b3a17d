#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// The library's record covers, kept in memory by their address text exactly as stored, so
// sleeves that are rebuilt don't download them again. Only decoded images are kept; a failure is
// tried again next time. Nothing is written to disk. The cache holds at most kMaxBytes of decoded
// pixels: past that the covers used least recently are let go (and downloaded again if needed).
namespace pellora::artwork_cache {

constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

// The cover at `address`. `done` gets it on the main thread: at once when it is cached or when
// the address is missing or no web address (no request then), otherwise when the download ends,
// with a null image when it failed or was no image, and not at all when `context` is gone by then.
// Two calls for the same address before the first ends both download.
void image(const std::optional<QString>& address, const QObject* context, std::function<void(QImage)> done);

// Whether an image is cached under the address.
bool contains(const QString& address);
// The decoded bytes the cache holds now.
qint64 size();
// Empties the cache (tests).
void clear();

}  // namespace pellora::artwork_cache
