// A document someone sent is read only from its own folder and fetches nothing, whatever reads
// it: Pandoc, Qt's HTML layout, the SVG renderer, LibreOffice. Each names a secret picture outside
// its folder in every way it can (an absolute name, a file address, "..", "%2E%2E", a link out of
// the folder) and a picture on a local server that counts requests; its own pictures, one with a
// space in its name written %20, are kept.

#include "ConvertFixture.h"
#include "MediaFixture.h"

#include "convert/Dispatcher.h"
#include "convert/DocumentConverters.h"
#include "convert/Routing.h"
#include "convert/VectorConverters.h"

#include "support/LocalHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <poppler-qt6.h>

namespace pellora::testing {
namespace {

using FileConverter::Format;

QImage filled(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

QByteArray png(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Which of red (the secret), magenta (the server's), blue and green (the document's own) a picture
// shows, each by a few pixels at least.
QString colours(const QImage& picture) {
    int red = 0, magenta = 0, blue = 0, green = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alpha() < 200) continue;
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            magenta += c.red() > 200 && c.green() < 60 && c.blue() > 200;
            blue += c.red() < 60 && c.green() < 60 && c.blue() > 200;
            green += c.red() < 60 && c.green() > 100 && c.blue() < 60;
        }
    }
    QStringList seen;
    if (red > 3) seen << "red";
    if (magenta > 3) seen << "magenta";
    if (blue > 3) seen << "blue";
    if (green > 3) seen << "green";
    return seen.join(' ');
}

QString pdfColours(const QString& pdf) {
    auto document = Poppler::Document::load(pdf);
    if (!document) return "no PDF";
    QString seen;
    for (int i = 0; i < document->numPages(); ++i) seen += colours(document->page(i)->renderToImage(72, 72)) + " ";
    return seen.simplified();
}

// Every member of a ZIP package (Word, OpenDocument, EPUB), by name.
QMap<QString, QByteArray> members(const QString& package) {
    const QTemporaryDir out;
    runTool("/usr/bin/bsdtar", {"-xf", package, "-C", out.path()});
    QMap<QString, QByteArray> found;
    QDirIterator it(out.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        found.insert(QDir(out.path()).relativeFilePath(file), contents(file));
    }
    return found;
}

// Whether a file holds the picture's bytes: as they are, in hex (RTF), in base64 (a page), or in
// any member of a package.
bool holds(const QString& file, const QByteArray& picture) {
    QList<QByteArray> parts{contents(file)};
    if (parts.front().startsWith("PK")) parts = members(file).values();
    for (const QByteArray& part : parts)
        if (part.contains(picture) || part.contains(picture.toHex()) || part.contains(picture.toBase64())) return true;
    return false;
}

class OwnFolderTest : public ConvertTest {
protected:
    OwnFolderTest()
        : server([](const HttpRequest&) { return HttpResponse{200, "image/png", png(filled(30, 30, Qt::magenta)), 0}; }) {
        folder("outside");
        folder("sent");
        secret = write("outside/secret.png", png(filled(40, 40, Qt::red)));
        own = write("sent/pic.png", png(filled(20, 10, Qt::blue)));
        spaced = write("sent/my pic.png", png(filled(12, 6, Qt::darkGreen)));
        QFile::link(secret, path("sent/link.png"));
        remote = server.url("/x.png").toString();
    }

    // The ways a document can name the secret or the server's picture.
    QStringList outside() const {
        return {secret, QUrl::fromLocalFile(secret).toString(), "../outside/secret.png", "%2E%2E/outside/secret.png",
                "link.png", remote};
    }

