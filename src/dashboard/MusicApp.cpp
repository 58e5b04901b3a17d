#include "dashboard/MusicApp.h"

#include "core/Settings.h"
#include "dashboard/MusicHosts.h"
#include "platform/Platform.h"

#include <QUrl>

namespace pellora {

namespace {

platform::MusicPlayers* players() { return platform::services().musicPlayers.get(); }

// The application's ids here, by its name: Debian's packages' (or the vendors'), then Flatpak's,
// then Snap's.
QStringList linuxIDs(const QString& name) {
    static const QList<std::pair<QString, QStringList>> table{
        {QStringLiteral("Spotify"), {QStringLiteral("spotify"), QStringLiteral("com.spotify.Client")}},
        {QStringLiteral("Google Chrome"), {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")}},
        {QStringLiteral("Brave Browser"), {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser"), QStringLiteral("brave_brave")}},
        {QStringLiteral("Microsoft Edge"), {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.Edge")}},
        {QStringLiteral("Vivaldi"), {QStringLiteral("vivaldi-stable"), QStringLiteral("com.vivaldi.Vivaldi")}},
        {QStringLiteral("Chromium"),
         {QStringLiteral("chromium"), QStringLiteral("chromium-browser"), QStringLiteral("org.chromium.Chromium"),
          QStringLiteral("chromium_chromium")}},
    };
    for (const auto& [n, ids] : table)
        if (n == name) return ids;
    return {};
}

}  // namespace

const std::vector<MusicApp>& MusicApp::all() {
    static const std::vector<MusicApp> browsers{
        {Kind::chromium, QStringLiteral("Google Chrome"), QStringLiteral("google-chrome")},
        {Kind::chromium, QStringLiteral("Brave Browser"), QStringLiteral("brave-browser")},
        {Kind::chromium, QStringLiteral("Microsoft Edge"), QStringLiteral("microsoft-edge")},
        {Kind::chromium, QStringLiteral("Arc"), QStringLiteral("company.thebrowser.Browser")},
        {Kind::chromium, QStringLiteral("Vivaldi"), QStringLiteral("vivaldi-stable")},
        {Kind::chromium, QStringLiteral("Chromium"), QStringLiteral("chromium")},
        {Kind::safari, QStringLiteral("Safari"), QStringLiteral("com.apple.Safari")},
    };
    return browsers;
}

MusicApp MusicApp::spotify() { return {Kind::desktop, QStringLiteral("Spotify"), QStringLiteral("spotify")}; }

MusicApp MusicApp::music() { return {Kind::desktop, QStringLiteral("Music"), QStringLiteral("com.apple.Music")}; }

QStringList MusicApp::desktopIDs() const {
    QStringList ids{bundleID};
    for (const QString& id : linuxIDs(name))
        if (!ids.contains(id)) ids << id;
    return ids;
}

bool MusicApp::isInstalled() const {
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
    for (const MusicApp& app : all())
        if (app.name == browser) return app;
    auto* p = players();
    if (!p) return std::nullopt;
    const QString id = p->defaultHandler(QUrl(music_hosts::webPlayerRoot()));
    if (id.isEmpty()) return std::nullopt;
    for (const MusicApp& app : all())
        if (app.desktopIDs().contains(id)) return app;
    return std::nullopt;
}

}  // namespace pellora
