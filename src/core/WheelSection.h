#pragma once

#include "core/Json.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace pellora {

// One application of an app-wheel slice: found by bundle identifier first, then by path.
struct WheelApp {
    QString path;
    std::optional<QString> bundleID;

    bool operator==(const WheelApp&) const = default;

    json::Json toJson() const;
    static WheelApp fromJson(const json::Json& j);  // throws json::DecodeError
};

// One slice of the app wheel; it may be empty.
struct WheelSection {
    QUuid id = QUuid::createUuid();
    std::vector<WheelApp> apps;

    bool operator==(const WheelSection&) const = default;

    json::Json toJson() const;
    static WheelSection fromJson(const json::Json& j);  // throws json::DecodeError
};

}  // namespace pellora
