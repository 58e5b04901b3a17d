// The PDF's text and pages as new files (declared in VectorConverters.h).

#include "convert/ExtensionSets.h"
#include "convert/Libraries.h"
#include "convert/OutputNames.h"
#include "convert/VectorConverters.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>

#include <cmath>
#include <memory>

namespace pellora::FileConverter {

namespace {

// A page larger than this on a side (after doubling) is skipped rather than allocated.
constexpr double kLargestSide = 20000;

std::unique_ptr<pdf::Document> open(const QString& source) {
    auto document = libraries::pdf().open(source);
    if (!document) throw Failure("Couldn't open " + fileName(source));
    return document;
}

}  // namespace

QString pdfToText(const QString& source) {
    const auto document = open(source);
    QStringList pages;
    for (int i = 0; i < document->pageCount(); ++i) {
        if (const auto page = document->text(i)) pages << *page;
    }
    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + ".txt");
    const QString staged = outputs.staging(output);
    QSaveFile file(staged);
    const QByteArray text = pages.join('\n').toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Failure("Couldn't write " + fileName(output));
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QStringList pdfToImages(const QString& source, const QString& ext) {
    const auto document = open(source);
    const int count = document->pageCount();
    if (count < 1) throw Failure("Couldn't open " + fileName(source));
    const QString type = imageTypeFor(ext);
    if (type.isEmpty()) throw Failure("Unknown format " + ext);
    const QList<QByteArray> writers = QImageWriter::imageFormatsForMimeType(type.toLatin1());
    if (!canWriteImage(ext) || writers.isEmpty())
        throw Failure("This system can't write " + ext.toUpper() + " images");

    Outputs outputs;
    QStringList written;
    for (int n = 1; n <= count; ++n) {
        const QSizeF box = document->pageSize(n - 1) * 2;
        if (!std::isfinite(box.width()) || !std::isfinite(box.height()) || box.width() < 1 || box.height() < 1 ||
            box.width() > kLargestSide || box.height() > kLargestSide)
            continue;
        // Twice the page's points: 144 dots per inch.
        QImage picture = document->render(n - 1, 144);
        if (picture.isNull()) continue;
        picture = picture.convertToFormat(QImage::Format_RGB32);  // rendered on white: nothing to keep
        const QString suffix = count >= 2 ? " page " + QString::number(n) : QString();
        const QString output =
            reserveWritable(outputs, folderOf(source) + "/" + stem(source) + suffix + "." + ext);
        const QString staged = outputs.staging(output);
        QImageWriter writer(staged, writers.first());
        if (!writer.write(picture)) {
            QFile::remove(staged);
            QFile::remove(output);
            continue;
        }
        outputs.place(staged, output);
        written << output;
    }
    if (written.isEmpty()) throw Failure("Couldn't render " + fileName(source));
    outputs.keep();
    return written;
}

}  // namespace pellora::FileConverter
