/*
 * Describes music applications as plain values and answers questions about them from the
 * platform's table of known applications and its player service. The factories make the values;
 * desktopIDs widens one to the ids it may be installed under, and isInstalled, icon and preferred
 * build on that.
 */
#include "dashboard/MusicApp.h"

#include "core/Settings.h"
#include "dashboard/MusicHosts.h"
#include "platform/KnownApps.h"
#include "platform/Platform.h"

#include <QUrl>

namespace pellora {

namespace {

// May be null, so each caller has its own answer for a missing service.
platform::MusicPlayers* players() { return platform::services().musicPlayers.get(); }

// The application's ids here, by its name.
QStringList linuxIDs(const QString& name) {
    const platform::KnownApp* app = platform::knownAppNamed(name);
    return app ? app->desktopIDs : QStringList();
}

}  // namespace

const std::vector<MusicApp>& MusicApp::all() {
    // Named by their first id here.
    static const std::vector<MusicApp> browsers = [] {
        std::vector<MusicApp> out;
        for (const platform::KnownApp& app : platform::musicBrowsers())
            out.push_back({app.chromiumFamily ? Kind::chromium : Kind::safari, app.name,
                           app.desktopIDs.value(0, app.bundleID)});
        return out;
    }();
    return browsers;
}

MusicApp MusicApp::spotify() {
    const platform::KnownApp& app = platform::spotifyApp();
    return {Kind::desktop, app.name, app.desktopIDs.value(0)};
}

MusicApp MusicApp::music() { return {Kind::desktop, QStringLiteral("Music"), QStringLiteral("com.apple.Music")}; }

MusicApp MusicApp::player(const QString& name, const QString& desktopID) { return {Kind::desktop, name, desktopID}; }

QStringList MusicApp::desktopIDs() const {
    QStringList ids{bundleID};
    // The value's own id stays first and repeats are dropped: "a" with known ids "a" and "b" gives
    // "a", "b".
    for (const QString& id : linuxIDs(name))
        if (!ids.contains(id)) ids << id;
    return ids;
}

bool MusicApp::isInstalled() const {
    // Equality covers kind, name and id, so a desktop player that is also called "Music" but has
    // another id is still looked up.
    if (*this == music()) return false;
    auto* p = players();
    return p && p->isInstalled(desktopIDs());
}

QIcon MusicApp::icon() const {
    if (*this == music()) return {};
    auto* p = players();
    return p ? p->icon(desktopIDs()) : QIcon();
}

std::optional<MusicApp> MusicApp::preferred() {
    const QString browser = platform::stringValue(Settings::shared().d(), QStringLiteral("browser"))
                                .value_or(QStringLiteral("Google Chrome"));
    // An exact name match needs no player service and doesn't check that the browser is installed.
    for (const MusicApp& app : all())
        if (app.name == browser) return app;
    auto* p = players();
    if (!p) return std::nullopt;
    auto withID = [](const QString& id) -> std::optional<MusicApp> {
        for (const MusicApp& app : all())
            if (app.desktopIDs().contains(id)) return app;
        return std::nullopt;
    };
    // The browser menu stores the names the desktop shows ("Firefox ESR", "Chromium Web Browser").
    for (const QString& id : p->appIDsNamed(browser))
        if (auto app = withID(id)) return app;
    const QString id = p->defaultHandler(QUrl(music_hosts::webPlayerRoot()));
    if (id.isEmpty()) return std::nullopt;
    // A default handler outside the known browsers ends in nullopt too.
    return withID(id);
}

}  // namespace pellora
