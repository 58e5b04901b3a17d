#pragma once

#include "platform/FileSharing.h"

namespace pellora::platform::linux_backend {

// The desktop's senders of files, each found where it is installed and set up: the mail client
// through xdg-email (one message with every file attached; offered where $MAILER or a default
// mail handler is set, as xdg-email picks its composer from these), each phone KDE Connect can
// reach now, and the Bluetooth sender (GNOME's bluetooth-sendto, else Blueman's), which asks
// for the device itself.
class DesktopFileSharing final : public FileSharing {
public:
    std::vector<Way> ways() override;
    std::optional<QString> share(const QString& wayId, const QStringList& paths) override;
};

}  // namespace pellora::platform::linux_backend
