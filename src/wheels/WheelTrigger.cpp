#include "wheels/WheelTrigger.h"

#include "core/Settings.h"

namespace pellora {

WheelTrigger::WheelTrigger() = default;

void WheelTrigger::start() {
    if (m_timer) return;
    m_timer = Scheduler::current().every(seconds(kPoll), this, [this] { tick(); });
}

void WheelTrigger::tick() {
    ++m_ticks;
    // The phase machine (Option held alone, the wheel open, its selection) comes with the wheel
    // itself; until then a tick only honours the switch.
    if (!Settings::shared().wheelEnabled()) return;
}

}  // namespace pellora
