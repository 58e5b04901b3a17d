#pragma once

#include "platform/linux/DesktopEntries.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pellora::platform::linux_backend {

// The desktop entry of the first of `ids` (desktop-file ids without ".desktop") that is
// installed in an XDG applications folder; nullopt when none is.
std::optional<DesktopEntry> installedEntry(const QStringList& ids);

// The desktop-file id (without ".desktop") of the default application for a MIME type, as the
// XDG mimeapps.list files say ("x-scheme-handler/https" for web addresses); the first listed
// application that is installed counts. Empty when none is set.
QString defaultApplication(const QString& mimeType);

}  // namespace pellora::platform::linux_backend
