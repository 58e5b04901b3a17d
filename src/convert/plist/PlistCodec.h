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
    // Why no property list came of the bytes or the tree.
    enum class Fault {
        none,
        unreadable,  // not a property list
        nulInText,   // a text or key holds a NUL, which libplist would cut it at
    };

    Codec() = default;
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
    virtual ~Codec() = default;

    // The property list in `bytes` (XML, binary or text) written in the XML form; nullopt, with the
    // fault, when the bytes hold none it can keep.
    virtual std::optional<QByteArray> xml(const QByteArray& bytes, Fault& fault) = 0;
    // The property list as a JSON tree: dates become ISO 8601 texts in UTC, data its Base64 text;
    // nullopt, with the fault, when the bytes hold none it can keep.
    virtual std::optional<nlohmann::json> json(const QByteArray& bytes, Fault& fault) = 0;
    // The tree (without nulls) as an XML property list; nullopt, with the fault, when it can't be one.
    virtual std::optional<QByteArray> fromJson(const nlohmann::json& tree, Fault& fault) = 0;
};

// The library's codec, loaded on first use; nullptr (with the reason in `error`) without it.
inline Codec* codec(std::string* error = nullptr) {
    return platform::modules::object<Codec>("plist", "pellora_plist_codec", error);
}

}  // namespace pellora::plist
