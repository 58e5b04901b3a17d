#include "convert/plist/PlistCodec.h"

#include "convert/plist/TextForm.h"
#include "convert/plist/TextPlists.h"

#include <QDateTime>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace pellora::plist {

namespace {

// Seconds from 1970 to 2001, where property-list dates count from.
constexpr qint64 kReferenceDate = 978307200;

struct Free {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, Free>;

Node parse(const QByteArray& bytes) {
    plist_t root = nullptr;
    if (isText(bytes)) {
        root = parseText(bytes, kDeepestText);
    } else if (!bytes.isEmpty()) {
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    }
    return Node(root);
}

QByteArray toXml(plist_t root) {
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &text, &length);
    QByteArray xml(text, length);
    plist_to_xml_free(text);
    return xml;
}

std::string takeString(char* text) {
    std::string s = text ? text : "";
    std::free(text);
    return s;
}

nlohmann::json json(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        // Stored as 64 bits; negative numbers are read back as such.
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return static_cast<int64_t>(v);
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return v;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        return takeString(s);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const QDateTime at = QDateTime::fromMSecsSinceEpoch((kReferenceDate + sec) * 1000 + usec / 1000, Qt::UTC);
        return at.toString(Qt::ISODate).toStdString();
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        const QByteArray data(bytes, qsizetype(length));
        std::free(bytes);
        return data.toBase64().toStdString();
    }
    case PLIST_ARRAY: {
        nlohmann::json list = nlohmann::json::array();
        for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i) list.push_back(json(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        nlohmann::json map = nlohmann::json::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            map[takeString(key)] = json(value);
        }
        std::free(it);
        return map;
    }
    case PLIST_NONE: break;
    }
    return nullptr;
}

plist_t node(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, member] : value.items()) plist_dict_set_item(dict, key.c_str(), node(member));
        return dict;
    }
    case nlohmann::json::value_t::array: {
        plist_t list = plist_new_array();
        for (const auto& element : value) plist_array_append_item(list, node(element));
        return list;
    }
    case nlohmann::json::value_t::string: return plist_new_string(value.get_ref<const std::string&>().c_str());
    case nlohmann::json::value_t::boolean: return plist_new_bool(value.get<bool>());
    case nlohmann::json::value_t::number_integer: return plist_new_uint(static_cast<uint64_t>(value.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned: {
        const uint64_t v = value.get<uint64_t>();
        // Above the signed range libplist would write a negative number.
        if (v > uint64_t(std::numeric_limits<int64_t>::max())) return plist_new_real(double(v));
        return plist_new_uint(v);
    }
    case nlohmann::json::value_t::number_float: return plist_new_real(value.get<double>());
    default: return nullptr;
    }
}

class LibplistCodec final : public Codec {
public:
    std::optional<QByteArray> xml(const QByteArray& bytes) override {
        const Node root = parse(bytes);
        if (!root) return std::nullopt;
        return toXml(root.get());
    }
    std::optional<nlohmann::json> json(const QByteArray& bytes) override {
        const Node root = parse(bytes);
        if (!root) return std::nullopt;
        return plist::json(root.get());
    }
    QByteArray fromJson(const nlohmann::json& tree) override {
        const Node root(node(tree));
        return toXml(root.get());
    }
};

}  // namespace

}  // namespace pellora::plist

extern "C" [[gnu::visibility("default")]] pellora::plist::Codec* pellora_plist_codec() {
    static pellora::plist::LibplistCodec codec;
    return &codec;
}
