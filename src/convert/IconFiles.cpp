#include "convert/ImageConverters.h"

#include "convert/ExtensionSets.h"
#include "convert/OutputNames.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace pellora::FileConverter {

namespace {

// Icons are written here, not by the image plugins, which write one size per file.
void putBigEndian(QByteArray& bytes, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xFF));
}

void putLittleEndian(QByteArray& bytes, quint32 value, int size) {
    for (int i = 0; i < size; ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray pngOf(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// The picture scaled to fit an S by S square and centred on transparency.
QImage square(const QImage& picture, int size) {
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const double scale = double(size) / std::max(picture.width(), picture.height());
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn), picture);
    painter.end();
    return canvas;
}

// ICO: a directory of entries, each a PNG (256 is written as 0 in the one-byte sizes).
QByteArray icoFile(const std::vector<QByteArray>& pngs, const std::vector<int>& sizes) {
    QByteArray bytes;
    putLittleEndian(bytes, 0, 2);
    putLittleEndian(bytes, 1, 2);
    putLittleEndian(bytes, quint32(pngs.size()), 2);
    quint32 offset = 6 + 16 * quint32(pngs.size());
    for (size_t i = 0; i < pngs.size(); ++i) {
        const quint32 side = sizes[i] >= 256 ? 0 : quint32(sizes[i]);
        putLittleEndian(bytes, side, 1);
        putLittleEndian(bytes, side, 1);
        putLittleEndian(bytes, 0, 2);   // no palette, reserved
        putLittleEndian(bytes, 1, 2);   // planes
        putLittleEndian(bytes, 32, 2);  // bits per pixel
        putLittleEndian(bytes, quint32(pngs[i].size()), 4);
        putLittleEndian(bytes, offset, 4);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs) bytes.append(png);
    return bytes;
}

// ICNS: "icns", the file's length, then one PNG element per size under its type code.
QByteArray icnsFile(const std::vector<QByteArray>& pngs, const std::vector<int>& sizes) {
    static const QHash<int, QByteArray> types{{16, "icp4"},  {32, "icp5"},  {64, "icp6"},   {128, "ic07"},
                                              {256, "ic08"}, {512, "ic09"}, {1024, "ic10"}};
    QByteArray body;
    for (size_t i = 0; i < pngs.size(); ++i) {
        body.append(types.value(sizes[i]));
        putBigEndian(body, quint32(pngs[i].size() + 8));
        body.append(pngs[i]);
    }
    QByteArray bytes("icns");
    putBigEndian(bytes, quint32(body.size() + 8));
    return bytes + body;
}

}  // namespace

const std::vector<int>& iconSizes(const QString& ext) {
    static const std::vector<int> ico{16, 32, 48, 256};
    static const std::vector<int> icns{16, 32, 64, 128, 256, 512, 1024};
    return ext == "ico" ? ico : icns;
}

QString icon(const QString& source, const QString& ext) {
    const QImage picture = FileConverter::picture(source);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        throw Failure("Couldn't read " + fileName(source));
    if (imageTypeFor(ext).isEmpty()) throw Failure("Unknown format " + ext);
    if (ext != "ico" && ext != "icns") throw Failure("This system can't write " + ext.toUpper() + " icons");

    const std::vector<int>& sizes = iconSizes(ext);
    std::vector<QByteArray> pngs;
    for (int size : sizes) pngs.push_back(pngOf(square(picture, size)));
    const QByteArray bytes = ext == "ico" ? icoFile(pngs, sizes) : icnsFile(pngs, sizes);

    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + "." + ext);
    const QString staged = outputs.staging(output);
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw Failure("Couldn't write " + fileName(output));
    file.close();
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

}  // namespace pellora::FileConverter
