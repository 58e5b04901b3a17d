#pragma once

#include <QString>

#include <optional>

namespace pellora {

// The music service a track comes from. Its raw value is also its display name.
enum class MusicSite { youtubeMusic, spotify, appleMusic };

QString rawValue(MusicSite site);
// Only the three exact raw values name a site.
std::optional<MusicSite> musicSiteFromRaw(const QString& raw);

}  // namespace pellora
