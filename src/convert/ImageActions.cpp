#include "convert/FileActions.h"

#include "convert/Engine.h"
#include "convert/ExtensionSets.h"
#include "convert/FileConverter.h"
#include "convert/ImageConverters.h"
#include "convert/OutputNames.h"
#include "convert/PhotoDecoders.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <memory>

namespace pellora::FileConverter {

namespace {

// A PDF without pages.
bool writeEmptyPdf(const QString& path) {
    QByteArray body = "%PDF-1.4\n";
    const qsizetype catalog = body.size();
    body += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype pages = body.size();
    body += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = body.size();
    body += "xref\n0 3\n0000000000 65535 f \n";
    body += QByteArray::number(catalog).rightJustified(10, '0') + " 00000 n \n";
    body += QByteArray::number(pages).rightJustified(10, '0') + " 00000 n \n";
    body += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(body) == body.size();
}

// A PDF being written page by page, so that only one image at a time is held.
class PdfPages {
public:
    PdfPages(Outputs& outputs, const QString& wanted)
        : m_outputs(outputs), m_output(reserveWritable(outputs, wanted)), m_staged(outputs.staging(m_output)) {}

    void add(const QImage& picture) {
        const QPageSize size(QSizeF(picture.width(), picture.height()), QPageSize::Point, QString(),
                             QPageSize::ExactMatch);
        if (!m_writer) {
            m_writer = std::make_unique<QPdfWriter>(m_staged);
            m_writer->setResolution(72);  // one point per pixel
            m_writer->setPageMargins(QMarginsF(), QPageLayout::Point);
            m_writer->setPageSize(size);
            if (!m_painter.begin(m_writer.get())) fail();
        } else {
            m_writer->setPageSize(size);
            m_writer->newPage();
        }
        m_painter.drawImage(QRectF(0, 0, picture.width(), picture.height()), picture);
    }

    QString finish() {
        if (m_writer) {
            if (!m_painter.end()) fail();
        } else if (!writeEmptyPdf(m_staged)) {
            fail();
        }
        if (QFileInfo(m_staged).size() <= 0) fail();
        m_outputs.place(m_staged, m_output);
        return m_output;
    }

private:
    [[noreturn]] void fail() const { throw Failure("Couldn't write " + fileName(m_output)); }

    Outputs& m_outputs;
    QString m_output;
    QString m_staged;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
};

}  // namespace

QString pdf(const std::vector<QImage>& images, const QString& like, const std::optional<QString>& name) {
    Outputs outputs;
    PdfPages pages(outputs, folderOf(like) + "/" + name.value_or(stem(like) + ".pdf"));
    for (const QImage& picture : images) pages.add(picture);
    const QString output = pages.finish();
    outputs.keep();
    return output;
}

QString shrinkImage(const QString& source) {
    QSize size;
    if (isRawPhoto(source)) {
        // Its size is the developed photo's, upright.
        size = picture(source).size();
    } else {
        QImageReader reader(source);
        size = reader.size();
        if (!size.isValid() && reader.canRead()) size = reader.read().size();
        if (!size.isValid()) size = magickSize(source);
    }
    if (!size.isValid() || size.isEmpty()) throw Failure("Couldn't read " + fileName(source));
    return image(source, writableExt(source), std::max(size.width(), size.height()) / 2, false, " (small)");
}

QString imagesToPDF(const QStringList& sources) {
    Outputs outputs;
    std::optional<PdfPages> pages;
    for (const QString& source : sources) {
        QImage picture;
        try {
            picture = FileConverter::picture(source);
        } catch (const Failure&) {
            continue;  // too large to read, like one that can't be read at all
        }
        if (picture.isNull()) continue;
        if (!pages) pages.emplace(outputs, folderOf(sources.front()) + "/Images.pdf");
        pages->add(picture);
    }
    if (!pages) throw Failure("Couldn't read the images");
    const QString output = pages->finish();
    outputs.keep();
    return output;
}

QString writableExt(const QString& path) {
    // An action keeps the picture's format where the image plugins or ImageMagick write it here;
    // a picture read but not written here (GIMP's, a camera raw photo, a PDF's page) goes to PNG.
    // Without ImageMagick a format only it writes (GIF) is kept, and the action says it needs it.
    const QString ext = pathExtension(path).toLower();
    if (ext == "pdf" || isRawPhoto(path) || imageTypeFor(ext).isEmpty()) return QStringLiteral("png");
    const bool written = pluginsWrite(ext) || imageMagickWrites(ext) || !engine::path(Engine::imageMagick);
    return written ? ext : QStringLiteral("png");
}

}  // namespace pellora::FileConverter
