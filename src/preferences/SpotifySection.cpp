/*
 * Offers one switch for where Spotify records play and ties it to whether the app is installed.
 * Toggling writes the setting at once; refresh, run at construction and whenever the preferences
 * come on screen, sets only the switch's availability and the footer.
 */
#include "preferences/SpotifySection.h"

#include "core/Settings.h"
#include "dashboard/MusicApp.h"

namespace pellora {

SpotifySection::SpotifySection(QWidget* parent) : form::FormSection(QStringLiteral("Spotify"), parent) {
    addRow(form::switchRow(QStringLiteral("Play Spotify records in the Spotify app"), Settings::shared().spotifyInApp(),
                           &m_toggle));
    // Connected after the switch has its stored value, so filling it in writes nothing back.
    connect(m_toggle, &QAbstractButton::toggled, this,
            [](bool on) { Settings::shared().d().set(QStringLiteral("spotifyInApp"), on); });
    refresh();
}

QString SpotifySection::installedFooter() {
    return QStringLiteral("Uses the Spotify app on this computer: no account connection needed. Turn off to play in "
                          "the Spotify web player in your browser instead.");
}

QString SpotifySection::missingFooter() {
    return QStringLiteral("The Spotify app isn't installed, so Spotify records play in the web player in your browser.");
}

void SpotifySection::refresh() {
    const MusicApp spotify{MusicApp::Kind::desktop, QStringLiteral("Spotify"), QStringLiteral("com.spotify.client")};
    const bool installed = spotify.isInstalled();
    // Disabling leaves the checked state alone, so the user's choice is still there if the app is
    // installed later.
    m_toggle->setEnabled(installed);
    setFooter({installed ? installedFooter() : missingFooter()});
}

}  // namespace pellora
