#include "convert/plist/PlistCodec.h"

#include "convert/plist/BinaryForm.h"
#include "convert/plist/TextForm.h"
#include "convert/plist/TextPlists.h"
#include "convert/plist/XmlPlists.h"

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

// The XML and text forms are read by readers of our own that hand libplist the binary form (see
// BinaryForm.h).
Node parse(const QByteArray& bytes, Codec::Fault& fault) {
    plist_t root = nullptr;
    if (plist_is_binary(bytes.constData(), uint32_t(bytes.size()))) {
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    } else {
        BinaryWriter tree;
        if (isText(bytes) ? readText(bytes, tree, kDeepestText) : readXml(bytes, tree, kDeepestText)) root = tree.tree();
        if (tree.heldNul()) fault = Codec::Fault::nulInText;
    }
    if (!root && fault == Codec::Fault::none) fault = Codec::Fault::unreadable;
    return Node(root);
}

QByteArray toXml(plist_t root) {
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &text, &length);
    QByteArray xml(text, length);
    plist_to_xml_free(text);
    // A carriage return written as it is would be read back as a line feed by any XML reader
    // (libplist writes none of its own); other control characters stay as they are, as every
    // property-list reader takes them (see XmlPlists.cpp).
    return xml.replace('\r', "&#13;");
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

void write(const nlohmann::json& value, BinaryWriter& out) {
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        out.beginDictionary();
        for (const auto& [key, member] : value.items()) {
            out.key(key);
            write(member, out);
        }
        out.end();
        return;
    case nlohmann::json::value_t::array:
        out.beginArray();
        for (const auto& element : value) write(element, out);
        out.end();
        return;
    case nlohmann::json::value_t::string: out.string(value.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::boolean: out.boolean(value.get<bool>()); return;
    case nlohmann::json::value_t::number_integer: out.integer(value.get<int64_t>()); return;
    case nlohmann::json::value_t::number_unsigned: {
        const uint64_t v = value.get<uint64_t>();
        // Above the signed range a property list reader would read a negative number.
        if (v > uint64_t(std::numeric_limits<int64_t>::max())) {
            out.real(double(v));
        } else {
            out.integer(int64_t(v));
        }
        return;
    }
    case nlohmann::json::value_t::number_float: out.real(value.get<double>()); return;
    default: return;
    }
}

class LibplistCodec final : public Codec {
public:
    std::optional<QByteArray> xml(const QByteArray& bytes, Fault& fault) override {
        const Node root = parse(bytes, fault);
        if (!root) return std::nullopt;
        return toXml(root.get());
    }
    std::optional<nlohmann::json> json(const QByteArray& bytes, Fault& fault) override {
        const Node root = parse(bytes, fault);
        if (!root) return std::nullopt;
        return plist::json(root.get());
    }
    std::optional<QByteArray> fromJson(const nlohmann::json& tree, Fault& fault) override {
        BinaryWriter out;
        write(tree, out);
        const Node root(out.tree());
        if (root) return toXml(root.get());
        fault = out.heldNul() ? Fault::nulInText : Fault::unreadable;
        return std::nullopt;
    }
};

}  // namespace

}  // namespace pellora::plist

extern "C" [[gnu::visibility("default")]] pellora::plist::Codec* pellora_plist_codec() {
    static pellora::plist::LibplistCodec codec;
    return &codec;
}
