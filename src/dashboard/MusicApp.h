#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pellora {

// A player application or a browser the dashboard can read and command. Here the players are
// reached over the desktop's media-player bus, so `kind` only tells the browsers of the Chromium
// family, the other browsers (`safari`: Firefox and GNOME Web take Safari's place) and the player
// applications apart; `bundleID` is the application's desktop-file id.
struct MusicApp {
    enum class Kind { chromium, safari, desktop };

    Kind kind = Kind::desktop;
    QString name;      // the application's name
    QString bundleID;  // its desktop-file id without ".desktop"

    bool operator==(const MusicApp&) const = default;

    // The browsers, in the order they are polled and searched.
    static const std::vector<MusicApp>& all();
    // The Spotify application.
    static MusicApp spotify();
    // The Mac's Music application. It never runs and is never installed here: the desktop's own
    // players take its place, each as the application it says it is.
    static MusicApp music();
    static MusicApp player(const QString& name, const QString& desktopID);

    // The desktop-file ids the application may be installed under: `bundleID`, then those its
    // name is known by here (Debian's package's, Flatpak's), so that a value made with the Mac's
    // bundle identifier finds it too.
    QStringList desktopIDs() const;

    // Whether the application is installed (running or not).
    bool isInstalled() const;
    // Its icon; null when it isn't installed.
    QIcon icon() const;

    // The browser a Spotify web address opens in: the one named by the "browser" setting (its
    // name here, or the name the desktop shows it by), else the system's default browser when it
    // is one of all(); nullopt otherwise.
    static std::optional<MusicApp> preferred();
};

}  // namespace pellora
