/*
 * Connects the wheel's services to FileConverter and the shelf through small lambdas that turn
 * URLs into local paths on the way in and back on the way out. The wheel calls formatsReady, kind,
 * targets and shelfPaste on the main thread, whereas convert and the file actions run on the pool
 * thread of work(). Exceptions aren't caught here, so they reach work() and become its failure
 * toast.
 */
#include "wheels/SmartWheelServices.h"

#include "convert/Archives.h"
#include "convert/Dispatcher.h"
#include "convert/Engine.h"
#include "convert/FileActions.h"
#include "convert/ImageConverters.h"
#include "convert/MediaExport.h"
#include "convert/Routing.h"
#include "dashboard/Shelf.h"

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

// A missing engine becomes its title and install command, so the wheel can word its message
// without knowing the Engine type.
ConvertFormat forWheel(const FileConverter::Format& f) {
    ConvertFormat out{f.id, f.ext, f.label, std::nullopt};
    if (f.missing) out.missing = ConvertFormat::Tool{engine::title(*f.missing), engine::install(*f.missing)};
    return out;
}

// The wheel's format as the routing made it: its tool is matched back by the title shown.
FileConverter::Format fromWheel(const ConvertFormat& f) {
    FileConverter::Format out{f.id, f.ext, f.label, std::nullopt};
    // Titles have to differ between engines: the loop doesn't stop at a match, so the last of two
    // equal titles would win, and an unknown title leaves `missing` empty. convertSlot() converts
    // only formats with nothing missing, so this is skipped on that path.
    if (f.missing)
        for (Engine e : allEngines)
            if (engine::title(e) == f.missing->title) out.missing = e;
    return out;
}

std::vector<QUrl> convertOne(const QUrl& source, const ConvertFormat& format) {
    std::vector<QUrl> out;
    for (const QString& written : FileConverter::sync::convert(pathOf(source), fromWheel(format)))
        out.push_back(urlOf(written));
    return out;
}

}  // namespace

SmartWheelServices systemServices() {
    SmartWheelServices s;
    s.formatsReady = [](QObject* context, std::function<void()> then) {
        // When the formats are known `then` is dropped uncalled; otherwise learnFormats() takes
        // over both the callback and its context.
        if (FileConverter::formatsLearnt()) return true;
        FileConverter::learnFormats(context, std::move(then));
        return false;
    };
    // The wheel asks on the main thread, which never waits for ImageMagick.
    s.kind = [](const QUrl& file) {
        // Has to be a named local declared before the call: an unnamed temporary would be
        // destroyed at the semicolon and no longer cover the line below.
        const FileConverter::KeptListingsOnly kept;
        return FileConverter::kind(pathOf(file));
    };
    s.targets = [](const QUrl& file) {
        const FileConverter::KeptListingsOnly kept;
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
    s.shelfPaste = [](const QMimeData& data, std::function<void(SmartWheelServices::ShelfPaste)> done) {
        // The shelf's result is cut down to a flag and one sentence, which handToShelf() words
        // into a toast, so the shelf's own types don't reach the wheel.
        Shelf::shared().paste(data, Shelf::Report::toCaller, [done = std::move(done)](const Shelf::PasteResult& r) {
            done(SmartWheelServices::ShelfPaste{r.added, r.problems()});
        });
    };
    return s;
}

}  // namespace pellora::smart_wheel
