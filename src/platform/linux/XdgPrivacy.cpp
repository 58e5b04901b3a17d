#include "platform/linux/XdgPrivacy.h"

#include "platform/KnownApps.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/WatchedStart.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <vector>

namespace pellora::platform::linux_backend {

namespace {

// A desktop's own accessibility settings: the names $XDG_CURRENT_DESKTOP gives it, the programs
// that open them (most recent first), and the Debian package that brings them.
struct AccessibilitySettings {
    const char* desktop;
    QStringList names;
    std::vector<QStringList> commands;
    const char* package;
};

const std::vector<AccessibilitySettings>& accessibilitySettings() {
    static const std::vector<AccessibilitySettings> all{
        {"GNOME", {"GNOME"}, {{"gnome-control-center", "universal-access"}}, "gnome-control-center"},
        {"KDE",
         {"KDE"},
         {{"systemsettings", "kcm_access"}, {"systemsettings5", "kcm_access"}, {"kcmshell6", "kcm_access"},
          {"kcmshell5", "kcm_access"}},
         "systemsettings"},
        {"Xfce", {"XFCE"}, {{"xfce4-accessibility-settings"}}, "xfce4-settings"},
        {"MATE", {"MATE"}, {{"mate-at-properties"}}, "mate-control-center"},
        {"Cinnamon", {"X-Cinnamon", "Cinnamon"}, {{"cinnamon-settings", "universal-access"}}, "cinnamon"},
    };
    return all;
}

// The desktops $XDG_CURRENT_DESKTOP names, in its order.
std::vector<const AccessibilitySettings*> currentDesktops() {
    std::vector<const AccessibilitySettings*> out;
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        for (const auto& d : accessibilitySettings())
            if (d.names.contains(name.trimmed(), Qt::CaseInsensitive) &&
                std::find(out.begin(), out.end(), &d) == out.end())
                out.push_back(&d);
    return out;
}

}  // namespace

XdgPrivacy::XdgPrivacy(QStringList folders) : m_folders(std::move(folders)) {}

QStringList XdgPrivacy::systemFolders() {
    return {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
}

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

QString XdgPrivacy::program(const QString& name) const {
    for (const QString& folder : m_folders) {
        if (!QDir::isAbsolutePath(folder)) continue;
        const QFileInfo file(folder + u'/' + name);
        if (file.isFile() && file.isExecutable()) return file.absoluteFilePath();
    }
    return {};
}

std::optional<QString> XdgPrivacy::openSettingsPane(const QString& anchor) {
    if (anchor != QLatin1String("Privacy_Accessibility")) return noPaneReason();
    auto desktops = currentDesktops();
    const bool named = !desktops.empty();
    if (!named)
        for (const auto& d : accessibilitySettings()) desktops.push_back(&d);
    for (const AccessibilitySettings* d : desktops) {
        for (const QStringList& command : d->commands) {
            const QString path = program(command.front());
            if (path.isEmpty()) continue;
            // The settings window is the user's: it stays when Pellora quits, and is reaped when it ends.
            if (!startWatched(path, command.mid(1), std::chrono::milliseconds(0), true, QDir::homePath()).started)
                return QStringLiteral("%1 couldn't be started.").arg(command.front());
            return std::nullopt;
        }
    }
    if (!named) return noPaneReason();
    const AccessibilitySettings& own = *desktops.front();
    return QStringLiteral("%1's accessibility settings aren't installed (sudo apt-get install %2).")
        .arg(QString::fromLatin1(own.desktop), QString::fromLatin1(own.package));
}

}  // namespace pellora::platform::linux_backend
