#include "dashboard/NowPlayingPoll.h"

#include "dashboard/MusicHosts.h"

#include <QRegularExpression>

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

// A page that gives no address is known by its title: YouTube Music's pages end with the
// service's name, the Spotify web player's name it or part their title with a bullet.
std::optional<MusicSite> siteOfTitle(const QString& title) {
    const QString t = title.trimmed();
    if (t.endsWith(kYouTubeMusicSuffix) || t == rawValue(MusicSite::youtubeMusic)) return MusicSite::youtubeMusic;
    if (t.contains(rawValue(MusicSite::spotify)) || t.contains(kPartSeparator)) return MusicSite::spotify;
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
    if (sameText(player.appName, spotify.name)) return spotify;
    for (const MusicApp& app : MusicApp::all())
        if (sameText(player.appName, app.name)) return app;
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

std::optional<Track> browserTrack(const MusicApp& browser, const MediaPlayer& player, const MediaReading& r) {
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

    // Otherwise by its title, as a tab's title is read.
    const auto site = siteOfTitle(r.title);
    if (!site) return std::nullopt;
    const QString title = cleanTitle(r.title);
    if (title.isEmpty() || title == rawValue(*site) || title.contains(QStringLiteral("Web Player"))) return std::nullopt;
    Track t = base(browser, *site, player, r);
    const QStringList parts = title.split(kPartSeparator);
    if (parts.size() >= 2) {
        t.title = parts[0];
        t.artist = parts[1];
    } else {
        t.title = title;
        t.artist = r.artist.isEmpty() ? rawValue(*site) + QStringLiteral(" in ") + browser.name : r.artist;
    }
    return t;
}

std::optional<Track> poll(platform::MusicPlayers& players) {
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
    for (std::size_t k = 0; k < sessions.size(); ++k) {
        const auto& [browser, i] = sessions[k];
        if (readings[k] && consider(browserTrack(browser, running[i], *readings[k]))) return best;
    }
    return best;
}

std::optional<QString> commandTarget(platform::MusicPlayers& players, const Track& track) {
    const auto running = players.players();
    for (const MediaPlayer& p : running)
        if (p.id == track.player) return p.id;
    for (const MediaPlayer& p : running) {
        if (appOf(p) != track.app) continue;
        if (track.app.kind == MusicApp::Kind::desktop) return p.id;
        if (const auto r = players.read(p.id); r && browserTrack(track.app, p, *r)) return p.id;
    }
    return std::nullopt;
}

}  // namespace pellora::now_playing
