#include "convert/ImageMetadata.h"

#include <QFile>
#include <QTransform>

#include <zlib.h>

#include <optional>

namespace pellora::FileConverter {

namespace {

constexpr QByteArrayView kExifMark("Exif\0\0", 6);
constexpr quint16 kOrientationTag = 0x0112;
// An Exif block is at most a JPEG segment: 64 KB less its length and mark.
constexpr qsizetype kLargestExif = 65535 - 2 - 6;

quint32 bigEndian(const QByteArray& bytes, qsizetype at, int size) {
    quint32 v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

quint32 littleEndian(const QByteArray& bytes, qsizetype at, int size) {
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

QByteArray withoutMark(QByteArray exif) {
    if (exif.startsWith(kExifMark)) exif.remove(0, kExifMark.size());
    return exif.size() <= kLargestExif ? exif : QByteArray();
}

// JPEG: segments of a marker and a big-endian length, up to the start of the picture data.
QByteArray jpegExif(QFile& file) {
    file.seek(2);
    for (;;) {
        const QByteArray head = file.read(4);
        if (head.size() < 4 || quint8(head[0]) != 0xFF) return {};
        const quint8 marker = quint8(head[1]);
        if (marker == 0xDA || marker == 0xD9) return {};
        const quint32 length = bigEndian(head, 2, 2);
        if (length < 2) return {};
        if (marker == 0xE1 && length >= 2 + 6) {
            const QByteArray data = file.read(length - 2);
            if (data.startsWith(kExifMark)) return withoutMark(data);
            continue;
        }
        if (!file.seek(file.pos() + length - 2)) return {};
    }
}

// PNG: chunks of a big-endian length, a type, the data and a check sum.
QByteArray pngExif(QFile& file) {
    file.seek(8);
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() < 8) return {};
        const quint32 length = bigEndian(head, 0, 4);
        const QByteArray type = head.mid(4, 4);
        if (type == "IEND") return {};
        if (type == "eXIf") return length <= kLargestExif ? withoutMark(file.read(length)) : QByteArray();
        if (!file.seek(file.pos() + qint64(length) + 4)) return {};
    }
}

// WebP: a RIFF file of chunks with a little-endian length, each padded to an even size.
QByteArray webpExif(QFile& file) {
    file.seek(12);
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() < 8) return {};
        const quint32 length = littleEndian(head, 4, 4);
        if (head.startsWith("EXIF")) return length <= kLargestExif ? withoutMark(file.read(length)) : QByteArray();
        if (!file.seek(file.pos() + qint64(length) + (length & 1))) return {};
    }
}

// Where the orientation's value lies in the block, when it has one.
std::optional<qsizetype> orientationAt(const QByteArray& exif) {
    if (exif.size() < 8) return std::nullopt;
    const bool little = exif.startsWith("II*");
    if (!little && !exif.startsWith(QByteArrayView("MM\0*", 4))) return std::nullopt;
    const auto read = [&](qsizetype at, int size) {
        return little ? littleEndian(exif, at, size) : bigEndian(exif, at, size);
    };
    const qint64 ifd = read(4, 4);
    if (ifd + 2 > exif.size()) return std::nullopt;
    const qint64 count = read(ifd, 2);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + 12 * i;
        if (entry + 12 > exif.size()) return std::nullopt;
        if (read(entry, 2) == kOrientationTag && read(entry + 2, 2) == 3) return entry + 8;
    }
    return std::nullopt;
}

}  // namespace

QByteArray exifOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray magic = file.read(12);
    if (magic.startsWith("\xFF\xD8")) return jpegExif(file);
    if (magic.startsWith("\x89PNG\r\n\x1A\n")) return pngExif(file);
    if (magic.startsWith("RIFF") && magic.mid(8, 4) == "WEBP") return webpExif(file);
    return {};
}

int exifOrientation(const QByteArray& exif) {
    const std::optional<qsizetype> at = orientationAt(exif);
    if (!at) return 1;
    const int value = int(exif.startsWith("II") ? littleEndian(exif, *at, 2) : bigEndian(exif, *at, 2));
    return value >= 1 && value <= 8 ? value : 1;
}

