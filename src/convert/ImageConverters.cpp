#include "convert/ImageConverters.h"

#include "convert/ExtensionSets.h"
#include "convert/OutputNames.h"

#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace pellora::FileConverter {

namespace {

bool keepsTransparency(const QString& ext) {
    static const QSet<QString> opaque{"jpg", "jpeg", "jpe", "bmp", "dib", "pbm", "pgm", "ppm", "wbmp", "xbm"};
    return !opaque.contains(ext);
}

QImage overWhite(const QImage& picture) {
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(picture.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    painter.end();
    return flat;
}

QImage readScaled(const QString& source, std::optional<int> maxPixels) {
    QImageReader reader(source);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const int longest = maxPixels ? std::max(1, *maxPixels) : 0;
    const bool fits = !maxPixels || (full.isValid() && std::max(full.width(), full.height()) <= longest);
    if (!fits && full.isValid()) {
        // Decoding at the smaller size is far cheaper than decoding everything and scaling.
        reader.setScaledSize(full.scaled(longest, longest, Qt::KeepAspectRatio));
        reader.setQuality(100);
    }
    QImage picture = reader.read();
    if (!picture.isNull() && maxPixels && std::max(picture.width(), picture.height()) > longest)
        picture = picture.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

}  // namespace

QString image(const QString& source, const QString& ext, std::optional<int> maxPixels, bool gray,
              const QString& suffix) {
    const QString type = imageTypeFor(ext.toLower());
    if (type.isEmpty()) throw Failure("Unknown format " + ext);
    QImage picture = readScaled(source, maxPixels);
    if (picture.isNull()) throw Failure("Couldn't read " + fileName(source));
    const QList<QByteArray> writers = QImageWriter::imageFormatsForMimeType(type.toLatin1());
    if (!canWriteImage(ext.toLower()) || writers.isEmpty())
        throw Failure("This system can't write " + ext.toUpper() + " images");

    if (gray) {
        picture = overWhite(picture).convertToFormat(QImage::Format_Grayscale8);
    } else if (picture.hasAlphaChannel() && !keepsTransparency(ext.toLower())) {
        picture = overWhite(picture);
    }

    const QString wanted = folderOf(source) + "/" + stem(source) + suffix + "." + ext;
    Outputs outputs;
    const QString output = reserveWritable(outputs, wanted);
    const QString staged = outputs.staging(output);
    QImageWriter writer(staged, writers.first());
    if (maxPixels) writer.setQuality(75);
    if (!writer.write(picture)) throw Failure("Couldn't write " + fileName(output));
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

}  // namespace pellora::FileConverter
