#include "dashboard/MusicLibrary.h"

#include "core/Json.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "dashboard/Favorites.h"
#include "dashboard/ImageDownload.h"
#include "dashboard/MusicHosts.h"
#include "dashboard/NowPlaying.h"

#include <QMimeData>
#include <QRegularExpression>

namespace pellora::music_library {

namespace {

const QStringList kKinds{"track", "album", "playlist", "artist", "show", "episode"};
const QString kAdded = QStringLiteral("Added");
const QString kAlready = QStringLiteral("Already in your library");
const QString kYouTubeMusic = QStringLiteral("YouTube Music");

QUrl endpoint(const char* key, const char* fallback) {
    const QString stored = platform::stringValue(Settings::shared().d(), QString::fromLatin1(key)).value_or(QString());
    return QUrl(stored.isEmpty() ? QString::fromLatin1(fallback) : stored);
}

FavoritePlaylist spotifyRecord(const QString& uri) {
    FavoritePlaylist r;
    r.name = QStringLiteral("Spotify ") + uri.split(u':', Qt::SkipEmptyParts).value(1);
    r.source = FavoritePlaylist::Source::spotify;
    r.value = uri;
    return r;
}

// One change of one record, published and saved like every other; false when it is gone.
template <typename F>
bool change(const QUuid& id, F&& edit) {
    auto items = Favorites::shared().items();
    for (auto& r : items) {
        if (r.id != id) continue;
        edit(r);
        Favorites::shared().setItems(std::move(items));
        return true;
    }
    return false;
}

void applyAnswer(const QUuid& id, const json::Json& answer, const QString& label) {
    const auto string = [&](const char* key) -> std::optional<QString> {
        const auto it = answer.find(key);
        if (it == answer.end() || !it->is_string()) return std::nullopt;
        return json::qs(it->get<std::string>());
    };
    const auto title = string("title");
    if (!change(id, [&](FavoritePlaylist& r) {
            if (title && !title->isEmpty()) r.name = *title;
        }))
        return;
    change(id, [&](FavoritePlaylist& r) { r.artwork = string("thumbnail_url"); });
    change(id, [&](FavoritePlaylist& r) {
        r.subtitle = label == kYouTubeMusic ? string("author_name").value_or(kYouTubeMusic) : label;
    });
}

// Asks the record's oEmbed service for its title, cover and author; the answer updates the
// record if it is still there. Failures leave it as it is.
void fillIn(const FavoritePlaylist& record) {
    const QStringList pieces = record.value.split(u':', Qt::SkipEmptyParts);
    QUrl url;
    QString query, label;
    if (record.source == FavoritePlaylist::Source::spotify && pieces.size() == 3) {
        url = spotifyOEmbedEndpoint();
        const QString item = music_hosts::webPlayerRoot() + pieces[1] + u'/' + pieces[2];
        query = QStringLiteral("url=") + QString::fromLatin1(QUrl::toPercentEncoding(item));
        label = pieces[1].left(1).toUpper() + pieces[1].mid(1).toLower();
    } else if (record.source == FavoritePlaylist::Source::link &&
               (record.value.contains(music_hosts::youtubeDomain) || record.value.contains(music_hosts::youtubeShort))) {
        url = youtubeOEmbedEndpoint();
        const QString item = QString(record.value).replace(music_hosts::youtubeMusic, music_hosts::youtubeWeb);
        query = QStringLiteral("url=") + QString::fromLatin1(QUrl::toPercentEncoding(item)) + QStringLiteral("&format=json");
        label = kYouTubeMusic;
    } else {
        return;
    }
    url.setQuery(query);
    image_download::get(url, nullptr, [id = record.id, label](const web::Response& response) {
        // The status does not matter: only a JSON object counts.
        const auto answer = json::parse(response.body);
        if (!answer || !answer->is_object()) return;
        applyAnswer(id, *answer, label);
    });
}

}  // namespace

QUrl spotifyOEmbedEndpoint() { return endpoint("spotifyOEmbedEndpoint", "https://open.spotify.com/oembed"); }

QUrl youtubeOEmbedEndpoint() { return endpoint("youtubeOEmbedEndpoint", "https://www.youtube.com/oembed"); }

std::optional<QString> spotifyURI(const QString& text) {
    const QString uri = NowPlaying::spotifyURI(text::trimmed(text));
    const QStringList pieces = uri.split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 3 || pieces[0] != QLatin1String("spotify") || !kKinds.contains(pieces[1])) return std::nullopt;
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
    if (!record.artwork) fillIn(record);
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
    for (const QString& uri : uris) add(spotifyRecord(uri));
    return !uris.isEmpty();
}

QString addLink(const QString& text) {
    const QString link = text::trimmed(text);
    if (const auto uri = spotifyURI(link)) {
        if (contains(*uri)) return kAlready;
        add(spotifyRecord(*uri));
        return kAdded;
    }
    const QUrl url(link);
    const QString host = url.host();
    if (!url.isValid() || host.isEmpty() || (!host.endsWith(music_hosts::youtubeDomain) && host != music_hosts::youtubeShort))
        return QStringLiteral("Paste a Spotify or YouTube Music link");
    if (contains(link)) return kAlready;
    FavoritePlaylist r;
    r.name = kYouTubeMusic;
    r.source = FavoritePlaylist::Source::link;
    r.value = link;
    add(r);
    return kAdded;
}

QString addPlaying() {
    const auto& track = NowPlaying::shared().track();
    if (!track) return QStringLiteral("Nothing is playing");
    FavoritePlaylist r;
    switch (track->site) {
    // The desktop's own players, which stand for the Mac's Music, are named as they call themselves.
    case MusicSite::appleMusic: return track->app.name + QStringLiteral(" songs can't be saved to the library yet");
    case MusicSite::spotify: {
        const auto uri = spotifyURI(track->link);
        if (!uri) return QStringLiteral("Couldn't find the song's Spotify link");
        r.source = FavoritePlaylist::Source::spotify;
        r.value = *uri;
        break;
    }
    case MusicSite::youtubeMusic:
        // A page known only by its title has no address: a record without one could never play.
        if (track->link.isEmpty()) return QStringLiteral("Couldn't find the song's YouTube Music link");
        r.source = FavoritePlaylist::Source::link;
        r.value = track->link;
        break;
    }
    r.name = track->title;
    r.subtitle = track->artist;
    if (!track->artworkURL.isEmpty()) r.artwork = track->artworkURL;
    const QString title = track->title;
    add(r);
    return QStringLiteral("Added ") + title;
}

}  // namespace pellora::music_library
