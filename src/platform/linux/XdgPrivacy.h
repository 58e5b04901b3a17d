#pragma once

#include "platform/Privacy.h"

#include <QStringList>

namespace pellora::platform::linux_backend {

// Privacy on an XDG desktop. Linux asks no consent before one application drives another, and
// there are no Apple events: every target's consent is `unknown`, with the reason saying so, and a
// target is never started or quit for a question. A target counts as installed when a desktop entry
// of one of the applications that stand for it here is (a browser's own package or Flatpak, a
// terminal for Terminal, a file manager for Finder). The only settings pane is the desktop's own
// accessibility settings (GNOME, KDE, Xfce, MATE, Cinnamon), picked by $XDG_CURRENT_DESKTOP; on
// another desktop, whichever of them is installed.
class XdgPrivacy final : public Privacy {
public:
    // `folders`: the absolute folders the settings programs are looked for in, never PATH or the
    // current folder.
    explicit XdgPrivacy(QStringList folders = systemFolders());

    static QStringList systemFolders();
    static const QString& noAutomationReason();
    static const QString& noPaneReason();

    // The desktop-file ids that stand for a target, most likely first; the bundle identifier itself
    // is always the last (Flatpak ids look like it).
    static QStringList desktopIds(const QString& bundleID);

    QString automationUnavailableReason() override;
    bool isInstalled(const QString& bundleID) override;
    Consent consent(const QString& bundleID, bool ask) override;
    Launch launchState(const QString& bundleID) override;
    bool launchHidden(const QString& bundleID) override;
    void terminate(const QString& bundleID) override;
    std::optional<QString> openSettingsPane(const QString& anchor) override;

private:
    QString program(const QString& name) const;

    QStringList m_folders;
};

}  // namespace pellora::platform::linux_backend
