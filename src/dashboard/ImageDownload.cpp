#include "dashboard/ImageDownload.h"

#include "core/MainThread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>

namespace pellora::image_download {

std::optional<QUrl> webAddress(const QString& text) {
    const QUrl url(text);
    if (!url.isValid() || !url.scheme().startsWith(QLatin1String("http"))) return std::nullopt;
    return url;
}

namespace {
int inFlight = 0;
}  // namespace

QNetworkReply* get(const QUrl& url) {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    ++inFlight;
    QObject::connect(reply, &QNetworkReply::finished, [] { --inFlight; });
    return reply;
}

int requestsInFlight() { return inFlight; }

void fetch(const QUrl& url, const QObject* context, std::function<void(QImage)> done) {
    QNetworkReply* reply = get(url);
    QPointer<QObject> guard(const_cast<QObject*>(context));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done = std::move(done)] {
        reply->deleteLater();
        if (!guard) return;
        const QByteArray body = reply->readAll();
        QThreadPool::globalInstance()->start([body, guard, done] {
            QImage image = body.isEmpty() ? QImage() : QImage::fromData(body);
            main_thread::post([guard, done, image = std::move(image)] {
                if (guard) done(image);
            });
        });
    });
}

}  // namespace pellora::image_download
