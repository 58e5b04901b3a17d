/*
 * Serves canned HTTP answers over a loopback TCP socket. The constructor opens the port and starts
 * one accepting thread; that thread hands each accepted connection to a worker, which reads a
 * request, records it, calls the handler and writes the answer. The mutex guards the worker list
 * and the recorded requests, and also backs the condition variable that the delays wait on. The
 * stop flag is polled in the loops, so the destructor can end the accepting thread first and then
 * the workers.
 */
#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace pellora::testing {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// A send may take only part of the data: of 100 bytes it may accept 60, and the loop then offers
// the remaining 40. MSG_NOSIGNAL turns a departed client into an error return instead of a
// SIGPIPE; the rest is then dropped and the caller isn't told.
void sendAll(int fd, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
    }
}

}  // namespace

LocalHttpServer::LocalHttpServer(Handler handler) : m_handler(std::move(handler)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, so servers in parallel tests don't collide. The
    // number is known only after the bind and is read back below for url().
    addr.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_listen, 16);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // The accepting thread polls without a time-out, so it needs a second descriptor to wake it. A
    // negative descriptor is ignored by poll().
    if (::pipe2(m_wake, O_CLOEXEC) != 0) m_wake[0] = m_wake[1] = -1;
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// The accepting thread is joined first, because it adds workers; after that the list can't grow.
// The descriptors are closed last, when no thread polls them any more.
LocalHttpServer::~LocalHttpServer() {
    m_stopping = true;
    m_stopped.notify_all();
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "x", 1);
    m_acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // The workers are taken out of the list so that they can be joined without the mutex. They
        // lock it themselves to record a request or to wait, and would deadlock if it were held
        // here.
        workers.swap(m_workers);
    }
    for (auto& t : workers) t.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

QUrl LocalHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

// Returns a copy made under the lock, since workers may be adding requests meanwhile.
std::vector<HttpRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LocalHttpServer::acceptLoop() {
    while (!m_stopping) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents || m_stopping) return;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        // Finished threads stay in the list, still joinable, until the destructor joins them.
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

// Runs on the connection's own thread, and so does the handler: with several connections, handlers
// can run at the same time, and state they share needs its own locking.
void LocalHttpServer::serve(int fd) {
    ++m_active;
    QByteArray buffer;
    char chunk[65536];
    qsizetype headerEnd = -1;
    qsizetype contentLength = 0;
    HttpRequest req;
    bool reset = false;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms time-out lets a worker whose client sends nothing notice that the server is
        // stopping.
        if (::poll(&p, 1, 100) == 0) {
            if (m_stopping) break;
            continue;
        }
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, n);
        if (headerEnd < 0) {
            headerEnd = buffer.indexOf("\r\n\r\n");
            // The headers may arrive in several pieces; nothing is parsed until the blank line
            // that ends them is in the buffer.
            if (headerEnd < 0) continue;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0) continue;
                // Trimming also removes the carriage return left by splitting at the line feed. A
                // repeated header keeps its last value.
                req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            contentLength = req.headers.value("content-length", "0").toLongLong();
        }
        // The 4 is the length of the blank-line separator. With headerEnd at 100 and a
        // Content-Length of 20, the request is complete at 124 bytes; without that header it is
        // complete as soon as the headers are.
        if (buffer.size() - (headerEnd + 4) >= contentLength) {
            req.body = buffer.mid(headerEnd + 4, contentLength);
            break;
        }
    }
    // A client that closes midway through its body still counts: the request is recorded with an
    // empty body and answered. One that closes before its headers end is neither recorded nor
    // passed to the handler.
    if (headerEnd >= 0 && !m_stopping) {
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(req);
        }
        // Called without the mutex, so a handler may call requests(), which already includes this
        // request.
        HttpResponse res = m_handler(req);
        if (res.delayMs > 0) {
            std::unique_lock lock(m_mutex);
            m_stopped.wait_for(lock, std::chrono::milliseconds(res.delayMs), [this] { return m_stopping.load(); });
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(res.status) + " " + reasonPhrase(res.status) + "\r\n";
        head += "Content-Type: " + res.contentType + "\r\n";
        for (const auto& [name, value] : res.headers) head += name + ": " + value + "\r\n";
        if (!m_stopping && res.endless && res.dripMs > 0) {
            sendAll(fd, head + "Connection: close\r\n\r\n");
            // One byte at a time, until the client goes: the body, then spaces.
            for (qsizetype sent = 0; !m_stopping; ++sent) {
                const char byte = sent < res.body.size() ? res.body.at(sent) : ' ';
                if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
                std::unique_lock lock(m_mutex);
                m_stopped.wait_for(lock, std::chrono::milliseconds(res.dripMs), [this] { return m_stopping.load(); });
            }
        } else if (!m_stopping && res.endless) {
            sendAll(fd, head + "Connection: close\r\n\r\n" + res.body);
            const QByteArray filler(64 * 1024, '\0');
            while (!m_stopping) {
                pollfd p{fd, POLLOUT, 0};
                // Waiting for room with a time-out, and sending without blocking, keeps the stop
                // flag in view even when the client has stopped reading. A full socket buffer only
                // means another round.
                if (::poll(&p, 1, 100) <= 0) continue;
                if (p.revents & (POLLERR | POLLHUP)) break;
                const ssize_t n = ::send(fd, filler.constData(), size_t(filler.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
            }
        } else if (!m_stopping) {
            QByteArray out = head;
            if (!res.unannounced)
                out += "Content-Length: " + QByteArray::number(res.announced.value_or(res.body.size())) + "\r\n";
            out += "Connection: close\r\n\r\n";
            out += res.body;
            sendAll(fd, out);
        }
        reset = res.reset;
    }
    if (reset) {
        // With a zero linger time, closing sends a reset (RST) in place of the orderly FIN.
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    } else {
        ::shutdown(fd, SHUT_RDWR);
    }
    ::close(fd);
    --m_active;
}

}  // namespace pellora::testing
