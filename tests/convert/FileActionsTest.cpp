// The PDF and image actions, checked by reading their results back.

#include "ConvertFixture.h"

#include "convert/FileActions.h"
#include "convert/FileConverter.h"

#include <QFileInfo>
#include <QImageReader>

#include <poppler-qt6.h>

#include <functional>

namespace pellora::testing {
namespace {

// A file that doesn't open is recorded as a failure but the test goes on, so the result may be
// null and callers have to check it before use.
std::unique_ptr<Poppler::Document> openPdf(const QString& path) {
    auto document = Poppler::Document::load(path);
    EXPECT_TRUE(document) << path.toStdString();
    return document;
}

// Returns -1 for a file that doesn't open, which can't match a real count, not even the 0 of an
// empty PDF.
int pageCount(const QString& path) {
    auto document = openPdf(path);
    return document ? document->numPages() : -1;
}

// The text of each page, trimmed.
QStringList pageTexts(const QString& path) {
    // A blank page gives an empty entry, so positions match page numbers. The list is empty if the
    // file doesn't open.
    QStringList texts;
    if (auto document = openPdf(path))
        for (int i = 0; i < document->numPages(); ++i) texts << document->page(i)->text(QRectF()).trimmed();
    return texts;
}

class FileActionsTest : public ConvertTest {};

TEST_F(FileActionsTest, ShrinkHalvesTheLongerSideInTheImagesOwnFormat) {
    const QString photo = image("photo.JPG", 400, 300);
    // The extension is written in lower case, and "(small)" goes before it.
    EXPECT_EQ(FileConverter::shrinkImage(photo), path("photo (small).jpg"));
    // Both sides are halved, 400 by 300 to 200 by 150, which keeps the proportions.
    EXPECT_EQ(QImageReader(path("photo (small).jpg")).size(), QSize(200, 150));
    EXPECT_EQ(QImageReader(path("photo (small).jpg")).format(), "jpeg");
    // On a repeated name the number follows "(small)", and the first copy stays as it was.
    EXPECT_EQ(FileConverter::shrinkImage(photo), path("photo (small) 2.jpg"));

    // Not written by the image plugins: still a GIF, through ImageMagick.
    EXPECT_EQ(FileConverter::shrinkImage(gif()), path("two-frames (small).gif"));
    EXPECT_EQ(QImageReader(path("two-frames (small).gif")).size(), QSize(3, 2));

    const QString broken = write("broken.png", "no picture");
    EXPECT_EQ(failureOf([&] { FileConverter::shrinkImage(broken); }), "Couldn't read broken.png");
}

TEST_F(FileActionsTest, ShrinkRunsOffTheMainThreadThroughBackground) {
    const QString photo = image("photo.png", 64, 64);
    // Both jobs shrink the same photo and may run at the same moment, so choosing a free name and
    // taking it must not let them end up with one file.
    QFuture<QString> a = FileConverter::background([=] { return FileConverter::shrinkImage(photo); });
    QFuture<QString> b = FileConverter::background([=] { return FileConverter::shrinkImage(photo); });
    // Compared as sets because either job may get the unnumbered name.
    EXPECT_EQ((QSet<QString>{a.result(), b.result()}),
              (QSet<QString>{path("photo (small).png"), path("photo (small) 2.png")}));
}

TEST_F(FileActionsTest, WritableExtensionIsTheFilesOwnWhenItCanBeWritten) {
    // An extension that can be written is kept, in lower case. PNG takes its place for a PDF, an
    // unknown extension, no extension at all, and XCF.
    const std::vector<std::pair<const char*, const char*>> cases{{"a.JPG", "jpg"},   {"a.tiff", "tiff"},
                                                                 {"a.webp", "webp"}, {"a.gif", "gif"},
                                                                 {"a.pdf", "png"},   {"a.qqq", "png"},
                                                                 {"README", "png"},  {"a.psd", "psd"},
                                                                 {"a.xcf", "png"}};
    // Nothing exists at these paths: the answer comes from the name alone.
    for (const auto& [name, ext] : cases) EXPECT_EQ(FileConverter::writableExt(QString("/x/") + name), ext) << name;
}

TEST_F(FileActionsTest, ImagesToPdfMakesOnePagePerReadableImageAtItsPixelSize) {
    const QString wide = image("wide.png", 300, 200), bad = write("bad.jpg", "nope"), tall = image("tall.jpg", 100, 400);
    // Four files give three pages: the unreadable one is skipped without failing the rest, and the
    // others keep their order.
    EXPECT_EQ(FileConverter::imagesToPDF({wide, bad, tall, gif()}), path("Images.pdf"));
    auto document = openPdf(path("Images.pdf"));
    ASSERT_EQ(document->numPages(), 3);
    // One pixel becomes one point, so 300 by 200 pixels make a page of 300 by 200 points.
    EXPECT_EQ(document->page(0)->pageSizeF(), QSizeF(300, 200));
    EXPECT_EQ(document->page(1)->pageSizeF(), QSizeF(100, 400));
    // An animation gives its first frame.
    const QImage first = document->page(2)->renderToImage(72, 72);
    EXPECT_EQ(first.size(), QSize(6, 4));
    // The first frame is red. The limits leave room for small color shifts on the way through the
    // PDF.
    EXPECT_GT(QColor(first.pixel(3, 2)).red(), 240);
    EXPECT_LT(QColor(first.pixel(3, 2)).blue(), 15);

    EXPECT_EQ(FileConverter::imagesToPDF({wide}), path("Images 2.pdf"));
    // Skipping has an end: when no image can be read, or none is given, the call fails.
    EXPECT_EQ(failureOf([&] { FileConverter::imagesToPDF({bad}); }), "Couldn't read the images");
    EXPECT_EQ(failureOf([&] { FileConverter::imagesToPDF({}); }), "Couldn't read the images");
}

TEST_F(FileActionsTest, PdfFromImagesIsNamedLikeItsNeighbour) {
    const QString like = write("scan.tar.gz");
    // Only the stem before the first dot is taken from the neighbor, so scan.tar.gz gives
    // scan.pdf.
    EXPECT_EQ(FileConverter::pdf({QImage(20, 10, QImage::Format_RGB32)}, like), path("scan.pdf"));
    // A given name replaces the derived one. Unlike imagesToPDF, an empty list isn't a failure
    // here: it makes a valid PDF with no pages.
    EXPECT_EQ(FileConverter::pdf({}, like, QString("Empty.pdf")), path("Empty.pdf"));
    EXPECT_EQ(pageCount(path("Empty.pdf")), 0);
    // The folder "gone" doesn't exist, so writing fails, and the message names the PDF that was to
    // be written, not the neighbor.
    EXPECT_EQ(failureOf([&] { FileConverter::pdf({}, path("gone/x.png")); }), "Couldn't write x.pdf");
}

TEST_F(FileActionsTest, ReduceWritesASmallerNamedCopy) {
    // QImage loads the picture back from the path that image() returns.
    const QString report =
        FileConverter::pdf({QImage(image("a.png", 300, 300))}, path("a.png"), QString("report.tar.pdf"));
    // "report.tar.pdf" loses everything after its first dot before "(smaller)" is added.
    EXPECT_EQ(FileConverter::reducePDF(report), path("report (smaller).pdf"));
    EXPECT_EQ(pageCount(path("report (smaller).pdf")), 1);

    const QString bad = write("bad.pdf", "not a pdf");
    EXPECT_EQ(failureOf([&] { FileConverter::reducePDF(bad); }), "Couldn't open bad.pdf");
    EXPECT_FALSE(QFileInfo::exists(path("bad (smaller).pdf")));
}

TEST_F(FileActionsTest, MergeAppendsEveryPageInOrder) {
    const QString a = textPdf("a.pdf", {"A1", "A2"}), b = textPdf("b.pdf", {"B1", "B2", "B3"});
    EXPECT_EQ(FileConverter::mergePDFs({a, b}), path("Merged.pdf"));
    EXPECT_EQ(pageTexts(path("Merged.pdf")), (QStringList{"A1", "A2", "B1", "B2", "B3"}));
    // A single file is accepted and simply copied page by page under the next free name.
    EXPECT_EQ(FileConverter::mergePDFs({b}), path("Merged 2.pdf"));
    EXPECT_EQ(pageTexts(path("Merged 2.pdf")), (QStringList{"B1", "B2", "B3"}));

    const QString bad = write("bad.pdf", "not a pdf");
    const QStringList before = names();
    // The good file comes first, so the failure strikes when there are already pages to merge.
    EXPECT_EQ(failureOf([&] { FileConverter::mergePDFs({a, bad}); }), "Couldn't open bad.pdf");
    EXPECT_EQ(failureOf([&] { FileConverter::mergePDFs({a, path("gone.pdf")}); }), "Couldn't open gone.pdf");
    EXPECT_EQ(names(), before) << "a failed merge leaves nothing";
    EXPECT_EQ(failureOf([] { FileConverter::mergePDFs({}); }), "Nothing to merge");
}

TEST_F(FileActionsTest, SplitWritesOneFilePerPage) {
    const QString doc = textPdf("doc.pdf", {"one", "two", "three"});
    EXPECT_EQ(FileConverter::splitPDF(doc),
              (QStringList{path("doc page 1.pdf"), path("doc page 2.pdf"), path("doc page 3.pdf")}));
    EXPECT_EQ(pageTexts(path("doc page 3.pdf")), QStringList{"three"});
    // The names of the first split are taken, so the number is added after the page number: "doc
    // page 1 2.pdf" is the second copy of page 1.
    EXPECT_EQ(FileConverter::splitPDF(doc).front(), path("doc page 1 2.pdf"));

    const QString single = textPdf("single.pdf", {"only"}), bad = write("bad.pdf", "not a pdf");
    EXPECT_EQ(failureOf([&] { FileConverter::splitPDF(single); }), "single.pdf has only one page");
    // A file that can't be opened gets the same message as one with a single page, unlike in the
    // other PDF actions.
    EXPECT_EQ(failureOf([&] { FileConverter::splitPDF(bad); }), "bad.pdf has only one page");
}

TEST_F(FileActionsTest, TextOfEveryPageSeparatedByFormFeeds) {
    // The blank middle page still has its place: three pages give two form feeds (character 12),
    // and the third text stays at index 2.
    const QString text = FileConverter::pdfText(textPdf("three.pdf", {"first", "", "third"}));
    EXPECT_EQ(text.count(QChar(12)), 2);
    const QStringList pages = text.split(QChar(12));
    // value() gives an empty string for a missing index, so a wrong count shows up as a failed
    // check and not as a crash.
    EXPECT_EQ(pages.value(0).trimmed(), "first");
    EXPECT_EQ(pages.value(2).trimmed(), "third");

    const QString scan = FileConverter::pdf({QImage(30, 30, QImage::Format_RGB32)}, path("scan.png"));
    EXPECT_EQ(failureOf([&] { FileConverter::pdfText(scan); }), "scan.pdf has no text (is it a scan?)");
    // Blank pages fail like a scan: the form feeds between them don't count as text.
    EXPECT_EQ(failureOf([&] { FileConverter::pdfText(textPdf("blank.pdf", {"", ""})); }),
              "blank.pdf has no text (is it a scan?)");
    EXPECT_EQ(failureOf([&] { FileConverter::pdfText(write("bad.pdf", "x")); }), "Couldn't open bad.pdf");
}

}  // namespace
}  // namespace pellora::testing
