#include "convert/Routing.h"

#include "convert/DocumentConverters.h"
#include "convert/ExtensionSets.h"
#include "convert/ImageConverters.h"
#include "convert/ModelConverter.h"
#include "convert/OutputNames.h"
#include "convert/PhotoDecoders.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <initializer_list>
#include <mutex>
#include <utility>

namespace pellora::FileConverter {

namespace {

// One slot of a route's tool list: a tool, or nullopt for the in-app way.
using Tools = std::vector<std::optional<Engine>>;
constexpr std::nullopt_t inApp = std::nullopt;

// A format whose `missing` is the first tool of the list when the list holds no in-app way and
// none of its tools is installed.
Format t(const QString& id, const QString& label, const QString& ext, const Tools& tools) {
    Format f{id, ext.isNull() ? id : ext, label.isNull() ? id.toUpper() : label, std::nullopt};
    for (const auto& slot : tools) {
        if (!slot || engine::path(*slot)) return f;
    }
    if (!tools.empty()) f.missing = tools.front();
    return f;
}

Format t(const QString& id, const Tools& tools) { return t(id, QString(), QString(), tools); }
Format t(const QString& id, const QString& label, const Tools& tools) { return t(id, label, QString(), tools); }

// A route only ImageMagick can write: offered when the installed ImageMagick lists a writer for
// the format, or (needing it) when none is installed; never when the one here can't write it.
void addMagickRoute(std::vector<Format>& routes, const Format& format) {
    if (!engine::path(Engine::imageMagick) || imageMagickWrites(format.ext)) routes.push_back(format);
}

bool isOneOf(const QString& ext, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (ext == QLatin1String(n)) return true;
    return false;
}

std::vector<Format> imageRoutes(const QString& source) {
    // The image plugins read the source, or ImageMagick does: a picture the installed one doesn't
    // read has no route, and without one the formats only it reads need it.
    // A camera raw photo is developed first (by LibRaw's tool), and then goes on as one the
    // plugins read; without the developer every route needs it.
    const bool raw = rawPhotoExts().contains(source);
    const bool developed = raw && rawDeveloperInstalled();
    const bool plugins = imageReadExts().contains(source) && !raw;
    const bool magick = engine::path(Engine::imageMagick).has_value();
    if (!plugins && !raw && magick && !imageMagickReads(source)) return {};
    std::vector<Format> r;
    // What the app writes (PDF and icons included) goes through the source's reader; anything
    // else is ImageMagick's to write.
    const auto io = [&](const QString& ext, const QString& label = QString()) {
        const Tools developer{Engine::libraw};
        if (ext == "pdf" || canWriteImage(ext)) {
            r.push_back(t(ext, label, plugins ? Tools{inApp} : raw ? developer : Tools{Engine::imageMagick}));
        } else {
            addMagickRoute(r, t(ext, label, raw && !developed ? developer : Tools{Engine::imageMagick}));
        }
    };
    io("jpg", "JPEG");
    io("png");
    io("pdf");
    if (raw && !developed) {
        r.push_back(t("webp", {Engine::libraw}));
    } else if (plugins || raw) {
        r.push_back(t("webp", {Engine::cwebp, Engine::ffmpeg, Engine::imageMagick}));
    } else if (!magick || imageMagickWrites("webp") || engine::path(Engine::cwebp) || engine::path(Engine::ffmpeg)) {
        // Read by ImageMagick first, whichever tool then writes it.
        r.push_back(t("webp", {Engine::imageMagick}));
    }
    for (const char* ext : {"heic", "gif", "tiff", "avif", "bmp", "ico", "icns", "psd"}) io(ext);
    io("jp2", "JPEG 2000");
    io("tga");
    io("exr");
    return r;
}

std::vector<Format> vectorRoutes(const QString& source) {
    const Tools raster{inApp, Engine::imageMagick};
    std::vector<Format> r{t("png", raster), t("jpg", "JPEG", raster), t("pdf", raster),
                          t("webp", {Engine::cwebp, Engine::ffmpeg, Engine::imageMagick})};
    // The rasterised picture goes to ImageMagick for what the image plugins can't write.
    if (canWriteImage("heic")) {
        r.push_back(t("heic", raster));
    } else {
        addMagickRoute(r, t("heic", {Engine::imageMagick}));
    }
    r.push_back(t("tiff", raster));
    r.push_back(source == "svg" ? t("svgz", "SVGZ", {inApp}) : t("svg", "SVG", {inApp}));
    return r;
}

std::vector<Format> dataRoutes(const QString& source) {
    const Tools none{inApp};
    if (source == "json")
        return {t("csv", none), t("yaml", none), t("plist", none), t("jsonl", "JSONL", none), t("xml", none)};
    if (source == "jsonl" || source == "ndjson") return {t("json", none), t("csv", none)};
    if (source == "plist") return {t("json", none), t("xml", "XML plist", none)};
    return {};
}

std::vector<Format> ebookRoutes(const QString& source) {
    const Tools calibre{Engine::calibre};
    const Tools text = isOneOf(source, {"epub", "fb2"}) ? Tools{Engine::calibre, Engine::pandoc} : calibre;
    return {t("pdf", calibre),        t("epub", calibre),          t("docx", "Word", text),
            t("txt", "Text", text),   t("html", text),             t("mobi", calibre),
            t("azw3", "AZW3", calibre), t("kepub", "Kobo", calibre)};
}

std::vector<Format> videoRoutes(const QString&) {
    // Every video route runs FFmpeg here, the in-app ones (exports by preset) included.
    const Tools ff{Engine::ffmpeg};
    return {t("mp4", ff),  t("mp3", ff),          t("gif", ff),
            t("mov", ff),  t("m4a", "Audio", ff), t("webm", ff),
            t("720p", "720p", "mp4", ff),          t("hevc", "HEVC", "mp4", ff),
            t("mkv", ff),  t("avi", ff),          t("m4v", ff)};
}

std::vector<Format> audioRoutes(const QString&) {
    // The system audio converter's routes are FFmpeg's here too.
    const Tools ff{Engine::ffmpeg};
    return {t("mp3", ff),  t("wav", ff),  t("m4a", ff),
            t("flac", ff), t("aiff", ff), t("ogg", ff),
            t("alac", "ALAC", "m4a", ff), t("opus", ff), t("caf", ff)};
}

}  // namespace

Kind kind(const QString& path) {
    const QString ext = pathExtension(path).toLower();
    if (ext == "pdf") return Kind::pdf;
    if (isOneOf(ext, {"svg", "svgz"})) return Kind::vector;
    if (isOneOf(ext, {"eps", "ps", "ai"})) return Kind::postscript;
    if (isOneOf(ext, {"md", "markdown"})) return Kind::markdown;
    if (isOneOf(ext, {"json", "jsonl", "ndjson", "plist", "yaml", "yml", "xml"})) return Kind::data;
    if (isOneOf(ext, {"srt", "vtt", "ass", "ssa"})) return Kind::subtitle;
    if (documentExts().contains(ext)) return Kind::document;
    if (spreadsheetExts().contains(ext)) return Kind::spreadsheet;
    if (presentationExts().contains(ext)) return Kind::presentation;
    if (ebookExts().contains(ext)) return Kind::ebook;
    if (avVideoExts().contains(ext) || ffVideoExts().contains(ext)) return Kind::video;
    if (afAudioExts().contains(ext) || ffAudioExts().contains(ext)) return Kind::audio;
    if (archiveExts().contains(ext)) return Kind::archive;
    if (modelExts().contains(ext)) return Kind::model;
    if (imageReadExts().contains(ext) || magickOnlyExts().contains(ext) || imageMagickReads(ext) ||
        rawPhotoExts().contains(ext))
        return Kind::image;
    return Kind::other;
}

std::vector<Format> routes(const QString& path) {
    const QString source = pathExtension(path).toLower();
    const Tools none{inApp};
    const Tools office{Engine::libreOffice};
    switch (kind(path)) {
    case Kind::image: return imageRoutes(source);
    case Kind::vector: return vectorRoutes(source);
    case Kind::postscript: {
        const Tools gs{Engine::ghostscript};
        return {t("pdf", gs), t("png", gs), t("jpg", "JPEG", gs)};
    }
    case Kind::pdf: {
        // Qt writes HTML and OpenDocument text itself; Word and RTF come from LibreOffice. Pages
        // are rendered in-app; HEIC is then ImageMagick's to write unless the plugins can. Pandoc
        // reads no PDF: an EPUB is calibre's.
        std::vector<Format> r{t("docx", "Word", office), t("jpg", "JPEG", none), t("png", none),
                              t("txt", "Text", none),    t("html", none),        t("rtf", office),
                              t("tiff", none)};
        if (canWriteImage("heic")) {
            r.push_back(t("heic", none));
        } else {
            addMagickRoute(r, t("heic", {Engine::imageMagick}));
        }
        r.insert(r.end(), {t("odt", none), t("epub", {Engine::calibre}), t("eps", {Engine::ghostscript}),
                           t("ps", {Engine::ghostscript})});
        return r;
    }
    case Kind::document: {
        // Nothing here reads a web archive, nor an RTFD bundle (a folder).
        if (isOneOf(source, {"webarchive", "rtfd"})) return {};
        // Qt reads plain text and HTML; every other document, and Word and RTF out, need LibreOffice.
        const Tools read = isOneOf(source, {"txt", "text", "html", "htm"}) ? none : office;
        std::vector<Format> r{t("pdf", read),  t("docx", "Word", office), t("txt", "Text", read),
                              t("html", read), t("rtf", office),          t("doc", office),
                              t("odt", read)};
        // Pandoc reads the document, or the Word document LibreOffice makes of it.
        for (const auto& [id, label] : {std::pair{"epub", QString()}, std::pair{"md", QString("Markdown")}}) {
            if (pandocReads(source)) {
                r.push_back(t(id, label, {Engine::pandoc}));
            } else if (pandocReadsThroughWord(source)) {
                Format f = t(id, label, {Engine::pandoc});
                if (!f.missing && !engine::path(Engine::libreOffice)) f.missing = Engine::libreOffice;
                r.push_back(f);
            }
        }
        return r;
    }
    case Kind::markdown: {
        const Tools word{Engine::pandoc, Engine::libreOffice};
        return {t("pdf", none), t("html", none), t("docx", "Word", word), t("txt", "Text", none),
                t("rtf", word), t("odt", none),  t("epub", {Engine::pandoc})};
    }
    case Kind::spreadsheet: {
        const Tools table = isOneOf(source, {"csv", "tsv"}) ? none : office;
        return {t("pdf", office), t("xlsx", "Excel", table), t("csv", table), t("tsv", table),
                t("json", table), t("html", table),          t("ods", office)};
    }
    case Kind::presentation:
        return {t("pdf", office), t("pptx", "PowerPoint", office), t("png", office), t("odp", office)};
    case Kind::data: return dataRoutes(source);
    case Kind::ebook: return ebookRoutes(source);
    case Kind::video: return videoRoutes(source);
    case Kind::audio: return audioRoutes(source);
    case Kind::subtitle: {
        const Tools text = isOneOf(source, {"srt", "vtt"}) ? none : Tools{Engine::ffmpeg};
        return {t("srt", text), t("vtt", "WebVTT", text), t("ass", {Engine::ffmpeg})};
    }
    case Kind::archive:
        return {t("extract", "Extract", "", none), t("zip", none),
                t("7z", none),                     t("tar", none),
                t("tar.gz", "TAR.GZ", none),       t("tar.xz", "TAR.XZ", none)};
    case Kind::model: {
        // USD and Alembic have no converter here: neither offered as targets nor converted from.
        if (!canReadModel(source)) return {};
        std::vector<Format> r;
        for (const char* ext : {"obj", "stl", "ply", "usdc", "usda"})
            if (canWriteModel(ext)) r.push_back(t(ext, {Engine::assimp}));
        return r;
    }
    case Kind::other: return {};
    }
    return {};
}

QString canonical(const QString& ext) {
    static const QHash<QString, QString> aliases{{"jpeg", "jpg"}, {"tif", "tiff"},    {"aif", "aiff"},
                                                 {"htm", "html"}, {"text", "txt"},    {"markdown", "md"},
                                                 {"yml", "yaml"}, {"ndjson", "jsonl"}};
    return aliases.value(ext, ext);
}

std::vector<Format> targets(const QString& path) {
    const QString own = canonical(pathExtension(path).toLower());
    std::vector<Format> ready, needing;
    for (Format& f : routes(path)) {
        if (f.id == own) continue;
        (f.missing ? needing : ready).push_back(std::move(f));
    }
    ready.insert(ready.end(), std::make_move_iterator(needing.begin()), std::make_move_iterator(needing.end()));
    return ready;
}

bool formatsLearnt() { return imagePluginsListed() && imageMagickListed(); }

void learnFormats(QObject* context, std::function<void()> then) {
    struct Waiting {
        QPointer<QObject> context;
        bool bound = false;  // to a context, whose end cancels it
        std::function<void()> then;
    };
    static std::mutex lock;
    static bool learning = false;
    static std::vector<Waiting> waiting;
    {
        std::lock_guard held(lock);
        if (then) waiting.push_back({context, context != nullptr, std::move(then)});
        if (learning) return;
        learning = true;
    }
    threads().start([] {
        imageReadExts();
        imageWriteIDs();
        learnImageMagick();
        std::vector<Waiting> done;
        {
            std::lock_guard held(lock);
            learning = false;
            done.swap(waiting);
        }
        QCoreApplication* app = QCoreApplication::instance();
        for (Waiting& w : done)
            if (app)
                QMetaObject::invokeMethod(app, [w = std::move(w)] {
                    if (w.context || !w.bound) w.then();
                }, Qt::QueuedConnection);
    });
}

}  // namespace pellora::FileConverter
