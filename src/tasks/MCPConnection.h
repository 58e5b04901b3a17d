#pragma once

#include "core/Json.h"

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pellora {

// One client of the task tool server: newline-delimited JSON-RPC 2.0 over its socket, answering
// "initialize", "tools/list", "tools/call" and "ping". Lines are read and handled in order on the
// serving thread; each tool call runs on a thread of its own and replies when it is done, so a
// later request may be answered first.
class MCPConnection : public std::enable_shared_from_this<MCPConnection> {
public:
    // Starts one detached tool call.
    using Spawn = std::function<void(std::function<void()>)>;

    // Takes over the descriptor. Without `spawn` each call gets a detached thread.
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
    // One message as one line; failures are silent, and nothing is written once closed.
    void send(const json::Json& message);

    // Wakes a blocked read so that serve() ends (the server stopping). Safe from any thread.
    void interrupt();
    bool closed() const;

    static constexpr std::size_t kReadBlock = 65536;
    // An unfinished line may grow to this; a client that goes past it is disconnected.
    static constexpr std::size_t kMaxPendingLine = 8u << 20;

    static const char* const kDefaultProtocolVersion;

private:
    void close();

    const int m_fd;
    const Spawn m_spawn;
    // Guards the descriptor's writes and its closing, so that a reply finishing after the client
    // went never reaches a descriptor number the process has since reused.
    mutable std::mutex m_writeLock;
    bool m_closed = false;
};

}  // namespace pellora
