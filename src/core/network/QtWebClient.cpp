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

// What Qt reports for an answer that came whole with an error status (400 and up); every other
// error is the transfer's own.
bool isStatusError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// Whether the answer said where its body ends, so that a cut one is known as cut.
bool announcesItsEnd(const QNetworkReply& reply) {
    return reply.hasRawHeader("Content-Length") || reply.rawHeader("Transfer-Encoding").toLower().contains("chunked") ||
           reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto port = [](const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

// One request, and the ones its redirects lead to. Redirects are followed here, hop by hop, not by
// Qt: each hop is judged before anything is sent to it, and Qt's own following of a POST that is
// redirected more than once ended in a meaningless error.
class QtCall final : public Call {
public:
    QtCall(QNetworkAccessManager& network, const Request& request, std::function<void(const Response&)> done,
           QObject* parent)
        : m_network(network), m_request(request), m_done(std::move(done)) {
        setParent(parent);
        send(request.url);
    }

    void abort() override { m_reply->abort(); }

private:
    void send(const QUrl& url) {
        QNetworkRequest r(url);
        for (const auto& [name, value] : m_request.headers) r.setRawHeader(name, value);
        if (m_request.stallMs > 0) r.setTransferTimeout(m_request.stallMs);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (m_request.fresh) r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        const QByteArray& method = m_request.method;
        QNetworkReply* reply = method == "GET"    ? m_network.get(r)
                               : method == "POST" ? m_network.post(r, m_request.body)
                                                  : m_network.sendCustomRequest(r, method, m_request.body);
        m_reply = reply;
        reply->setParent(this);
        connect(reply, &QNetworkReply::finished, this, &QtCall::finish);
        if (const qint64 maxBodyBytes = m_request.maxBodyBytes; maxBodyBytes > 0) {
            // Read no further ahead than the limit: an endless body then reaches it at once and
            // ends, rather than the network thread filling memory faster than it is counted.
            // Progress signals are throttled to one per 100 ms, so a fast body can fill the buffer
            // between two of them and stall there: what has arrived is checked as it arrives.
            reply->setReadBufferSize(2 * maxBodyBytes);
            connect(reply, &QNetworkReply::readyRead, this, [reply, maxBodyBytes] {
                if (reply->bytesAvailable() > maxBodyBytes) reply->abort();
            });
            connect(reply, &QNetworkReply::downloadProgress, this, [reply, maxBodyBytes](qint64, qint64 total) {
                if (total > maxBodyBytes) reply->abort();
            });
        }
    }

    // Whether the redirect from `from` to `to` may be followed, and if not, why.
    RefusedRedirect refusal(const QUrl& from, const QUrl& to) const {
        const bool web = to.scheme() == QLatin1String("http") || to.scheme() == QLatin1String("https");
        if (!to.isValid() || !web || to.host().isEmpty() ||
            (from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http")))
            return RefusedRedirect::unsafe;
        if (m_hops >= std::max(m_request.maxRedirects, 0)) return RefusedRedirect::tooMany;
        if (m_request.ownOriginOnly && !sameOrigin(m_request.url, to)) return RefusedRedirect::otherOrigin;
        return RefusedRedirect::none;
    }

    void finish() {
        QNetworkReply* reply = m_reply;
        reply->deleteLater();
        Response response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) response.status = status.toInt();
        const int code = response.status.value_or(0);
        const QNetworkReply::NetworkError error = reply->error();
        // A body that came short (the server closed or reset the connection before its announced
        // length) is no document, even where it parses.
        const bool whole = error == QNetworkReply::NoError || (code >= 400 && isStatusError(error));
        const QByteArray location = reply->rawHeader("Location");
        if (whole && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) && !location.isEmpty()) {
            const QUrl to = reply->url().resolved(QUrl::fromEncoded(location));
            response.refusedRedirect = refusal(reply->url(), to);
            if (response.refusedRedirect == RefusedRedirect::none) {
                ++m_hops;
                // As browsers do: a 303, and a 301 or 302 after a POST, asks the next with a GET.
                if (code == 303 || ((code == 301 || code == 302) && m_request.method == "POST")) {
                    m_request.method = "GET";
                    m_request.body.clear();
                }
                send(to);
                return;
            }
            response.refusedTarget = to;
            response.error =
                QStringLiteral("The redirect to %1 was not followed").arg(to.toString(QUrl::RemoveUserInfo));
        } else if (!whole) {
            response.error = reply->errorString();
            response.canceled = error == QNetworkReply::OperationCanceledError;
        } else if (m_request.needsAnnouncedEnd && !announcesItsEnd(*reply)) {
            response.error =
                QStringLiteral("The answer doesn't say where it ends, so a cut one can't be told from a whole one");
        } else if (reply->isOpen()) {
            response.body = reply->readAll();
        }
        const auto done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        if (done) done(response);
    }

    QNetworkAccessManager& m_network;
    Request m_request;  // as the next hop asks it
    std::function<void(const Response&)> m_done;
    QNetworkReply* m_reply = nullptr;
    int m_hops = 0;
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
        return new QtCall(m_network, request, std::move(done), &m_calls);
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
// `limitMs` (an answer that trickles), ends it. Its status: 0 when a document came whole
// (whatever the HTTP status: the caller reads the document), 1 when none did (a cut one is none),
// 2 when the address, or one it redirects to, isn't http(s) (or steps down from https to http), 3
// when it redirects more than a few times in a row (a loop does). Why there was none goes to
// standard error, as one line.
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
        request.needsAnnouncedEnd = true;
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
            } else if (!response.error.isEmpty()) {
                std::fprintf(stderr, "No whole answer came: %s\n", qUtf8Printable(response.error));
            } else {
                std::fwrite(response.body.constData(), 1, size_t(response.body.size()), stdout);
                status = std::fflush(stdout) == 0 ? 0 : 1;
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
