#pragma once

#include <QPoint>
#include <QString>

#include <optional>

namespace pellora::platform {

// What the pointer is doing right now, wherever it is (not only over our windows).
struct PointerState {
    QPoint location;          // screen coordinates, as the application's windows use them
    bool buttonHeld = false;  // any mouse button is down
};

// The global pointer, polled by the hover trigger at the notch. Main thread only.
class Pointer {
public:
    Pointer() = default;
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;
    virtual ~Pointer() = default;

    // nullopt when the pointer cannot be read (see unavailableReason()).
    virtual std::optional<PointerState> state() = 0;
    // Empty while the pointer can be read; otherwise a sentence saying why not.
    virtual QString unavailableReason() const = 0;
};

}  // namespace pellora::platform
