#pragma once

#include <QString>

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

    // Opens the application called `name` (exactly, ignoring case): brings it to the front when it
    // is running, else launches it. Returns nullopt when that was done, otherwise the reason it
    // couldn't be (such as that no application of that name was found).
    virtual std::optional<QString> open(const QString& name) = 0;
};

}  // namespace pellora::platform
