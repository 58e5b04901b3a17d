#pragma once

#include "platform/FileSharing.h"

#include <chrono>

namespace pellora::platform::linux_backend {

// The desktop's senders of files, each found where it is installed and set up: the mail client
// xdg-email names (one message with every file attached; $MAILER through xdg-email, any other
// started here in the way it takes files), each phone KDE Connect can reach now, and the Bluetooth
// sender (GNOME's bluetooth-sendto, else Blueman's), which asks for the device itself.
class DesktopFileSharing final : public FileSharing {
public:
    // `senderGrace`: how long a sender gets to say it failed. Most hand over and end at once; one
    // still running then is the composer or the device picker itself. Off the main thread, so a
    // busy machine's slow start costs only a late answer.
    explicit DesktopFileSharing(std::chrono::milliseconds senderGrace = std::chrono::seconds(10));

    std::vector<Way> ways() override;
    std::optional<QString> share(const QString& wayId, const QStringList& paths, const LateFailure& late) override;

private:
    std::chrono::milliseconds m_senderGrace;
};

}  // namespace pellora::platform::linux_backend
