#pragma once

#include "dashboard/Track.h"
#include "platform/MusicPlayers.h"
#include "platform/RunningApps.h"

#include <optional>
#include <vector>

// One poll of the players: what the Spotify application and the browsers' music pages play, and
// which of those tracks the dashboard shows. Runs off the main thread (it waits for the players).
namespace pellora::now_playing {

// Rank of a candidate: 0 playing and controllable, 1 playing only, 2 not playing.
int rank(const Track& track);

// The track to show: the Spotify application first, then each browser of MusicApp::all() in its
// order and its media sessions in theirs. The first track of rank 0 wins; otherwise the best rank
// does, the earlier of equals. nullopt when nothing plays or is paused anywhere. A playing Spotify
// ends the poll before any browser is asked; the browsers' sessions are asked all at once.
// `windows` gives the titles of a browser's windows (sessions without an address are known by
// them); without it such sessions show nothing. The track's texts come cut to what can be shown.
std::optional<Track> poll(platform::MusicPlayers& players, platform::RunningApps* windows);

// The most characters of a title, an artist list or an album a track carries: more than any view
// shows, and far less than a page may publish.
inline constexpr qsizetype kShownCharacters = 300;
// The text cut to kShownCharacters characters (grapheme clusters), an ellipsis after a cut.
QString shownText(const QString& text);

// Sends a command for the track to the player it was read from, else (that one is gone) to
// another session of the same application. nullopt once a player took it; otherwise the text to
// show: the player's refusal, or "Couldn't control the player" when it gave none or none is left.
std::optional<QString> sendCommand(platform::MusicPlayers& players, const Track& track, platform::PlayerCommand command);

// The application a player belongs to: Spotify, one of the browsers, or nullopt for any other. By
// its desktop-file id, else by the name it shows, loosely (any case; "Brave" for Brave Browser, a
// channel such as "Google Chrome Beta" for its browser).
std::optional<MusicApp> appOf(const platform::MediaPlayer& player);

// The track of the Spotify application; nullopt when it is stopped or names no title.
std::optional<Track> spotifyTrack(const platform::MediaPlayer& player, const platform::MediaReading& reading);
// The track of one browser media session; nullopt when it is not a YouTube Music or Spotify page
// that shows a track. A session that gives its page's address is known by it. One that gives none
// (Chromium-family browsers never do; their title is the song alone) is known by the titles of
// its browser's windows: "<song> - YouTube Music" for YouTube Music, "<song> • <artist>" for the
// Spotify web player, each followed by the browser's own suffix. The bullet alone never makes a
// Spotify track: the window must show exactly the song and then the artist.
std::optional<Track> browserTrack(const MusicApp& browser, const platform::MediaPlayer& player,
                                  const platform::MediaReading& reading, const QStringList& windowTitles = {});

// A page title without a leading "(3) " counter and a trailing " - YouTube Music", and trimmed of
// blanks (not line breaks).
QString cleanTitle(const QString& title);

}  // namespace pellora::now_playing
