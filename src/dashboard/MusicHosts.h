#pragma once

#include <QString>

// The music services' host names that addresses are recognised by and built on.
namespace pellora::music_hosts {

inline const QString webPlayer = QStringLiteral("open.spotify.com");
// The web player's host without its first label.
inline const QString spotifyDomain = QStringLiteral("spotify.com");
inline const QString youtubeMusic = QStringLiteral("music.youtube.com");
inline const QString youtubeDomain = QStringLiteral("youtube.com");
inline const QString youtubeShort = QStringLiteral("youtu.be");
inline const QString youtubeWeb = QStringLiteral("www.youtube.com");

// The web player's root address, "https://open.spotify.com/".
inline QString webPlayerRoot() { return QStringLiteral("https://") + webPlayer + QStringLiteral("/"); }

}  // namespace pellora::music_hosts
