#pragma once

// Photos as cameras and phones write them: a JPEG whose Exif block says how to turn it (and who
// made it), and a HEIC whose container turns it (its "irot" property), made from a small picture
// whose left quarter is blue so that where that quarter lands tells how it was turned.

#include "ConvertFixture.h"
#include "MediaFixture.h"

#include <QBuffer>

namespace pellora::testing {

// 40 x 20, red with its left ten columns blue.
inline QImage markedPicture() {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) picture.setPixelColor(x, y, Qt::blue);
    return picture;
}

// The marked picture turned a quarter clockwise, as a viewer shows it: 20 x 40, the blue on top.
inline bool shownTurnedClockwise(const QImage& picture) {
    return picture.size() == QSize(20, 40) && picture.pixelColor(10, 3).blue() > 200 &&
           picture.pixelColor(10, 3).red() < 60 && picture.pixelColor(10, 36).red() > 200;
}

// A little-endian Exif block with the camera's make and an orientation.
inline QByteArray exifBlock(int orientation, const QByteArray& make) {
    QByteArray block("II*\0", 4);
    const auto put = [&block](quint32 value, int size) {
        for (int i = 0; i < size; ++i) block.append(char((value >> (8 * i)) & 0xFF));
    };
    put(8, 4);  // the first directory
    put(2, 2);  // two entries
    const QByteArray text = make + '\0';
    put(0x010F, 2), put(2, 2), put(quint32(text.size()), 4), put(8 + 2 + 2 * 12 + 4, 4);  // Make, ASCII
    put(0x0112, 2), put(3, 2), put(1, 4), put(quint32(orientation), 2), put(0, 2);     // Orientation, SHORT
    put(0, 4);  // no next directory
    return block + text;
}

// A JPEG of the picture whose Exif block says `orientation`.
inline QByteArray jpegWithExif(const QImage& picture, int orientation, const QByteArray& make) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    const QByteArray data = QByteArray("Exif\0\0", 6) + exifBlock(orientation, make);
    QByteArray segment("\xFF\xE1");
    segment.append(char((data.size() + 2) >> 8)).append(char((data.size() + 2) & 0xFF)).append(data);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The HEIC ImageMagick writes of the picture, with an "irot" property of `turns` quarter turns
// (anticlockwise, as the container counts them) given to its primary picture. Its boxes are
// edited in place: the property is added and associated, and what lies after the grown metadata
// is addressed again.
inline QByteArray turnHeic(const QString& heic, int turns);

inline QByteArray heicTurned(const QString& png, const QString& heic, int turns) {
    runTool("/usr/bin/convert", {png, heic});
    return turnHeic(heic, turns);
}

// The HEIC file at `heic` with an "irot" property of `turns` quarter turns given to its primary
// picture.
inline QByteArray turnHeic(const QString& heic, int turns) {
    QFile file(heic);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray d = file.readAll();
    const auto read = [&d](qsizetype at, int size) {
        quint64 v = 0;
        for (int i = 0; i < size; ++i) v = (v << 8) | quint8(d[at + i]);
        return v;
    };
    const auto write = [&d](qsizetype at, int size, quint64 v) {
        for (int i = size - 1; i >= 0; --i, v >>= 8) d[at + i] = char(v & 0xFF);
    };
    struct Box {
        qsizetype at = -1, size = 0;
    };
    const auto find = [&](qsizetype from, qsizetype to, const char* type) {
        for (qsizetype at = from; at + 8 <= to; at += qsizetype(read(at, 4)))
            if (d.mid(at + 4, 4) == type) return Box{at, qsizetype(read(at, 4))};
        return Box{};
    };
    const Box meta = find(0, d.size(), "meta");
    const qsizetype metaEnd = meta.at + meta.size;
    const Box pitm = find(meta.at + 12, metaEnd, "pitm"), iloc = find(meta.at + 12, metaEnd, "iloc");
    const Box iprp = find(meta.at + 12, metaEnd, "iprp");
    const Box ipco = find(iprp.at + 8, iprp.at + iprp.size, "ipco"), ipma = find(iprp.at + 8, iprp.at + iprp.size, "ipma");
    const quint64 primary = read(pitm.at + 12, 2);
    int properties = 0;
    for (qsizetype at = ipco.at + 8; at < ipco.at + ipco.size; at += qsizetype(read(at, 4))) ++properties;
    const int grown = 9 + 1;
    // Item locations after the metadata move with it.
    const int version = quint8(d[iloc.at + 8]);
    qsizetype p = iloc.at + 12;
    const int offsetSize = quint8(d[p]) >> 4, lengthSize = quint8(d[p]) & 15, baseSize = quint8(d[p + 1]) >> 4;
    const int indexSize = version == 1 || version == 2 ? quint8(d[p + 1]) & 15 : 0;
    p += 2;
    const quint64 items = read(p, version < 2 ? 2 : 4);
    p += version < 2 ? 2 : 4;
    for (quint64 i = 0; i < items; ++i) {
        p += version < 2 ? 2 : 4;
        int method = 0;
        if (version == 1 || version == 2) method = int(read(p, 2) & 15), p += 2;
        p += 2;
        const qsizetype basePos = p;
        const quint64 base = read(p, baseSize);
        p += baseSize;
        const quint64 extents = read(p, 2);
        p += 2;
        for (quint64 e = 0; e < extents; ++e) {
            p += indexSize;
            const quint64 offset = read(p, offsetSize);
            if (method == 0 && baseSize == 0 && offset >= quint64(metaEnd)) write(p, offsetSize, offset + grown);
            p += offsetSize + lengthSize;
        }
        if (method == 0 && baseSize && base >= quint64(metaEnd)) write(basePos, baseSize, base + grown);
    }
    // The primary picture's new association: essential, the property after the last.
    const bool wide = read(ipma.at + 9, 3) & 1;
    const int ipmaVersion = quint8(d[ipma.at + 8]);
    qsizetype q = ipma.at + 16, insertAt = -1;
    for (quint64 e = 0, entries = read(ipma.at + 12, 4); e < entries; ++e) {
        const quint64 item = read(q, ipmaVersion < 1 ? 2 : 4);
        q += ipmaVersion < 1 ? 2 : 4;
        const int count = quint8(d[q]);
        if (item == primary) d[q] = char(count + 1), insertAt = q + 1 + count * (wide ? 2 : 1);
        q += 1 + count * (wide ? 2 : 1);
    }
    if (wide || insertAt < 0 || ipma.at < ipco.at) return {};
    d.insert(insertAt, char(0x80 | (properties + 1)));
    write(ipma.at, 4, ipma.size + 1);
    d.insert(ipco.at + ipco.size, QByteArray("\0\0\0\x09irot", 8) + char(turns));
    write(ipco.at, 4, ipco.size + 9);
    write(iprp.at, 4, iprp.size + grown);
    write(meta.at, 4, meta.size + grown);
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(d);
    return d;
}

