#include "convert/EbookPages.h"

#include "convert/FileConverter.h"
#include "convert/NewFiles.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

namespace pellora::FileConverter {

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

}  // namespace

QString ebookAsHtml(const QString& tool, const QString& source) {
    const TempFolder work;
    const QString htmlz = work.path() + "/book.htmlz";
    sync::run(tool, {source, htmlz, "--htmlz-class-style=inline"}, {}, Messages::standardError, {},
              documentLimit(Engine::calibre, source));
    const QString unpacked = work.path() + "/book";
    QDir().mkpath(unpacked);
    sync::run(QStringLiteral("/usr/bin/bsdtar"), {"-xf", htmlz, "-C", unpacked});
    if (!QFileInfo::exists(unpacked + "/index.html")) throw Failure("calibre couldn't convert " + fileName(source));
    return writeNewFile(folderOf(source) + "/" + stem(source) + ".html",
                        withResourcesInside(readFile(unpacked + "/index.html"), unpacked));
}

}  // namespace pellora::FileConverter
