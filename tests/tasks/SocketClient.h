#pragma once

// A plain Unix-socket client for the tests: raw writes, and line reads with a time limit.

#include "core/Json.h"

#include <QString>

#include <optional>
#include <string>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellora::testing {

// The address of the socket file at `path`, cut to what sun_path holds.
inline sockaddr_un unixAddress(const QString& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = path.toUtf8();
    std::memcpy(a.sun_path, p.constData(), std::min<size_t>(p.size(), sizeof a.sun_path - 1));
    return a;
}

class SocketClient {
public:
    explicit SocketClient(const QString& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un a = unixAddress(path);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    ~SocketClient() { close(); }
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    bool write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool send(const json::Json& message) { return write(message.dump() + "\n"); }

    // The next line (without its line feed), or nullopt when none comes in time or the stream ends.
    std::optional<std::string> readLine(int timeoutMs = 5000) {
        for (;;) {
            if (auto nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            if (!fill(timeoutMs)) return std::nullopt;
        }
    }
    std::optional<json::Json> readMessage(int timeoutMs = 5000) {
        auto line = readLine(timeoutMs);
        if (!line) return std::nullopt;
        return json::parse(*line);
    }
    // True when the server closed the connection (end of stream or reset) within the time.
    bool closedByPeer(int timeoutMs = 5000) {
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            char buf[4096];
            ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) return true;
        }
    }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    bool fill(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[65536];
        ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0) return false;
        m_buffer.append(buf, static_cast<size_t>(n));
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    std::string m_buffer;
};

}  // namespace pellora::testing