// A camera raw photo as a DNG file: the marked picture at twice its size (80 x 40, the left 20
// columns blue) as 8-bit sensor data behind a red, green and blue filter pattern, with the camera's
// make ("Pellora Test Cam"), model, time and the orientation the camera noted.
inline QByteArray dngPhoto(int orientation) {
    constexpr int width = 80, height = 40;
    QByteArray sensor;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int channel = y % 2 == 0 ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);  // RGGB
            const bool blue = x < 20;
            sensor.append(char((blue ? channel == 2 : channel == 0) ? 255 : 0));
        }
    struct Entry {
        quint16 tag, type;
        quint32 count;
        QByteArray value;  // little-endian
    };
    const auto le = [](quint32 v, int size) {
        QByteArray b;
        for (int i = 0; i < size; ++i) b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    const auto text = [](const QByteArray& t) { return t + '\0'; };
    QByteArray matrix;  // the identity as signed rationals
    for (int i = 0; i < 9; ++i) matrix += le(i % 4 == 0 ? 1 : 0, 4) + le(1, 4);
    std::vector<Entry> entries{
        {254, 4, 1, le(0, 4)},          {256, 4, 1, le(width, 4)},      {257, 4, 1, le(height, 4)},
        {258, 3, 1, le(8, 2)},          {259, 3, 1, le(1, 2)},          {262, 3, 1, le(32803, 2)},
        {271, 2, 17, text("Pellora Test Cam")}, {272, 2, 8, text("Raw One")}, {273, 4, 1, {}},
        {274, 3, 1, le(quint32(orientation), 2)}, {277, 3, 1, le(1, 2)}, {278, 4, 1, le(height, 4)},
        {279, 4, 1, le(quint32(sensor.size()), 4)}, {284, 3, 1, le(1, 2)}, {306, 2, 20, text("2026:12:17 10:00:00")},
        {33421, 3, 2, le(2, 2) + le(2, 2)}, {33422, 1, 4, QByteArray("\0\1\1\2", 4)},
        {50706, 1, 4, QByteArray("\1\4\0\0", 4)}, {50708, 2, 16, text("Pellora Raw One")},
        {50721, 10, 9, matrix},         {50778, 3, 1, le(21, 2)},
    };
    const quint32 valuesAt = quint32(8 + 2 + 12 * entries.size() + 4);
    QByteArray directory = le(quint32(entries.size()), 2), values;
    qsizetype stripAt = -1;
    for (Entry& e : entries) {
        directory += le(e.tag, 2) + le(e.type, 2) + le(e.count, 4);
        if (e.tag == 273) stripAt = directory.size();
        if (e.value.size() <= 4) {
            directory += e.value.leftJustified(4, '\0');
        } else {
            directory += le(valuesAt + quint32(values.size()), 4);
            values += e.value;
            if (values.size() % 2) values += '\0';
        }
    }
    directory += le(0, 4);
    directory.replace(stripAt, 4, le(valuesAt + quint32(values.size()), 4));
    return QByteArray("II*\0", 4) + le(8, 4) + directory + values + sensor;
}

