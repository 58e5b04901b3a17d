#include "convert/SvgDrawings.h"

#include "convert/FileConverter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <zlib.h>

#include <array>

namespace pellora::FileConverter {

namespace {

// Larger drawings and pictures than this are not taken in.
constexpr qsizetype kLargest = 64 * 1024 * 1024;

// An SVGZ's drawing; empty when it doesn't unpack within the bound.
QByteArray unpacked(const QByteArray& packed) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    QByteArray out;
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK && out.size() <= kLargest) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && out.size() <= kLargest ? out : QByteArray();
}

QString xmlUnescaped(QString text) {
    static const QRegularExpression reference(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|amp|lt|gt|quot|apos);"));
    QString out;
    qsizetype last = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        if (name.startsWith("#x")) {
            out += QString::fromUcs4(std::array<char32_t, 1>{char32_t(name.mid(2).toUInt(nullptr, 16))}.data(), 1);
        } else if (name.startsWith('#')) {
            out += QString::fromUcs4(std::array<char32_t, 1>{char32_t(name.mid(1).toUInt())}.data(), 1);
        } else {
            static const QHash<QString, QString> named{{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""},
                                                       {"apos", "'"}};
            out += named.value(name);
        }
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The bytes a data address carries; empty when it isn't one.
QByteArray dataOf(const QString& address) {
    if (!address.startsWith("data:", Qt::CaseInsensitive)) return {};
    const qsizetype comma = address.indexOf(',');
    if (comma < 0) return {};
    const QString head = address.mid(5, comma - 5);
    const QByteArray body = address.mid(comma + 1).toUtf8();
    return head.endsWith(";base64", Qt::CaseInsensitive) ? QByteArray::fromBase64(body)
                                                          : QByteArray::fromPercentEncoding(body);
}

// What a picture named in the drawing becomes: the same data address when it is one and holds a
// picture that isn't a drawing, a data address of the file when it lies inside the folder, or
// nothing (the name is left out).
QString keptPicture(const QString& name, const QString& folder) {
    if (name.startsWith("data:", Qt::CaseInsensitive)) {
        const QByteArray data = dataOf(name);
        return !data.isEmpty() && !isDrawing(data) && !name.section(',', 0, 0).contains("svg", Qt::CaseInsensitive)
                   ? name
                   : QString();
    }
    QString path;
    const QUrl url(name);
    if (url.scheme() == "file") {
        path = url.toLocalFile();
    } else if (url.scheme().isEmpty() && !name.startsWith("//")) {
        path = QUrl::fromPercentEncoding(name.section('#', 0, 0).section('?', 0, 0).toUtf8());
        if (!path.startsWith('/')) path = folder + "/" + path;
    }
    const QString real = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    if (!real.startsWith(folder + "/") || !QFileInfo(real).isFile() || QFileInfo(real).size() > kLargest) return {};
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty() || format.startsWith("svg")) return {};
    return "data:image/" + QString::fromLatin1(format) + ";base64," + QString::fromLatin1(bytes.toBase64());
}

QString attributeLocal(const QStringView qualified) {
    const qsizetype colon = qualified.lastIndexOf(':');
    return (colon < 0 ? qualified : qualified.sliced(colon + 1)).toString();
}

// Whether the drawing, as the renderer will read it, names no picture but a data address of one,
// and no style sheet of its own.
bool keepsToItself(const QByteArray& drawing) {
    QXmlStreamReader reader(drawing);
    // As the renderer reads it: without namespaces, so that a missing declaration is no error.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isProcessingInstruction() && reader.processingInstructionTarget() == u"xml-stylesheet")
            return false;
        if (!reader.isStartElement()) continue;
        const QString element = attributeLocal(reader.qualifiedName());
        if (element != "image" && element != "feImage") continue;
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            if (attributeLocal(attribute.qualifiedName()) != "href") continue;
            const QString value = attribute.value().toString();
            if (!value.startsWith("data:", Qt::CaseInsensitive) || isDrawing(dataOf(value))) return false;
        }
    }
    return !reader.hasError();
}

}  // namespace

bool isDrawing(const QByteArray& bytes) {
    if (bytes.startsWith("\x1F\x8B")) return isDrawing(unpacked(bytes));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer).startsWith("svg");
}

QByteArray drawingInFolder(const QByteArray& bytes, const QString& folder, const QString& name) {
    const Failure unreadable("Couldn't read " + name);
    const QByteArray drawing = bytes.startsWith("\x1F\x8B") ? unpacked(bytes) : bytes;
    if (drawing.isEmpty()) throw unreadable;
    const QString inside = QFileInfo(folder).canonicalFilePath();
    QString text = QString::fromUtf8(drawing);
    static const QRegularExpression styleSheet(QStringLiteral(R"(<\?xml-stylesheet[\s\S]*?\?>)"));
    text.remove(styleSheet);
    // Each picture element, and each name of a picture in it.
    static const QRegularExpression element(
        QStringLiteral(R"(<(?:[\w.-]+:)?(?:image|feImage)\b(?:[^>"']|"[^"]*"|'[^']*')*>)"));
    static const QRegularExpression href(QStringLiteral(R"re(\s((?:[\w.-]+:)?href)\s*=\s*("([^"]*)"|'([^']*)'))re"));
    QString out;
    qsizetype last = 0;
    for (auto it = element.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch tag = it.next();
        QString rewritten = tag.captured();
        for (qsizetype at = 0;;) {
            const QRegularExpressionMatch m = href.match(rewritten, at);
            if (!m.hasMatch()) break;
            const QString raw = m.captured(2).startsWith('"') ? m.captured(3) : m.captured(4);
            const QString kept = inside.isEmpty() ? QString() : keptPicture(xmlUnescaped(raw), inside);
            const QString replacement = kept.isEmpty() ? QString(" ") : " " + m.captured(1) + "=\"" + kept + "\"";
            rewritten.replace(m.capturedStart(), m.capturedLength(), replacement);
            at = m.capturedStart() + replacement.size();
        }
        out += QStringView(text).sliced(last, tag.capturedStart() - last);
        out += rewritten;
        last = tag.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    const QByteArray result = out.toUtf8();
    if (keepsToItself(result)) return result;
    // XML that can't be read is drawn by nobody here unless it names nothing to load.
    QXmlStreamReader probe(drawing);
    probe.setNamespaceProcessing(false);
    while (!probe.atEnd()) probe.readNext();
    static const QRegularExpression names(QStringLiteral(R"(href|src|url\s*\(|@import|stylesheet|<!entity)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (probe.hasError() && !names.match(text).hasMatch()) return drawing;
    throw unreadable;
}

}  // namespace pellora::FileConverter
