#pragma once

#include "platform/Modules.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Property lists are read and written through a library of their own ("plist", over libplist),
// loaded the first time a conversion meets one.
namespace pellora::plist {

class Codec {
public:
    Codec() = default;
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
    virtual ~Codec() = default;

    // The property list in `bytes` (XML or binary) written in the XML form; nullopt when the bytes
    // hold none.
    virtual std::optional<QByteArray> xml(const QByteArray& bytes) = 0;
    // The property list as a JSON tree: dates become ISO 8601 texts in UTC, data its Base64 text;
    // nullopt when the bytes hold none.
    virtual std::optional<nlohmann::json> json(const QByteArray& bytes) = 0;
    // The tree (without nulls) as an XML property list.
    virtual QByteArray fromJson(const nlohmann::json& tree) = 0;
};

// The library's codec, loaded on first use; nullptr (with the reason in `error`) without it.
inline Codec* codec(std::string* error = nullptr) {
    return platform::modules::object<Codec>("plist", "pellora_plist_codec", error);
}

}  // namespace pellora::plist
