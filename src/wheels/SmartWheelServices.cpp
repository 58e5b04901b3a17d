#include "wheels/SmartWheelServices.h"

#include "convert/Archives.h"
#include "convert/Engine.h"
#include "convert/ExtensionSets.h"
#include "convert/FileActions.h"
#include "convert/ImageConverters.h"
#include "convert/MediaExport.h"
#include "convert/Routing.h"
#include "dashboard/Shelf.h"

#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

namespace pellora::smart_wheel {

namespace {

QString pathOf(const QUrl& url) { return url.toLocalFile(); }
QUrl urlOf(const QString& path) { return QUrl::fromLocalFile(path); }

QStringList pathsOf(const std::vector<QUrl>& urls) {
    QStringList out;
    for (const QUrl& u : urls) out << pathOf(u);
    return out;
}

ConvertFormat forWheel(const FileConverter::Format& f) {
    ConvertFormat out{f.id, f.ext, f.label, std::nullopt};
    if (f.missing) out.missing = ConvertFormat::Tool{engine::title(*f.missing), engine::install(*f.missing)};
    return out;
}

// The converters that exist so far, reached as the conversion dispatcher will reach them; every
// other route says it isn't there yet rather than writing something else.
std::vector<QUrl> convertOne(const QUrl& source, const ConvertFormat& format) {
    const QString path = pathOf(source);
    switch (FileConverter::kind(path)) {
    case FileKind::archive:
        return {urlOf(FileConverter::sync::archive(path, {format.id, format.ext, format.label, std::nullopt}))};
    case FileKind::image:
        if (format.id == QLatin1String("pdf")) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QImage picture = reader.read();
            if (picture.isNull())
                throw FileConverter::Failure(QStringLiteral("Couldn't read ") + source.fileName());
            return {urlOf(FileConverter::pdf({picture}, path))};
        }
        if (FileConverter::canWriteImage(format.ext) &&
            FileConverter::imageReadExts().contains(QFileInfo(path).suffix().toLower()))
            return {urlOf(FileConverter::image(path, format.ext, std::nullopt, false, QString()))};
        break;
    default:
        break;
    }
    throw FileConverter::Failure(QStringLiteral("Converting to ") + format.label + QStringLiteral(" isn't available yet."));
}

}  // namespace

SmartWheelServices systemServices() {
    SmartWheelServices s;
    s.kind = [](const QUrl& file) { return FileConverter::kind(pathOf(file)); };
    s.targets = [](const QUrl& file) {
        std::vector<ConvertFormat> out;
        for (const auto& f : FileConverter::targets(pathOf(file))) out.push_back(forWheel(f));
        return out;
    };
    s.convert = convertOne;
    s.zip = [](const std::vector<QUrl>& files) { return urlOf(FileConverter::sync::zip(pathsOf(files))); };
    s.shrinkImage = [](const QUrl& file) { return urlOf(FileConverter::shrinkImage(pathOf(file))); };
    s.grayscale = [](const QUrl& file) {
        const QString path = pathOf(file);
        return urlOf(FileConverter::image(path, FileConverter::writableExt(path), std::nullopt, true,
                                          QStringLiteral(" (gray)")));
    };
    s.imagesToPDF = [](const std::vector<QUrl>& files) { return urlOf(FileConverter::imagesToPDF(pathsOf(files))); };
    s.reducePDF = [](const QUrl& file) { return urlOf(FileConverter::reducePDF(pathOf(file))); };
    s.mergePDFs = [](const std::vector<QUrl>& files) { return urlOf(FileConverter::mergePDFs(pathsOf(files))); };
    s.splitPDF = [](const QUrl& file) {
        std::vector<QUrl> out;
        for (const QString& page : FileConverter::splitPDF(pathOf(file))) out.push_back(urlOf(page));
        return out;
    };
    s.compressVideo = [](const QUrl& file) { return urlOf(FileConverter::sync::compressVideo(pathOf(file))); };
    s.shelfPaste = [](const QMimeData& data) { return Shelf::shared().paste(data); };
    return s;
}

}  // namespace pellora::smart_wheel