    LocalHttpServer server;
    QString secret, own, spaced, remote;
};

TEST_F(OwnFolderTest, PandocWritesOnlyThePicturesOfTheFolderAndFetchesNothing) {
    QByteArray md = "# Sent\n\n![own](pic.png)\n\n![spaced](my%20pic.png)\n\n";
    for (const QString& name : outside()) md += "![out](" + name.toUtf8() + ")\n\n";
    // Raw HTML naming pictures through every attribute that loads one.
    const QByteArray s = secret.toUtf8(), r = remote.toUtf8();
    md += "<video poster=\"" + s + "\" src=\"" + r + "\"></video>\n\n<img src=\"" + s + "\">\n\n<img srcset=\"" + r +
          " 2x\">\n\n<audio src=\"" + r + "\"></audio>\n\n<object data=\"" + s + "\"></object>\n\n"
          "<div style=\"background: url(" + s + ")\">styled</div>\n\n<picture><source srcset=\"" + r +
          "\"></picture>\n\nText <img src=\"" + s + "\"> inline.\n";
    write("sent/story.md", "---\ncover-image: " + s + "\n---\n" + md);

    const QByteArray secretBytes = contents(secret), ownBytes = contents(own), spacedBytes = contents(spaced);
    for (const QString ext : {"epub", "docx", "odt"}) {
        SCOPED_TRACE(ext.toStdString());
        const QString made = FileConverter::sync::pandoc(path("sent/story.md"), ext, false);
        const QMap<QString, QByteArray> inside = members(made);
        QList<QByteArray> pictures;
        for (const auto& [name, bytes] : inside.asKeyValueRange())
            if (bytes.startsWith("\x89PNG") && !name.startsWith("Thumbnails")) pictures << bytes;
        EXPECT_FALSE(pictures.contains(secretBytes));
        EXPECT_TRUE(pictures.contains(ownBytes));
        EXPECT_TRUE(pictures.contains(spacedBytes)) << "a name with a space, written %20, is the folder's";
        EXPECT_EQ(pictures.size(), 2);
    }
    const QByteArray rtf = contents(FileConverter::sync::pandoc(path("sent/story.md"), "rtf", false));
    EXPECT_FALSE(rtf.contains(secretBytes.toHex()));
    EXPECT_TRUE(rtf.contains(ownBytes.toHex()));
    EXPECT_EQ(server.requests().size(), 0u);
}

// Qt lays out HTML and the HTML Pandoc makes of Markdown; what a page names is looked for in the
// page's own folder, never where the program happens to run.
TEST_F(OwnFolderTest, PagesLaidOutInAppShowOnlyThePicturesOfTheFolder) {
    QByteArray html = "<p>Page</p><img src=\"pic.png\"><img src=\"my%20pic.png\">";
    for (const QString& name : outside()) html += "<img src=\"" + name.toUtf8() + "\">";
    html += "<table background=\"" + secret.toUtf8() + "\"><tr><td style=\"background-image: url(" + secret.toUtf8() +
            ")\">cell</td></tr></table><link rel=\"stylesheet\" href=\"" + remote.toUtf8() + "\">";
    write("sent/page.html", html);
    EXPECT_EQ(FileConverter::sync::convert(path("sent/page.html"), {"pdf", "pdf", "PDF", std::nullopt}),
              QStringList{path("sent/page.pdf")});
    EXPECT_EQ(pdfColours(path("sent/page.pdf")), "blue green");
    // Written as a document, the page holds its own pictures and no other (written anew, so they
    // are told by their colours).
    for (const QString ext : {"odt", "docx", "epub"}) {
        SCOPED_TRACE(ext.toStdString());
        const QStringList made = FileConverter::sync::convert(path("sent/page.html"), {ext, ext, ext, std::nullopt});
        ASSERT_EQ(made.size(), 1);
        QStringList seen;
        for (const QByteArray& member : members(made.front()))
            if (const QImage picture = QImage::fromData(member); !picture.isNull() && picture.width() > 1)
                seen << colours(picture);
        seen.removeAll("");
        seen.sort();
        EXPECT_EQ(seen, (QStringList{"blue", "green"}));
    }

    // Markdown through Pandoc: the page lies in the temporary folder and the program runs in a
    // folder whose pic.png is the secret's; the document's own pic.png is the one shown.
    write("elsewhere/pic.png", contents(secret));
    write("sent/story.md", "# Story\n\n![own](pic.png)\n\n![spaced](my%20pic.png)\n");
    const QString wasIn = QDir::currentPath();
    QDir::setCurrent(path("elsewhere"));
    const QStringList made = FileConverter::sync::convert(path("sent/story.md"), {"pdf", "pdf", "PDF", std::nullopt});
    QDir::setCurrent(wasIn);
    ASSERT_EQ(made, QStringList{path("sent/story.pdf")});
    EXPECT_EQ(pdfColours(made.front()), "blue green");
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(OwnFolderTest, DrawingsShowOnlyThePicturesOfTheFolder) {
    QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                     R"(width="300" height="40"><rect width="300" height="40" fill="white"/>)"
                     R"(<image x="0" y="0" width="20" height="20" xlink:href="pic.png"/>)"
                     R"(<image x="25" y="0" width="20" height="20" xlink:href="my%20pic.png"/>)";
    int x = 50;
    for (const QString& name : outside()) {
        svg += "<image x=\"" + QByteArray::number(x) + "\" y=\"0\" width=\"30\" height=\"30\" xlink:href=\"" +
               name.toUtf8().replace("&", "&amp;") + "\"/>";
        x += 35;
    }
    svg += "</svg>";
    write("sent/drawing.svg", svg);
    EXPECT_EQ(colours(QImage(FileConverter::rasterizeVector(path("sent/drawing.svg"), "png"))), "blue green");
    EXPECT_EQ(pdfColours(FileConverter::rasterizeVector(path("sent/drawing.svg"), "pdf")), "blue green");
    EXPECT_EQ(server.requests().size(), 0u);

    // A drawing named by a page is kept to the same folder.
    write("sent/framed.html", "<p>Framed</p><img src=\"drawing.svg\">");
    EXPECT_EQ(pdfColours(FileConverter::sync::convert(path("sent/framed.html"), {"pdf", "pdf", "PDF", std::nullopt})
                             .front()),
              "blue green");
}

// A Word file links pictures by name (external relationships); neither LibreOffice nor Pandoc
// loads any of them, from anywhere, whatever the document becomes.
TEST_F(OwnFolderTest, OfficeDocumentsLoadNoLinkedPicture) {
    write("sent/own.md", "# Linked\n\n![own](pic.png)\n");
    const QString docx = FileConverter::sync::pandoc(path("sent/own.md"), "docx", false);
    QFile::remove(path("sent/own.md"));
    const QString unpacked = folder("unpacked");
    runTool("/usr/bin/bsdtar", {"-xf", docx, "-C", unpacked});
    QString rels = QString::fromUtf8(contents(unpacked + "/word/_rels/document.xml.rels"));
    QString body = QString::fromUtf8(contents(unpacked + "/word/document.xml"));
    const qsizetype paragraph = body.lastIndexOf("<w:p>");
    QString linked;
    int id = 90;
    for (const QString& target : {secret, QUrl::fromLocalFile(secret).toString(), remote}) {
        const QString rid = "rIdOut" + QString::number(++id);
        rels.replace("</Relationships>", "<Relationship Id=\"" + rid +
                                             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                             "relationships/image\" Target=\"" + target.toHtmlEscaped() +
                                             "\" TargetMode=\"External\"/></Relationships>");
        // The own picture's drawing again, its picture linked in place of embedded.
        const qsizetype start = body.indexOf("<w:drawing>"), end = body.indexOf("</w:drawing>") + 12;
        QString drawing = body.mid(start, end - start);
        drawing.replace(QRegularExpression("r:embed=\"[^\"]*\""), "r:link=\"" + rid + "\"");
        drawing.replace(QRegularExpression(" id=\"\\d+\""), " id=\"" + QString::number(id) + "\"");
        linked += "<w:p><w:r>" + drawing + "</w:r></w:p>";
    }
    body.insert(paragraph, linked);
    write("unpacked/word/_rels/document.xml.rels", rels.toUtf8());
    write("unpacked/word/document.xml", body.toUtf8());
    QFile::remove(docx);
    QProcess zip;
    zip.setWorkingDirectory(unpacked);
    zip.start("/usr/bin/zip", {"-X", "-r", "-q", docx, "."});
    ASSERT_TRUE(zip.waitForFinished(60000));

    const QStringList pdf = FileConverter::sync::convert(docx, {"pdf", "pdf", "PDF", std::nullopt});
    ASSERT_EQ(pdf.size(), 1);
    EXPECT_EQ(pdfColours(pdf.front()), "blue");
    const QByteArray secretBytes = contents(secret);
    for (const QString ext : {"html", "odt", "rtf", "epub", "md"}) {
        SCOPED_TRACE(ext.toStdString());
        const QStringList made = FileConverter::sync::convert(docx, {ext, ext, ext, std::nullopt});
        ASSERT_EQ(made.size(), 1);
        EXPECT_FALSE(holds(made.front(), secretBytes));
    }
    EXPECT_EQ(server.requests().size(), 0u);
}

// RTF names pictures to load in fields; LibreOffice would load a path from anywhere. However the
// instruction is spelled, and however deep a field sits in another's instruction (LibreOffice loads
// the picture of a nested one at the next field result), the picture isn't loaded and the text
// around it stays.
TEST_F(OwnFolderTest, RichTextLoadsNoPictureNamedInAField) {
    QByteArray rtf = "{\\rtf1\\ansi Before\\par\n";
    const QByteArray s = secret.toUtf8();
    const QByteArray nested = "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + s + "\"}}";
    for (const QByteArray& instruction :
         {"INCLUDEPICTURE \"" + s + "\" \\\\d",
          "INCLUDEPICTURE \"" + QUrl::fromLocalFile(secret).toString().toUtf8() + "\"",
          QByteArray("INCLUDEPICTURE \"../outside/secret.png\" \\\\d"), "{INCLUDE}{PICTURE \"" + s + "\"}",
          "\\'49NCLUDEPICTURE \"" + s + "\"", " includepicture " + s,
          // A field in an IF's text, or two deep.
          "IF 1 = 1 \"" + nested + "\"", "IF 1 = 1 \"{\\field{\\*\\fldinst IF 2 = 2 \"" + nested + "\"}}\"",
          // What LibreOffice skips before the field's type: control symbols, signs, quotes.
          "\\\\ INCLUDEPICTURE \"" + s + "\"", "\\{ INCLUDEPICTURE \"" + s + "\"", "## INCLUDEPICTURE \"" + s + "\"",
          "\"\" INCLUDEPICTURE \"" + s + "\"", "\\u73?NCLUDEPICTURE \"" + s + "\"",
          // A broken escape that hides the control word after it from a careless reader.
          "\\'\\fldinst INCLUDEPICTURE \"" + s + "\""})
        rtf += "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt }}\\par\n";
    write("sent/letter.rtf", rtf + "After\\par}");
    // Named .doc, it is still read as RTF.
    write("sent/old.doc", rtf + "After\\par}");

    const QStringList pdf = FileConverter::sync::convert(path("sent/letter.rtf"), {"pdf", "pdf", "PDF", std::nullopt});
    ASSERT_EQ(pdf.size(), 1);
    EXPECT_EQ(pdfColours(pdf.front()), "");
    const auto document = Poppler::Document::load(pdf.front());
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->page(0)->text(QRectF()).contains("After"));
    for (const QString& source : {path("sent/letter.rtf"), path("sent/old.doc")}) {
        const QStringList made = FileConverter::sync::convert(source, {"odt", "odt", "ODT", std::nullopt});
        ASSERT_EQ(made.size(), 1);
        EXPECT_FALSE(holds(made.front(), contents(secret))) << source.toStdString();
    }
}

}  // namespace
}  // namespace pellora::testing
