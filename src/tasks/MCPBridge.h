#pragma once

namespace pellora::mcp_bridge {

// The process mode "--mcp-bridge <socket>": connects to the running application's task tool
// socket and copies standard input to it and it to standard output, byte for byte, until either
// side ends (exit status 0). With nobody listening it writes "Pellora isn't running\n" to standard
// error and exits with status 1. Makes nothing of the application, needs no display, never
// returns. A path longer than 103 bytes is cut to its first 103.
[[noreturn]] void run(const char* socketPath);

}  // namespace pellora::mcp_bridge
