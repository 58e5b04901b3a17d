// SVG drawing, SVGZ, Ghostscript and PDF text and pages, against Qt SVG, gzip, Ghostscript and
// poppler; every result is read back.

#include "ConvertFixture.h"

#include "convert/Dispatcher.h"
#include "convert/FileConverter.h"
#include "convert/OutputNames.h"
#include "convert/VectorConverters.h"

#include <QFile>
#include <QImageReader>

#include <poppler-qt6.h>

namespace pellora::testing {
namespace {

// 100 x 50 points: transparent on the left, blue on the right.
const QByteArray kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">
<rect x="50" y="0" width="50" height="50" fill="#0000ff"/></svg>
)";

QSizeF pdfPageSize(const QString& path, int* pages = nullptr) {
    auto document = Poppler::Document::load(path);
    if (!document) return {};
    if (pages) *pages = document->numPages();
    return document->numPages() > 0 ? document->page(0)->pageSizeF() : QSizeF();
}

// A PostScript file of `pages` pages of 100 x 50 points, each with a grey box.
QByteArray postScript(int pages) {
    QByteArray ps = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 50\n<< /PageSize [100 50] >> setpagedevice\n";
    for (int i = 0; i < pages; ++i) ps += "0.5 setgray 10 10 80 30 rectfill showpage\n";
    return ps;
}

class VectorConvertersTest : public ConvertTest {};

TEST_F(VectorConvertersTest, SvgDrawsAtTwiceItsSizeOrAsAPdfOfItsSize) {
    const QString svg = write("drawing.svg", kSvg);
    const QImage png(FileConverter::rasterizeVector(svg, "png"));
    EXPECT_EQ(png.size(), QSize(200, 100));
    EXPECT_EQ(png.pixelColor(20, 50).alpha(), 0) << "PNG keeps transparency";
    EXPECT_EQ(png.pixelColor(180, 50), QColor(Qt::blue));

    const QString jpg = FileConverter::rasterizeVector(svg, "jpg");
    EXPECT_EQ(jpg, path("drawing.jpg"));
    const QImage flat(jpg);
    EXPECT_EQ(flat.size(), QSize(200, 100));
    EXPECT_GT(flat.pixelColor(20, 50).lightness(), 245) << "white where the SVG is transparent";

    int pages = 0;
    EXPECT_EQ(pdfPageSize(FileConverter::rasterizeVector(svg, "pdf"), &pages), QSizeF(100, 50));
    EXPECT_EQ(pages, 1);

    // The first step of a two-step route writes into the temporary folder, never beside the SVG.
    const QString intermediate = FileConverter::rasterizeVector(svg, "png", true);
    EXPECT_TRUE(intermediate.startsWith(FileConverter::temporaryFolder() + "/"));
    EXPECT_TRUE(intermediate.endsWith("-drawing.png"));
    EXPECT_EQ(QImage(intermediate).size(), QSize(200, 100));
    QFile::remove(intermediate);
    EXPECT_EQ(names(), (QStringList{"drawing.jpg", "drawing.pdf", "drawing.png", "drawing.svg"}));
}

TEST_F(VectorConvertersTest, SvgThatCantBeDrawnOrWrittenFailsWithoutLeavingAFile) {
    const QString broken = write("broken.svg", "<svg");
    EXPECT_EQ(failureOf([&] { FileConverter::rasterizeVector(broken, "png"); }), "Couldn't read broken.svg");
    const QString svg = write("drawing.svg", kSvg);
    EXPECT_EQ(failureOf([&] { FileConverter::rasterizeVector(svg, "heic"); }), "Couldn't render drawing.svg");
    EXPECT_EQ(names(), (QStringList{"broken.svg", "drawing.svg"}));
}

QByteArray svgOfSize(const QByteArray& width, const QByteArray& height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
           "\"><rect width=\"10\" height=\"10\" fill=\"red\"/></svg>";
}

// Drawn at twice its size, an SVG may be at most 20,000 pixels a side; a larger one is refused
// before its picture is allocated, and ImageMagick isn't asked to try instead. A PDF has no pixels.
TEST_F(VectorConvertersTest, SvgRastersAreCappedAtTwentyThousandPixelsASide) {
    const QString ran = path("ran-convert");
    tool("tools/convert", "touch '" + ran.toUtf8() + "'");
    const ScopedToolFolders tools({path("tools")});
    struct Case {
        const char* width;
        const char* height;
        const char* to;
        QSize made;  // empty: refused
    };
    const std::vector<Case> cases{
        {"10000", "8", "png", {20000, 16}}, {"8", "10000", "jpg", {16, 20000}}, {"10001", "8", "png", {}},
        {"8", "12000", "webp", {}},         {"12000", "12000", "png", {}},      {"12000", "12000", "pdf", {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height + " to " + c.to);
        QTemporaryDir dir;
        const QString svg = dir.path() + "/big.svg";
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(svgOfSize(c.width, c.height));
        file.close();
        const FileConverter::Format to{c.to, c.to, c.to, std::nullopt};
        if (c.made.isEmpty()) {
            EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(svg, to); }),
                      "big.svg is too large to render: at most 20,000 pixels a side.");
            EXPECT_EQ(names(dir.path()), QStringList{"big.svg"});
        } else {
            const QStringList made = FileConverter::sync::convert(svg, to);
            ASSERT_EQ(made.size(), 1);
            if (QString(c.to) != "pdf") EXPECT_EQ(QImageReader(made.front()).size(), c.made);
        }
    }
    EXPECT_FALSE(QFile::exists(ran));
}

