#pragma once

#include "core/FavoritePlaylist.h"

#include <QString>

#include <optional>

class QMimeData;

namespace pellora {

// Adding records to the music library (Favorites::shared()). Main thread only.
namespace music_library {

// A Spotify web-player link rewritten as a Spotify URI; any other text comes back unchanged.
QString spotifyURIOfLink(const QString& text);
// The Spotify URI of a text ("spotify:<kind>:<id>" of the six kinds, or a web-player link to
// one); nullopt for anything else.
std::optional<QString> spotifyURI(const QString& text);
bool contains(const QString& value);
// Adds the record unless one with its value is there already.
void add(const FavoritePlaylist& record);
// Adds every distinct Spotify item of a pasteboard or drop. False when it holds files (they
// belong on the shelf) or no Spotify item; true when it held one, even one already added.
bool addFrom(const QMimeData& data);

}  // namespace music_library
}  // namespace pellora
