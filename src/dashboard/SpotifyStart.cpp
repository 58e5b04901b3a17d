#include "dashboard/SpotifyStart.h"

#include "core/Scheduler.h"
#include "dashboard/MusicHosts.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/NowPlayingPoll.h"
#include "platform/SystemError.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace pellora {

namespace {

using platform::MusicPlayers;

constexpr int kLaunchChecks = 20;
constexpr int kAppTries = 8;
constexpr int kWebPasses = 15;

std::optional<QString> spotifyPlayer(MusicPlayers& players) {
    for (const auto& p : players.players())
        if (now_playing::appOf(p) == MusicApp::spotify()) return p.id;
    return std::nullopt;
}

bool opened(platform::Workspace& workspace, const QStringList& arguments) {
    try {
        return workspace.open(arguments).status == 0;
    } catch (const platform::SystemError&) {
        return false;
    }
}

}  // namespace

SpotifyStart::SpotifyStart(NowPlaying& owner, QString name) : QObject(&owner), m_owner(owner), m_name(std::move(name)) {}

QString SpotifyStart::webAddress(const QString& kind, const QString& id) {
    return music_hosts::webPlayerRoot() + QString::fromLatin1(QUrl::toPercentEncoding(kind)) + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void SpotifyStart::inApp(NowPlaying& owner, const QString& uri, const QString& name) {
    auto* s = new SpotifyStart(owner, name);
    s->m_uri = uri;
    owner.setMessage(QStringLiteral("Loading ") + name + QStringLiteral("\u2026"));
    s->background(
        [players = owner.m_players] {
            if (!players || spotifyPlayer(*players)) return false;
            const QStringList ids = MusicApp::spotify().desktopIDs();
            return players->isInstalled(ids) && !players->launch(ids);
        },
        [s](bool launched) {
            if (launched) s->checkRunning(0);
            else s->tryPlay(0);
        });
}

void SpotifyStart::checkRunning(int check) {
    background([players = m_owner.m_players] { return players && spotifyPlayer(*players); },
               [this, check](bool running) {
                   if (running) after(2.0, [this] { tryPlay(0); });
                   else if (check + 1 < kLaunchChecks) after(0.5, [this, check] { checkRunning(check + 1); });
                   else after(0.5 + 2.0, [this] { tryPlay(0); });
               });
}

void SpotifyStart::tryPlay(int attempt) {
    background(
        [players = m_owner.m_players, uri = m_uri] {
            if (!players) return false;
            const auto player = spotifyPlayer(*players);
            return player && !players->openURI(*player, uri);
        },
        [this, attempt](bool took) {
            if (!took) return retry(attempt);
            // Give it a moment to start before asking whether it plays.
            after(0.7, [this, attempt] {
                background(
                    [players = m_owner.m_players] {
                        const auto player = spotifyPlayer(*players);
                        const auto r = player ? players->read(*player) : std::nullopt;
                        return r && r->state == platform::PlaybackState::playing;
                    },
                    [this, attempt](bool playing) {
                        if (playing) finish(QStringLiteral("Playing ") + m_name);
                        else retry(attempt);
                    });
            });
        });
}

void SpotifyStart::retry(int attempt) {
    after(1.0, [this, attempt] {
        if (attempt + 1 < kAppTries) tryPlay(attempt + 1);
        else finish(QStringLiteral("Couldn't start ") + m_name + QStringLiteral(" in Spotify. Is the Spotify app signed in?"));
    });
}

namespace {

// The browsers' media sessions and their songs.
std::map<QString, QString> browserSessions(MusicPlayers& players) {
    std::map<QString, QString> out;
    QStringList ids;
    for (const auto& p : players.players())
        if (now_playing::appOf(p).kind != MusicApp::Kind::desktop) ids << p.id;
    const auto readings = players.read(ids);
    for (qsizetype i = 0; i < ids.size(); ++i) out[ids[i]] = readings[i] ? readings[i]->title : QString();
    return out;
}

}  // namespace

void SpotifyStart::onWeb(NowPlaying& owner, const QString& kind, const QString& id, const QString& name) {
    auto* s = new SpotifyStart(owner, name);
    s->m_id = id;
    s->m_address = webAddress(kind, id);
    owner.setMessage(QStringLiteral("Loading ") + name + QStringLiteral("\u2026"));
    // Which browser is read here, on the main thread, where the settings are.
    auto browser = MusicApp::preferred();
    if (browser && !browser->isInstalled()) browser.reset();
    auto before = std::make_shared<std::map<QString, QString>>();
    s->background(
        [workspace = owner.m_workspace, players = owner.m_players, browser, address = s->m_address, before] {
            if (!workspace) return false;
            // What played before, so that the page opened now can be told from it.
            if (players) *before = browserSessions(*players);
            // Its name, else one of its ids, is what the workspace knows the browser by.
            if (browser)
                for (const QString& app : QStringList{browser->name} + browser->desktopIDs())
                    if (opened(*workspace, {QStringLiteral("-a"), app, address})) return true;
            return !workspace->openInDefaultBrowser(QUrl(address));
        },
        [s, browser, before](bool ok) {
            s->m_browser = browser;
            s->m_before = std::move(*before);
            if (ok) s->lookForPage(0);
            else s->finish(QStringLiteral("Couldn't open ") + s->m_name + QStringLiteral(" in a browser"));
        });
}

void SpotifyStart::lookForPage(int pass) {
    after(1.0, [this, pass] {
        background(
            [players = m_owner.m_players, windows = m_owner.m_windows, id = m_id, browserOpened = m_browser,
             before = m_before] {
                if (!players) return false;
                const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(id));
                const auto running = players->players();
                for (const MusicApp& browser : MusicApp::all()) {
                    if (browserOpened && browser != *browserOpened) continue;
                    for (const auto& p : running) {
                        if (now_playing::appOf(p) != browser) continue;
                        const auto r = players->read(p.id);
                        if (!r) continue;
                        if (!r->url.isEmpty()) {
                            if (!r->url.contains(music_hosts::webPlayer)) continue;
                            if (!r->url.contains(id) && !r->url.contains(encoded)) continue;
                        } else {
                            // No address: a session that is new, or plays another song, since the
                            // open, and whose window shows the web player.
                            if (const auto it = before.find(p.id); it != before.end() && it->second == r->title) continue;
                            const QStringList titles = windows ? now_playing::windowTitlesOf(*windows, p, browser) : QStringList();
                            const auto t = now_playing::browserTrack(browser, p, *r, titles);
                            if (!t || t->site != MusicSite::spotify) continue;
                        }
                        if (r->state == platform::PlaybackState::playing) return true;
                        if (!players->send(p.id, platform::PlayerCommand::play)) return true;
                    }
                }
                return false;
            },
            [this, pass](bool playing) {
                if (playing) finish(QStringLiteral("Playing ") + m_name);
                else if (pass + 1 < kWebPasses) lookForPage(pass + 1);
                else finish(QStringLiteral("Opened ") + m_name + QStringLiteral(" in Spotify; press play there"));
            });
    });
}

void SpotifyStart::background(std::function<bool()> work, std::function<void(bool)> then) {
    QPointer<SpotifyStart> self(this);
    m_owner.background(m_owner.m_starts, [work = std::move(work), then = std::move(then), self] {
        const bool result = work();
        return std::function<void()>([self, then, result] {
            if (self) then(result);
        });
    });
}

void SpotifyStart::after(double delay, std::function<void()> next) {
    Scheduler::current().after(seconds(delay), this, std::move(next));
}

void SpotifyStart::finish(const QString& message) {
    m_owner.flash(message);
    m_owner.refresh();
    deleteLater();
}

}  // namespace pellora
