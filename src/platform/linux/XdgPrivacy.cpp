#include "platform/linux/XdgPrivacy.h"

#include "platform/KnownApps.h"
#include "platform/linux/DesktopEntries.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <map>

namespace pellora::platform::linux_backend {

const QString& XdgPrivacy::noAutomationReason() {
    static const QString s = QStringLiteral("Linux asks no consent for this; nothing needs allowing here");
    return s;
}

const QString& XdgPrivacy::noPaneReason() {
    static const QString s = QStringLiteral("There is no settings pane for this on this system.");
    return s;
}

QStringList XdgPrivacy::desktopIds(const QString& bundleID) {
    // Debian's packages first, then the vendors' own packages and Flathub; the browsers and
    // Spotify come from the table the music player uses.
    static const std::map<QString, QStringList> standIns{
        {QStringLiteral("com.apple.Terminal"),
         {"org.gnome.Terminal", "org.gnome.Console", "org.kde.konsole", "xfce4-terminal", "lxterminal",
          "mate-terminal", "com.gexperts.Tilix", "debian-xterm", "xterm"}},
    };
    QStringList ids;
    if (const auto it = standIns.find(bundleID); it != standIns.end()) ids = it->second;
    else if (const KnownApp* app = knownAppWithBundleID(bundleID)) ids = app->desktopIDs;
    if (!ids.contains(bundleID)) ids << bundleID;
    return ids;
}

QString XdgPrivacy::automationUnavailableReason() { return noAutomationReason(); }

bool XdgPrivacy::isInstalled(const QString& bundleID) {
    // Only the few candidate files are read, not every entry: this is asked on every redraw.
    const QStringList folders = applicationFolders();
    for (const QString& id : desktopIds(bundleID)) {
        for (const QString& folder : folders) {
            const QString file = folder + u'/' + id + QStringLiteral(".desktop");
            if (!QFileInfo(file).isFile()) continue;
            // The first folder holding the id decides, as for the entries' listing.
            if (readDesktopEntry(file, id)) return true;
            break;
        }
    }
    return false;
}

Privacy::Consent XdgPrivacy::consent(const QString&, bool) { return Consent::unknown; }

Privacy::Launch XdgPrivacy::launchState(const QString&) { return Launch::notRunning; }

bool XdgPrivacy::launchHidden(const QString&) { return false; }  // nothing asks, so nothing to start for

void XdgPrivacy::terminate(const QString&) {}

std::optional<QString> XdgPrivacy::openSettingsPane(const QString& anchor) {
    if (anchor == QLatin1String("Privacy_Accessibility")) {
        const QString settings = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
        if (!settings.isEmpty() && QProcess::startDetached(settings, {QStringLiteral("universal-access")}))
            return std::nullopt;
    }
    return noPaneReason();
}

}  // namespace pellora::platform::linux_backend
