#include "tasks/MCPBridge.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellora::mcp_bridge {

namespace {

constexpr std::size_t kMaxPathBytes = 103;
constexpr std::size_t kBlock = 65536;

// The process ends here, the other direction with it; nothing is buffered, so nothing is lost.
[[noreturn]] void end(int status) { std::_Exit(status); }

// Forwards whatever each read returns at once, without waiting for a whole line.
[[noreturn]] void pump(int from, int to) {
    static thread_local char buffer[kBlock];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) end(0);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) end(0);
            done += w;
        }
    }
}

}  // namespace

void run(const char* socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath, strnlen(socketPath, kMaxPathBytes));
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        static const char message[] = "Pellora isn't running\n";
        (void)!::write(STDERR_FILENO, message, sizeof message - 1);
        end(1);
    }

    std::signal(SIGPIPE, SIG_IGN);
    std::thread([fd] { pump(STDIN_FILENO, fd); }).detach();
    pump(fd, STDOUT_FILENO);
}

}  // namespace pellora::mcp_bridge
