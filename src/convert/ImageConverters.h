#pragma once

// Re-encoding an image with the image plugins of this system.

#include "convert/FileConverter.h"

#include <optional>

namespace pellora::FileConverter {

// Writes the first image of `source` as "<stem><suffix>.<ext>" beside it and returns that path.
// The picture is turned upright by the file's orientation; `maxPixels` scales it so that its
// longer side has that size (never larger than it is) and then writes lossy formats at quality
// 0.75; `gray` draws it over white in 8-bit gray. Formats without transparency get white behind
// transparent pixels. Failures: "Unknown format <ext>", "Couldn't read <name>", "This system can't
// write <EXT> images", "Couldn't write <name>" (nothing is left behind).
QString image(const QString& source, const QString& ext, std::optional<int> maxPixels, bool gray,
              const QString& suffix);

}  // namespace pellora::FileConverter
