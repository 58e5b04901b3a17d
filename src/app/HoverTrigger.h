#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

namespace pellora {

class LauncherPanel;

// Opens the dashboard when the pointer rests at the notch and closes a hover-opened dashboard
// when the pointer leaves it. It polls the pointer 20 times a second; it also resets an island
// that is open but has not been on screen for a while. Main thread only.
class HoverTrigger : public QObject {
    Q_OBJECT
public:
    static constexpr double kPoll = 0.05;
    static constexpr double kDwell = 0.12;
    static constexpr double kGrace = 0.3;
    static constexpr double kOffScreenReset = 1.5;
    static constexpr double kMargin = 12;

    explicit HoverTrigger(LauncherPanel& panel);

    // Starts polling; nothing when already started.
    void start();

    // The hot zone of the screen holding `p` (screen coordinates), widened to the left by
    // `leftExtra`; none when no screen holds it.
    static std::optional<QRectF> hotZone(const QPointF& p, double leftExtra);

    bool armed() const { return m_armed; }

private:
    void tick();

    LauncherPanel& m_panel;
    std::unique_ptr<Scheduler::Timer> m_timer;
    std::optional<Scheduler::TimePoint> m_enteredAt;
    std::optional<Scheduler::TimePoint> m_leftAt;
    bool m_armed = true;
    std::optional<Scheduler::TimePoint> m_hiddenSince;
    bool m_atNotch = false;
};

}  // namespace pellora
