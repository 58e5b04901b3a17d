#pragma once

#include "core/Scheduler.h"
#include "wheels/WheelKeyTap.h"
#include "wheels/WheelModel.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellora {

class WheelPanel;

// Decides when the wheel opens, what it shows, which slot is highlighted and what runs when it
// closes. While Option is held it polls 60 times a second on the main thread: Option held alone
// for a moment without another key or click opens the wheel at the pointer, the pointer picks a
// slot, releasing Option runs it; another key, a click or another modifier cancels. An idle
// session costs nothing: the poll starts when the session reports Option going down and stops
// once Option is up again. Without a session service the poll runs all the time; where the
// session's keys can't be read at all (Wayland) nothing runs.
class WheelTrigger : public QObject {
    Q_OBJECT
public:
    static constexpr double kHold = 0.18;           // Option held alone this long opens the wheel
    static constexpr double kSelectionWait = 0.6;   // … or this long while the selection is read
    static constexpr double kPoll = 1.0 / 60;
    static constexpr double kDeadZone = 26;         // the pointer must leave it to pick a slot

    enum class Phase { waiting, idle, open, cancelled };

    WheelTrigger();
    ~WheelTrigger() override;

    // Starts watching; nothing when already started. (The ways to share files are looked up
    // whenever the smart wheel is about to need them; smart_wheel::lookForShareWays primes them.)
    void start();
    bool started() const { return m_started; }
    // Whether the 60 Hz poll runs now, and how many times it has ticked.
    bool polling() const { return m_timer != nullptr; }
    int ticks() const { return m_ticks; }

    // Whether the next-page key (left of 1, by position) is down now.
    static bool nextKeyDown();

    // The launcher's hot key, where it is Alt with one key: while the wheel shows, that key is
    // the wheel's (a space typed on a list page), and a combination can't be grabbed twice. So
    // the application lends it: `lendHotKey` lets go of it and answers its key, or nothing when
    // the hot key is no such combination; `takeBackHotKey` registers it again.
    std::function<std::optional<std::uint16_t>()> lendHotKey;
    std::function<void()> takeBackHotKey;

    WheelModel& model() { return m_model; }
    Phase phase() const { return m_phase; }
    // The panel (made at the first opening) and the frame it was last placed at (wheel space).
    WheelPanel* panel() const { return m_panel.get(); }
    const QRectF& frame() const { return m_frame; }
    bool keyCaptured() const { return m_keyTap.running(); }

private:
    void wake();
    void stopPollingWhenIdle(std::uint64_t flags);
    void tick();
    void tickOpen(std::uint64_t flags);
    // The pages for the files picked (the apps alone without any).
    std::vector<WheelPage> pages() const;
    void fillInFilePages();
    void show();
    void hide();
    void cancel();
    void nextPage(bool alsoElsewhere = false);
    void engage();
    void takeBackOwnKey();
    bool typingWanted() const { return m_engaged && m_model.isList(); }
    void type(const QString& text);
    void fetchSelection();
    void layout(bool keepOrigin);
    static QPointF pointer();

    WheelModel m_model;
    std::unique_ptr<WheelPanel> m_panel;
    WheelKeyTap m_keyTap;
    NextKeyWatch m_nextKeys;
    std::unique_ptr<Scheduler::Timer> m_timer;
    bool m_started = false;
    bool m_wakes = false;  // the session reports Option going down
    int m_ticks = 0;

    Phase m_phase = Phase::idle;
    Scheduler::TimePoint m_since{};
    std::uint32_t m_keys = 0;
    std::uint32_t m_clicks = 0;
    bool m_keyPending = false;
    int m_nextPresses = 0;
    QPointF m_origin;
    QRectF m_frame;
    bool m_moved = false;
    // The user turned to the wheel since it opened (moved the pointer out of the dead zone, or
    // turned the page): only then is a letter typing, not the app's Alt+letter.
    bool m_engaged = false;
    double m_hold = kHold;
    double m_selectionWait = kSelectionWait;
    std::vector<QUrl> m_files;
    bool m_fetching = false;
    int m_fetchID = 0;
    bool m_warnedKeysLeak = false;
};

}  // namespace pellora
