#pragma once

#include "core/Json.h"
#include "tasks/LineBuffer.h"

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pellora {

// One client of the task tool server: newline-delimited JSON-RPC 2.0 over its socket, answering
// "initialize", "tools/list", "tools/call" and "ping". Lines are read and handled in order on the
// serving thread; each tool call runs on a worker of its own and replies when it is done, so a
// later request may be answered first.
class MCPConnection : public std::enable_shared_from_this<MCPConnection> {
public:
    // Starts one tool call on a worker; false when there is none for it.
    using Spawn = std::function<bool(std::function<void()>)>;

    // Takes over the descriptor. Without `spawn` each call runs on the serving thread.
    explicit MCPConnection(int fd, Spawn spawn = {});
    ~MCPConnection();
    MCPConnection(const MCPConnection&) = delete;
    MCPConnection& operator=(const MCPConnection&) = delete;

    // Reads until the client goes (or sends an endless line), then closes the descriptor.
    void serve();
    // One line without its line feed.
    void handle(const QByteArray& line);
    // A success reply; nothing for a request without an id.
    void reply(const json::Json* id, json::Json result);
    // One message as one line; failures are silent, and nothing is written once closed. A client
    // that takes none of it for kWriteTimeoutSeconds (the socket's send time-out) is disconnected.
    void send(const json::Json& message);

    // Ends the connection's reads and writes, a write waiting for a full socket included, so that
    // serve() returns (the server stopping). Safe from any thread; never waits for a write.
    void interrupt();
    bool closed() const;

    static constexpr std::size_t kReadBlock = 65536;
    // An unfinished line may grow to this; a client that goes past it is disconnected.
    static constexpr std::size_t kMaxPendingLine = LineBuffer::kMaxLine;
    static constexpr int kWriteTimeoutSeconds = 10;

    static const char* const kDefaultProtocolVersion;
    // The error result of a tool call that found no worker free.
    static const char* const kBusy;

private:
    void close();

    const int m_fd;
    const Spawn m_spawn;
    // Held while one message is written, and for closing, so that a reply finishing after the
    // client went never reaches a descriptor number the process has since reused.
    mutable std::mutex m_writeLock;
    // Guards the descriptor's life against interrupt(), which must not wait for a write.
    mutable std::mutex m_fdLock;
    bool m_closed = false;  // written under both locks
};

}  // namespace pellora
