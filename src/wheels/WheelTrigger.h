#pragma once

#include "core/Scheduler.h"

#include <QObject>

#include <memory>

namespace pellora {

// Decides when the wheel opens while Option is held alone. The application makes one and starts
// it once launching has finished; from then on it polls 60 times a second on the main thread.
class WheelTrigger : public QObject {
    Q_OBJECT
public:
    static constexpr double kHold = 0.18;           // Option held alone this long opens the wheel
    static constexpr double kSelectionWait = 0.6;
    static constexpr double kPoll = 1.0 / 60;

    WheelTrigger();

    // Starts the poll; nothing when it already runs.
    void start();
    bool started() const { return m_timer != nullptr; }
    int ticks() const { return m_ticks; }

private:
    void tick();

    std::unique_ptr<Scheduler::Timer> m_timer;
    int m_ticks = 0;
};

}  // namespace pellora
