#include "platform/ChildProcesses.h"

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace pellora::platform::child_processes {

void endWithUs(QProcess& process) {
    const pid_t parent = ::getpid();
    // In the child, between fork and exec: system calls only.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent went before the line above could take effect: nobody would end the child.
        if (::getppid() != parent) ::_exit(127);
    });
}

}  // namespace pellora::platform::child_processes
