#pragma once

#include "core/Scheduler.h"
#include "dashboard/Track.h"

#include <QObject>

#include <memory>
#include <optional>

namespace pellora {

// What is playing, polled on the main queue: every second while the dashboard shows, every 3 s
// while the record may peek beside the notch, not at all otherwise. The players themselves are
// read by the poller of the dashboard; until one is installed a refresh finds nothing playing.
class NowPlaying : public QObject {
    Q_OBJECT
public:
    static NowPlaying& shared();
    static void resetShared();

    const std::optional<Track>& track() const { return m_track; }
    // Publishes a new track (the poller's result; none when nothing plays anywhere).
    void setTrack(std::optional<Track> track);

    // Polls every `interval` seconds, refreshing once at once; nothing when a poll with exactly
    // that interval already runs.
    void poll(double interval);
    // Polls every 3 s while the peek setting is on; stops polling otherwise.
    void idle();
    // Reads the players once.
    void refresh();

    // The running poll's interval in seconds; nullopt when no poll runs.
    std::optional<double> pollInterval() const;
    int refreshCount() const { return m_refreshes; }

signals:
    void trackChanged();

private:
    std::optional<Track> m_track;
    std::unique_ptr<Scheduler::Timer> m_timer;
    int m_refreshes = 0;
};

}  // namespace pellora
