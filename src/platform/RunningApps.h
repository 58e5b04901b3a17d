#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pellora::platform {

// One running application.
struct RunningApp {
    qint64 pid = 0;
    QString name;      // its localized name; empty when it has none
    QString bundleID;  // its desktop-file id without ".desktop"; empty when it has none
    QString bundlePath;  // the desktop entry it was started from; empty when unknown
    // Whether it is an ordinary application with windows of its own (not an accessory, an agent
    // without user interface, or this process).
    bool regular = true;

    bool operator==(const RunningApp&) const = default;
};

// One top-level window of a running application.
struct AppWindow {
    quint64 id = 0;
    QRectF frame;  // with its decorations, in screen coordinates
    bool fullScreen = false;
    bool minimized = false;

    bool operator==(const AppWindow&) const = default;
};

// What opening an application's entry did.
struct AppOpening {
    std::optional<RunningApp> running;  // set when it was running and was brought to the front
    QString error;                      // why it couldn't be opened; empty on success
};

// The running applications as the desktop's workspace knows them, and the one in front.
class RunningApps {
public:
    RunningApps() = default;
    RunningApps(const RunningApps&) = delete;
    RunningApps& operator=(const RunningApps&) = delete;
    virtual ~RunningApps() = default;

    // Empty while the applications can be seen; otherwise a sentence saying why not.
    virtual QString unavailableReason() = 0;

    // The regular applications, in the order the workspace lists them.
    virtual std::vector<RunningApp> regularApps() = 0;
    // The application of the active window, regular or not; nullopt when none.
    virtual std::optional<RunningApp> frontmost() = 0;

    // The name of the application that `open(name)` opens: a running one called `name`, else the
    // installed one a user means by it ("Firefox ESR" for "Firefox"); `name` itself when there is
    // none or the name could mean several.
    virtual QString appName(const QString& name) = 0;
    // Opens the application called `name` (its own name, ignoring case, or what `appName` makes of
    // it): brings it to the front when it is running, else launches it. Returns nullopt when that
    // was done, otherwise the reason it couldn't be (such as that no application of that name was
    // found, or that the name could mean several).
    virtual std::optional<QString> open(const QString& name) = 0;

    // Opens the application of a desktop entry (its file): when it runs, its top window comes to
    // the current desktop and to the front; otherwise it is started.
    virtual AppOpening openEntry(const QString& entryFile) = 0;

    // The titles of the process's windows that the desktop manages, in the desktop's order; empty
    // when it has none or the windows can't be seen.
    virtual QStringList windowTitles(qint64 pid) = 0;
    // The same for the windows of an application, given by its desktop-file ids, whatever process
    // they name: a sandboxed application's windows carry the sandbox's process ids.
    virtual QStringList appWindowTitles(const QStringList& appIDs) = 0;

    // The application's front window (its top-most ordinary one); nullopt when it has none.
    virtual std::optional<AppWindow> frontWindow(qint64 pid) = 0;
    // Each returns false when the window is gone or the desktop refused.
    // Brings a minimised window back.
    virtual bool restoreWindow(const AppWindow& window) = 0;
    // Puts the window on the current desktop with its outer top-left corner at `topLeft`.
    virtual bool moveWindow(const AppWindow& window, const QPointF& topLeft) = 0;
    // Raises the window and makes it, and its application, active.
    virtual bool raiseWindow(const AppWindow& window) = 0;
};

}  // namespace pellora::platform
