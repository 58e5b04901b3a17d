#include "dashboard/NowPlayingPoll.h"

#include "core/Text.h"
#include "dashboard/MusicHosts.h"
#include "platform/KnownApps.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <map>

namespace pellora::now_playing {

namespace {

using platform::MediaPlayer;
using platform::MediaReading;
using platform::PlaybackState;

const QString kYouTubeMusicSuffix = QStringLiteral(" - YouTube Music");
const QString kPartSeparator = QStringLiteral(" \u2022 ");
const QString kBusPrefix = QStringLiteral("org.mpris.MediaPlayer2.");

bool sameText(const QString& a, const QString& b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

std::optional<MusicSite> siteOfAddress(const QString& address) {
    if (address.contains(music_hosts::youtubeMusic)) return MusicSite::youtubeMusic;
    if (address.contains(music_hosts::webPlayer)) return MusicSite::spotify;
    return std::nullopt;
}

// A window title without a leading "(3) " counter.
QString pageOf(const QString& windowTitle) {
    static const QRegularExpression counter(QStringLiteral("^\\(\\d+\\)\\s*"));
    QString t = windowTitle.trimmed();
    t.remove(counter);
    return t;
}

// Where the window's page title ends: the end, or the browser's suffix, " - Chromium" or
// " — Mozilla Firefox".
const QString kSuffixes[] = {QStringLiteral(" - "), QStringLiteral(" \u2014 ")};

bool endsAt(const QString& page, qsizetype at) {
    if (at == page.size()) return true;
    const QStringView rest = QStringView(page).mid(at);
    for (const QString& s : kSuffixes)
        if (rest.startsWith(s)) return true;
    return false;
}

qsizetype suffixAt(const QString& text) {
    qsizetype at = -1;
    for (const QString& s : kSuffixes) at = std::max(at, text.lastIndexOf(s));
    return at;
}

struct Found {
    MusicSite site;
    QString artist;  // from the window; empty when it gives none
};

std::optional<Found> siteOfWindows(const QString& song, const QString& artist, const QStringList& windowTitles) {
    if (song.isEmpty()) return std::nullopt;
    for (const QString& w : windowTitles) {
        const QString page = pageOf(w);
        if (!page.startsWith(song)) continue;
        const QStringView rest = QStringView(page).mid(song.size());
        if (rest.startsWith(kYouTubeMusicSuffix) && endsAt(page, song.size() + kYouTubeMusicSuffix.size()))
            return Found{MusicSite::youtubeMusic, {}};
        if (!rest.startsWith(kPartSeparator)) continue;
        const qsizetype from = song.size() + kPartSeparator.size();
        if (!artist.isEmpty()) {
            if (QStringView(page).mid(from).startsWith(artist) && endsAt(page, from + artist.size()))
                return Found{MusicSite::spotify, artist};
            continue;
        }
        // No artist in the session: the window's text up to the browser's suffix, and no other
        // site's page.
        const QString after = page.mid(from);
        if (after.contains(QLatin1String(" - YouTube"))) continue;
        const qsizetype suffix = suffixAt(after);
        const QString named = suffix < 0 ? after : after.left(suffix);
        if (!named.isEmpty()) return Found{MusicSite::spotify, named};
    }
    return std::nullopt;
}

Track base(const MusicApp& app, MusicSite site, const MediaPlayer& player, const MediaReading& r) {
    Track t;
    t.app = app;
    t.site = site;
    t.album = r.album;
    t.playing = r.state == PlaybackState::playing;
    t.position = r.position;
    t.duration = r.duration;
    t.artworkURL = r.artworkURL;
    t.controllable = true;  // a media session always takes the transport
    t.player = player.id;
    return t;
}

// What kind of file an address names, by its extension: "video", "audio", or empty for anything
// else. A fixed list: the desktop's MIME database may be missing, and a player's answer mustn't
// depend on it.
QString mediaKind(const QString& address) {
    static const QStringList videos{"3gp", "avi", "flv", "m2ts", "m4v", "mkv", "mov", "mp4", "mpeg",
                                    "mpg", "mts", "ogv", "ts", "vob", "webm", "wmv"};
    static const QStringList audio{"aac", "aif", "aiff", "alac", "ape", "flac", "m4a", "mka", "mp3", "mpc",
                                   "oga", "ogg", "opus", "spx", "wav", "wma", "wv"};
    const QUrl url(address);
    const QString path = url.isValid() ? url.path() : address;
    const QString name = path.section(u'/', -1);
    if (!name.contains(u'.')) return {};
    const QString extension = name.section(u'.', -1).toLower();
    if (videos.contains(extension)) return QStringLiteral("video");
    if (audio.contains(extension)) return QStringLiteral("audio");
    return {};
}

}  // namespace

int rank(const Track& track) {
    if (!track.playing) return 2;
    return track.controllable ? 0 : 1;
}

QString cleanTitle(const QString& title) {
    static const QRegularExpression blanks(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    static const QRegularExpression counter(QStringLiteral("^\\(\\d+\\)\\s*"));
    QString t = title;
    t.remove(blanks);
    t.remove(counter);
    if (t.endsWith(kYouTubeMusicSuffix)) t.chop(kYouTubeMusicSuffix.size());
    return t;
}

MusicApp appOf(const MediaPlayer& player) {
    const MusicApp spotify = MusicApp::spotify();
    auto ownedBy = [&](const MusicApp& app) {
        for (const QString& id : app.desktopIDs())
            if (sameText(player.appID, id)) return true;
        return false;
    };
    if (ownedBy(spotify)) return spotify;
    for (const MusicApp& app : MusicApp::all())
        if (ownedBy(app)) return app;

    // The names players show themselves by: their product name, possibly with a channel.
    const QString shown = player.appName.simplified().toLower();
    auto knownAs = [&](const QString& name) {
        const QString n = name.toLower();
        return shown == n || shown.startsWith(n + u' ');
    };
    if (!shown.isEmpty()) {
        if (knownAs(spotify.name)) return spotify;
        for (const MusicApp& app : MusicApp::all()) {
            if (knownAs(app.name)) return app;
            if (const platform::KnownApp* known = platform::knownAppNamed(app.name))
                for (const QString& name : known->shownNames)
                    if (knownAs(name)) return app;
        }
    }

    // Any other player is one of the desktop's own.
    QString name = player.appName.simplified();
    if (name.isEmpty()) name = player.appID;
    if (name.isEmpty()) name = player.id.startsWith(kBusPrefix) ? player.id.mid(kBusPrefix.size()) : player.id;
    return MusicApp::player(name, player.appID);
}

std::optional<Track> spotifyTrack(const MediaPlayer& player, const MediaReading& r) {
    if (r.state == PlaybackState::stopped || r.title.isEmpty()) return std::nullopt;
    Track t = base(MusicApp::spotify(), MusicSite::spotify, player, r);
    t.title = r.title;
    t.artist = r.artist;
    t.link = r.url;
    return t;
}

std::optional<Track> playerTrack(const MusicApp& app, const MediaPlayer& player, const MediaReading& r) {
    if (r.state == PlaybackState::stopped || r.title.isEmpty()) return std::nullopt;
    // A video player's film, or a stream that names nobody, is no song.
    const QString kind = mediaKind(r.url);
    if (kind == QLatin1String("video")) return std::nullopt;
    if (r.artist.isEmpty() && kind != QLatin1String("audio")) return std::nullopt;
    // The Mac's Music gave its songs their site; the players that stand for it here keep it.
    Track t = base(app, MusicSite::appleMusic, player, r);
    t.title = r.title;
    t.artist = r.artist;
    return t;
}

std::optional<Track> browserTrack(const MusicApp& browser, const MediaPlayer& player, const MediaReading& r,
                                  const QStringList& windowTitles, std::optional<KnownPage>* known) {
    if (r.state == PlaybackState::stopped) return std::nullopt;

    // A page whose address is known is read as the page tells it.
    if (!r.url.isEmpty()) {
        if (known) known->reset();
        const auto site = siteOfAddress(r.url);
        if (!site) return std::nullopt;
        Track t = base(browser, *site, player, r);
        t.title = cleanTitle(r.title);
        if (t.title.isEmpty()) return std::nullopt;
        t.artist = r.artist.isEmpty() ? rawValue(*site) : r.artist;
        t.tabURL = r.url;
        t.link = r.url;
        return t;
    }

    // Otherwise its title is the song alone; the browser's window tells the site, or told it while
    // the session played this same song.
    const QString song = cleanTitle(r.title);
    auto found = siteOfWindows(song, r.artist, windowTitles);
    if (found) {
        if (known) *known = KnownPage{player.pid, r.title, r.artist, found->site, found->artist};
    } else if (known && *known && (*known)->tells(player, r)) {
        found = Found{(*known)->site, (*known)->windowArtist};
    } else {
        if (known) known->reset();
        return std::nullopt;
    }
    Track t = base(browser, found->site, player, r);
    t.title = song;
    t.artist = !r.artist.isEmpty() ? r.artist : !found->artist.isEmpty() ? found->artist : rawValue(found->site);
    return t;
}

QStringList windowTitlesOf(platform::RunningApps& windows, const MediaPlayer& player, const MusicApp& browser) {
    QStringList titles = player.pid > 0 ? windows.windowTitles(player.pid) : QStringList();
    if (titles.isEmpty()) titles = windows.appWindowTitles(browser.desktopIDs());
    return titles;
}

namespace {

std::optional<Track> choose(platform::MusicPlayers& players, platform::RunningApps* windows, KnownPages* known) {
    const auto running = players.players();
    std::vector<MusicApp> apps;
    apps.reserve(running.size());
    for (const MediaPlayer& p : running) apps.push_back(appOf(p));
    // A session that is gone, or whose name another process holds now, is forgotten.
    if (known)
        std::erase_if(*known, [&](const auto& entry) {
            return std::none_of(running.begin(), running.end(), [&](const MediaPlayer& p) {
                return p.id == entry.first && p.pid == entry.second.pid;
            });
        });

    std::optional<Track> best;
    // True when the track ends the poll.
    auto consider = [&](std::optional<Track> t) {
        if (!t) return false;
        if (!best || rank(*t) < rank(*best)) best = std::move(t);
        return rank(*best) == 0;
    };
    // The players of the given indices, all asked at once: a poll costs the same few round trips
    // however many of them play.
    auto readAll = [&](const std::vector<std::size_t>& which) {
        QStringList ids;
        for (std::size_t i : which) ids << running[i].id;
        return ids.isEmpty() ? std::vector<std::optional<MediaReading>>() : players.read(ids);
    };

    const MusicApp spotify = MusicApp::spotify();
    for (std::size_t i = 0; i < running.size(); ++i) {
        if (apps[i] != spotify) continue;
        if (const auto r = players.read(running[i].id); r && consider(spotifyTrack(running[i], *r))) return best;
        break;
    }

    std::vector<std::size_t> desktop;
    for (std::size_t i = 0; i < running.size(); ++i)
        if (apps[i].kind == MusicApp::Kind::desktop && apps[i] != spotify) desktop.push_back(i);
    const auto desktopReadings = readAll(desktop);
    for (std::size_t k = 0; k < desktop.size(); ++k)
        if (desktopReadings[k] && consider(playerTrack(apps[desktop[k]], running[desktop[k]], *desktopReadings[k])))
            return best;

    std::vector<std::size_t> sessions;  // the browsers' sessions in the browsers' order
    for (const MusicApp& browser : MusicApp::all())
        for (std::size_t i = 0; i < running.size(); ++i)
            if (apps[i] == browser) sessions.push_back(i);
    const auto readings = readAll(sessions);
    std::map<QString, QStringList> titles;  // each browser process's windows, asked once
    for (std::size_t k = 0; k < sessions.size(); ++k) {
        const std::size_t i = sessions[k];
        if (!readings[k]) continue;
        const MediaReading& r = *readings[k];
        std::optional<KnownPage> page;
        if (known)
            if (const auto it = known->find(running[i].id); it != known->end()) page = it->second;
        // A page told before and still on the same song needs no window.
        QStringList shown;
        if (r.url.isEmpty() && windows && !(page && page->tells(running[i], r))) {
            const QString key = QString::number(running[i].pid) + u'|' + apps[i].name;
            auto it = titles.find(key);
            if (it == titles.end()) it = titles.emplace(key, windowTitlesOf(*windows, running[i], apps[i])).first;
            shown = it->second;
        }
        auto track = browserTrack(apps[i], running[i], r, shown, known ? &page : nullptr);
        if (known) {
            if (page) (*known)[running[i].id] = *page;
            else known->erase(running[i].id);
        }
        if (consider(std::move(track))) return best;
    }
    return best;
}

}  // namespace

QString shownText(const QString& text) {
    if (text.size() <= kShownCharacters) return text;
    // Grapheme clusters are counted only near the cut: a page may send a megabyte.
    QString near = text.left(kShownCharacters * 4);
    if (near.back().isHighSurrogate()) near.chop(1);
    const QString cut = text::firstCharacters(near, kShownCharacters);
    return cut.size() == text.size() ? text : cut + QStringLiteral("\u2026");
}

std::optional<Track> poll(platform::MusicPlayers& players, platform::RunningApps* windows, KnownPages* known) {
    auto track = choose(players, windows, known);
    if (track) {
        track->title = shownText(track->title);
        track->artist = shownText(track->artist);
        track->album = shownText(track->album);
    }
    return track;
}

std::optional<QString> sendCommand(platform::MusicPlayers& players, const Track& track, platform::PlayerCommand command) {
    const QString unknown = QStringLiteral("Couldn't control the player");
    auto shown = [&](const std::optional<QString>& refusal) -> std::optional<QString> {
        if (!refusal) return std::nullopt;
        return refusal->isEmpty() ? unknown : *refusal;
    };
    // Straight to the player it was read from: nothing else is asked first, so a player that
    // hangs elsewhere can't hold the command up.
    const auto refusal = players.send(track.player, command);
    if (!refusal) return std::nullopt;
    const auto running = players.players();
    for (const MediaPlayer& p : running)
        if (p.id == track.player) return shown(refusal);
    // It is gone: another session of the same application that has something to play.
    for (const MediaPlayer& p : running) {
        if (appOf(p) != track.app) continue;
        if (track.app.kind != MusicApp::Kind::desktop) {
            const auto r = players.read(p.id);
            if (!r || r->state == PlaybackState::stopped) continue;
        }
        return shown(players.send(p.id, command));
    }
    return unknown;
}

}  // namespace pellora::now_playing
