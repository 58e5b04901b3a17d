#include "dashboard/MusicLibrary.h"

#include "core/Text.h"
#include "dashboard/Favorites.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace pellora::music_library {

namespace {
const QString kWebPlayerHost = QStringLiteral("open.spotify.com");
// The web player's host without its first label.
const QString kSpotifyDomain = QStringLiteral("spotify.com");
const QStringList kKinds{"track", "album", "playlist", "artist", "show", "episode"};
}  // namespace

QString spotifyURIOfLink(const QString& text) {
    if (text.startsWith(QStringLiteral("spotify:"))) return text;
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty() || !url.host().contains(kSpotifyDomain)) return text;
    QStringList parts;
    for (const QString& c : url.path().split('/', Qt::SkipEmptyParts))
        if (!c.startsWith(QStringLiteral("intl-"))) parts << c;
    if (parts.isEmpty()) return text;
    return QStringLiteral("spotify:") + parts.join(':');
}

std::optional<QString> spotifyURI(const QString& text) {
    const QString uri = spotifyURIOfLink(text::trimmed(text));
    const QStringList pieces = uri.split(':', Qt::SkipEmptyParts);
    if (pieces.size() != 3 || pieces[0] != QStringLiteral("spotify") || !kKinds.contains(pieces[1]))
        return std::nullopt;
    return uri;
}

bool contains(const QString& value) {
    for (const auto& r : Favorites::shared().items())
        if (r.value == value) return true;
    return false;
}

void add(const FavoritePlaylist& record) {
    if (contains(record.value)) return;
    Favorites::shared().append(record);
}

bool addFrom(const QMimeData& data) {
    for (const QUrl& u : data.urls())
        if (u.isLocalFile()) return false;
    QStringList candidates;
    for (const QUrl& u : data.urls()) candidates << u.toString(QUrl::FullyEncoded);
    if (data.hasText()) {
        static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
        candidates << data.text().split(separators, Qt::SkipEmptyParts);
    }
    QStringList uris;
    for (const QString& c : candidates)
        if (auto uri = spotifyURI(c); uri && !uris.contains(*uri)) uris << *uri;
    for (const QString& uri : uris) {
        FavoritePlaylist record;
        record.name = QStringLiteral("Spotify ") + uri.split(':', Qt::SkipEmptyParts).value(1);
        record.source = FavoritePlaylist::Source::spotify;
        record.value = uri;
        add(record);
    }
    return !uris.isEmpty();
}

}  // namespace pellora::music_library
