/*
 * Converts music library records to and from JSON, with the source stored as a text. fromJson()
 * checks the fields in turn and throws at the first bad one, so no half-filled record is returned.
 */
#include "core/FavoritePlaylist.h"

#include "core/Text.h"

namespace pellora {

QString FavoritePlaylist::rawValue(Source s) {
    switch (s) {
    case Source::appleMusic: return "appleMusic";
    case Source::spotify: return "spotify";
    case Source::link: return "link";
    }
    return {};
}

// Searches through rawValue(), so both directions share one spelling; the match is exact and
// case-sensitive. A new source must also join this list, or its records can't be read back.
std::optional<FavoritePlaylist::Source> FavoritePlaylist::sourceFromRaw(const QString& raw) {
    for (Source s : {Source::appleMusic, Source::spotify, Source::link})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

json::Json FavoritePlaylist::toJson() const {
    json::Json j{{"id", json::str(text::uuidText(id))},
                 {"name", json::str(name)},
                 {"source", json::str(rawValue(source))},
                 {"value", json::str(value)}};
    // Absent optionals leave their key out instead of writing a null.
    if (artwork) j["artwork"] = json::str(*artwork);
    if (subtitle) j["subtitle"] = json::str(*subtitle);
    return j;
}

FavoritePlaylist FavoritePlaylist::fromJson(const json::Json& j) {
    json::requireObject(j, "record");
    FavoritePlaylist f;
    auto id = text::parseUuid(json::reqString(j, "id"));
    if (!id) throw json::DecodeError("\"id\" is not a UUID");
    f.id = *id;
    f.name = json::reqString(j, "name");
    auto source = sourceFromRaw(json::reqString(j, "source"));
    if (!source) throw json::DecodeError("unknown \"source\"");
    f.source = *source;
    f.value = json::reqString(j, "value");
    f.artwork = json::optString(j, "artwork");
    f.subtitle = json::optString(j, "subtitle");
    return f;
}

}  // namespace pellora
