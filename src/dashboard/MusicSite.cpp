#include "dashboard/MusicSite.h"

namespace pellora {

QString rawValue(MusicSite site) {
    switch (site) {
    case MusicSite::youtubeMusic: return QStringLiteral("YouTube Music");
    case MusicSite::spotify: return QStringLiteral("Spotify");
    case MusicSite::appleMusic: return QStringLiteral("Apple Music");
    }
    return {};
}

std::optional<MusicSite> musicSiteFromRaw(const QString& raw) {
    for (MusicSite s : {MusicSite::youtubeMusic, MusicSite::spotify, MusicSite::appleMusic})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

}  // namespace pellora
