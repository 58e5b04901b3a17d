#pragma once

#include <QString>

namespace pellora::platform {

// The desktop's short alert sounds, named as the features name them ("Glass"). Playing returns at
// once; a sound the desktop doesn't have, or a desktop without sound, plays nothing.
class Sounds {
public:
    Sounds() = default;
    Sounds(const Sounds&) = delete;
    Sounds& operator=(const Sounds&) = delete;
    virtual ~Sounds() = default;

    virtual void play(const QString& name) = 0;
};

}  // namespace pellora::platform
