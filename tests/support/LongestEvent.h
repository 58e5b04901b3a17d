#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace pellora::testing {

// The main thread's longest event while it is watched: the longest gap between the beats of a
// short timer, which can't fire while the thread is busy with one event. Header-only, for the
// benchmarks too.
class LongestEvent {
public:
    explicit LongestEvent(int beatMs = 1) {
        m_beat.setInterval(beatMs);
        QObject::connect(&m_beat, &QTimer::timeout, [this] { mark(); });
    }

    // Watches from now; what was counted before stays counted.
    void start() {
        m_sinceBeat.start();
        m_beat.start();
    }
    void stop() { m_beat.stop(); }
    // Counts the time since the last beat: after a call made on the main thread, say.
    void mark() {
        m_longest = std::max(m_longest, m_sinceBeat.nsecsElapsed());
        m_sinceBeat.restart();
    }

    qint64 longestNs() const { return m_longest; }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    QTimer m_beat;
    QElapsedTimer m_sinceBeat;
    qint64 m_longest = 0;
};

}  // namespace pellora::testing
