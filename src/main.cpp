// The process entry. Started with "--mcp-bridge <socket>" it is the relay Claude Code runs as its
// MCP server, which needs nothing of the application; otherwise it loads the application, a
// library of its own, and runs it. So the relay starts with no more than the C++ runtime. The
// update check's fetch, too, is a process of its own that loads only the network library.
#include "CommandLine.h"
#include "platform/Modules.h"
#include "tasks/MCPBridge.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    using namespace pellora;
    if (argc >= 3 && std::strcmp(argv[1], "--mcp-bridge") == 0) mcp_bridge::run(argv[2]);

    std::string error;
    // "--update-feed <url> <max bytes> <stall ms> <limit ms>": the update check's short-lived fetch,
    // which the application starts so that the web's libraries never stay in it.
    if (argc >= 6 && std::strcmp(argv[1], "--update-feed") == 0) {
        const auto fetch =
            platform::modules::function<int(const char*, long long, int, int)>("network", "pellora_network_fetch", &error);
        if (!fetch) {
            std::fprintf(stderr, "Pellora can't fetch: its network library is missing (%s).\n", error.c_str());
            return 1;
        }
        return fetch(argv[2], std::strtoll(argv[3], nullptr, 10), int(std::strtol(argv[4], nullptr, 10)),
                     int(std::strtol(argv[5], nullptr, 10)));
    }
    // What a user typed: --help and --version answered here, whether or not Pellora runs already.
    if (const auto status = command_line::answer(argc, argv)) return *status;

    const auto application = platform::modules::function<int(int&, char**)>("application", "pellora_application_main", &error);
    if (!application) {
        std::fprintf(stderr, "Pellora can't start: its application library is missing (%s).\n", error.c_str());
        return 1;
    }
    return application(argc, argv);
}
