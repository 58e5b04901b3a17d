#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

namespace pellora::platform {

// What the pointer is doing right now, wherever it is (not only over our windows).
struct PointerState {
    QPoint location;          // screen coordinates, as the application's windows use them
    bool buttonHeld = false;  // any mouse button is down
};

// The global pointer, read by the hover trigger at the notch when it moves. Main thread only,
// except state().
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

    // Calls `handler` on the main thread soon after the pointer moved or a mouse button went down
    // or up, anywhere in the session, so that a watcher need not poll. Motion is the device's: a
    // pointer pushed against a screen edge still reports. An empty handler ends the reports.
    // False when the session can't report motion (the handler is then never called).
    virtual bool setMotionHandler(std::function<void()> handler) = 0;
};

}  // namespace pellora::platform
