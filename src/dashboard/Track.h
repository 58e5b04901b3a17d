#pragma once

#include <QString>

namespace pellora {

// One snapshot of what is playing. The notch reads only whether a track is present and whether
// it plays.
struct Track {
    QString title;
    QString artist;
    bool playing = false;

    bool operator==(const Track&) const = default;
};

}  // namespace pellora
