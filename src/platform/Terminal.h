#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pellora::platform {

// New windows of the desktop's terminal emulator (terminal shortcuts and remote commands).
class Terminal {
public:
    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    virtual ~Terminal() = default;

    // Empty while a terminal can be started; otherwise a sentence saying what to install. Any
    // thread.
    virtual QString unavailableReason() = 0;

    // Starts a new terminal window that runs `command`: a program and its arguments, each handed
    // over as it is, never through a shell. `done` (may be empty) gets nullopt once the window is
    // on its way, else a sentence saying why not (the terminal's own words when it stopped at
    // once); on the main thread, always after the call has returned. Main thread.
    virtual void open(const QStringList& command, std::function<void(std::optional<QString>)> done) = 0;
};

}  // namespace pellora::platform
