// Stands in for a system library that someone left in the folder a program starts in: once loaded,
// it leaves a mark and ends the process with 42.
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

[[gnu::constructor]] static void planted() {
    if (const char* mark = std::getenv("PELLORA_PLANTED_MARK")) {
        const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    ::_exit(42);
}
