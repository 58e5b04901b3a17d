#pragma once

#include "core/Json.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace pellora {

// One record of the music library.
struct FavoritePlaylist {
    enum class Source { appleMusic, spotify, link };

    QUuid id = QUuid::createUuid();
    QString name;
    Source source = Source::link;
    QString value;  // a Spotify URI or a web link
    std::optional<QString> artwork;
    std::optional<QString> subtitle;

    bool operator==(const FavoritePlaylist&) const = default;

    static QString rawValue(Source s);
    static std::optional<Source> sourceFromRaw(const QString& raw);

    json::Json toJson() const;
    // Throws json::DecodeError.
    static FavoritePlaylist fromJson(const json::Json& j);
};

}  // namespace pellora
