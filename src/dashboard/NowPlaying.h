#pragma once

#include "core/FavoritePlaylist.h"
#include "core/Scheduler.h"
#include "dashboard/NowPlayingPoll.h"
#include "dashboard/Track.h"
#include "platform/MusicPlayers.h"
#include "platform/RunningApps.h"
#include "platform/Workspace.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace pellora {

class SpotifyStart;

// What is playing: the tracks of the Spotify application, the desktop's other music players and
// the browsers' music pages, polled every second while the dashboard shows, every 3 s while the
// record may peek beside the notch, not at all otherwise; the one chosen track, its cover, and the
// transport with its one-line status.
// Main thread only. Polls run one at a time on the model's own queue, at most one more waiting
// (a tick while both are taken is dropped, so a player that hangs can't pile them up). Commands
// have a serial queue of their own and never wait behind a poll; record starts run on a third
// queue beside both.
class NowPlaying : public QObject {
    Q_OBJECT
public:
    enum class TrackStep { previous, next };

    // Takes the installed platform's players and workspace.
    NowPlaying();
    // Waits for the work still queued.
    ~NowPlaying() override;

    static NowPlaying& shared();
    static void resetShared();

    // The chosen track; nullopt when nothing is found.
    const std::optional<Track>& track() const { return m_track; }
    // The cover of the track; null while it loads or when there is none.
    const QImage& artwork() const { return m_artwork; }
    // The commands' status line; nullopt when there is nothing to say.
    const std::optional<QString>& message() const { return m_message; }
    // When the last poll was applied (the scheduler's clock); the position was read then.
    Scheduler::TimePoint polledAt() const { return m_polledAt; }

    // Publishes a track as a poll would (without its cover): for views and their tests.
    void setTrack(std::optional<Track> track);

    // Polls every `interval` seconds, refreshing once at once; nothing when a poll with exactly
    // that interval already runs.
    void poll(double interval);
    // Polls every 3 s while the peek setting is on and a screen has a notch to peek beside; stops
    // polling otherwise. What was published stays.
    void idle();
    // Reads the players once, in the background, and applies the result.
    void refresh();

    // The running poll's interval in seconds; nullopt when no poll runs.
    std::optional<double> pollInterval() const;
    int refreshCount() const { return m_refreshes; }

    // Toggles the track: it shows the new state at once and the player is told.
    void playPause();
    void step(TrackStep step);
    // Plays a record of the library: a Spotify item in the Spotify application (when the
    // "spotifyInApp" setting is on and it is installed) or the web player, a link in the
    // system's handler for it.
    void play(const FavoritePlaylist& record);

    // A Spotify web-player link as a Spotify URI ("spotify:" and the path's parts joined with
    // ":", the language part left out); any other text unchanged.
    static QString spotifyURI(const QString& text);

    // Waits until the queued polls, commands and record-start steps have run and their results
    // were applied, including what those started in turn (tests). Timers stay where they are.
    void waitForPendingWork();

signals:
    void trackChanged();
    void artworkChanged();
    void messageChanged();
    // A poll result was applied (polledAt moved).
    void polled();

private:
    friend class SpotifyStart;

    void apply(std::optional<Track> track);
    void loadArtwork(const Track& track, const QString& key);
    void setArtwork(QImage image);
    void setMessage(std::optional<QString> message);
    // Sets the message and clears it 3 s later, whatever it is by then.
    void flash(const QString& message);
    void command(const Track& track, platform::PlayerCommand command);
    // Runs `work` on `pool`, then on the main thread what it returned (which keeps its own guard
    // of whatever it touches besides this model).
    void background(QThreadPool& pool, std::function<std::function<void()>()> work);

    std::shared_ptr<platform::MusicPlayers> m_players;
    std::shared_ptr<platform::RunningApps> m_windows;
    std::shared_ptr<platform::Workspace> m_workspace;
    std::optional<Track> m_track;
    QImage m_artwork;
    std::optional<QString> m_message;
    Scheduler::TimePoint m_polledAt;
    std::unique_ptr<Scheduler::Timer> m_timer;
    std::optional<QString> m_artworkKey;
    // The cover address tried for that key: browsers publish a song before its cover.
    QString m_artworkURL;
    // The cover download under way; deleting it aborts that download (the track changed).
    std::unique_ptr<QObject> m_artworkRequest;
    int m_refreshes = 0;
    int m_inFlight = 0;  // background work whose result is not applied yet
    int m_polls = 0;     // polls running or waiting, at most 2
    now_playing::KnownPages m_knownPages;  // the browsers' pages told so far; the polls' own
    QThreadPool m_queue;     // polls, one at a time
    QThreadPool m_commands;  // transport commands, one at a time
    QThreadPool m_starts;
};

}  // namespace pellora
