#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace pellora::platform {

// What one of the system's tools reported when it ended.
struct ToolResult {
    int status = 0;
    QByteArray standardOutput;
    QByteArray standardError;

    bool operator==(const ToolResult&) const = default;
};

// Opening web pages, applications, new windows and folders, and running AppleScript, in the words
// of the Mac's "open" and "osascript" command lines: callers pass those tools' arguments exactly,
// and a backend carries out what they ask on its own desktop. All calls wait until the work has
// been handed over (not until the opened application has quit).
class Workspace {
public:
    Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    virtual ~Workspace() = default;

    // Does what "/usr/bin/open" does with `arguments`: "-a" and an application name, "-n" (or
    // "-na") for a new instance, then web addresses or paths to open with it, and after "--args"
    // arguments for the application itself. A status other than 0 comes with the reason in
    // standard error (such as "Unable to find application named 'X'"). Throws SystemError when
    // there is no way to start anything.
    virtual ToolResult open(const QStringList& arguments) = 0;

    // Does what "/usr/bin/osascript" does with `arguments` ("-e" and a script line, repeated, then
    // the script's own arguments). Throws SystemError when AppleScript cannot run here.
    virtual ToolResult runAppleScript(const QStringList& arguments) = 0;

    // Hands a web address to the user's default browser. nullopt once handed over, else one
    // sentence saying why it could not be (such as the opener missing, or finding no browser).
    virtual std::optional<QString> openInDefaultBrowser(const QUrl& url) = 0;

    // The same two without waiting, for callers on the main thread: the opener runs elsewhere and
    // `done` (may be empty) gets what the waiting call would have returned, on the main thread,
    // always after the call has returned. Nothing is reported once the application has quit.
    virtual void openLater(const QStringList& arguments, std::function<void(ToolResult)> done) = 0;
    virtual void openInDefaultBrowserLater(const QUrl& url, std::function<void(std::optional<QString>)> done) = 0;

    // The names of the applications the desktop offers, beside those in the application folders;
    // in no particular order, possibly empty.
    virtual QStringList applicationNames() = 0;

    // The names of the installed web browsers, spelled as "-a" takes them, in alphabetical order;
    // empty when none is installed.
    virtual QStringList browserNames() = 0;

    // The profiles of the browser called `browser` (a name of browserNames()), by the names it shows
    // them under, in its own order. nullopt when that browser has no profiles to open here (or
    // isn't installed); empty while it has made none yet.
    virtual std::optional<QStringList> browserProfiles(const QString& browser) = 0;

    // Opens `address` in a new window of the profile named `profile` (compared ignoring case) of the
    // browser called `browser`, the profile never read as an option. nullopt once handed over, else
    // one sentence saying why not: the browser missing or without profiles, or no profile of that
    // name (naming the ones there are).
    virtual std::optional<QString> openInBrowserProfile(const QString& browser, const QString& profile,
                                                        const QString& address) = 0;
};

}  // namespace pellora::platform
