#pragma once

#include "dashboard/Track.h"
#include "platform/MusicPlayers.h"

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
std::optional<Track> poll(platform::MusicPlayers& players);

// The player a command for the track goes to: the one it was read from, else (that one is gone)
// the first of the same application that plays music. nullopt when there is none.
std::optional<QString> commandTarget(platform::MusicPlayers& players, const Track& track);

// The application a player belongs to: Spotify, one of the browsers, or nullopt for any other.
std::optional<MusicApp> appOf(const platform::MediaPlayer& player);

// The track of the Spotify application; nullopt when it is stopped or names no title.
std::optional<Track> spotifyTrack(const platform::MediaPlayer& player, const platform::MediaReading& reading);
// The track of one browser media session; nullopt when it is not a YouTube Music or Spotify page
// that shows a track.
std::optional<Track> browserTrack(const MusicApp& browser, const platform::MediaPlayer& player,
                                  const platform::MediaReading& reading);

// A page title without a leading "(3) " counter and a trailing " - YouTube Music", and trimmed of
// blanks (not line breaks).
QString cleanTitle(const QString& title);

}  // namespace pellora::now_playing
