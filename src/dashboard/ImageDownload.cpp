#include "dashboard/ImageDownload.h"

#include "core/MainThread.h"
#include "core/PrivateFiles.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace pellora::image_download {

std::optional<QUrl> webAddress(const QString& text) {
    const QUrl url(text);
    if (!url.isValid() || !url.scheme().startsWith(QLatin1String("http"))) return std::nullopt;
    return url;
}

std::optional<QUrl> coverAddress(const QString& text) {
    if (auto web = webAddress(text)) return web;
    const QUrl url(text);
    if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty()) return url;
    return std::nullopt;
}

namespace {
int inFlight = 0;

// Decodes on the calling (worker) thread and hands the image to `done` on the main thread,
// unless `guard` is gone by then.
void deliver(const QByteArray& body, const QPointer<QObject>& guard, const std::function<void(QImage)>& done) {
    QImage image = body.isEmpty() ? QImage() : QImage::fromData(body);
    main_thread::post([guard, done, image = std::move(image)] {
        if (guard) done(image);
    });
}

// A local cover: only a regular file of sane size, never opened in a way that could wait.
QByteArray readCover(const QString& path) {
    const auto stamp = private_files::stampOf(path);
    if (!stamp || stamp->size > kMaxBodyBytes) return {};
    auto bytes = private_files::readRegularFile(path);
    if (!bytes || bytes->size() > kMaxBodyBytes) return {};
    return *bytes;
}
}  // namespace

QNetworkReply* get(const QUrl& url) {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(url);
    request.setTransferTimeout(kStallMs);
    QNetworkReply* reply = manager->get(request);
    ++inFlight;
    QObject::connect(reply, &QNetworkReply::finished, [] { --inFlight; });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBodyBytes || total > kMaxBodyBytes) reply->abort();
    });
    QTimer::singleShot(kDeadlineMs, reply, [reply] { reply->abort(); });
    return reply;
}

int requestsInFlight() { return inFlight; }

void fetch(const QUrl& url, const QObject* context, std::function<void(QImage)> done) {
    QPointer<QObject> guard(const_cast<QObject*>(context));
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        QThreadPool::globalInstance()->start([path, guard, done = std::move(done)] { deliver(readCover(path), guard, done); });
        return;
    }
    QNetworkReply* reply = get(url);
    // A cover nobody waits for any more is not downloaded to its end.
    if (context) QObject::connect(context, &QObject::destroyed, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done = std::move(done)] {
        reply->deleteLater();
        if (!guard) return;
        if (reply->error() == QNetworkReply::OperationCanceledError) return done({});
        QThreadPool::globalInstance()->start([body = reply->readAll(), guard, done] { deliver(body, guard, done); });
    });
}

}  // namespace pellora::image_download
