#include "tasks/MCPConnection.h"

#include "core/Updates.h"
#include "tasks/TaskTools.h"

#include <cerrno>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace pellora {

using json::Json;

const char* const MCPConnection::kDefaultProtocolVersion = "2025-06-18";

MCPConnection::MCPConnection(int fd, Spawn spawn) : m_fd(fd), m_spawn(std::move(spawn)) {}

MCPConnection::~MCPConnection() { close(); }

bool MCPConnection::closed() const {
    std::lock_guard lock(m_writeLock);
    return m_closed;
}

void MCPConnection::close() {
    std::lock_guard lock(m_writeLock);
    if (m_closed) return;
    m_closed = true;
    ::close(m_fd);
}

void MCPConnection::interrupt() {
    std::lock_guard lock(m_writeLock);
    if (!m_closed) ::shutdown(m_fd, SHUT_RDWR);
}

void MCPConnection::serve() {
    std::string pending;
    std::size_t scanned = 0;  // bytes of `pending` known to hold no line feed
    std::string block(kReadBlock, '\0');
    for (;;) {
        const ssize_t n = ::read(m_fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(block.data(), static_cast<std::size_t>(n));

        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', std::max(start, scanned))) != std::string::npos; start = nl + 1) {
            if (nl > start) handle(QByteArray(pending.data() + start, static_cast<qsizetype>(nl - start)));
        }
        pending.erase(0, start);
        scanned = pending.size();
        if (pending.size() > kMaxPendingLine) break;
    }
    close();
}

void MCPConnection::handle(const QByteArray& line) {
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) return;
    const Json& request = *parsed;

    auto methodIt = request.find("method");
    if (methodIt == request.end() || !methodIt->is_string()) return;
    const std::string& method = methodIt->get_ref<const std::string&>();

    std::optional<Json> id;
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
        auto work = [self = shared_from_this(), id, name, arguments = std::move(arguments)] {
            Json result = task_tools::call(name, arguments);
            self->reply(id ? &*id : nullptr, std::move(result));
        };
        if (m_spawn)
            m_spawn(std::move(work));
        else
            std::thread(std::move(work)).detach();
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
    bytes.push_back('\n');

    std::lock_guard lock(m_writeLock);
    if (m_closed) return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace pellora
