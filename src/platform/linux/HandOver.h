#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace pellora::platform::linux_backend {

// Starts a desktop helper that hands something over to an application (xdg-open, xdg-email, a
// Bluetooth sender) and gives it `grace` to fail. nullopt when it ended well, or is still running
// then: on some desktops it runs the application in the foreground, which goes on and is reaped
// when it ends. Otherwise the last line it wrote to standard error, or `failure` when it said
// nothing.
std::optional<QString> handOver(const QString& program, const QStringList& arguments, const QString& failure,
                                std::chrono::milliseconds grace = std::chrono::milliseconds(1500));

}  // namespace pellora::platform::linux_backend
