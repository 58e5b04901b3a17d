#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pellora::platform::linux_backend {

// One application's desktop entry (the "[Desktop Entry]" group of a .desktop file).
struct DesktopEntry {
    QString id;        // the desktop-file id without ".desktop" ("org.gnome.Nautilus")
    QString file;      // its absolute path
    QString name;      // Name in the user's language, else Name
    QString plainName; // Name as written, without translation
    QString genericName;  // GenericName in the user's language, else GenericName
    QString exec;
    QString icon;
    QString workingFolder;  // Path
    QString startupWMClass;
    QStringList categories;  // its Categories ("FileManager", "Utility" …)
    QStringList mimeTypes;   // the types it opens (MimeType)
    int initialPreference = 0;  // InitialPreference: the higher, the likelier the default
    bool terminal = false;
    bool noDisplay = false;  // NoDisplay=true: it exists, but menus leave it out
};

// The XDG applications folders, most important first: $XDG_DATA_HOME/applications, then each of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share) followed by /applications, then Flatpak's
// exports (the user's, then the system's) where XDG_DATA_DIRS doesn't name them.
QStringList applicationFolders();

// The desktop files of one applications folder with their ids (the path below the folder with "/"
// made "-", without ".desktop": "kde/okular.desktop" is "kde-okular"), in the order of their
// paths. Only real subfolders are entered, never a link to a folder (it could lead out of the
// applications folders, or back into itself), and a folder of more files than any desktop holds
// is read only that far. Hidden files and folders are left out.
struct DesktopFile {
    QString id;
    QString file;
};
std::vector<DesktopFile> desktopFiles(const QString& folder);

// Every visible application entry of those folders (entries of type Application, not Hidden); an
// id found in an earlier folder hides the same id in later ones.
std::vector<DesktopEntry> desktopEntries();

// Parses one desktop file; nullopt when it is not an application entry or is hidden.
std::optional<DesktopEntry> readDesktopEntry(const QString& file, const QString& id);

// The program and its arguments from the entry's Exec, by the desktop-entry quoting rules, with
// the field codes expanded for a launch without files (%f %F %u %U dropped, %i the icon option,
// %c the name, %k the file, %% a percent sign). nullopt when the line is malformed or empty.
std::optional<QStringList> execArguments(const DesktopEntry& entry);

// The entry a user means by `name`, ignoring case: the one with that name (in the user's language
// or as written), else that desktop-file id, else that program (the file name of its Exec's
// program, "firefox-esr"). Failing those, the one entry shown in menus whose name begins with the
// name's words ("Firefox" for "Firefox ESR"), whose name without its generic name is the name
// ("Chromium" for "Chromium Web Browser" of a "Web Browser"), or whose StartupWMClass is the name.
// `error` says why there is none: no such application, or several that the name could mean.
struct ApplicationMatch {
    std::optional<DesktopEntry> entry;
    QString error;
};
ApplicationMatch findApplication(const QString& name, const std::vector<DesktopEntry>& entries);

// Starts the application `findApplication` finds for `name` among the entries read afresh, from its
// Exec line, without a shell, with `extraArguments` after the entry's own, each one argument as it
// stands. nullopt once started, otherwise the reason it wasn't (such as "Unable to find
// application named 'X'").
std::optional<QString> launchApplication(const QString& name, const QStringList& extraArguments = {});

// Starts the application of one entry the same way; nullopt once started, otherwise the reason.
std::optional<QString> launchEntry(const DesktopEntry& entry, const QStringList& extraArguments = {});

}  // namespace pellora::platform::linux_backend
