#include "convert/plist/BinaryForm.h"

#include <QString>

#include <bit>
#include <cstring>
#include <limits>

namespace pellora::plist {

namespace {

void appendBigEndian(QByteArray& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

uint64_t BinaryWriter::object(char marker, const char* bytes, size_t size) {
    m_offsets.push_back(uint64_t(m_objects.size()));
    m_objects.append(marker);
    m_objects.append(bytes, qsizetype(size));
    return m_offsets.size() - 1;
}

// A marker with its count, the count after it when it doesn't fit in four bits.
void BinaryWriter::header(unsigned type, uint64_t count) {
    m_offsets.push_back(uint64_t(m_objects.size()));
    if (count < 15) {
        m_objects.append(char((type << 4) | unsigned(count)));
        return;
    }
    m_objects.append(char((type << 4) | 0xF));
    m_objects.append(char(0x13));
    appendBigEndian(m_objects, count, 8);
}

void BinaryWriter::place(uint64_t value) {
    if (m_open.empty()) {
        m_top.push_back(value);
        return;
    }
    Open& open = m_open.back();
    if (!open.dictionary) {
        open.values.push_back(value);
        return;
    }
    if (!open.hasKey) {
        m_broken = true;  // a value without a key
        return;
    }
    open.hasKey = false;
    if (const auto at = open.places.constFind(open.pendingKey); at != open.places.cend()) {
        open.values[*at] = value;
        return;
    }
    open.places.insert(open.pendingKey, open.keys.size());
    open.keys.push_back(stringObject(std::string_view(open.pendingKey.constData(), size_t(open.pendingKey.size()))));
    open.values.push_back(value);
}

uint64_t BinaryWriter::stringObject(std::string_view utf8) {
    if (utf8.find('\0') != std::string_view::npos) m_nul = m_broken = true;
    bool ascii = true;
    for (const char c : utf8) ascii = ascii && uchar(c) < 0x80;
    if (ascii) {
        header(0x5, utf8.size());
        m_objects.append(utf8.data(), qsizetype(utf8.size()));
    } else {
        const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        header(0x6, uint64_t(text.size()));
        for (const QChar c : text) appendBigEndian(m_objects, c.unicode(), 2);
    }
    return m_offsets.size() - 1;
}

void BinaryWriter::string(std::string_view utf8) { place(stringObject(utf8)); }

void BinaryWriter::integer(int64_t value) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = char((uint64_t(value) >> (8 * (7 - i))) & 0xFF);
    place(object(char(0x13), bytes, 8));
}

void BinaryWriter::bigInteger(uint64_t value) {
    char bytes[16] = {};
    for (int i = 0; i < 8; ++i) bytes[8 + i] = char((value >> (8 * (7 - i))) & 0xFF);
    place(object(char(0x14), bytes, 16));
}

void BinaryWriter::real(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = char((bits >> (8 * (7 - i))) & 0xFF);
    place(object(char(0x23), bytes, 8));
}

void BinaryWriter::boolean(bool value) { place(object(value ? char(0x09) : char(0x08), nullptr, 0)); }

void BinaryWriter::date(double secondsSince2001) {
    const uint64_t bits = std::bit_cast<uint64_t>(secondsSince2001);
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = char((bits >> (8 * (7 - i))) & 0xFF);
    place(object(char(0x33), bytes, 8));
}

void BinaryWriter::data(const QByteArray& bytes) {
    header(0x4, uint64_t(bytes.size()));
    m_objects.append(bytes);
    place(m_offsets.size() - 1);
}

void BinaryWriter::beginDictionary() {
    m_open.emplace_back();
    m_open.back().dictionary = true;
}

void BinaryWriter::beginArray() { m_open.emplace_back(); }

void BinaryWriter::key(std::string_view utf8) {
    if (m_open.empty() || !m_open.back().dictionary || m_open.back().hasKey) {
        m_broken = true;
        return;
    }
    m_open.back().pendingKey = QByteArray(utf8.data(), qsizetype(utf8.size()));
    m_open.back().hasKey = true;
}

void BinaryWriter::end() {
    if (m_open.empty()) {
        m_broken = true;
        return;
    }
    Open open = std::move(m_open.back());
    m_open.pop_back();
    if (open.hasKey) m_broken = true;  // a key without a value
    header(open.dictionary ? 0xD : 0xA, open.values.size());
    const uint64_t made = m_offsets.size() - 1;
    for (const uint64_t ref : open.keys) appendBigEndian(m_objects, ref, 4);
    for (const uint64_t ref : open.values) appendBigEndian(m_objects, ref, 4);
    place(made);
}

bool BinaryWriter::complete() const { return !m_broken && m_open.empty() && m_top.size() == 1; }

plist_t BinaryWriter::tree() const {
    if (!complete() || m_offsets.size() > std::numeric_limits<uint32_t>::max()) return nullptr;
    QByteArray bytes = m_objects;
    const uint64_t table = uint64_t(bytes.size());
    for (const uint64_t offset : m_offsets) appendBigEndian(bytes, offset, 8);
    bytes.append(QByteArray(6, '\0'));
    bytes.append(char(8));  // offset size
    bytes.append(char(4));  // reference size
    appendBigEndian(bytes, m_offsets.size(), 8);
    appendBigEndian(bytes, m_top.front(), 8);
    appendBigEndian(bytes, table, 8);
    if (uint64_t(bytes.size()) > std::numeric_limits<uint32_t>::max()) return nullptr;
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    return root;
}

void BinaryWriter::clear() {
    m_objects = QByteArrayLiteral("bplist00");
    m_offsets.clear();
    m_open.clear();
    m_top.clear();
    m_broken = m_nul = false;
}

}  // namespace pellora::plist
