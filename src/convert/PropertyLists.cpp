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

// The nesting of a binary property list, read from its object table without building it. Objects
// may be shared, so each one's depth is worked out once; a reference back into its own path (a
// cycle) counts as endless. Tables that don't add up give 0 and are left to the parser to refuse.
int binaryNesting(const QByteArray& bytes) {
    const uint64_t n = uint64_t(bytes.size());
    if (n < 40) return 0;
    const uint64_t trailer = n - 32;
    const auto offsetSize = bigEndian(bytes, trailer + 6, 1), refSize = bigEndian(bytes, trailer + 7, 1);
    const auto count = bigEndian(bytes, trailer + 8, 8), top = bigEndian(bytes, trailer + 16, 8),
               table = bigEndian(bytes, trailer + 24, 8);
    if (!offsetSize || !refSize || !count || !top || !table || *top >= *count || *count > n) return 0;
    const auto offset = [&](uint64_t object) -> std::optional<uint64_t> {
        return bigEndian(bytes, *table + object * *offsetSize, *offsetSize);
    };
    // The references an object holds (a dictionary's keys and values alike).
    const auto children = [&](uint64_t object, std::vector<uint64_t>& refs) -> bool {
        refs.clear();
        const auto at = offset(object);
        const auto marker = at ? bigEndian(bytes, *at, 1) : std::nullopt;
        if (!marker) return false;
        const unsigned type = unsigned(*marker) >> 4;
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) return true;
        uint64_t length = *marker & 0xF, start = *at + 1;
        if (length == 0xF) {
            const auto sizeMarker = bigEndian(bytes, start, 1);
            if (!sizeMarker || (*sizeMarker >> 4) != 1) return false;
            const uint64_t width = uint64_t(1) << (*sizeMarker & 0xF);
            const auto value = bigEndian(bytes, start + 1, width);
            if (!value) return false;
            length = *value;
            start += 1 + width;
        }
        if (type == 0xD) length *= 2;
        if (length > n) return false;
        for (uint64_t i = 0; i < length; ++i) {
            const auto ref = bigEndian(bytes, start + i * *refSize, *refSize);
            if (!ref || *ref >= *count) return false;
            refs.push_back(*ref);
        }
        return true;
    };
    constexpr int unknown = -1, onPath = -2;
    std::vector<int> depth(size_t(*count), unknown);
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
    if (!enter(*top)) return 0;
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
        const auto at = offset(level.object);
        const unsigned type = unsigned(*bigEndian(bytes, *at, 1)) >> 4;
        const bool container = type == 0xA || type == 0xB || type == 0xC || type == 0xD;
        const int own = container ? level.deepest + 1 : 0;
        depth[level.object] = own;
        path.pop_back();
        if (!path.empty()) path.back().deepest = std::max(path.back().deepest, own);
    }
    return depth[*top];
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

}  // namespace

int nesting(const QByteArray& bytes) {
    if (bytes.startsWith("bplist00")) return binaryNesting(bytes);
    return plist::isText(bytes) ? plist::textNesting(bytes) : xmlNesting(bytes);
}

QByteArray xmlAgain(const QByteArray& bytes, const QString& name) {
    auto xml = libraries::plist().xml(bytes);
    if (!xml) throw platform::SystemError(name + " isn't a property list.");
    return *xml;
}

nlohmann::json toJson(const QByteArray& bytes, const QString& name) {
    auto tree = libraries::plist().json(bytes);
    if (!tree) throw platform::SystemError(name + " isn't a property list.");
    return *std::move(tree);
}

QByteArray fromJson(const nlohmann::json& value) {
    if (value.is_null()) throw Failure("A property list can't hold null");
    return libraries::plist().fromJson(value);
}

}  // namespace pellora::FileConverter::propertyList