QByteArray uprightExif(QByteArray exif) {
    if (const std::optional<qsizetype> at = orientationAt(exif)) {
        const bool little = exif.startsWith("II");
        exif[*at] = char(little ? 1 : 0);
        exif[*at + 1] = char(little ? 0 : 1);
    }
    return exif;
}

QImage oriented(const QImage& picture, int orientation) {
    // 2, 5 and 7 are mirrored left to right, 4 top to bottom; then 3 is turned half a turn, 6 and 7
    // a quarter clockwise, 5 and 8 three quarters.
    QTransform turn;
    switch (orientation) {
    case 3: turn.rotate(180); break;
    case 6:
    case 7: turn.rotate(90); break;
    case 5:
    case 8: turn.rotate(270); break;
    default: break;
    }
    const bool mirrored = orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
    QImage out = mirrored ? picture.mirrored(orientation == 2 || orientation == 5 || orientation == 7,
                                             orientation == 4)
                          : picture;
    return turn.isIdentity() ? out : out.transformed(turn);
}

bool makeExifUpright(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    const QByteArray magic = file.read(8);
    const bool png = magic == "\x89PNG\r\n\x1A\n";
    if (!png && !magic.startsWith("\xFF\xD8")) return false;
    // The block where exifOf() finds it: it ends where the file is read to.
    const QByteArray exif = png ? pngExif(file) : jpegExif(file);
    const std::optional<qsizetype> at = orientationAt(exif);
    if (!at || exifOrientation(exif) == 1) return true;
    const qint64 blockStart = file.pos() - exif.size();
    const QByteArray upright = uprightExif(exif);
    if (!file.seek(blockStart + *at) || file.write(upright.mid(*at, 2)) != 2) return false;
    if (png) {
        // The chunk's check sum covers its type and data.
        qint64 dataStart = blockStart;
        if (blockStart >= 6 && file.seek(blockStart - 6) && file.read(6) == kExifMark) dataStart -= 6;
        if (!file.seek(dataStart)) return false;
        const QByteArray typed = "eXIf" + file.read(blockStart + exif.size() - dataStart);
        const uLong sum = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
        QByteArray bytes;
        for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((sum >> shift) & 0xFF));
        if (!file.seek(blockStart + exif.size()) || file.write(bytes) != 4) return false;
    }
    return file.flush();
}

bool carriesExif(const QString& ext) {
    const QString e = ext.toLower();
    return e == "jpg" || e == "jpeg" || e == "jpe" || e == "png";
}

bool putExif(const QString& path, const QByteArray& exif) {
    if (exif.isEmpty() || exif.size() > kLargestExif) return false;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = in.readAll();
    in.close();
    if (bytes.startsWith("\xFF\xD8")) {
        // After the JFIF header, which must come first.
        qsizetype at = 2;
        if (bytes.size() >= 6 && quint8(bytes[2]) == 0xFF && quint8(bytes[3]) == 0xE0) at = 4 + bigEndian(bytes, 4, 2);
        if (at > bytes.size()) return false;
        QByteArray segment("\xFF\xE1");
        const quint32 length = quint32(2 + kExifMark.size() + exif.size());
        segment.append(char(length >> 8)).append(char(length & 0xFF)).append(kExifMark).append(exif);
        bytes.insert(at, segment);
    } else if (bytes.startsWith("\x89PNG\r\n\x1A\n")) {
        // Before the picture data.
        qsizetype data = 8;
        while (data + 8 <= bytes.size() && bytes.mid(data + 4, 4) != "IDAT") data += 12 + bigEndian(bytes, data, 4);
        if (data + 8 > bytes.size()) return false;
        QByteArray chunk;
        for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char((exif.size() >> shift) & 0xFF));
        chunk.append("eXIf").append(exif);
        const uLong sum = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                                uInt(chunk.size() - 4));
        for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char((sum >> shift) & 0xFF));
        bytes.insert(data, chunk);
    } else {
        return false;
    }
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size() && out.flush();
}

}  // namespace pellora::FileConverter
