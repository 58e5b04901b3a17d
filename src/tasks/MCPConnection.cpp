/*
 * Turns the bytes arriving on one socket into JSON-RPC requests and writes the answers back as
 * lines. serve() cuts the stream into lines for handle(), which picks the answer by method name
 * and passes it on to send(), the one place that writes. A tool call can finish on a worker after
 * the read loop has ended, so the worker holds a shared reference and send() checks m_closed
 * first. The object must therefore be owned by a shared_ptr before it handles a tool call.
 */
#include "tasks/MCPConnection.h"

#include "core/Updates.h"
#include "tasks/PeerJson.h"
#include "tasks/TaskTools.h"

#include <cerrno>
#include <string_view>

#include <sys/socket.h>
#include <unistd.h>

namespace pellora {

using json::Json;

const char* const MCPConnection::kDefaultProtocolVersion = "2025-06-18";
const char* const MCPConnection::kBusy =
    "Pellora is busy with other tool calls. Wait for one of them to finish, then try again.";

MCPConnection::MCPConnection(int fd, Spawn spawn) : m_fd(fd), m_spawn(std::move(spawn)) {}

MCPConnection::~MCPConnection() { close(); }

bool MCPConnection::closed() const {
    std::lock_guard lock(m_fdLock);
    return m_closed;
}

void MCPConnection::close() {
    // The write lock comes first, so while close() waits for a message in progress the descriptor
    // lock stays free and interrupt() can still shut the socket down to end that write.
    std::lock_guard write(m_writeLock);
    std::lock_guard fd(m_fdLock);
    // The destructor calls this again after serve() has; closing the same number twice could hit a
    // descriptor opened since.
    if (m_closed) return;
    m_closed = true;
    ::close(m_fd);
}

void MCPConnection::interrupt() {
    std::lock_guard lock(m_fdLock);
    if (!m_closed) ::shutdown(m_fd, SHUT_RDWR);
}

void MCPConnection::serve() {
    LineBuffer lines(kMaxPendingLine);
    std::string block(kReadBlock, '\0');
    for (;;) {
        const ssize_t n = ::read(m_fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero is the client's end of the stream, a negative count any error but an interrupted
        // call.
        if (n <= 0) break;
        const bool fits = lines.append(block.data(), std::size_t(n), [this](std::string_view line) {
            if (!line.empty()) handle(QByteArray(line.data(), qsizetype(line.size())));
        });
        if (!fits) break;
    }
    close();
}

void MCPConnection::handle(const QByteArray& line) {
    auto parsed = peer_json::parse(std::string_view(line.constData(), std::size_t(line.size())));
    if (parsed.tooDeep) {
        send(Json{{"jsonrpc", "2.0"},
                  {"id", parsed.id},
                  {"error",
                   {{"code", -32700},
                    {"message", "Parse error: JSON nested deeper than " + std::to_string(peer_json::kMaxDepth) +
                                    " levels"}}}});
        return;
    }
    if (!parsed.value || !parsed.value->is_object()) return;
    const Json& request = *parsed.value;

    auto methodIt = request.find("method");
    if (methodIt == request.end() || !methodIt->is_string()) return;
    const std::string& method = methodIt->get_ref<const std::string&>();

    std::optional<Json> id;
    // Only a missing id makes a notification; an id that is present but null is kept and answered.
    if (auto it = request.find("id"); it != request.end()) id = *it;
    const Json* idp = id ? &*id : nullptr;
    Json params = Json::object();
    if (auto it = request.find("params"); it != request.end() && it->is_object()) params = *it;

    if (method == "initialize") {
        auto version = params.find("protocolVersion");
        reply(idp, Json{{"protocolVersion", version != params.end() && version->is_string() ? *version
                                                                                            : Json(kDefaultProtocolVersion)},
                        {"capabilities", {{"tools", Json::object()}}},
                        {"serverInfo", {{"name", "pellora"}, {"version", json::str(Updates::installed())}}}});
    } else if (method == "tools/list") {
        reply(idp, Json{{"tools", task_tools::definitions()}});
    } else if (method == "tools/call") {
        auto nameIt = params.find("name");
        const QString name = nameIt != params.end() && nameIt->is_string() ? json::qs(nameIt->get<std::string>()) : QString();
        auto argsIt = params.find("arguments");
        Json arguments = argsIt != params.end() && argsIt->is_object() ? *argsIt : Json::object();
        // Everything is captured by value, because the work may run after handle() has returned
        // and idp points into its locals.
        auto work = [self = shared_from_this(), id, name, arguments = std::move(arguments)] {
            Json result = task_tools::call(name, arguments);
            self->reply(id ? &*id : nullptr, std::move(result));
        };
        if (!m_spawn)
            work();
        else if (!m_spawn(std::move(work)))
            reply(idp, task_tools::error(QString::fromLatin1(kBusy)));
    } else if (method == "ping") {
        reply(idp, Json::object());
    } else if (id) {
        send(Json{{"jsonrpc", "2.0"},
                  {"id", *id},
                  {"error", {{"code", -32601}, {"message", "Unknown method " + method}}}});
    }
}

void MCPConnection::reply(const Json* id, Json result) {
    if (!id) return;
    send(Json{{"jsonrpc", "2.0"}, {"id", *id}, {"result", std::move(result)}});
}

void MCPConnection::send(const Json& message) {
    std::string bytes;
    try {
        bytes = message.dump();
    } catch (const Json::exception&) {
        return;  // not serialisable (invalid UTF-8 in a text): dropped
    }
    // dump() without indentation escapes line feeds inside texts, so this one is the message's
    // only line break.
    bytes.push_back('\n');

    std::lock_guard lock(m_writeLock);
    if (m_closed) return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        // The socket may take part of a message: of 100000 bytes with 65536 accepted, the next
        // round sends the other 34464. MSG_NOSIGNAL makes a vanished client an error here instead
        // of a SIGPIPE, which would by default end the process.
        const ssize_t n = ::send(m_fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Not read for the whole time-out: half a message would garble the stream, so the
            // client is let go (its read loop ends the connection).
            ::shutdown(m_fd, SHUT_RDWR);
            return;
        }
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace pellora
