#include "convert/VectorConverters.h"

#include "convert/ExtensionSets.h"
#include "convert/ImageConverters.h"
#include "convert/Libraries.h"
#include "convert/NewFiles.h"
#include "convert/OutputNames.h"
#include "convert/SvgDrawings.h"
#include "convert/ToolRunner.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>

namespace pellora::FileConverter {

namespace {

// Like PDF pages: a side longer than this in pixels, after doubling, is refused before the
// picture is allocated.
constexpr double kLargestSide = 20000;

QString ghostscriptDevice(const QString& ext) {
    static const QHash<QString, QString> devices{
        {"pdf", "pdfwrite"}, {"png", "png16m"}, {"jpg", "jpeg"}, {"eps", "eps2write"}, {"ps", "ps2write"}};
    return devices.value(ext, QStringLiteral("pdfwrite"));
}

void drawPdf(svg::Drawing& drawing, const QSizeF& size, const QString& path, const QString& shownName) {
    QPdfWriter writer(path);
    writer.setResolution(72);  // one unit per point
    writer.setPageMargins(QMarginsF(), QPageLayout::Point);
    writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter;
    if (!painter.begin(&writer)) throw Failure("Couldn't write " + shownName);
    drawing.render(painter, QRectF(QPointF(), size));
    if (!painter.end()) throw Failure("Couldn't write " + shownName);
}

void drawImage(svg::Drawing& drawing, const QSizeF& size, const QString& ext, const QString& path,
               const QString& source, const QString& shownName) {
    const QList<QByteArray> writers = QImageWriter::imageFormatsForMimeType(imageTypeFor(ext).toLatin1());
    if (!canWriteImage(ext) || writers.isEmpty()) throw Failure("Couldn't render " + fileName(source));
    QImage picture((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) throw Failure("Couldn't render " + fileName(source));
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    drawing.render(painter, QRectF(QPointF(), size * 2));
    painter.end();
    if (!keepsTransparency(ext)) picture = overWhite(picture);
    QImageWriter writer(path, writers.first());
    if (!writer.write(picture)) throw Failure("Couldn't write " + shownName);
}

}  // namespace

QString rasterizeVector(const QString& source, const QString& to, bool temporary) {
    const std::unique_ptr<svg::Drawing> drawing =
        libraries::svg().read(drawingInFolder(readFile(source), folderOf(source), fileName(source)));
    const QSizeF size = drawing ? drawing->size() : QSizeF();
    if (!drawing || size.width() <= 0 || size.height() <= 0) throw Failure("Couldn't read " + fileName(source));
    const bool raster = to != "pdf";
    if (raster && !(size.width() * 2 <= kLargestSide && size.height() * 2 <= kLargestSide))
        throw TooLargeToRender(fileName(source) + " is too large to render: at most 20,000 pixels a side.");

    Outputs outputs;
    QString output, staged;
    if (temporary) {
        // An intermediate only read by the next step; it is written in place.
        output = staged = tempFile(source, to);
    } else {
        output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + "." + to);
        staged = outputs.staging(output);
    }
    try {
        if (to == "pdf") {
            drawPdf(*drawing, size, staged, fileName(output));
        } else {
            drawImage(*drawing, size, to, staged, source, fileName(output));
        }
    } catch (...) {
        if (temporary) QFile::remove(output);
        throw;
    }
    if (!temporary) outputs.place(staged, output);
    outputs.keep();
    return output;
}

namespace sync {

QString gzipSVG(const QString& source, bool unzip) {
    const QString ext = unzip ? QStringLiteral("svg") : QStringLiteral("svgz");
    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + "." + ext);
    const QString staged = outputs.staging(output);
    const QString script = unzip ? QStringLiteral(R"(gunzip -c "$0" > "$1")") : QStringLiteral(R"(gzip -9 -c "$0" > "$1")");
    run(QStringLiteral("/bin/sh"), {"-c", script, source, staged});
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QString ghostscript(const QString& source, const QString& ext) {
    const std::optional<QString> gs = engine::path(Engine::ghostscript);
    if (!gs) throw needsTool(Engine::ghostscript);
    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + "." + ext);
    const QString staged = outputs.staging(output);
    QStringList args{"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=" + ghostscriptDevice(ext),
                     ghostscriptOutputFile(staged)};
    if (ext == "png" || ext == "jpg") args << "-r200" << "-dFirstPage=1" << "-dLastPage=1" << "-dEPSCrop";
    // An absolute source can't be read as an option; "%" is doubled in the output's name and the
    // staging name has none.
    args << source;
    run(*gs, args, {}, Messages::standardError, {}, documentLimit(Engine::ghostscript, source));
    requireMade(staged, engine::title(Engine::ghostscript), source);
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

}  // namespace sync

QFuture<QString> gzipSVG(const QString& source, bool unzip) {
    return background([=] { return sync::gzipSVG(source, unzip); });
}

QFuture<QString> ghostscript(const QString& source, const QString& ext) {
    return background([=] { return sync::ghostscript(source, ext); });
}

}  // namespace pellora::FileConverter
