#pragma once

#include "platform/linux/DesktopEntries.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pellora::platform::linux_backend {

// The desktop entry of the first of `ids` (desktop-file ids without ".desktop") that is
// installed in an XDG applications folder (as "<id>.desktop", or "kde/okular.desktop" for
// "kde-okular": one of the folder's desktopFiles, so never a file outside it); nullopt when none
// is. The first folder that holds an id decides: a hidden entry there hides the id.
std::optional<DesktopEntry> installedEntry(const QStringList& ids);

// The desktop-file id (without ".desktop") of the application the desktop opens a MIME type with
// ("x-scheme-handler/https" for web addresses, "x-scheme-handler/mailto" for mail), read here
// from the files xdg-mime reads, without running it. The mimeapps.list files count most important
// first: $XDG_CONFIG_HOME, each of $XDG_CONFIG_DIRS, then the applications folders; in each
// folder the "<desktop>-mimeapps.list" of each of $XDG_CURRENT_DESKTOP's names before
// "mimeapps.list". The answer is the first id that is installed (installedEntry), whose program
// is found and that no [Removed Associations] of its own list or a more important one removes,
// taken from: each list's [Default Applications], then the applications folders' older
// defaults.list, then each list's [Added Associations], then the entries whose MimeType names the
// type (the highest InitialPreference, else the first). Associations come only from the common
// lists, not the desktop-specific ones. Empty when there is none.
QString defaultApplication(const QString& mimeType);

// The desktop-file id `xdg-mime query default` gives for a MIME type (which xdg-email and xdg-open
// follow on most desktops), read here without running it, by its own rules: the first id of the
// type's line in each mimeapps.list's [Default Applications] (the same files, in the same order,
// as above), taken when it is usable as above; failing that, the first line naming the type in
// each applications folder's defaults.list or mimeinfo.cache ($XDG_MENU_PREFIX's own first), as
// it stands; failing that, the entry whose MimeType names the type with the highest
// InitialPreference (the first of equals). Added and removed associations count for nothing.
// Empty when there is none.
QString xdgMimeDefault(const QString& mimeType);

}  // namespace pellora::platform::linux_backend
