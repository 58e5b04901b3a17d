// Documents, ebooks and office files through the real tools: each result read back.

#include "ConvertFixture.h"

#include "convert/Dispatcher.h"
#include "convert/DocumentConverters.h"
#include "convert/NewFiles.h"
#include "convert/Routing.h"
#include "convert/StyledText.h"
#include "convert/Tables.h"
#include "convert/ToolRunner.h"
#include "convert/Workbook.h"

#include <QProcess>
#include <QUrl>

#include "support/LocalHttpServer.h"

#include <nlohmann/json.hpp>

#include <poppler-qt6.h>

namespace pellora::testing {
namespace {

using FileConverter::Failure;

// One member of a ZIP package (Word, OpenDocument, EPUB), empty when it is missing.
QByteArray member(const QString& package, const QString& name) {
    // bsdtar's -O sends the extracted member to standard output, so nothing is unpacked into the
    // test folder and later checks of names() see just what the conversion wrote. A failed call
    // leaves standard output empty, which gives the empty result.
    QProcess unzip;
    unzip.start("/usr/bin/bsdtar", {"-xOf", package, name});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

// Joins the text of the pages in order with nothing between them. A file that doesn't open gives
// an empty string and leaves *pages untouched, so callers set their count to 0 beforehand.
QString pdfText(const QString& path, int* pages = nullptr) {
    auto document = Poppler::Document::load(path);
    if (!document) return {};
    if (pages) *pages = document->numPages();
    QString text;
    // A null rectangle asks Poppler for the text of the whole page.
    for (int i = 0; i < document->numPages(); ++i) text += document->page(i)->text(QRectF());
    return text;
}

class DocumentsTest : public ConvertTest {
protected:
    QByteArray read(const QString& name) const { return FileConverter::readFile(path(name)); }

    // An EPUB made by Pandoc from a line of Markdown.
    QString epub(const QString& name) {
        // The Markdown source is removed once Pandoc has read it, so the ebook is the one file
        // this leaves. Pandoc's path is dereferenced unchecked: the tool must be installed and
        // within the folders being searched when this is called.
        const QString md = write(name + ".md", "# Night Train\n\nHello from the ebook.\n");
        FileConverter::sync::run(*engine::path(Engine::pandoc),
                                 {md, "-s", "--metadata", "title=Night Train", "-o", path(name + ".epub")});
        QFile::remove(md);
        return path(name + ".epub");
    }

    // Looks tools up only in a folder holding the given ones.
    std::unique_ptr<ScopedToolFolders> onlyTools(const QStringList& tools) {
        // The links have to be made first: engine::path still finds the tools in the usual folders
        // here, and the restriction begins with the last line. Each name must be one that
        // engine::fromRaw knows, for a tool that is installed. The caller keeps the returned
        // object in a variable for as long as the restriction should hold.
        const QString only = folder("only-tools");
        for (const QString& t : tools) QFile::link(*engine::path(*engine::fromRaw(t)), only + "/" + engine::executable(*engine::fromRaw(t)));
        return std::make_unique<ScopedToolFolders>(QStringList{only});
    }
};

TEST_F(DocumentsTest, OfficeConvertsSpreadsheetsBesideTheSource) {
    const QString budget = path("Budget.xlsx");
    // The workbook is written asynchronously; waiting makes sure it is there before LibreOffice is
    // asked to read it.
    FileConverter::xlsx({{"item", "cost"}, {"Rent", "1200"}}, "Budget", budget).waitForFinished();

    EXPECT_EQ(FileConverter::office(budget, "pdf").result(), path("Budget.pdf"));
    // Starts at 0 so that a PDF that can't be opened fails the page check too.
    int pages = 0;
    EXPECT_TRUE(pdfText(path("Budget.pdf"), &pages).contains("Rent"));
    EXPECT_EQ(pages, 1);
    // The first PDF is still there, so a second run takes the next free name instead of
    // overwriting it.
    EXPECT_EQ(FileConverter::office(budget, "pdf").result(), path("Budget 2.pdf"));

    // The result is named after the part before the first dot: archive.tar.xlsx becomes
    // archive.ods, not archive.tar.ods.
    QFile::rename(budget, path("archive.tar.xlsx"));
    EXPECT_EQ(FileConverter::office(path("archive.tar.xlsx"), "ods").result(), path("archive.ods"));
    // An OpenDocument package states its own type in this member, so this proves the format and
    // not just the extension.
    EXPECT_EQ(member(path("archive.ods"), "mimetype"), "application/vnd.oasis.opendocument.spreadsheet");

    // LibreOffice ends well but writes nothing for a format it has no filter for.
    const QStringList before = names();
    EXPECT_EQ(failureOf([&] { FileConverter::office(path("archive.ods"), "nothing").result(); }),
              "LibreOffice couldn't convert archive.ods");
    // A failed conversion leaves neither a partial result nor a working file beside the source.
    EXPECT_EQ(names(), before);
}

// LibreOffice has no TSV or JSON of its own: its tab-separated text of the first sheet goes
// through the table writers, keeping separators, quotes and line breaks inside cells.
TEST_F(DocumentsTest, WorkbooksBecomeTsvAndJsonThroughLibreOffice) {
    const QString budget = path("Budget.xlsx");
    // Each cell tests one hazard: the comma would split "Rent, flat" if commas parted the columns,
    // the quotes would come out doubled if CSV quoting leaked through, "Zürich" shows a wrong
    // encoding, and the last note has a line break inside the cell.
    FileConverter::xlsx({{"item", "cost", "note"}, {"Rent, flat", "1200", "say \"hi\""}, {"Zürich", "3.5", "two\nlines"}},
                        "Budget", budget)
        .waitForFinished();
    const auto convert = [&](const char* ext) {
        return FileConverter::sync::convert(budget, {ext, ext, ext, std::nullopt});
    };
    EXPECT_EQ(convert("tsv"), QStringList{path("Budget.tsv")});
    // Cells are joined by tabs without quoting, so the last row runs over two lines of the file.
    // No line break follows the last row.
    EXPECT_EQ(read("Budget.tsv"), "item\tcost\tnote\nRent, flat\t1200\tsay \"hi\"\nZürich\t3.5\ttwo\nlines");
    EXPECT_EQ(convert("json"), QStringList{path("Budget.json")});
    // Comparing parsed values leaves spacing and key order free. The header row supplies the keys,
    // and numbers stay strings: 1200 is expected as "1200".
    EXPECT_EQ(nlohmann::json::parse(read("Budget.json").toStdString()), nlohmann::json::parse(R"([
        {"cost": "1200", "item": "Rent, flat", "note": "say \"hi\""},
        {"cost": "3.5", "item": "Zürich", "note": "two\nlines"}])"));
    // The full listing also proves that LibreOffice's intermediate text isn't left in the folder.
    EXPECT_EQ(names(), (QStringList{"Budget.json", "Budget.tsv", "Budget.xlsx"}));
}

// calibre writes HTML only packed with its pictures: one page comes out, the pictures inside it.
TEST_F(DocumentsTest, EbooksBecomeOneHtmlPageWithTheirPictures) {
    image("cover.png", 6, 4, Qt::red);
    const QString md = write("novel.md", "# Night Train\n\nHello from the ebook.\n\n![cover](cover.png)\n");
    // No working directory is passed to this run, so Pandoc needs the resource path to find
    // cover.png by its bare name.
    FileConverter::sync::run(*engine::path(Engine::pandoc), {md, "-s", "--metadata", "title=Night Train",
                                                             "--resource-path=" + path(""), "-o", path("novel.epub")});
    // With the source and the picture gone, the page can get its picture only from inside the
    // ebook.
    QFile::remove(md);
    QFile::remove(path("cover.png"));

    EXPECT_EQ(FileConverter::sync::convert(path("novel.epub"), {"html", "html", "html", std::nullopt}),
              QStringList{path("novel.html")});
    const QByteArray page = read("novel.html");
    EXPECT_TRUE(page.contains("Hello from the ebook.")) << page.constData();
    const qsizetype at = page.indexOf("src=\"data:image/png;base64,");
    ASSERT_GE(at, 0) << page.constData();
    // The marker src="data:image/png;base64, is 27 characters long, so this is the first character
    // of the encoded data. The data ends at the attribute's closing quote, which sets the length
    // taken by mid().
    const qsizetype start = at + 27;
    const QImage picture = QImage::fromData(QByteArray::fromBase64(page.mid(start, page.indexOf('"', start) - start)));
    // The 6 by 4 size matches the cover drawn above, so the data was carried over whole enough to
    // decode as the same picture.
    EXPECT_EQ(picture.size(), QSize(6, 4));
    EXPECT_EQ(names(), (QStringList{"novel.epub", "novel.html"}));
}

TEST_F(DocumentsTest, MissingToolsAreNamedWithTheirInstallCommand) {
    // Kept in a variable because a temporary would be destroyed at the end of the statement,
    // before the conversions run.
    const auto none = onlyTools({});
    const QString sheet = write("a.xlsx");
    EXPECT_EQ(failureOf([&] { FileConverter::office(sheet, "pdf").result(); }),
              "Needs LibreOffice. Install it with: sudo apt-get install libreoffice");
    // calibre is out of reach as well, but the message names Pandoc, the tool that ebooks fall
    // back to.
    EXPECT_EQ(failureOf([&] { FileConverter::ebook(write("b.fb2"), "docx").result(); }),
              "Needs Pandoc. Install it with: sudo apt-get install pandoc");
    // The two sources and the lookup folder are all there is: a missing tool leaves no output
    // behind.
    EXPECT_EQ(names(), (QStringList{"a.xlsx", "b.fb2", "only-tools"}));
}

TEST_F(DocumentsTest, EbooksGoThroughCalibre) {
    const QString novel = epub("novel");
    EXPECT_EQ(FileConverter::ebook(novel, "txt").result(), path("novel.txt"));
    EXPECT_TRUE(read("novel.txt").contains("Hello from the ebook."));

    // A Kobo book has a double extension. The number for a repeated name goes before the last part
    // only, which gives "novel.kepub 2.epub".
    EXPECT_EQ(FileConverter::ebook(novel, "kepub").result(), path("novel.kepub.epub"));
    EXPECT_EQ(FileConverter::ebook(novel, "kepub").result(), path("novel.kepub 2.epub"));
    // Inside, it is still an ordinary EPUB package.
    EXPECT_EQ(member(path("novel.kepub.epub"), "mimetype"), "application/epub+zip");
}

TEST_F(DocumentsTest, EbooksFallBackToPandocWithoutCalibre) {
    const QString novel = epub("novel");
    const auto pandocOnly = onlyTools({"pandoc"});
    EXPECT_EQ(FileConverter::ebook(novel, "docx").result(), path("novel.docx"));
    EXPECT_TRUE(member(path("novel.docx"), "word/document.xml").contains("Hello from the ebook."));

    // Pandoc can't read a PDF; its own complaint is the failure.
    const QString pdf = write("scan.pdf", "%PDF-1.4\n");
    // The wording belongs to Pandoc and may differ between its releases, so the test asks only
    // that there is a message.
    EXPECT_FALSE(failureOf([&] { FileConverter::ebook(pdf, "epub").result(); }).isEmpty());
    EXPECT_FALSE(QFile::exists(path("scan.epub")));
}

TEST_F(DocumentsTest, PandocWritesGitHubMarkdownAndPlainText) {
    const QString md = write("letter.md", "# Dear reader\n\nSome *styled* text.\n");
    const QString docx = FileConverter::pandoc(md, "docx", false).result();
    EXPECT_EQ(docx, path("letter.docx"));
    // Frees the name letter.md for the conversion back; with the source still there the result
    // would need a number.
    QFile::remove(md);
    EXPECT_EQ(FileConverter::pandoc(docx, "md", false).result(), path("letter.md"));
    // The heading must be the very first thing in the file, in the # form, with no title block
    // before it.
    EXPECT_TRUE(read("letter.md").startsWith("# Dear reader")) << read("letter.md").constData();
    FileConverter::pandoc(docx, "txt", false).result();
    // Plain text drops the asterisks, leaving the emphasized word in its sentence.
    EXPECT_TRUE(read("letter.txt").contains("Some styled text.")) << read("letter.txt").constData();

    // With true as the last argument the result goes to the system's temporary folder, under a
    // name ending in the source's own, instead of beside the source. It lies outside the test's
    // folder, so the test removes it itself.
    const QString temporary = FileConverter::pandoc(docx, "html", true).result();
    EXPECT_TRUE(temporary.startsWith(QDir::tempPath() + "/") && temporary.endsWith("-letter.html"));
    EXPECT_TRUE(FileConverter::readFile(temporary).contains("Dear reader"));
    QFile::remove(temporary);
}

TEST_F(DocumentsTest, TextDocumentsConvertInAppOrThroughLibreOffice) {
    const QString html = write("page.html", "<h1>Title</h1><p>Body &amp; <b>bold</b></p>");
    EXPECT_EQ(FileConverter::textutil(html, "odt", false), path("page.odt"));
    // The ampersand must be escaped again in the XML. The check stops before "bold" because styled
    // text sits in an element of its own.
    EXPECT_TRUE(member(path("page.odt"), "content.xml").contains("Body &amp; "));
    FileConverter::textutil(html, "txt", false);
    // In plain text the entity becomes a bare ampersand and the tags are gone.
    EXPECT_TRUE(read("page.txt").contains("Body & bold"));

    // Markdown read as plain text keeps its markup.
    const QString md = write("notes.md", "# Heading\n\n*not emphasis*\n");
    FileConverter::textutil(md, "html", true);
    EXPECT_TRUE(read("notes.html").contains("# Heading"));

    // From here each step reads the file the step before it wrote, HTML to ODT to DOCX to RTF, so
    // the order of these calls matters.
    EXPECT_EQ(FileConverter::textutil(path("page.odt"), "docx", false), path("page.docx"));
    EXPECT_TRUE(member(path("page.docx"), "word/document.xml").contains("Title"));
    EXPECT_EQ(FileConverter::textutil(path("page.docx"), "rtf", false), path("page.rtf"));
    EXPECT_TRUE(read("page.rtf").startsWith("{\\rtf"));

    QTextDocument text;
    text.setPlainText("from a PDF");
    // The path only supplies the folder and the stem: report.pdf is never written, and the text
    // comes from the document in memory.
    EXPECT_EQ(FileConverter::writeAttributed(text, path("report.pdf"), "doc"), path("report.doc"));
    EXPECT_TRUE(read("report.doc").startsWith("\xD0\xCF\x11\xE0"));  // the old Word container
    // Plain text isn't among the formats writeAttributed accepts, though textutil writes it above.
    EXPECT_EQ(failureOf([&] { FileConverter::writeAttributed(text, path("report.pdf"), "txt"); }), "Can't write TXT");
}

TEST_F(DocumentsTest, StyledTextFlowsOverLetterPages) {
    QTextDocument text;
    QString body;
    for (int i = 1; i <= 200; ++i) body += "Line " + QString::number(i) + " of a long report.\n";
    text.setPlainText(body);
    // Neither the name nor its double extension belongs to a real file: the path serves for
    // naming, and long.tar.txt gives long.pdf.
    EXPECT_EQ(FileConverter::attributedToPDF(text, path("long.tar.txt")), path("long.pdf"));
    auto document = Poppler::Document::load(path("long.pdf"));
    ASSERT_TRUE(document);
    EXPECT_GT(document->numPages(), 1);
    // US Letter in points: 8.5 by 11 inches at 72 points an inch is 612 by 792.
    EXPECT_EQ(document->page(0)->pageSizeF(), QSizeF(612, 792));
    // Finding the last line shows that the text runs on over the page breaks and isn't cut off
    // after the first page.
    EXPECT_TRUE(pdfText(path("long.pdf")).contains("Line 200 of a long report."));
}

TEST_F(DocumentsTest, WideContentIsScaledToThePageWidth) {
    // A preformatted line can't wrap; it is scaled down until it fits between the margins.
    QTextDocument text;
    // Sixty times "wide " makes 300 characters before the word Edge, far more than a Letter page
    // holds in one line at normal size.
    text.setHtml("<p>Short line.</p><pre>" + QString("wide ").repeated(60) + "Edge</pre>");
    const QString pdf = FileConverter::attributedToPDF(text, path("wide.html"));
    auto document = Poppler::Document::load(pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->numPages(), 1);
    // Guards against clipping: if the end of the line were cut off, no box would cross the margin
    // and the loop would pass without the text being complete.
    bool edgeSeen = false;
    for (const auto& box : document->page(0)->textList()) {
        // The margins are 54 points, so text lies between 54 and 612 - 54 = 558. One point is
        // allowed on either side.
        EXPECT_GE(box->boundingBox().left(), 53.0) << box->text().toStdString();
        EXPECT_LE(box->boundingBox().right(), 559.0) << box->text().toStdString();
        edgeSeen = edgeSeen || box->text() == "Edge";
    }
    EXPECT_TRUE(edgeSeen);

    // Text that wraps keeps its size: a 12-point line is about 12 points high.
    QTextDocument plain;
    // The size is set explicitly so that the check doesn't depend on the default font of the
    // machine.
    QFont font = plain.defaultFont();
    font.setPointSizeF(12);
    plain.setDefaultFont(font);
    plain.setPlainText("Twelve points");
    auto small = Poppler::Document::load(FileConverter::attributedToPDF(plain, path("plain.txt")));
    ASSERT_TRUE(small);
    const auto boxes = small->page(0)->textList();
    ASSERT_FALSE(boxes.empty());
    // The box height follows the font's ascent and descent, hence the allowance of 4 points; the
    // left edge must meet the 54-point margin closely.
    EXPECT_NEAR(boxes.front()->boundingBox().height(), 12.0, 4.0);
    EXPECT_NEAR(boxes.front()->boundingBox().left(), 54.0, 1.0);
}

// A document someone sent reaches no network and reads no picture outside its own folder.
TEST_F(DocumentsTest, DocumentsKeepToTheirOwnFolder) {
    // The body needn't be a real picture: what counts is whether a request arrives at all.
    LocalHttpServer server([](const HttpRequest&) { return HttpResponse{200, "image/png", "not really", 0}; });
    folder("outside");
    folder("sent");
    // The two pictures differ in size, 40 by 40 outside and 20 by 10 inside, so a picture that was
    // read can be told from the other.
    const QString secret = image("outside/secret.png", 40, 40, Qt::red);
    const QString pic = image("sent/pic.png", 20, 10);
    // The link's name lies inside the document's folder but its target doesn't, so checking the
    // name alone would let it through.
    QFile::link(secret, path("sent/link.png"));
    const QString remote = server.url("/pic.png").toString();
    // Five pictures named in five ways: over the network, by a relative path upwards, by an
    // absolute path, through the link and by a plain name in the same folder. Only the last may be
    // read.
    const QString md = write("sent/story.md", ("# Sent\n\n![remote](" + remote + ")\n\n![up](../outside/secret.png)\n\n"
                                               "![absolute](" + secret + ")\n\n![link](link.png)\n\n![own](pic.png)\n")
                                                  .toUtf8());
    const QString docx = FileConverter::sync::pandoc(md, "docx", false);
    EXPECT_TRUE(server.requests().empty());
    QProcess list;
    list.start("/usr/bin/bsdtar", {"-tf", docx});
    list.waitForFinished(30000);
    const QStringList media =
        QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).filter("word/media/");
    // Stops here on any other count, since media.front() is used next.
    ASSERT_EQ(media.size(), 1) << media.join(' ').toStdString();
    // The document's own picture goes into the package byte for byte.
    EXPECT_EQ(member(docx, media.front()), contents(pic));
    const QString text = QString::fromUtf8(member(docx, "word/document.xml"));
    // Each picture left out is replaced by a note with the name as the document wrote it, so the
    // link appears as link.png and not as its target.
    for (const QString& left : {remote, QString("../outside/secret.png"), secret, QString("link.png")})
        EXPECT_TRUE(text.contains("[Picture left out: " + left + "]")) << left.toStdString();

    // Pictures an ebook carries are its own.
    write("book/own.md", "# Own\n\n![own](pic.png)\n");
    QFile::copy(pic, path("book/pic.png"));
    // Runs inside the book folder so that own.md and the picture it names are found by their
    // relative names.
    FileConverter::sync::run(*engine::path(Engine::pandoc), {"own.md", "-s", "--metadata", "title=Own", "-o", "own.epub"},
                             path("book"));
    // Once this copy is gone, the picture can come only from the package itself.
    QFile::remove(path("book/pic.png"));
    const QString fromBook = FileConverter::sync::pandoc(path("book/own.epub"), "docx", false);
    QProcess again;
    again.start("/usr/bin/bsdtar", {"-tf", fromBook});
    again.waitForFinished(30000);
    EXPECT_EQ(QString::fromUtf8(again.readAllStandardOutput()).split('\n').filter("word/media/").size(), 1);

    // HTML read in-app: the outside picture isn't read, wherever it is named; its own is.
    const QString html = write("sent/page.html", ("<p>Page</p><img src=\"" + QUrl::fromLocalFile(secret).toString() +
                                                  "\"><img src=\"../outside/secret.png\"><img src=\"link.png\">"
                                                  "<img src=\"pic.png\">").toUtf8());
    const auto document = FileConverter::readDocument(html, false);
    ASSERT_TRUE(document);
    // A picture not read is an empty one, so that Qt's layout doesn't load the name itself.
    const auto picture = [&](const QString& name) {
        const QVariant found = document->resource(QTextDocument::ImageResource, QUrl(name));
        const QImage image = qvariant_cast<QImage>(found);
        return image.isNull() ? QImage::fromData(found.toByteArray()) : image;
    };
    // The empty picture is 1 by 1, so a size of 40 by 40 here would mean that the outside file had
    // been read.
    for (const QString& outside : {QUrl::fromLocalFile(secret).toString(), QString("../outside/secret.png"),
                                   QString("link.png")})
        EXPECT_EQ(picture(outside).size(), QSize(1, 1)) << outside.toStdString();
    EXPECT_EQ(picture("pic.png").size(), QSize(20, 10));
    // The document can still be laid out and printed with the empty pictures in place.
    EXPECT_EQ(FileConverter::attributedToPDF(*document, html), path("sent/page.pdf"));
}

// Word keeps a macro-enabled document or a template in the same package as a document; Pandoc is
// told so (from the extension alone it would read the package as Markdown and write its bytes).
// Word's 2003 XML goes through LibreOffice first.
TEST_F(DocumentsTest, WordDocumentsOfEveryKindBecomeMarkdown) {
    const QString md = write("letter.md", "# Dear reader\n\nSome *styled* text.\n");
    const QString docx = FileConverter::sync::pandoc(md, "docx", false);
    QFile::remove(md);
    // Both copies hold exactly the same bytes as the DOCX, so the extension is all that sets them
    // apart.
    QFile::copy(docx, path("macros.docm"));
    QFile::copy(docx, path("template.dotx"));
    write("legacy.wordml", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                           R"(<?mso-application progid="Word.Document"?>)"
                           R"(<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml">)"
                           R"(<w:body><w:p><w:r><w:t>Dear reader of old</w:t></w:r></w:p></w:body></w:wordDocument>)");
    for (const QString name : {"macros.docm", "template.dotx", "legacy.wordml"}) {
        const QString source = path(name);
        // Takes the Markdown target from the list offered for the file, so the test covers the
        // offer as well as the conversion.
        const auto offered = FileConverter::targets(source);
        const auto route = std::find_if(offered.begin(), offered.end(), [](const auto& f) { return f.id == "md"; });
        // Has to stop the test here, because the iterator is dereferenced below.
        ASSERT_NE(route, offered.end()) << name.toStdString();
        const QStringList written = FileConverter::sync::convert(source, *route);
        ASSERT_EQ(written.size(), 1);
        const QByteArray text = contents(written.front());
        // A ZIP package begins with the letters PK; seeing them would mean its bytes were passed
        // through as text.
        EXPECT_FALSE(text.startsWith("PK")) << name.toStdString();
        EXPECT_TRUE(text.contains("Dear reader")) << name.toStdString() << ": " << text.constData();
    }
}

// A tool that keeps working on a document past its limit is ended with everything it started, and
// the conversion says so, naming the document, and leaves nothing behind.
TEST_F(DocumentsTest, ADocumentToolPastItsTimeIsStoppedAndLeavesNothing) {
    write("story.md", "# Night Train\n");
    const QString tools = folder("tools");
    // This pandoc starts a child process and waits for it, so stopping it involves more than the
    // script itself. Ten minutes of sleep against a limit of one second leaves no doubt which ends
    // first.
    tool("tools/pandoc", "sleep 600 & wait");
    const QStringList before = names();
    // The limit applies beyond this test, so the destructor puts it back however the test body is
    // left.
    struct ShortLimit {
        ShortLimit() { FileConverter::setDocumentLimit(std::chrono::seconds(1)); }
        ~ShortLimit() { FileConverter::setDocumentLimit(std::nullopt); }
    } shortLimit;
    const ScopedToolFolders only({tools});
    EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(path("story.md"), {"docx", "docx", "Word", std::nullopt}); }),
              "Pandoc took too long with story.md and was stopped.");
    // The listing was taken after the source and the tool were written, so any difference comes
    // from the stopped conversion.
    EXPECT_EQ(names(), before);
}

}  // namespace
}  // namespace pellora::testing