// The developed DNG photo turned a quarter clockwise: 40 x 80, the blue on top.
inline bool developedTurnedClockwise(const QImage& picture) {
    return picture.size() == QSize(40, 80) && picture.pixelColor(20, 6).blue() > 200 &&
           picture.pixelColor(20, 6).red() < 80 && picture.pixelColor(20, 72).red() > 200 &&
           picture.pixelColor(20, 72).blue() < 80;
}


namespace picture_files {

inline QByteArray bigEndian(quint32 value, int size = 4) {
    QByteArray b;
    for (int i = size - 1; i >= 0; --i) b.append(char((value >> (8 * i)) & 0xFF));
    return b;
}

}  // namespace picture_files

// GIMP's own file of the picture: one visible RGBA layer, its tiles of 64 x 64 pixels stored
// without compression. Readers take the last tile's size from what follows it, so room for one
// more tile ends the file.
inline QByteArray xcfOf(const QImage& source) {
    using picture_files::bigEndian;
    const QImage picture = source.convertToFormat(QImage::Format_RGBA8888);
    const int width = picture.width(), height = picture.height();
    QByteArray tiles;
    std::vector<quint32> tileOffsets;
    for (int ty = 0; ty < height; ty += 64)
        for (int tx = 0; tx < width; tx += 64) {
            tileOffsets.push_back(quint32(tiles.size()));
            for (int y = ty; y < std::min(height, ty + 64); ++y)
                tiles.append(reinterpret_cast<const char*>(picture.constScanLine(y)) + 4 * tx,
                             4 * std::min(64, width - tx));
        }
    const QByteArray name("Background\0", 11);
    const QByteArray layerHead = bigEndian(width) + bigEndian(height) + bigEndian(1) /* RGBA */ + bigEndian(11) + name +
                                 bigEndian(6) + bigEndian(4) + bigEndian(255) /* opacity */ + bigEndian(8) +
                                 bigEndian(4) + bigEndian(1) /* visible */ + bigEndian(0) + bigEndian(0);
    const QByteArray image = QByteArray("gimp xcf file\0", 14) + bigEndian(width) + bigEndian(height) + bigEndian(0) +
                             bigEndian(17) + bigEndian(1) + QByteArray(1, '\0') /* uncompressed */ + bigEndian(0) +
                             bigEndian(0);
    const quint32 layerAt = quint32(image.size() + 12);  // after the layer list and the channel list
    const quint32 hierarchyAt = layerAt + quint32(layerHead.size() + 8);
    const quint32 levelAt = hierarchyAt + 20;
    const quint32 tilesAt = levelAt + quint32(8 + 4 * tileOffsets.size() + 4);
    QByteArray level = bigEndian(width) + bigEndian(height);
    for (const quint32 offset : tileOffsets) level += bigEndian(tilesAt + offset);
    level += bigEndian(0);
    const QByteArray hierarchy =
        bigEndian(width) + bigEndian(height) + bigEndian(4) /* bytes a pixel */ + bigEndian(levelAt) + bigEndian(0);
    return image + bigEndian(layerAt) + bigEndian(0) + bigEndian(0) + layerHead + bigEndian(hierarchyAt) +
           bigEndian(0) + hierarchy + level + tiles + QByteArray(64 * 64 * 6, '\0');
}

// A Photoshop file of one colour, `width` x `height`, 8-bit RGB, its pixels run-length coded:
// a picture of any size in a few bytes a row.
inline QByteArray solidPsd(int width, int height, QColor colour) {
    using picture_files::bigEndian;
    QByteArray row;
    for (int left = width; left > 0; left -= 128) row += char(1 - std::min(128, left)) + QByteArray(1, '\0');
    QByteArray counts, rows;
    for (const int channel : {colour.red(), colour.green(), colour.blue()}) {
        for (qsizetype i = 1; i < row.size(); i += 2) row[i] = char(channel);
        for (int y = 0; y < height; ++y) {
            counts += bigEndian(quint32(row.size()), 2);
            rows += row;
        }
    }
    return QByteArray("8BPS", 4) + bigEndian(1, 2) + QByteArray(6, '\0') + bigEndian(3, 2) +
           bigEndian(quint32(height)) + bigEndian(quint32(width)) + bigEndian(8, 2) + bigEndian(3, 2) /* RGB */ +
           bigEndian(0) + bigEndian(0) + bigEndian(0) + bigEndian(1, 2) /* run-length */ + counts + rows;
}

}  // namespace pellora::testing