TEST_F(VectorConvertersTest, SvgzIsGzipAtLevelNineAndBack) {
    // Quotes, spaces and a dollar sign reach gzip as they are.
    const QString svg = write("it's \"my\" $HOME drawing.svg", kSvg);
    const QString svgz = FileConverter::gzipSVG(svg, false).result();
    EXPECT_EQ(svgz, path("it's \"my\" $HOME drawing.svgz"));
    const QByteArray packed = contents(svgz);
    ASSERT_GT(packed.size(), 10);
    EXPECT_EQ(packed.left(2), QByteArray("\x1f\x8b"));
    EXPECT_EQ(packed[8], '\x02') << "the header's flag for the best compression";

    QFile::remove(svg);
    const QString back = FileConverter::gzipSVG(svgz, true).result();
    EXPECT_EQ(back, svg);
    EXPECT_EQ(contents(back), kSvg);

    const QString notGzip = write("plain.svgz", "not gzip");
    EXPECT_FALSE(failureOf([&] { FileConverter::gzipSVG(notGzip, true).result(); }).isEmpty());
    EXPECT_FALSE(names().contains("plain.svg")) << "the partial output is removed";
}

TEST_F(VectorConvertersTest, GhostscriptWritesFirstPagesAsImagesAndEveryPageAsDocuments) {
    const QString ps = write("three.ps", postScript(3));
    const QString png = FileConverter::ghostscript(ps, "png").result();
    EXPECT_EQ(png, path("three.png"));
    EXPECT_EQ(QImageReader(png).size(), QSize(278, 139)) << "100 x 50 points at 200 dpi";
    int pages = 0;
    EXPECT_EQ(pdfPageSize(FileConverter::ghostscript(ps, "pdf").result(), &pages), QSizeF(100, 50));
    EXPECT_EQ(pages, 3);

    // An EPS is cropped to its bounding box.
    const QString eps = write("box.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 36 18\n"
                                         "0 0 1 setrgbcolor 0 0 36 18 rectfill showpage\n");
    EXPECT_EQ(QImageReader(FileConverter::ghostscript(eps, "jpg").result()).size(), QSize(100, 50));

    const QString pdf = textPdf("report.pdf", {"one", "two"});
    for (const QString ext : {"eps", "ps"}) {
        const QString output = FileConverter::ghostscript(pdf, ext).result();
        EXPECT_EQ(output, path("report." + ext));
        EXPECT_TRUE(contents(output).startsWith("%!PS")) << ext.toStdString();
    }

    const QString junk = write("junk.ps", "%!PS\n(unterminated\n");
    EXPECT_FALSE(failureOf([&] { FileConverter::ghostscript(junk, "pdf").result(); }).isEmpty());
    EXPECT_FALSE(names().contains("junk.pdf"));

    const ScopedToolFolders none({path("no-tools")});
    EXPECT_EQ(failureOf([&] { FileConverter::ghostscript(ps, "pdf").result(); }),
              "Needs Ghostscript. Install it with: sudo apt-get install ghostscript");
}

TEST_F(VectorConvertersTest, PdfTextIsWrittenEvenWhenEmpty) {
    const QString text = FileConverter::pdfToText(textPdf("notes.pdf", {"Hello", "World"}));
    EXPECT_EQ(text, path("notes.txt"));
    const QString written = QString::fromUtf8(contents(text));
    EXPECT_TRUE(written.contains("Hello") && written.contains("World")) << written.toStdString();

    EXPECT_EQ(contents(FileConverter::pdfToText(textPdf("scan.pdf", {""}))).trimmed(), QByteArray());
    EXPECT_EQ(failureOf([&] { FileConverter::pdfToText(write("fake.pdf", "no")); }), "Couldn't open fake.pdf");
}

TEST_F(VectorConvertersTest, PdfPagesBecomeImagesAtTwiceTheirSize) {
    const QString single = textPdf("memo.pdf", {"Only"});
    EXPECT_EQ(FileConverter::pdfToImages(single, "png"), QStringList{path("memo.png")});
    const QImage page(path("memo.png"));
    EXPECT_EQ(page.size(), QSize(400, 200));
    EXPECT_EQ(page.pixelColor(390, 190), QColor(Qt::white)) << "pages are drawn on white";

    const QString report = textPdf("report.pdf", {"One", "Two"});
    image("report page 1.png", 2, 2);
    EXPECT_EQ(FileConverter::pdfToImages(report, "jpg"),
              (QStringList{path("report page 1.jpg"), path("report page 2.jpg")}));
    EXPECT_EQ(FileConverter::pdfToImages(report, "png"),
              (QStringList{path("report page 1 2.png"), path("report page 2.png")}));

    EXPECT_EQ(failureOf([&] { FileConverter::pdfToImages(report, "qqq"); }), "Unknown format qqq");
    EXPECT_EQ(failureOf([&] { FileConverter::pdfToImages(report, "heic"); }),
              "This system can't write HEIC images");
    EXPECT_EQ(failureOf([&] { FileConverter::pdfToImages(write("fake.pdf", "no"), "png"); }),
              "Couldn't open fake.pdf");
    EXPECT_FALSE(names().contains("report.heic") || names().contains("report page 1.heic"));
}

}  // namespace
}  // namespace pellora::testing
