#pragma once

#include "platform/linux/DesktopEntries.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pellora::platform::linux_backend {

// One profile of a browser: the name it shows, and how the browser is told which one it is.
struct BrowserProfile {
    enum class By { name, path, folder };  // "-P <name>", "--profile <path>", "--profile-directory=<folder>"

    QString name;
    By by = By::name;
    QString target;  // the name, path or folder

    // The arguments that open a new window of it (the address follows them). Made when asked: a
    // list may hold a great many profiles, and one is opened.
    QStringList arguments() const;
};

// The profiles of the browser installed as `entry`, in the browser's own order: Firefox's from its
// profiles.ini ("-P <name> --new-window"), the Chromium family's from its Local State
// ("--profile-directory=<folder> --new-window"), for the distribution's packages, Flatpak and
// Snap alike. nullopt for a browser whose profiles aren't known here; an empty list while it has
// made none yet.
std::optional<std::vector<BrowserProfile>> browserProfiles(const DesktopEntry& entry);

// The shown web-browser entry called `name` (its name in the user's language or as written, else
// its desktop-file id, ignoring case); nullopt when none is installed.
std::optional<DesktopEntry> browserEntry(const QString& name);

// Opens `address` in a new window of the profile named `profile` (ignoring case) of the browser
// called `browser`; nullopt once started, else why not.
std::optional<QString> openInBrowserProfile(const QString& browser, const QString& profile, const QString& address);

}  // namespace pellora::platform::linux_backend
