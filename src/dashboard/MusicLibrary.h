#pragma once

#include "core/FavoritePlaylist.h"

#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

namespace pellora {

// Adding records to the music library (Favorites::shared()): pasted or dropped Spotify items,
// typed Spotify and YouTube links, and the song that plays. A new record without a cover gets its
// title, cover and subtitle from the Spotify or YouTube oEmbed service when the answer comes.
// Main thread only.
namespace music_library {

// The Spotify URI of a text ("spotify:<kind>:<id>" of the six kinds, or a web-player link to
// one); nullopt for anything else.
std::optional<QString> spotifyURI(const QString& text);
bool contains(const QString& value);
// Adds the record unless one with its value is there already; one without a cover is filled in.
void add(const FavoritePlaylist& record);
// Adds every distinct Spotify item of a pasteboard or drop. False when it holds files (they
// belong on the shelf) or no Spotify item; true when it held one, even one already added.
bool addFrom(const QMimeData& data);
// Adds one typed Spotify item or YouTube link; the one-line answer for the user.
QString addLink(const QString& text);
// Adds the track that plays; the one-line answer for the user.
QString addPlaying();

// The oEmbed endpoints: the defaults texts "spotifyOEmbedEndpoint" and "youtubeOEmbedEndpoint"
// when set, else the services' own.
QUrl spotifyOEmbedEndpoint();
QUrl youtubeOEmbedEndpoint();

}  // namespace music_library
}  // namespace pellora
