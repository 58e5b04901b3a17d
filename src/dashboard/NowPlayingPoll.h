#pragma once

#include "dashboard/Track.h"
#include "platform/MusicPlayers.h"
#include "platform/RunningApps.h"

#include <map>
#include <optional>
#include <vector>

// One poll of the players: what the Spotify application, the desktop's other music players and the
// browsers' music pages play, and which of those tracks the dashboard shows. Runs off the main
// thread (it waits for the players).
namespace pellora::now_playing {

// Rank of a candidate: 0 playing and controllable, 1 playing only, 2 not playing.
int rank(const Track& track);

// How a browser session that gives no address was told to be a music page: the song it played
// then and what its window said. It stays told while the session plays that same song (title and
// artist), so the song keeps showing when another tab comes to the front; a new song is told
// afresh.
struct KnownPage {
    qint64 pid = 0;  // the session's process then
    QString title, artist;  // as the session gave them
    MusicSite site = MusicSite::youtubeMusic;
    QString windowArtist;  // the artist the window named; empty when it named none

    // Whether the session still plays the song it was told by.
    bool tells(const platform::MediaPlayer& player, const platform::MediaReading& reading) const {
        return player.pid == pid && reading.title == title && reading.artist == artist;
    }
    bool operator==(const KnownPage&) const = default;
};
// The pages told so far, by player. One poll at a time uses it.
using KnownPages = std::map<QString, KnownPage>;

// The track to show: the Spotify application first, then the desktop's other players (in their
// order), then each browser of MusicApp::all() in its order and its media sessions in theirs. The
// first track of rank 0 wins; otherwise the best rank does, the earlier of equals. nullopt when
// nothing plays or is paused anywhere. A track of rank 0 ends the poll before the next kind of
// player is asked; the players of one kind are asked all at once. `windows` gives the titles of a
// browser's windows (sessions without an address are known by them); without it such sessions
// show nothing. `known` keeps the pages told by their windows from one poll to the next (none:
// each poll tells them afresh). The track's texts come cut to what can be shown.
std::optional<Track> poll(platform::MusicPlayers& players, platform::RunningApps* windows, KnownPages* known = nullptr);

// The most characters of a title, an artist list or an album a track carries: more than any view
// shows, and far less than a page may publish.
inline constexpr qsizetype kShownCharacters = 300;
// The text cut to kShownCharacters characters (grapheme clusters), an ellipsis after a cut.
QString shownText(const QString& text);

// Sends a command for the track to the player it was read from, else (that one is gone) to
// another session of the same application. nullopt once a player took it; otherwise the text to
// show: the player's refusal, or "Couldn't control the player" when it gave none or none is left.
std::optional<QString> sendCommand(platform::MusicPlayers& players, const Track& track, platform::PlayerCommand command);

// The application a player belongs to: Spotify, one of the browsers, else the desktop player it
// says it is (named by its Identity). By its desktop-file id, else by the name it shows, loosely
// (any case; the names a browser's sessions are known to show, such as "Brave" or "Mozilla
// firefox-esr"; a channel such as "Google Chrome Beta" for its browser).
MusicApp appOf(const platform::MediaPlayer& player);

// The track of the Spotify application; nullopt when it is stopped or names no title.
std::optional<Track> spotifyTrack(const platform::MediaPlayer& player, const platform::MediaReading& reading);
// The track of one of the desktop's own players (they stand for the Mac's Music); nullopt when it
// is stopped, names no title, or plays a video: an address of a video file, or no artist and no
// address of an audio file.
std::optional<Track> playerTrack(const MusicApp& app, const platform::MediaPlayer& player,
                                 const platform::MediaReading& reading);
// The track of one browser media session; nullopt when it is not a YouTube Music or Spotify page
// that shows a track. A session that gives its page's address (Firefox does) is known by it. One
// that gives none (Chromium-family browsers and GNOME Web; their title is the song alone) is known
// by the titles of its browser's windows: "<song> - YouTube Music" for YouTube Music, "<song> •
// <artist>" for the Spotify web player, each followed by the browser's own suffix (" - Chromium",
// " — Mozilla Firefox", none for GNOME Web), else by `known`: what told it before, while it plays
// the same song. `known` (may be null) is updated with what told it this time, and cleared when
// nothing did. The bullet alone never makes a Spotify track: the window must show exactly the
// song and then the artist.
std::optional<Track> browserTrack(const MusicApp& browser, const platform::MediaPlayer& player,
                                  const platform::MediaReading& reading, const QStringList& windowTitles = {},
                                  std::optional<KnownPage>* known = nullptr);

// The titles of the windows of a player's browser: those of its process, else (a sandboxed
// browser, whose windows carry the sandbox's process ids) those of its application.
QStringList windowTitlesOf(platform::RunningApps& windows, const platform::MediaPlayer& player, const MusicApp& browser);

// A page title without a leading "(3) " counter and a trailing " - YouTube Music", and trimmed of
// blanks (not line breaks).
QString cleanTitle(const QString& title);

}  // namespace pellora::now_playing
