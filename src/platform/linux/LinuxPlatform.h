#pragma once

#include "platform/Platform.h"

namespace pellora::platform::linux_backend {

// The services of this system: XDG folders, the defaults file under the config folder, the
// Secret Service keyring.
Services systemServices();

// The defaults file used for the given folders.
QString defaultsPath(const Folders& folders);

}  // namespace pellora::platform::linux_backend
