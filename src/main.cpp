// The process entry. Started with "--mcp-bridge <socket>" it is the relay Claude Code runs as its
// MCP server, which needs nothing of the application; otherwise it loads the application, a
// library of its own, and runs it. So the relay starts with no more than the C++ runtime.
#include "platform/Modules.h"
#include "tasks/MCPBridge.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    using namespace pellora;
    if (argc >= 3 && std::strcmp(argv[1], "--mcp-bridge") == 0) mcp_bridge::run(argv[2]);

    std::string error;
    const auto application = platform::modules::function<int(int&, char**)>("application", "pellora_application_main", &error);
    if (!application) {
        std::fprintf(stderr, "Pellora can't start: its application library is missing (%s).\n", error.c_str());
        return 1;
    }
    return application(argc, argv);
}
