#pragma once

#include "dashboard/MusicApp.h"
#include "dashboard/MusicSite.h"

#include <QString>

namespace pellora {

// One snapshot of what is playing. Equal only when every field is: two readings of a playing
// track differ by their position, so each is a change.
struct Track {
    MusicApp app;  // the player or browser it plays in
    MusicSite site = MusicSite::spotify;
    QString title;
    QString artist;  // for a browser page that names none, the service (and the browser)
    QString album;
    bool playing = false;
    double position = 0;  // seconds, at the reading
    double duration = 0;  // seconds; 0 when unknown
    QString artworkURL;
    QString tabURL;  // the page's address for a browser; empty for a player application
    // Whether play/pause, previous and next can be sent.
    bool controllable = false;
    QString link;  // the item's link: the Spotify item's address, or the page's
    // The player (or browser media session) it was read from, which the commands go to.
    QString player;

    bool operator==(const Track&) const = default;
};

}  // namespace pellora
