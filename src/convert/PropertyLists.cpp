#include "convert/PropertyLists.h"

#include "convert/DataWriters.h"
#include "convert/FileConverter.h"
#include "convert/Libraries.h"
#include "convert/plist/TextForm.h"

#include "platform/SystemError.h"

#include <limits>
#include <optional>
#include <vector>

namespace pellora::FileConverter::propertyList {

static_assert(plist::kDeepestText == kMaxNesting, "the plist library reads text as deep as the conversions allow");

namespace {

// Big-endian unsigned of `size` bytes at `at`; nullopt past the end.
std::optional<uint64_t> bigEndian(const QByteArray& bytes, uint64_t at, uint64_t size) {
    if (size == 0 || size > 8 || at > uint64_t(bytes.size()) || size > uint64_t(bytes.size()) - at) return std::nullopt;
    uint64_t v = 0;
    for (uint64_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[qsizetype(at + i)]);
    return v;
}

// Where a binary property list's objects lie: the width of an offset and of a reference, the
// number of objects, the top one and the offset table's place; nullopt when they don't add up.
struct Table {
    uint64_t offsetSize, refSize, count, top, table;
};
std::optional<Table> tableOf(const QByteArray& bytes) {
    const uint64_t n = uint64_t(bytes.size());
    if (n < 40) return std::nullopt;
    const uint64_t trailer = n - 32;
    const auto offsetSize = bigEndian(bytes, trailer + 6, 1), refSize = bigEndian(bytes, trailer + 7, 1);
    const auto count = bigEndian(bytes, trailer + 8, 8), top = bigEndian(bytes, trailer + 16, 8),
               table = bigEndian(bytes, trailer + 24, 8);
    if (!offsetSize || !refSize || !count || !top || !table || *top >= *count || *count > n) return std::nullopt;
    return Table{*offsetSize, *refSize, *count, *top, *table};
}

bool isContainer(unsigned type) { return type == 0xA || type == 0xB || type == 0xC || type == 0xD; }

// One object: its type (the marker's high four bits), the count of what it holds (bytes, UTF-16
// units, entries) and where that starts; nullopt past the end.
struct Object {
    unsigned type;
    uint64_t count, start;
};
std::optional<Object> objectAt(const QByteArray& bytes, const Table& t, uint64_t object) {
    const auto at = bigEndian(bytes, t.table + object * t.offsetSize, t.offsetSize);
    const auto marker = at ? bigEndian(bytes, *at, 1) : std::nullopt;
    if (!marker) return std::nullopt;
    Object o{unsigned(*marker) >> 4, *marker & 0xF, *at + 1};
    const bool counted = o.type == 0x4 || o.type == 0x5 || o.type == 0x6 || isContainer(o.type);
    if (counted && o.count == 0xF) {
        const auto sizeMarker = bigEndian(bytes, o.start, 1);
        if (!sizeMarker || (*sizeMarker >> 4) != 1) return std::nullopt;
        const uint64_t width = uint64_t(1) << (*sizeMarker & 0xF);
        const auto value = bigEndian(bytes, o.start + 1, width);
        if (!value) return std::nullopt;
        o.count = *value;
        o.start += 1 + width;
    }
    return o;
}

// The nesting of a binary property list, read from its object table without building it. Objects
// may be shared, so each one's depth is worked out once; a reference back into its own path (a
// cycle) counts as endless. Tables that don't add up give 0 and are left to the parser to refuse.
int binaryNesting(const QByteArray& bytes) {
    const uint64_t n = uint64_t(bytes.size());
    const auto t = tableOf(bytes);
    if (!t) return 0;
    // The references an object holds (a dictionary's keys and values alike).
    const auto children = [&](uint64_t object, std::vector<uint64_t>& refs) -> bool {
        refs.clear();
        const auto o = objectAt(bytes, *t, object);
        if (!o) return false;
        if (!isContainer(o->type)) return true;
        const uint64_t length = o->type == 0xD ? o->count * 2 : o->count;
        if (o->count > n || length > n) return false;
        for (uint64_t i = 0; i < length; ++i) {
            const auto ref = bigEndian(bytes, o->start + i * t->refSize, t->refSize);
            if (!ref || *ref >= t->count) return false;
            refs.push_back(*ref);
        }
        return true;
    };
    constexpr int unknown = -1, onPath = -2;
    std::vector<int> depth(size_t(t->count), unknown);
    struct Level {
        uint64_t object;
        std::vector<uint64_t> refs;
        size_t next = 0;
        int deepest = 0;
    };
    std::vector<Level> path;
    const auto enter = [&](uint64_t object) -> bool {
        Level level{object, {}};
        if (!children(object, level.refs)) return false;
        depth[object] = onPath;
        path.push_back(std::move(level));
        return true;
    };
    if (!enter(t->top)) return 0;
    while (!path.empty()) {
        // A container's own level counts only when it is one.
        Level& level = path.back();
        if (level.next < level.refs.size()) {
            const uint64_t child = level.refs[level.next++];
            if (depth[child] == onPath || int(path.size()) > std::numeric_limits<int>::max() / 2)
                return std::numeric_limits<int>::max();
            if (depth[child] >= 0) {
                level.deepest = std::max(level.deepest, depth[child]);
            } else if (!enter(child)) {
                return 0;
            }
            continue;
        }
        const int own = isContainer(objectAt(bytes, *t, level.object)->type) ? level.deepest + 1 : 0;
        depth[level.object] = own;
        path.pop_back();
        if (!path.empty()) path.back().deepest = std::max(path.back().deepest, own);
    }
    return depth[t->top];
}

// Whether a text or key of a binary property list holds a NUL, where libplist's reader would cut
// it (and two keys could become one).
bool binaryHoldsNul(const QByteArray& bytes) {
    const auto t = tableOf(bytes);
    if (!t) return false;
    const uint64_t n = uint64_t(bytes.size());
    for (uint64_t object = 0; object < t->count; ++object) {
        const auto o = objectAt(bytes, *t, object);
        if (!o || (o->type != 0x5 && o->type != 0x6) || o->count > n) continue;
        const uint64_t size = o->type == 0x6 ? o->count * 2 : o->count;
        if (o->start > n || size > n - o->start) continue;
        const QByteArrayView text = QByteArrayView(bytes).sliced(qsizetype(o->start), qsizetype(size));
        if (o->type == 0x5 && text.contains('\0')) return true;
        for (qsizetype i = 0; o->type == 0x6 && i + 1 < text.size(); i += 2)
            if (text[i] == '\0' && text[i + 1] == '\0') return true;
    }
    return false;
}

// The nesting of an XML property list: opening <dict> and <array> tags less closing ones, at their
// highest. Empty ones (<dict/>) are a level of their own.
int xmlNesting(const QByteArray& bytes) {
    int open = 0, deepest = 0;
    for (qsizetype i = bytes.indexOf('<'); i >= 0; i = bytes.indexOf('<', i + 1)) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(i + 1);
        const bool closing = rest.startsWith("/");
        const QByteArrayView name = closing ? rest.sliced(1) : rest;
        const bool container = name.startsWith("dict") || name.startsWith("array");
        if (!container) continue;
        const qsizetype length = name.startsWith("dict") ? 4 : 5;
        if (name.size() > length && name[length] != '>' && name[length] != '/' && name[length] != ' ') continue;
        if (closing) {
            open = std::max(0, open - 1);
        } else {
            const bool empty = name.size() > length && name[length] == '/';
            deepest = std::max(deepest, open + 1);
            if (!empty) ++open;
        }
    }
    return deepest;
}

// What `read` makes of the bytes through the codec, else the reason it gives none, thrown: a NUL in
// a text is ours to refuse (libplist would cut the text there); anything else is the parser's.
template <typename Read>
auto throughCodec(const QByteArray& bytes, const QString& name, Read read) {
    using Fault = plist::Codec::Fault;
    Fault fault = Fault::none;
    if (bytes.startsWith("bplist00") && binaryHoldsNul(bytes)) {
        fault = Fault::nulInText;
    } else if (auto value = read(libraries::plist(), fault)) {
        return *std::move(value);
    }
    if (fault == Fault::nulInText)
        throw Failure(name + " has a NUL character in a text, which the conversion can't keep.");
    throw platform::SystemError(name + " isn't a property list.");
}

}  // namespace

int nesting(const QByteArray& bytes) {
    if (bytes.startsWith("bplist00")) return binaryNesting(bytes);
    return plist::isText(bytes) ? plist::textNesting(bytes) : xmlNesting(bytes);
}

QByteArray xmlAgain(const QByteArray& bytes, const QString& name) {
    return throughCodec(bytes, name, [&](plist::Codec& codec, plist::Codec::Fault& fault) { return codec.xml(bytes, fault); });
}

nlohmann::json toJson(const QByteArray& bytes, const QString& name) {
    return throughCodec(bytes, name, [&](plist::Codec& codec, plist::Codec::Fault& fault) { return codec.json(bytes, fault); });
}

QByteArray fromJson(const nlohmann::json& value) {
    if (value.is_null()) throw Failure("A property list can't hold null");
    plist::Codec::Fault fault = plist::Codec::Fault::none;
    auto xml = libraries::plist().fromJson(value, fault);
    if (fault == plist::Codec::Fault::nulInText) throw Failure("A property list text can't hold a NUL character");
    if (!xml) throw Failure("The data can't be written as a property list");
    return *std::move(xml);
}

}  // namespace pellora::FileConverter::propertyList
