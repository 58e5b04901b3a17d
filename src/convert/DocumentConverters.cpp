#include "convert/DocumentConverters.h"

#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include "convert/NewFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

namespace pellora::FileConverter {

QString requireTool(Engine tool) {
    if (std::optional<QString> found = engine::path(tool)) return *found;
    throw Failure("Needs " + engine::title(tool) + ". Install it with: " + engine::install(tool));
}

QString libreOfficeInto(const QString& input, const QString& convertTo, const QString& outFolder,
                        const QString& name) {
    const QString tool = requireTool(Engine::libreOffice);
    const TempFolder profile;
    sync::run(tool, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded),
                     "--headless", "--convert-to", convertTo, "--outdir", outFolder, input});
    const QStringList made =
        QDir(outFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (made.isEmpty()) throw Failure("LibreOffice couldn't convert " + name);
    return outFolder + "/" + made.front();
}

namespace {

// The page with each picture, font or style sheet it names inside `folder` put into it as a data
// address, so the one file shows what the folder held. Names that leave the folder, or that
// aren't files there, stay as they are.
QByteArray withResourcesInside(QByteArray page, const QString& folder) {
    static const QRegularExpression reference(
        QStringLiteral(R"((\s(?:src|href|xlink:href)\s*=\s*")([^"#?:]+)(")|(url\(\s*['"]?)([^'")#?:]+)(['"]?\s*\)))"));
    const QString inside = QFileInfo(folder).canonicalFilePath() + "/";
    const QMimeDatabase types;
    QString text = QString::fromUtf8(page);
    QString out;
    qsizetype last = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int at = m.capturedLength(2) ? 2 : 5;
        const QString file = QFileInfo(folder + "/" + QUrl::fromPercentEncoding(m.captured(at).toUtf8())).canonicalFilePath();
        const QString type = file.isEmpty() ? QString() : types.mimeTypeForFile(file).name();
        const bool embeddable = type.startsWith("image/") || type.startsWith("font/") || type == "text/css" ||
                                type.startsWith("application/font") || type.startsWith("application/vnd.ms-opentype");
        if (!file.startsWith(inside) || !QFileInfo(file).isFile() || !embeddable) continue;
        out += QStringView(text).sliced(last, m.capturedStart(at) - last);
        out += "data:" + type + ";base64," + QString::fromLatin1(readFile(file).toBase64());
        last = m.capturedEnd(at);
    }
    out += QStringView(text).sliced(last);
    return out.toUtf8();
}

// calibre writes HTML only as HTMLZ, the page and its pictures packed: the page is taken out with
// its pictures put into it, so the one file beside the book shows them.
QString ebookAsHtml(const QString& tool, const QString& source) {
    const TempFolder work;
    const QString htmlz = work.path() + "/book.htmlz";
    sync::run(tool, {source, htmlz, "--htmlz-class-style=inline"});
    const QString unpacked = work.path() + "/book";
    QDir().mkpath(unpacked);
    sync::run(QStringLiteral("/usr/bin/bsdtar"), {"-xf", htmlz, "-C", unpacked});
    if (!QFileInfo::exists(unpacked + "/index.html")) throw Failure("calibre couldn't convert " + fileName(source));
    return writeNewFile(folderOf(source) + "/" + stem(source) + ".html",
                        withResourcesInside(readFile(unpacked + "/index.html"), unpacked));
}

}  // namespace

namespace sync {

QString pandoc(const QString& source, const QString& ext, bool temporary) {
    const QString tool = requireTool(Engine::pandoc);
    const QString writer = ext == "md" ? QStringLiteral("gfm") : ext == "txt" ? QStringLiteral("plain") : ext;
    if (temporary) {
        const QString output = tempFile(source, ext);
        sync::run(tool, {source, "-s", "-t", writer, "-o", output});
        return output;
    }
    Outputs outputs;
    const QString output = outputs.reserveFile(folderOf(source) + "/" + stem(source) + "." + ext);
    const QString staged = outputs.staging(output);
    sync::run(tool, {source, "-s", "-t", writer, "-o", staged});
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QString ebook(const QString& source, const QString& ext) {
    const std::optional<QString> tool = engine::path(Engine::calibre);
    if (!tool) return sync::pandoc(source, ext, false);
    if (ext == "html") return ebookAsHtml(*tool, source);
    Outputs outputs;
    const QString output =
        outputs.reserveFile(folderOf(source) + "/" + stem(source) + "." + (ext == "kepub" ? "kepub.epub" : ext));
    const QString staged = outputs.staging(output);
    sync::run(*tool, {source, staged});
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QString office(const QString& source, const QString& ext) {
    requireTool(Engine::libreOffice);
    const TempFolder out;
    const QString made = libreOfficeInto(source, ext, out.path(), fileName(source));
    Outputs outputs;
    const QString output = outputs.reserveFile(folderOf(source) + "/" + stem(source) + "." + pathExtension(made));
    outputs.place(made, output);
    outputs.keep();
    return output;
}

}  // namespace sync

QFuture<QString> pandoc(const QString& source, const QString& ext, bool temporary) {
    return background([=] { return sync::pandoc(source, ext, temporary); });
}

QFuture<QString> ebook(const QString& source, const QString& ext) {
    return background([=] { return sync::ebook(source, ext); });
}

QFuture<QString> office(const QString& source, const QString& ext) {
    return background([=] { return sync::office(source, ext); });
}

}  // namespace pellora::FileConverter
