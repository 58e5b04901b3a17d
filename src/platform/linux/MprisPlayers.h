#pragma once

#include "platform/MusicPlayers.h"

#include <QDBusConnection>

namespace pellora::platform::linux_backend {

// Music players over MPRIS: every "org.mpris.MediaPlayer2.*" name on the session bus is a
// player (the Spotify application as ".spotify", a browser as one name per media session); its
// root interface says who it is (Identity, DesktopEntry) and its Player interface what it plays
// (Metadata, PlaybackStatus, Position) and takes the transport and OpenUri. Applications are
// found by their desktop entries in the XDG applications folders.
class MprisPlayers final : public MusicPlayers {
public:
    // On the session bus.
    MprisPlayers();
    // On another bus (a private one, for measurements).
    explicit MprisPlayers(QDBusConnection bus);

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

private:
    std::optional<QString> call(const QString& player, const QString& method, const QVariantList& args);

    QDBusConnection m_bus;
};

}  // namespace pellora::platform::linux_backend
