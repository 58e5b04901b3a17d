#pragma once

#include "platform/Accessibility.h"

#include <memory>

namespace pellora::platform::linux_backend {

class AtspiBus;
struct ServiceDirectory;

// The accessibility interface over AT-SPI 2, spoken directly on the accessibility bus with QtDBus
// (thread-safe, with a time-out on every request). Trusted means the session's accessibility
// service is reachable and switched on. Roles, names, values and actions are translated into the
// accessibility words the features use ("AXButton", "AXTitle", "AXPress" …).
class AtspiAccessibility final : public Accessibility {
public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;

    bool isTrusted() override;
    // Switches the session's accessibility on and waits a moment for the bus to follow.
    bool requestTrust() override;
    AXElementRef application(qint64 pid) override;

private:
    std::shared_ptr<AtspiBus> m_bus;
    std::shared_ptr<ServiceDirectory> m_directory;
};

}  // namespace pellora::platform::linux_backend
