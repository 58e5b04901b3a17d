#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace pellora::platform {

// An application the music player and the permissions know by name. `bundleID` is the identifier
// consents and settings are stored under (the Mac's, kept so stored values carry over);
// `desktopIDs` are the desktop-file ids it is installed under here, most likely first: the
// distribution's or the vendor's package, then Flatpak's and Snap's. `shownNames` are the other
// names its media sessions call themselves by (their MPRIS Identity), compared ignoring case.
struct KnownApp {
    QString name;
    QString bundleID;
    QStringList desktopIDs;
    QStringList shownNames;
    bool chromiumFamily = false;
};

// The browsers whose music pages the music player reads, in the order they are polled and
// searched: the Chromium family first, then Firefox and GNOME Web.
const std::vector<KnownApp>& musicBrowsers();
const KnownApp& spotifyApp();

// The known application named `name` or stored under `bundleID`; null when there is none.
const KnownApp* knownAppNamed(const QString& name);
const KnownApp* knownAppWithBundleID(const QString& bundleID);

}  // namespace pellora::platform
