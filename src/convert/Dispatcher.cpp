#include "convert/Dispatcher.h"

#include "convert/Archives.h"
#include "convert/DataConversions.h"
#include "convert/DocumentConverters.h"
#include "convert/ExtensionSets.h"
#include "convert/FileActions.h"
#include "convert/ImageConverters.h"
#include "convert/MediaConverters.h"
#include "convert/MediaExport.h"
#include "convert/ModelConverter.h"
#include "convert/NewFiles.h"
#include "convert/OutputNames.h"
#include "convert/PhotoDecoders.h"
#include "convert/Routing.h"
#include "convert/Sources.h"
#include "convert/StyledText.h"
#include "convert/SubtitleConverter.h"
#include "convert/SvgDrawings.h"
#include "convert/TableConversions.h"
#include "convert/VectorConverters.h"

#include "platform/SystemError.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>

#include <initializer_list>

namespace pellora::FileConverter {

namespace {

bool isOneOf(const QString& text, std::initializer_list<const char*> options) {
    for (const char* option : options)
        if (text == QLatin1String(option)) return true;
    return false;
}

// An intermediate file of a two-step route, removed once the second step has read it.
class Intermediate {
public:
    explicit Intermediate(QString path) : m_path(std::move(path)) {}
    ~Intermediate() { QFile::remove(m_path); }
    Intermediate(const Intermediate&) = delete;
    Intermediate& operator=(const Intermediate&) = delete;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The picture ImageMagick reads (or a camera raw photo developed), upright, as a PNG in the
// temporary folder.
QString decodedByImageMagick(const QString& source) {
    const QImage upright = isRawPhoto(source) ? picture(source) : magickPicture(source);
    if (upright.isNull()) throw Failure("Couldn't read " + fileName(source));
    const QString png = tempFile(source, "png");
    if (!upright.save(png, "PNG")) {
        QFile::remove(png);
        throw platform::SystemError("Couldn't write " + png + ".");
    }
    return png;
}

QString fromImage(const QString& source, const QString& sourceExt, const Format& to) {
    // What the image plugins don't read, ImageMagick reads (upright, its first picture).
    // A camera raw photo is developed first, and then read like those.
    const bool raw = isRawPhoto(source);
    const bool plugins = imageReadExts().contains(sourceExt) && !raw;
    if (to.id == "webp") {
        if (plugins) return sync::webp(source);
        const Intermediate png(decodedByImageMagick(source));
        return sync::webp(png.path(), source);
    }
    const bool written = to.ext == "pdf" || canWriteImage(to.ext);
    // ImageMagick writes what the app doesn't, and the app's formats from a picture only it reads
    // unless the app must (PDF, icons): it keeps the photo's Exif block and colour profile.
    const bool inApp = written && (plugins || raw || isOneOf(to.ext, {"pdf", "ico", "icns"}) || !imageMagickWrites(to.ext));
    if (!inApp) return sync::magick(source, to.ext);
    if (isOneOf(to.ext, {"ico", "icns"})) return icon(source, to.ext);
    if (to.ext == "pdf") return imageToPDF(source);
    return image(source, to.ext, std::nullopt, false, QString());
}

// ImageMagick draws the drawing as it keeps to its folder, from a copy of its own.
QString magickDrawing(const QString& source, const QString& ext) {
    const TempFolder copy;
    const QString drawing = copy.path() + "/drawing.svg";
    QFile file(drawing);
    const QByteArray bytes = drawingInFolder(readFile(source), folderOf(source), fileName(source));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw platform::SystemError("Couldn't write " + drawing + ": " + file.errorString() + ".");
    file.close();
    return sync::magick(drawing, ext, source);
}

QString fromVector(const QString& source, const Format& to) {
    if (isOneOf(to.ext, {"svgz", "svg"})) return sync::gzipSVG(source, to.ext == "svg");
    if (to.id == "webp") {
        const Intermediate png(rasterizeVector(source, "png", true));
        return sync::webp(png.path(), source);
    }
    if (!canWriteImage(to.ext) && to.ext != "pdf") {
        std::optional<Intermediate> png;
        try {
            png.emplace(rasterizeVector(source, "png", true));
        } catch (const TooLargeToRender&) {
            throw;
        } catch (...) {
            // What the rasterizer can't read goes to ImageMagick itself, as below.
            return magickDrawing(source, to.ext);
        }
        return sync::magick(png->path(), to.ext, source);
    }
    try {
        return rasterizeVector(source, to.ext);
    } catch (const TooLargeToRender&) {
        throw;
    } catch (...) {
        // The rasterizer reads only plain SVG; ImageMagick, when there, gets a second try and its
        // error is the one that counts.
        if (!engine::path(Engine::imageMagick)) throw;
    }
    return magickDrawing(source, to.ext);
}

QStringList fromPdf(const QString& source, const Format& to) {
    if (to.ext == "txt") return {pdfToText(source)};
    if (isOneOf(to.ext, {"docx", "rtf", "html", "odt"})) {
        QTextDocument text;
        text.setPlainText(pdfText(source));
        return {writeAttributed(text, source, to.ext)};
    }
    if (to.ext == "epub") return {sync::ebook(source, "epub")};
    if (!isOneOf(to.ext, {"eps", "ps"}) && !canWriteImage(to.ext)) {
        // Pages rendered as PNG in a folder of their own (named as they would be beside the
        // source), then written by ImageMagick beside the source.
        const TempFolder pages;
        const QString alias = pages.path() + "/" + fileName(source);
        if (!QFile::link(source, alias)) throw Failure("Couldn't read " + fileName(source));
        QStringList written;
        try {
            for (const QString& png : pdfToImages(alias, "png"))
                written << sync::magick(png, to.ext, folderOf(source) + "/" + fileName(png));
        } catch (...) {
            for (const QString& made : written) QFile::remove(made);
            throw;
        }
        return written;
    }
    if (!isOneOf(to.ext, {"eps", "ps"})) return pdfToImages(source, to.ext);
    return {sync::ghostscript(source, to.ext)};
}

QString fromDocument(const QString& source, const Format& to) {
    if (isOneOf(to.ext, {"epub", "md"})) return sync::pandoc(source, to.ext, false);
    if (to.ext == "pdf") {
        // Qt lays out the text and HTML it reads; every other document is LibreOffice's to print.
        if (const auto text = readDocument(source, false)) return attributedToPDF(*text, source);
        return sync::office(source, "pdf");
    }
    return textutil(source, to.ext, false);
}

QString fromMarkdown(const QString& source, const Format& to) {
    const bool pandoc = engine::path(Engine::pandoc).has_value() && to.ext != "txt";
    if (pandoc && to.ext == "pdf") {
        // The page lies in the temporary folder; what it names is the Markdown's, in its folder.
        const Intermediate html(sync::pandoc(source, "html", true));
        const auto text = readDocument(html.path(), false, folderOf(source));
        return attributedToPDF(*text, source);
    }
    if (pandoc) return sync::pandoc(source, to.ext, false);
    if (to.ext == "pdf") {
        const auto text = readDocument(source, true);
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(12);
        text->setDefaultFont(font);
        return attributedToPDF(*text, source);
    }
    return textutil(source, to.ext, true);
}

QString fromVideo(const QString& source, const QString& sourceExt, const Format& to) {
    if (avVideoExts().contains(sourceExt) && !isOneOf(to.id, {"mp3", "webm", "mkv", "avi"})) {
        if (to.id == "gif") return sync::videoToGIF(source);
        return sync::exportMedia(source, to, std::nullopt, QString());
    }
    return sync::ffmpegVideo(source, to);
}

QString fromAudio(const QString& source, const QString& sourceExt, const Format& to) {
    if (afAudioExts().contains(sourceExt) && !isOneOf(to.id, {"mp3", "ogg", "opus"}))
        return sync::audio(source, to);
    return sync::ffmpegAudio(source, to);
}

QString fromSubtitle(const QString& source, const QString& sourceExt, const Format& to) {
    if (to.id != "ass" && isOneOf(sourceExt, {"srt", "vtt"})) return subtitle(source, to.ext);
    return sync::ffmpeg({"-i", source}, source, to.ext, QString());
}

}  // namespace

namespace sync {

QStringList convert(const QString& source, const Format& to) {
    if (to.missing) throw needsTool(*to.missing);
    requireRegularFile(source);
    const QString ext = pathExtension(source).toLower();
    switch (kind(source)) {
    case Kind::image: return {fromImage(source, ext, to)};
    case Kind::vector: return {fromVector(source, to)};
    case Kind::postscript: return {sync::ghostscript(source, to.ext)};
    case Kind::pdf: return fromPdf(source, to);
    case Kind::document: return {fromDocument(source, to)};
    case Kind::markdown: return {fromMarkdown(source, to)};
    case Kind::spreadsheet:
        if (isOneOf(ext, {"csv", "tsv"}) && isOneOf(to.ext, {"csv", "tsv", "json", "html", "xlsx"}))
            return {sync::table(source, to.ext)};
        // LibreOffice writes neither; it writes the cells as text that the table writers take.
        if (isOneOf(to.ext, {"tsv", "json"})) return {sync::workbookTable(source, to.ext)};
        return {sync::office(source, to.ext)};
    case Kind::presentation: return {sync::office(source, to.ext)};
    case Kind::data: return {data(source, to.ext)};
    case Kind::ebook: return {sync::ebook(source, to.ext)};
    case Kind::video: return {fromVideo(source, ext, to)};
    case Kind::audio: return {fromAudio(source, ext, to)};
    case Kind::subtitle: return {fromSubtitle(source, ext, to)};
    case Kind::archive: return {sync::archive(source, to)};
    case Kind::model: return {model(source, to.ext)};
    case Kind::other: break;
    }
    throw Failure("Can't convert " + fileName(source));
}

}  // namespace sync

QFuture<QStringList> convert(const QString& source, const Format& to) {
    return background([source, to] { return sync::convert(source, to); });
}

}  // namespace pellora::FileConverter
