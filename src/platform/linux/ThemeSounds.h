#pragma once

#include "platform/Sounds.h"

namespace pellora::platform::linux_backend {

// Plays the freedesktop sound theme's event that stands for a named alert, through libcanberra's
// player or PulseAudio's; nothing when neither the player nor the sound is installed.
class ThemeSounds final : public Sounds {
public:
    void play(const QString& name) override;

    // The theme's event id for an alert name; empty for names without one.
    static QString eventFor(const QString& name);
};

}  // namespace pellora::platform::linux_backend
