#include "convert/StyledText.h"

#include "convert/DocumentConverters.h"
#include "convert/NewFiles.h"
#include "convert/OutputNames.h"
#include "convert/SvgDrawings.h"

#include "platform/SystemError.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>
#include <QTextFrame>
#include <QUrl>

namespace pellora::FileConverter {

namespace {

QString outputFor(const QString& like, const QString& ext) { return folderOf(like) + "/" + stem(like) + "." + ext; }

QByteArray odt(const QTextDocument& text, const QString& name) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(&text)) throw Failure("Couldn't write " + name);
    return buffer.data();
}

// LibreOffice's conversion of `input` placed beside `like` as "<stem>.<its extension>".
QString throughLibreOffice(const QString& input, const QString& convertTo, const QString& like) {
    const TempFolder out;
    const QString made = libreOfficeInto(input, convertTo, out.path(), fileName(like));
    Outputs outputs;
    const QString output = outputs.reserveFile(outputFor(like, pathExtension(made)));
    outputs.place(made, output);
    outputs.keep();
    return output;
}

QString utf8Text(const QString& source) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(readFile(source));
    if (decoder.hasError()) throw platform::SystemError(fileName(source) + " isn't UTF-8 text.");
    return text;
}

// HTML someone sent may name pictures and style sheets anywhere on this computer: only those
// inside the document's own folder (links resolved) are read, and a drawing among them draws only
// what lies there too. A picture that isn't read is an empty one: Qt's layout, given nothing,
// would load the name itself. Qt reaches no network here.
class FolderDocument : public QTextDocument {
    static constexpr qint64 kLargestResource = 256 * 1024 * 1024;

public:
    // An empty folder reads nothing.
    explicit FolderDocument(const QString& folder)
        : m_folder(folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath()) {
        setBaseUrl(QUrl::fromLocalFile(m_folder + "/"));
    }

    const QString& folder() const { return m_folder; }

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        QVariant found = inside(name);
        if (type != ImageResource) return found;
        if (found.userType() == QMetaType::QByteArray && isDrawing(found.toByteArray())) {
            try {
                return drawingInFolder(found.toByteArray(), m_folder, name.fileName());
            } catch (const Failure&) {
                found.clear();
            }
        }
        if (found.isValid()) return found;
        QImage nothing(1, 1, QImage::Format_ARGB32);
        nothing.fill(Qt::transparent);
        return nothing;
    }

private:
    // The file's bytes, read here: Qt's own reading would already have drawn a drawing.
    QVariant inside(const QUrl& name) const {
        const QUrl url = baseUrl().resolved(name);
        if (!url.isLocalFile() || m_folder.isEmpty()) return {};
        const QFileInfo real(QFileInfo(url.toLocalFile()).canonicalFilePath());
        if (!real.filePath().startsWith(m_folder + "/") || !real.isFile() || real.size() > kLargestResource) return {};
        QFile file(real.filePath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

    QString m_folder;
};

// A copy of the text to lay out, reading pictures as the text does (a text made here, not read
// from a folder, reads none). Qt's own copy would read every name it holds from anywhere.
std::unique_ptr<QTextDocument> copyForLayout(const QTextDocument& text) {
    const auto* read = dynamic_cast<const FolderDocument*>(&text);
    auto copy = std::make_unique<FolderDocument>(read ? read->folder() : QString());
    copy->setDefaultFont(text.defaultFont());
    copy->setDefaultStyleSheet(text.defaultStyleSheet());
    copy->setDefaultTextOption(text.defaultTextOption());
    copy->setIndentWidth(text.indentWidth());
    if (!text.isEmpty()) QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(&text));
    copy->rootFrame()->setFrameFormat(text.rootFrame()->frameFormat());
    return copy;
}

// Lays the text out across the page's width and prints it page after page. Content that can't
// wrap to that width (a wide table or picture, a long preformatted line) is scaled down with
// everything else until it fits, rather than being cut off at the page's edge.
void printFitted(const QTextDocument& text, QPdfWriter& writer) {
    writer.setResolution(72);  // one unit a point
    const QSizeF area = writer.pageLayout().paintRect(QPageLayout::Point).size();
    const std::unique_ptr<QTextDocument> copy = copyForLayout(text);
    copy->documentLayout()->setPaintDevice(&writer);
    copy->setDocumentMargin(0);
    copy->setPageSize(area);
    const qreal wide = copy->size().width();
    const qreal scale = wide > area.width() ? area.width() / wide : 1.0;
    if (scale < 1) copy->setPageSize(QSizeF(area.width(), area.height() / scale));
    const qreal pageHeight = copy->pageSize().height();
    QPainter painter(&writer);
    for (int page = 0; page < copy->pageCount(); ++page) {
        if (page > 0) writer.newPage();
        painter.save();
        painter.scale(scale, scale);
        painter.translate(0, -page * pageHeight);
        copy->drawContents(&painter, QRectF(0, page * pageHeight, wide, pageHeight));
        painter.restore();
    }
}

}  // namespace

QString writeAttributed(const QTextDocument& text, const QString& like, const QString& ext) {
    if (ext == "html") return writeNewFile(outputFor(like, ext), text.toHtml().toUtf8());
    if (ext == "odt") return writeNewFile(outputFor(like, ext), odt(text, fileName(outputFor(like, ext))));
    if (ext != "docx" && ext != "rtf" && ext != "doc") throw Failure("Can't write " + ext.toUpper());
    requireTool(Engine::libreOffice);
    // Word and RTF: Qt writes OpenDocument text, LibreOffice turns it into the rest.
    const TempFolder in;
    const QString document = in.path() + "/" + stem(like) + ".odt";
    QFile file(document);
    const QByteArray bytes = odt(text, fileName(document));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw platform::SystemError("Couldn't write " + document + ": " + file.errorString() + ".");
    file.close();
    return throughLibreOffice(document, ext, like);
}

QString attributedToPDF(const QTextDocument& text, const QString& like) {
    Outputs outputs;
    const QString output = reserveWritable(outputs, outputFor(like, "pdf"));
    const QString staged = outputs.staging(output);
    {
        QPdfWriter writer(staged);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(612, 792), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(54, 54, 54, 54), QPageLayout::Point));
        printFitted(text, writer);
    }
    if (QFileInfo(staged).size() == 0) throw Failure("Couldn't write " + fileName(output));
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

std::unique_ptr<QTextDocument> readDocument(const QString& source, bool plain, const QString& folder) {
    const QString ext = pathExtension(source).toLower();
    std::unique_ptr<QTextDocument> document =
        std::make_unique<FolderDocument>(folder.isEmpty() ? folderOf(source) : folder);
    if (plain || ext == "txt" || ext == "text") {
        document->setPlainText(utf8Text(source));
    } else if (ext == "html" || ext == "htm") {
        document->setHtml(utf8Text(source));
    } else {
        return nullptr;
    }
    return document;
}

QString textutil(const QString& source, const QString& ext, bool plain) {
    if (const auto document = readDocument(source, plain)) {
        if (ext == "txt") return writeNewFile(outputFor(source, ext), document->toPlainText().toUtf8());
        return writeAttributed(*document, source, ext);
    }
    requireTool(Engine::libreOffice);
    return throughLibreOffice(source, ext == "txt" ? QStringLiteral("txt:Text (encoded):UTF8") : ext, source);
}

}  // namespace pellora::FileConverter
