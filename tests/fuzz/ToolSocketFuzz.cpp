// Bytes from a client of the task tool socket, as two reads: cut into lines and answered as the
// server answers them.
#include "core/Updates.h"
#include "tasks/LineBuffer.h"
#include "tasks/MCPConnection.h"
#include "tasks/TaskTools.h"

#include <cstdint>
#include <memory>

#include <fcntl.h>

namespace pellora {

// The line handling only passes these along; the harness stands in for them. The dispatcher
// answers with its arguments, so that they are copied and written back as a tool's result is.
QString Updates::installed() { return QStringLiteral("1.0"); }

namespace task_tools {
const json::Json& definitions() {
    static const json::Json catalogue = json::Json::array({{{"name", "ping"}, {"inputSchema", {{"type", "object"}}}}});
    return catalogue;
}
json::Json error(const QString& message) {
    return {{"content", json::Json::array({{{"type", "text"}, {"text", message.toStdString()}}})}, {"isError", true}};
}
json::Json call(const QString& name, const json::Json& arguments) {
    return {{"content", json::Json::array({{{"type", "text"}, {"text", name.toStdString()}}})}, {"echo", arguments}};
}
}  // namespace task_tools

}  // namespace pellora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellora;
    // Replies are made and serialised in full; the descriptor just takes no bytes.
    auto connection = std::make_shared<MCPConnection>(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    LineBuffer lines(MCPConnection::kMaxPendingLine);
    const auto handle = [&](std::string_view line) {
        if (!line.empty()) connection->handle(QByteArray(line.data(), qsizetype(line.size())));
    };
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::size_t cut = size ? data[0] * size / 256 : 0;
    if (lines.append(bytes, cut, handle)) lines.append(bytes + cut, size - cut, handle);
    return 0;
}
