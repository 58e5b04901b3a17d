#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pellora::testing {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                     // path and query as sent
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    int delayMs = 0;  // wait this long before answering (for time-outs)
    bool endless = false;  // the body, then filler for ever, with no length, until the client goes
    int dripMs = 0;        // with `endless`: one byte of it every this many milliseconds
    QList<QPair<QByteArray, QByteArray>> headers{};  // sent besides the usual ones (a Location)
    std::optional<qint64> announced{};  // a Content-Length other than the body's: a longer one cuts the answer
    bool unannounced = false;           // no Content-Length: the connection's end ends the body
    bool reset = false;                 // the connection ends with a reset (RST) after the body, not a close
};

// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, one thread per connection, each
// answered by the handler and then closed. It records every request.
class LocalHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit LocalHttpServer(Handler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    QUrl url(const QString& path = "/") const;
    std::vector<HttpRequest> requests() const;
    // Connections being served now (an endless answer ends when its client closes).
    int activeConnections() const { return m_active.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_active{0};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::vector<std::thread> m_workers;
    std::vector<HttpRequest> m_requests;
};

}  // namespace pellora::testing
