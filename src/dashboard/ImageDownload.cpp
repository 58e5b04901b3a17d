#include "dashboard/ImageDownload.h"

#include "core/MainThread.h"
#include "core/PrivateFiles.h"

#include <QCoreApplication>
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

// The dashboard's one client, made on first use and gone with the application object; nullptr
// without the network library.
web::Client* client() {
    struct Holder : QObject {
        using QObject::QObject;
        std::unique_ptr<web::Client> client;
    };
    static QPointer<Holder> holder;
    if (!holder) {
        web::Library* library = web::library();
        if (!library) return nullptr;
        holder = new Holder(QCoreApplication::instance());
        holder->client = library->client();
    }
    return holder->client.get();
}
}  // namespace

void get(const QUrl& url, const QObject* context, std::function<void(const web::Response&)> done) {
    const QPointer<QObject> guard(const_cast<QObject*>(context));
    ++inFlight;
    auto finish = [guard, guarded = context != nullptr, done = std::move(done)](const web::Response& response) {
        --inFlight;
        if (guarded && !guard) return;
        done(response);
    };
    web::Client* web = client();
    if (!web) {
        web::Response missing;
        missing.error = QStringLiteral("Pellora's network library is missing");
        main_thread::post([finish = std::move(finish), missing] { finish(missing); });
        return;
    }
    web::Request request;
    request.url = url;
    request.stallMs = kStallMs;
    request.maxBodyBytes = kMaxBodyBytes;
    web::Call* call = web->start(request, std::move(finish));
    // A download nobody waits for any more is not carried on to its end.
    if (context) QObject::connect(context, &QObject::destroyed, call, [call] { call->abort(); });
    QTimer::singleShot(kDeadlineMs, call, [call] { call->abort(); });
}

int requestsInFlight() { return inFlight; }

void fetch(const QUrl& url, const QObject* context, std::function<void(QImage)> done) {
    QPointer<QObject> guard(const_cast<QObject*>(context));
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        QThreadPool::globalInstance()->start([path, guard, done = std::move(done)] { deliver(readCover(path), guard, done); });
        return;
    }
    get(url, context, [guard, done = std::move(done)](const web::Response& response) {
        if (response.canceled) return done({});
        QThreadPool::globalInstance()->start([body = response.body, guard, done] { deliver(body, guard, done); });
    });
}

}  // namespace pellora::image_download
