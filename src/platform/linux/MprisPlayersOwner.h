#pragma once

#include "platform/linux/DesktopEntries.h"

#include <QString>

#include <vector>

namespace pellora::platform::linux_backend {

// The desktop-file id (without ".desktop") of the application a process runs as, from its folder
// under /proc ("/proc/1234"): a Flatpak's application id (its .flatpak-info, else its cgroup), a
// Snap's desktop entry ("chromium_chromium"), else the entry among `entries` whose Exec starts
// the process's program (the same file, a file of the same name, or one beside it in the
// program's own folder, since browsers' entries start a wrapper script next to the binary). Empty
// when none fits or the process can't be read.
QString appIDOfProcess(const QString& procFolder, const std::vector<DesktopEntry>& entries);

}  // namespace pellora::platform::linux_backend
