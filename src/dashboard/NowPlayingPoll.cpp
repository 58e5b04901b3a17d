#include "dashboard/NowPlayingPoll.h"

#include "core/Text.h"
#include "dashboard/MusicHosts.h"

#include <QRegularExpression>

#include <map>

namespace pellora::now_playing {

namespace {

using platform::MediaPlayer;
using platform::MediaReading;
using platform::PlaybackState;

const QString kYouTubeMusicSuffix = QStringLiteral(" - YouTube Music");
const QString kPartSeparator = QStringLiteral(" \u2022 ");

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

// Where the window's page title ends: the end, or the browser's " - <name>" suffix.
bool endsAt(const QString& page, qsizetype at) {
    return at == page.size() || QStringView(page).mid(at).startsWith(QLatin1String(" - "));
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
        const qsizetype suffix = after.lastIndexOf(QLatin1String(" - "));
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

std::optional<MusicApp> appOf(const MediaPlayer& player) {
    const MusicApp spotify = MusicApp::spotify();
    auto ownedBy = [&](const MusicApp& app) {
        for (const QString& id : app.desktopIDs())
            if (sameText(player.appID, id)) return true;
        return false;
    };
    if (ownedBy(spotify)) return spotify;
    for (const MusicApp& app : MusicApp::all())
        if (ownedBy(app)) return app;

    // The names browsers show themselves by: their product name, possibly with a channel.
    const QString shown = player.appName.simplified().toLower();
    if (shown.isEmpty()) return std::nullopt;
    auto knownAs = [&](const QString& name) {
        const QString n = name.toLower();
        return shown == n || shown.startsWith(n + u' ');
    };
    if (knownAs(spotify.name)) return spotify;
    for (const MusicApp& app : MusicApp::all()) {
        if (knownAs(app.name)) return app;
        if (app.name == QLatin1String("Brave Browser") && knownAs(QStringLiteral("Brave"))) return app;
    }
    return std::nullopt;
}

std::optional<Track> spotifyTrack(const MediaPlayer& player, const MediaReading& r) {
    if (r.state == PlaybackState::stopped || r.title.isEmpty()) return std::nullopt;
    Track t = base(MusicApp::spotify(), MusicSite::spotify, player, r);
    t.title = r.title;
    t.artist = r.artist;
    t.link = r.url;
    return t;
}

std::optional<Track> browserTrack(const MusicApp& browser, const MediaPlayer& player, const MediaReading& r,
                                  const QStringList& windowTitles) {
    if (r.state == PlaybackState::stopped) return std::nullopt;

    // A page whose address is known is read as the page tells it.
    if (!r.url.isEmpty()) {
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

    // Otherwise its title is the song alone; the browser's window tells the site.
    const QString song = cleanTitle(r.title);
    const auto found = siteOfWindows(song, r.artist, windowTitles);
    if (!found) return std::nullopt;
    Track t = base(browser, found->site, player, r);
    t.title = song;
    t.artist = !r.artist.isEmpty() ? r.artist : !found->artist.isEmpty() ? found->artist : rawValue(found->site);
    return t;
}

namespace {

std::optional<Track> choose(platform::MusicPlayers& players, platform::RunningApps* windows) {
    const auto running = players.players();
    std::vector<std::optional<MusicApp>> apps;
    apps.reserve(running.size());
    for (const MediaPlayer& p : running) apps.push_back(appOf(p));

    std::optional<Track> best;
    // True when the track ends the poll.
    auto consider = [&](std::optional<Track> t) {
        if (!t) return false;
        if (!best || rank(*t) < rank(*best)) best = std::move(t);
        return rank(*best) == 0;
    };

    const MusicApp spotify = MusicApp::spotify();
    for (std::size_t i = 0; i < running.size(); ++i) {
        if (apps[i] != spotify) continue;
        if (const auto r = players.read(running[i].id); r && consider(spotifyTrack(running[i], *r))) return best;
        break;
    }
    // The browsers' sessions in their order, all asked at once: a poll costs the same few round
    // trips however many pages play.
    std::vector<std::pair<MusicApp, std::size_t>> sessions;
    QStringList ids;
    for (const MusicApp& browser : MusicApp::all())
        for (std::size_t i = 0; i < running.size(); ++i)
            if (apps[i] == browser) {
                sessions.emplace_back(browser, i);
                ids << running[i].id;
            }
    if (sessions.empty()) return best;
    const auto readings = players.read(ids);
    std::map<qint64, QStringList> titles;  // each browser process's windows, asked once
    for (std::size_t k = 0; k < sessions.size(); ++k) {
        const auto& [browser, i] = sessions[k];
        if (!readings[k]) continue;
        QStringList shown;
        if (readings[k]->url.isEmpty() && windows && running[i].pid > 0) {
            auto it = titles.find(running[i].pid);
            if (it == titles.end()) it = titles.emplace(running[i].pid, windows->windowTitles(running[i].pid)).first;
            shown = it->second;
        }
        if (consider(browserTrack(browser, running[i], *readings[k], shown))) return best;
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

std::optional<Track> poll(platform::MusicPlayers& players, platform::RunningApps* windows) {
    auto track = choose(players, windows);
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
