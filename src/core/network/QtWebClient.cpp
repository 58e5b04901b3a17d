#include "core/network/WebClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdio>

namespace pellora::web {

namespace {

class QtCall final : public Call {
public:
    QtCall(QNetworkReply* reply, qint64 maxBodyBytes, std::function<void(const Response&)> done, QObject* parent)
        : m_reply(reply), m_done(std::move(done)) {
        setParent(parent);
        reply->setParent(this);
        connect(reply, &QNetworkReply::finished, this, &QtCall::finish);
        if (maxBodyBytes > 0) {
            // Read no further ahead than the limit: an endless body then reaches it at once and
            // ends, rather than the network thread filling memory faster than it is counted.
            // Progress signals are throttled to one per 100 ms, so a fast body can fill the buffer
            // between two of them and stall there: what has arrived is checked as it arrives.
            reply->setReadBufferSize(2 * maxBodyBytes);
            connect(reply, &QNetworkReply::readyRead, this, [this, maxBodyBytes] {
                if (m_reply->bytesAvailable() > maxBodyBytes) m_reply->abort();
            });
            connect(reply, &QNetworkReply::downloadProgress, this, [this, maxBodyBytes](qint64, qint64 total) {
                if (total > maxBodyBytes) m_reply->abort();
            });
        }
    }

    void abort() override { m_reply->abort(); }

private:
    void finish() {
        Response response;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) response.status = status.toInt();
        if (m_reply->isOpen()) response.body = m_reply->readAll();
        if (m_reply->error() != QNetworkReply::NoError) response.error = m_reply->errorString();
        response.canceled = m_reply->error() == QNetworkReply::OperationCanceledError;
        const auto done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        if (done) done(response);
    }

    QNetworkReply* m_reply;
    std::function<void(const Response&)> m_done;
};

class QtClient final : public Client {
public:
    // The network thread is ended here, with its connections: left to the manager's own teardown,
    // connections are handed to a thread that has already stopped and are never freed.
    ~QtClient() override {
        qDeleteAll(m_network.findChildren<QtCall*>(Qt::FindDirectChildrenOnly));
        m_network.clearConnectionCache();
    }

    Call* start(const Request& request, std::function<void(const Response&)> done) override {
        QNetworkRequest r(request.url);
        for (const auto& [name, value] : request.headers) r.setRawHeader(name, value);
        if (request.stallMs > 0) r.setTransferTimeout(request.stallMs);
        if (request.fresh) r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reply = request.method == "GET"    ? m_network.get(r)
                               : request.method == "POST" ? m_network.post(r, request.body)
                                                          : m_network.sendCustomRequest(r, request.method, request.body);
        return new QtCall(reply, request.maxBodyBytes, std::move(done), &m_network);
    }

private:
    // Replies (under their calls) go with it, before it goes.
    QNetworkAccessManager m_network;
};

class QtLibrary final : public Library {
public:
    std::unique_ptr<Client> client() override { return std::make_unique<QtClient>(); }
};

}  // namespace

}  // namespace pellora::web

extern "C" [[gnu::visibility("default")]] pellora::web::Library* pellora_network_library() {
    static pellora::web::QtLibrary library;
    return &library;
}

// The body of one GET of `url` (http or https), at most `maxBytes` of it, written to standard
// output: for a short-lived process of its own, whose Qt application object this makes, so that
// the web's libraries never stay in the long-running one. 0 when a body came (whatever the status:
// the caller reads the document), 1 when none did, 2 for an address that isn't http(s).
extern "C" [[gnu::visibility("default")]] int pellora_network_fetch(const char* url, long long maxBytes, int stallMs) {
    static int argc = 1;
    static char name[] = "pellora";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QUrl target(QString::fromUtf8(url), QUrl::StrictMode);
    if (!target.isValid() || (target.scheme() != "http" && target.scheme() != "https")) return 2;
    int status = 1;
    {
        pellora::web::QtClient client;
        pellora::web::Request request;
        request.url = target;
        request.fresh = true;
        request.stallMs = stallMs;
        request.maxBodyBytes = maxBytes;
        client.start(request, [&status](const pellora::web::Response& response) {
            if (!response.canceled && response.status) {
                std::fwrite(response.body.constData(), 1, size_t(response.body.size()), stdout);
                status = std::fflush(stdout) == 0 ? 0 : 1;
            }
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
    }
    return status;
}
