#pragma once

#include "platform/SyntheticInput.h"

#include <map>
#include <mutex>
#include <vector>

namespace pellora::platform::linux_backend {

// Synthetic input on the X display named by $DISPLAY through the XTEST extension, on a connection
// of its own. Points are this application's screen coordinates, scaled to X's device pixels as
// its screens are. Mac key codes become the keysyms of the named keys; text is typed key by key, and a
// character the keyboard has no key for is lent a spare keycode (one without symbols) for as long
// as this object lives. Without an X display or XTEST it is unavailable.
class XTestInput final : public SyntheticInput {
public:
    XTestInput() = default;
    ~XTestInput() override;

    QString unavailableReason() override;
    bool moveMouse(QPointF to) override;
    bool mouseButton(Button button, bool down, QPointF at, int clickState) override;
    bool key(std::uint16_t macKeyCode, std::uint64_t flags, bool down) override;
    bool typeText(const QString& text) override;
    QString untypeable(const QString& text) override;
    bool scroll(int vertical, int horizontal) override;

private:
    bool open();
    // The keycode and whether Shift is needed for the keysym; lends a spare keycode when the
    // keyboard has none (keycode 0 when none is left).
    std::pair<unsigned, bool> keycodeFor(unsigned long keysym, bool lend);
    std::vector<unsigned> spareKeycodes();
    bool fakeKey(unsigned keycode, bool down);

    std::mutex m_mutex;
    void* m_display = nullptr;  // Display*
    bool m_tried = false;
    bool m_hasXTest = false;
    std::map<unsigned long, unsigned> m_lent;  // keysym → keycode lent to it
    std::vector<unsigned long> m_lentOrder;    // oldest first, for reuse
};

}  // namespace pellora::platform::linux_backend
