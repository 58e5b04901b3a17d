// The now-playing model's commands: the transport of the shown track and starting records.
#include "core/Settings.h"
#include "core/Text.h"
#include "dashboard/MusicHosts.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/NowPlayingPoll.h"
#include "dashboard/SpotifyStart.h"
#include "platform/SystemError.h"

#include <QPointer>
#include <QUrl>

namespace pellora {

void NowPlaying::playPause() {
    // A track that can't be controlled was only ever a page known by its title, which media
    // sessions never are; there is nothing to send to it.
    if (!m_track || !m_track->controllable) return;
    // Shown at once; the poll after the command corrects it.
    m_track->playing = !m_track->playing;
    emit trackChanged();
    command(*m_track, platform::PlayerCommand::playPause);
}

void NowPlaying::step(TrackStep step) {
    if (!m_track || !m_track->controllable) return;
    command(*m_track, step == TrackStep::previous ? platform::PlayerCommand::previous : platform::PlayerCommand::next);
}

void NowPlaying::command(const Track& track, platform::PlayerCommand command) {
    background(m_commands, [players = m_players, track, command, this] {
        std::optional<QString> failure =
            players ? now_playing::sendCommand(*players, track, command) : QStringLiteral("Couldn't control the player");
        return [this, failure] {
            if (failure) flash(*failure);
            else setMessage(std::nullopt);
            // The player's new state, without waiting for the timer.
            Scheduler::current().after(seconds(0.25), this, [this] { refresh(); });
        };
    });
}

void NowPlaying::play(const FavoritePlaylist& record) {
    const QString value = text::trimmed(record.value);
    if (value.isEmpty()) return;
    switch (record.source) {
    case FavoritePlaylist::Source::appleMusic:
        setMessage(QStringLiteral("Apple Music isn't supported. Use Spotify or YouTube Music links."));
        return;
    case FavoritePlaylist::Source::spotify: {
        const QStringList parts = spotifyURI(value).split(u':', Qt::SkipEmptyParts);
        if (parts.size() != 3 || parts[0] != QLatin1String("spotify")) {
            setMessage(u'"' + value + QStringLiteral("\" is not a Spotify link"));
            return;
        }
        if (Settings::shared().spotifyInApp() && MusicApp::spotify().isInstalled())
            SpotifyStart::inApp(*this, parts.join(u':'), record.name);
        else
            SpotifyStart::onWeb(*this, parts[1], parts[2], record.name);
        return;
    }
    case FavoritePlaylist::Source::link: {
        const QUrl url(value);
        if (!url.isValid() || url.scheme().isEmpty()) {
            setMessage(u'"' + value + QStringLiteral("\" is not a link"));
            return;
        }
        // The system's handler for the address, off the main thread (xdg-open may take a while).
        // A link that couldn't be handed over says so rather than nothing.
        const QString fallback = QStringLiteral("Couldn't open ") + record.name;
        try {
            if (!m_workspace) return flash(fallback);
            m_workspace->openLater({value}, [self = QPointer<NowPlaying>(this), fallback](platform::ToolResult result) {
                if (!self || result.status == 0) return;
                const QString said = QString::fromUtf8(result.standardError).trimmed();
                self->flash(said.isEmpty() ? fallback : said);
            });
        } catch (const platform::SystemError& e) {
            flash(e.description());
        }
        return;
    }
    }
}

QString NowPlaying::spotifyURI(const QString& text) {
    if (text.startsWith(QLatin1String("spotify:"))) return text;
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty() || !url.host().contains(music_hosts::spotifyDomain)) return text;
    QStringList parts;
    for (const QString& c : url.path().split(u'/', Qt::SkipEmptyParts))
        if (!c.startsWith(QLatin1String("intl-"))) parts << c;
    if (parts.isEmpty()) return text;
    return QStringLiteral("spotify:") + parts.join(u':');
}

}  // namespace pellora
