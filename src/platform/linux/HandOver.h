#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace pellora::platform::linux_backend {

// How a hand-over is watched, and where its program runs.
struct HandOverWay {
    std::chrono::milliseconds grace{1500};
    bool ownSession = false;  // a session of its own, for an application the user keeps
    QString workingFolder;    // empty: ours
    // Told, from a thread of its own, the reason when the program fails only after the grace (a
    // helper that is slow to hand over on a busy machine).
    std::function<void(const QString&)> lateFailure;
};

// Starts a desktop helper that hands something over to an application (xdg-open, xdg-email, a
// Bluetooth sender) and gives it the grace to fail. nullopt when it ended well, or is still running
// then: on some desktops it runs the application in the foreground, which goes on and is reaped
// when it ends. Otherwise the last line it wrote to standard error, or `failure` when it said
// nothing.
std::optional<QString> handOver(const QString& program, const QStringList& arguments, const QString& failure,
                                const HandOverWay& way = {});

}  // namespace pellora::platform::linux_backend
