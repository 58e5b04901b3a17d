#pragma once

#include "platform/Terminal.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace pellora::platform::linux_backend {

// The desktop's terminal, found where Linux users set it: $TERMINAL, xdg-terminal-exec, Debian's
// x-terminal-emulator, then the common terminals. Each takes the command its own way (after
// "--", "-e" or "-x", or as its own arguments). The window starts in the home folder, in a
// session of its own: it is the user's, and stays when this program quits.
class DesktopTerminal final : public Terminal {
public:
    // The terminal found and how it is started with `command`.
    struct Found {
        QString program;  // a path
        QStringList arguments;  // the terminal's own, then the command
    };

    // `startGrace`: how long a terminal gets to fail before it counts as started. One still
    // running then shows its window; a client that hands the window to its server
    // (gnome-terminal, konsole) has ended by then, well or not.
    explicit DesktopTerminal(std::chrono::milliseconds startGrace = std::chrono::milliseconds(1500));

    QString unavailableReason() override;
    void open(const QStringList& command, std::function<void(std::optional<QString>)> done) override;

    // The first terminal that is installed, started with `command`; nullopt when there is none.
    static std::optional<Found> find(const QStringList& command);

private:
    std::chrono::milliseconds m_startGrace;
};

}  // namespace pellora::platform::linux_backend
