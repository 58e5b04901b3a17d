#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace pellora::platform {

// A media player running on the desktop: a player application, or one media session of a
// browser (a browser publishes one per page that plays).
struct MediaPlayer {
    QString id;  // how the backend addresses it; stable while it runs
    // Its application's desktop-file id without ".desktop": the one it names, else the one of the
    // program (or Flatpak or Snap) it runs as; empty when unknown.
    QString appID;
    QString appName;  // the name it shows itself by; empty when it gives none
    qint64 pid = 0;   // the process that runs it; 0 when unknown

    bool operator==(const MediaPlayer&) const = default;
};

enum class PlaybackState { stopped, paused, playing };

// What a player plays at the moment it was read. Texts it does not give are empty, numbers 0.
struct MediaReading {
    PlaybackState state = PlaybackState::stopped;
    QString title;
    QString artist;  // several artists joined with ", "
    QString album;
    double position = 0;  // seconds
    double duration = 0;  // seconds
    QString artworkURL;
    QString url;  // the item's or the page's address

    bool operator==(const MediaReading&) const = default;
};

enum class PlayerCommand { playPause, play, previous, next };

// The music players of the desktop: what each plays, their transport, opening an item in a
// player, and the applications behind them. Thread-safe; calls that ask a player wait for its
// answer (at most a few seconds), so callers keep them off the main thread.
class MusicPlayers {
public:
    MusicPlayers() = default;
    MusicPlayers(const MusicPlayers&) = delete;
    MusicPlayers& operator=(const MusicPlayers&) = delete;
    virtual ~MusicPlayers() = default;

    // Empty while players can be seen; otherwise a sentence saying why not.
    virtual QString unavailableReason() = 0;

    // The players running now, in a stable order (by id, numbers in ids compared as numbers).
    // Players that do not say who they are (or do not answer) still appear, with empty names.
    virtual std::vector<MediaPlayer> players() = 0;
    // What each player plays, asked of all of them at once (so several cost about as much as
    // one); nullopt for one that is gone or does not answer.
    virtual std::vector<std::optional<MediaReading>> read(const QStringList& players) = 0;
    std::optional<MediaReading> read(const QString& player) { return read(QStringList{player}).front(); }
    // nullopt when the player took the command, else its refusal in its own words (possibly
    // empty when it gave none).
    virtual std::optional<QString> send(const QString& player, PlayerCommand command) = 0;
    // Asks the player to open and play an item by its address (a Spotify URI in the Spotify
    // application). nullopt when it took the address, else the refusal as for send().
    virtual std::optional<QString> openURI(const QString& player, const QString& uri) = 0;

    // Applications, each given by its possible desktop-file ids (without ".desktop"); the first
    // id that is installed counts.
    virtual bool isInstalled(const QStringList& appIDs) = 0;
    // Its icon; a null icon when it isn't installed or has none.
    virtual QIcon icon(const QStringList& appIDs) = 0;
    // Starts the application without asking it to come to the front. nullopt once started, else
    // the reason it wasn't.
    virtual std::optional<QString> launch(const QStringList& appIDs) = 0;
    // The desktop-file id of the application that opens `url` by default; empty when none is set.
    virtual QString defaultHandler(const QUrl& url) = 0;
    // The desktop-file ids of the installed applications the desktop shows by `name` (as its
    // menus and the browser setting spell it); empty when none is.
    virtual QStringList appIDsNamed(const QString& name) = 0;
};

}  // namespace pellora::platform
