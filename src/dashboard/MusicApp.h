#pragma once

#include <QString>

namespace pellora {

// A player or browser that plays music.
struct MusicApp {
    enum class Kind { chromium, safari, desktop };

    Kind kind = Kind::desktop;
    QString name;      // the application's name
    QString bundleID;

    bool operator==(const MusicApp&) const = default;

    // Whether the desktop offers the application (a desktop entry of that name), running or not.
    bool isInstalled() const;
};

}  // namespace pellora
