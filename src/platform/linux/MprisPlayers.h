#pragma once

#include "platform/MusicPlayers.h"

#include "platform/linux/DesktopEntries.h"

#include <QDBusConnection>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

namespace pellora::platform::linux_backend {

// Music players over MPRIS: every "org.mpris.MediaPlayer2.*" name on the session bus is a
// player (the Spotify application as ".spotify", Audacious as ".audacious", a browser as one name
// per media session: "chromium.instance<pid>", "firefox.instance_1_13",
// "org.gnome.Epiphany.Sandboxed.instance-78"); its root interface says who it is (Identity,
// DesktopEntry) and its Player interface what it plays (Metadata, PlaybackStatus, Position) and
// takes the transport and OpenUri. Chromium-family browsers and GNOME Web name no DesktopEntry:
// their application is then the one of the process that owns the name (GNOME Web's is its
// sandbox's, which tells nothing). Who a player is is asked once per name; what it plays, with one GetAll per
// player and poll. A player that lets a call time out is left unasked for a while, so one hung
// player doesn't slow every poll. Applications are found by their desktop entries in the XDG
// applications folders.
// The players are asked over a session-bus connection of their own: a player may answer with
// megabytes, and on the program's shared connection every other reply waits until they have
// arrived (the accessibility bridge's, say, which the main thread waits for).
class MprisPlayers final : public MusicPlayers {
public:
    // On a connection of its own to the session bus, made at the first use.
    MprisPlayers();
    // On another bus (a private one, for measurements).
    explicit MprisPlayers(QDBusConnection bus);
    ~MprisPlayers() override;

    QString unavailableReason() override;
    std::vector<MediaPlayer> players() override;
    using MusicPlayers::read;
    std::vector<std::optional<MediaReading>> read(const QStringList& players) override;
    std::optional<QString> send(const QString& player, PlayerCommand command) override;
    std::optional<QString> openURI(const QString& player, const QString& uri) override;

    bool isInstalled(const QStringList& appIDs) override;
    QIcon icon(const QStringList& appIDs) override;
    std::optional<QString> launch(const QStringList& appIDs) override;
    QString defaultHandler(const QUrl& url) override;
    QStringList appIDsNamed(const QString& name) override;

private:
    struct Known {
        MediaPlayer player;
        QString owner;  // the unique name of the connection that holds the name
        bool answered = false;
        std::chrono::steady_clock::time_point askedAt;
    };

    QDBusConnection bus();
    std::optional<QString> call(const QString& player, const QString& method, const QVariantList& args);
    QString appIDOf(qint64 pid);
    bool quiet(const QString& player);
    void noteTimeOut(const QString& player);
    void noteAnswer(const QString& player);

    std::mutex m_busMutex;
    std::optional<QDBusConnection> m_bus;
    QString m_ownConnection;  // the name of the connection made here; empty for one given
    std::mutex m_mutex;
    std::map<QString, Known> m_known;  // by bus name
    // A player that let two reads in a row time out is left out of reads for a while.
    struct Silence {
        int timeOuts = 0;
        std::chrono::steady_clock::time_point until;
    };
    std::map<QString, Silence> m_silent;
    std::vector<DesktopEntry> m_entries;
    std::optional<std::chrono::steady_clock::time_point> m_entriesAt;
};

}  // namespace pellora::platform::linux_backend
