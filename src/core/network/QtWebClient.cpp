#include "core/network/WebClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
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
        const QNetworkReply::NetworkError error = m_reply->error();
        if (error != QNetworkReply::NoError) response.error = m_reply->errorString();
        response.canceled = error == QNetworkReply::OperationCanceledError;
        const bool redirected = response.status && *response.status >= 300 && *response.status < 400;
        if (error == QNetworkReply::TooManyRedirectsError)
            response.refusedRedirect = RefusedRedirect::tooMany;
        else if (error == QNetworkReply::InsecureRedirectError || (redirected && error == QNetworkReply::ProtocolUnknownError))
            response.refusedRedirect = RefusedRedirect::unsafe;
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
        qDeleteAll(m_calls.children());
        m_network.clearConnectionCache();
    }

    Call* start(const Request& request, std::function<void(const Response&)> done) override {
        QNetworkRequest r(request.url);
        for (const auto& [name, value] : request.headers) r.setRawHeader(name, value);
        if (request.stallMs > 0) r.setTransferTimeout(request.stallMs);
        // Qt's own policy (no step down from https to http, nothing but http(s)), with our bound.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        r.setMaximumRedirectsAllowed(std::max(request.maxRedirects, 0));
        if (request.fresh) r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reply = request.method == "GET"    ? m_network.get(r)
                               : request.method == "POST" ? m_network.post(r, request.body)
                                                          : m_network.sendCustomRequest(r, request.method, request.body);
        return new QtCall(reply, request.maxBodyBytes, std::move(done), &m_calls);
    }

private:
    QNetworkAccessManager m_network;
    // The calls under way (their replies under them), apart from the manager's own children,
    // which are the manager's to delete.
    QObject m_calls;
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
// the web's libraries never stay in the long-running one. No data for `stallMs`, or no end within
// `limitMs` (an answer that trickles), ends it. Its status: 0 when a document came (whatever
// the HTTP status: the caller reads the document), 1 when none did, 2 when the address, or one it
// redirects to, isn't http(s) (or steps down from https to http), 3 when it redirects more than
// a few times in a row (a loop does). Why there was none goes to standard error.
extern "C" [[gnu::visibility("default")]] int pellora_network_fetch(const char* url, long long maxBytes, int stallMs,
                                                                   int limitMs) {
    static int argc = 1;
    static char name[] = "pellora";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QUrl target(QString::fromUtf8(url), QUrl::StrictMode);
    if (!target.isValid() || (target.scheme() != "http" && target.scheme() != "https")) {
        std::fputs("The address isn't an http or https address.\n", stderr);
        return 2;
    }
    int status = 1;
    {
        pellora::web::QtClient client;
        pellora::web::Request request;
        request.url = target;
        request.fresh = true;
        request.stallMs = stallMs;
        request.maxBodyBytes = maxBytes;
        bool late = false;
        auto* call = client.start(request, [&status, &late, &request, limitMs](const pellora::web::Response& response) {
            using pellora::web::RefusedRedirect;
            if (response.refusedRedirect == RefusedRedirect::tooMany) {
                std::fprintf(stderr, "The address redirects more than %d times in a row.\n", request.maxRedirects);
                status = 3;
            } else if (response.refusedRedirect == RefusedRedirect::unsafe) {
                std::fputs("The address redirects to one that isn't http or https, or from https to http.\n", stderr);
                status = 2;
            } else if (late) {
                std::fprintf(stderr, "No answer came in full within %d seconds.\n", limitMs / 1000);
            } else if (!response.canceled && response.status) {
                std::fwrite(response.body.constData(), 1, size_t(response.body.size()), stdout);
                status = std::fflush(stdout) == 0 ? 0 : 1;
            } else {
                std::fprintf(stderr, "No answer came: %s\n", qUtf8Printable(response.error));
            }
            QCoreApplication::exit(0);
        });
        // Its own limit, not only the parent's: a parent that is gone can't end it.
        if (limitMs > 0)
            QTimer::singleShot(limitMs, call, [call, &late] {
                late = true;
                call->abort();
            });
        QCoreApplication::exec();
    }
    return status;
}
