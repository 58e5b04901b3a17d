#include "convert/ExtensionSets.h"

#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>

#include <atomic>
#include <initializer_list>

namespace pellora::FileConverter {

namespace {

// Building either set loads every image plugin.
std::atomic<bool> g_readsListed{false}, g_writesListed{false};

QSet<QString> setOf(std::initializer_list<const char*> members) {
    QSet<QString> s;
    for (const char* m : members) s.insert(QString::fromLatin1(m));
    return s;
}

}  // namespace

const QSet<QString>& magickOnlyExts() {
    static const QSet<QString> s =
        setOf({"xcf", "qoi", "pcx", "ppm", "pgm", "pam", "mng", "xpm", "xbm", "wbmp", "jxl", "apng", "hdr"});
    return s;
}

const QSet<QString>& documentExts() {
    static const QSet<QString> s = setOf({"txt", "text", "rtf", "rtfd", "html", "htm", "doc", "docx", "docm", "dotx",
                                          "odt", "webarchive", "wordml"});
    return s;
}

const QSet<QString>& spreadsheetExts() {
    static const QSet<QString> s = setOf({"xlsx", "xlsm", "xls", "xlt", "ods", "fods", "numbers", "csv", "tsv"});
    return s;
}

const QSet<QString>& presentationExts() {
    static const QSet<QString> s = setOf({"pptx", "pptm", "ppsx", "potx", "ppt", "odp", "fodp", "key"});
    return s;
}

const QSet<QString>& ebookExts() {
    static const QSet<QString> s = setOf({"epub", "kepub", "mobi", "azw", "azw3", "azw4", "fb2", "cbz", "cbr",
                                          "htmlz", "txtz", "lit", "lrf", "pdb"});
    return s;
}

const QSet<QString>& avVideoExts() {
    static const QSet<QString> s = setOf({"mp4", "mov", "m4v", "3gp"});
    return s;
}

const QSet<QString>& ffVideoExts() {
    static const QSet<QString> s =
        setOf({"mkv", "webm", "avi", "wmv", "flv", "mpeg", "mpg", "ts", "m2ts", "mts", "ogv", "vob", "f4v"});
    return s;
}

const QSet<QString>& afAudioExts() {
    static const QSet<QString> s =
        setOf({"m4a", "aac", "wav", "aiff", "aif", "aifc", "flac", "caf", "mp3", "m4r", "amr"});
    return s;
}

const QSet<QString>& ffAudioExts() {
    static const QSet<QString> s =
        setOf({"ogg", "oga", "opus", "wma", "ape", "wv", "tta", "dsf", "dff", "dts", "ac3", "eac3", "mka"});
    return s;
}

const QSet<QString>& archiveExts() {
    static const QSet<QString> s = setOf({"zip", "7z", "rar", "tar", "gz", "tgz", "bz2", "tbz", "tbz2", "xz", "txz",
                                          "iso", "cab", "lzh", "lha", "xar", "cpio"});
    return s;
}

const QSet<QString>& modelExts() {
    static const QSet<QString> s = setOf({"obj", "stl", "ply", "usd", "usdz", "usda", "usdc", "abc"});
    return s;
}

const QSet<QString>& imageReadExts() {
    static const QSet<QString> s = [] {
        QSet<QString> exts;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            exts.insert(QString::fromLatin1(format).toLower());
        const QMimeDatabase db;
        for (const QByteArray& name : QImageReader::supportedMimeTypes()) {
            const QMimeType type = db.mimeTypeForName(QString::fromLatin1(name));
            for (const QString& suffix : type.suffixes()) exts.insert(suffix.toLower());
        }
        return exts;
    }();
    g_readsListed = true;
    return s;
}

const QSet<QString>& imageWriteIDs() {
    static const QSet<QString> s = [] {
        QSet<QString> ids;
        for (const QByteArray& name : QImageWriter::supportedMimeTypes()) ids.insert(QString::fromLatin1(name));
        return ids;
    }();
    g_writesListed = true;
    return s;
}

bool imagePluginsListed() { return g_readsListed && g_writesListed; }

QString imageTypeFor(const QString& ext) {
    if (ext.isEmpty()) return {};
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName("x." + ext);
    return types.isEmpty() ? QString() : types.first().name();
}

bool canWriteImage(const QString& ext) {
    const QString type = imageTypeFor(ext);
    return !type.isEmpty() && imageWriteIDs().contains(type);
}

}  // namespace pellora::FileConverter
