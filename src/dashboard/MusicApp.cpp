#include "dashboard/MusicApp.h"

#include "platform/Platform.h"

namespace pellora {

bool MusicApp::isInstalled() const {
    const auto& workspace = platform::services().workspace;
    return workspace && workspace->applicationNames().contains(name, Qt::CaseInsensitive);
}

}  // namespace pellora
