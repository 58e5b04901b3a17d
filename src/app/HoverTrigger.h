#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

namespace pellora {

class LauncherPanel;
namespace platform {
class Pointer;
}

// Opens the dashboard when the pointer rests at the notch and closes a hover-opened dashboard
// when the pointer leaves it; it also resets an island that is open but has not been on screen
// for a while. It looks only when something happens: the pointer moves or a button goes down or
// up (as the platform reports), the panel changes, a popup menu closes, or a wait of its own ends;
// where the session can't report motion it polls the pointer 20 times a second. An open popup
// menu counts as part of the island. Main thread only.
class HoverTrigger : public QObject {
    Q_OBJECT
public:
    static constexpr double kPoll = 0.05;
    static constexpr double kDwell = 0.12;
    static constexpr double kGrace = 0.3;
    static constexpr double kOffScreenReset = 1.5;
    static constexpr double kMargin = 12;

    explicit HoverTrigger(LauncherPanel& panel);
    ~HoverTrigger() override;

    // Starts watching the pointer of the installed platform services; nothing when started.
    void start();

    // The hot zone of the screen holding `p` (screen coordinates), widened to the left by
    // `leftExtra`; none when no screen holds it. Below a notch it is the notch's band; elsewhere
    // the screen's top edge row, where a pointer pushed against the edge rests (a band there
    // would lie over a maximized window's tabs).
    static std::optional<QRectF> hotZone(const QPointF& p, double leftExtra);

    bool armed() const { return m_armed; }
    // The pointer rests in the zone and the dwell runs.
    bool dwelling() const { return m_enteredAt.has_value(); }
    // The pointer has left a hover-opened island and the grace runs.
    bool leaving() const { return m_leftAt.has_value(); }
    // Whether it polls, for want of motion reports.
    bool polls() const { return bool(m_timer); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One look at the pointer and the panel, now.
    void update();
    // One more look at `when`, unless one is due before.
    void wakeAt(Scheduler::TimePoint when);

    LauncherPanel& m_panel;
    std::shared_ptr<platform::Pointer> m_pointer;
    bool m_started = false;
    std::unique_ptr<Scheduler::Timer> m_timer;
    std::optional<Scheduler::TimePoint> m_enteredAt;
    std::optional<Scheduler::TimePoint> m_leftAt;
    bool m_armed = true;
    std::optional<Scheduler::TimePoint> m_hiddenSince;
    bool m_atNotch = false;
    std::optional<Scheduler::TimePoint> m_wakeAt;
    bool m_updating = false;
};

}  // namespace pellora
