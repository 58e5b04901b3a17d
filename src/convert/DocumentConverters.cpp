#include "convert/DocumentConverters.h"

#include "convert/EbookPages.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include <QDir>
#include <QFile>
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

namespace sync {

QString pandoc(const QString& source, const QString& ext, bool temporary) {
    const QString tool = requireTool(Engine::pandoc);
    const QString writer = ext == "md" ? QStringLiteral("gfm") : ext == "txt" ? QStringLiteral("plain") : ext;
    if (temporary) {
        const QString output = tempFile(source, ext);
        try {
            sync::run(tool, {source, "-s", "-t", writer, "-o", output});
            requireMade(output, engine::title(Engine::pandoc), source, false);
        } catch (...) {
            // What a failed run wrote half of is no one's to remove later.
            QFile::remove(output);
            throw;
        }
        return output;
    }
    Outputs outputs;
    const QString output = outputs.reserveFile(folderOf(source) + "/" + stem(source) + "." + ext);
    const QString staged = outputs.staging(output);
    sync::run(tool, {source, "-s", "-t", writer, "-o", staged});
    // An empty document gives an empty text.
    requireMade(staged, engine::title(Engine::pandoc), source, false);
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
    requireMade(staged, engine::title(Engine::calibre), source);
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
