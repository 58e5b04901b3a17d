// The image converters against the real image plugins, cwebp, FFmpeg and ImageMagick; every
// result is read back.

#include "ConvertFixture.h"

#include "convert/ExtensionSets.h"
#include "convert/FileConverter.h"
#include "convert/ImageConverters.h"
#include "convert/OutputNames.h"
#include "convert/Routing.h"

#include "MediaFixture.h"

#include <QFile>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>

#include <poppler-qt6.h>

namespace pellora::testing {
namespace {

class ImageConvertersTest : public ConvertTest {
protected:
    // A picture with a transparent left half and an opaque red right half.
    QString halfTransparent(const QString& name, int width, int height) const {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter(&picture).fillRect(width / 2, 0, width - width / 2, height, Qt::red);
        const QString p = path(name);
        EXPECT_TRUE(picture.save(p));
        return p;
    }

    // A stand-in that notes its name in "tools.log" and hands the call to the real tool.
    void recordingTool(const QString& name, const QString& real) const {
        tool("tools/" + name, "echo " + name.toUtf8() + " >> '" + path("tools.log").toUtf8() + "'\nexec " +
                                  real.toUtf8() + " \"$@\"");
    }

    // The tools that ran, each once in the order they first ran.
    QString toolsLog() const {
        QStringList ran = QString::fromUtf8(contents(path("tools.log"))).split('\n', Qt::SkipEmptyParts);
        ran.removeDuplicates();
        return ran.join('\n');
    }
};

TEST_F(ImageConvertersTest, ReEncodesIntoEveryFormatThePluginsWrite) {
    const QString source = halfTransparent("logo.png", 64, 32);
    struct Case {
        const char* ext;
        QByteArray format;  // as the reader names it
        bool keepsAlpha;
    };
    const Case cases[] = {{"jpg", "jpeg", false}, {"tiff", "tiff", true}, {"bmp", "bmp", false},
                          {"webp", "webp", true}};
    for (const Case& c : cases) {
        const QString output = FileConverter::image(source, c.ext, std::nullopt, false, QString());
        EXPECT_EQ(output, path(QString("logo.") + c.ext));
        QImageReader reader(output);
        EXPECT_EQ(reader.format(), c.format) << c.ext;
        const QImage back = reader.read();
        EXPECT_EQ(back.size(), QSize(64, 32)) << c.ext;
        // Formats without transparency get white behind it.
        const QColor left = back.pixelColor(4, 16);
        if (c.keepsAlpha) {
            EXPECT_EQ(left.alpha(), 0) << c.ext;
        } else {
            EXPECT_GT(left.lightness(), 240) << c.ext;
        }
        EXPECT_GT(back.pixelColor(60, 16).red(), 200) << c.ext;
    }
    const QImage gray = QImage(FileConverter::image(source, "png", std::nullopt, true, " (gray)"));
    EXPECT_TRUE(gray.isGrayscale());
    EXPECT_EQ(gray.size(), QSize(64, 32));
}

TEST_F(ImageConvertersTest, IconsHoldEverySizeWithThePictureCentred) {
    const QString source = halfTransparent("wide.png", 300, 100);
    for (const QString ext : {"ico", "icns"}) {
        EXPECT_TRUE(FileConverter::canWriteImage(ext)) << "offered as an in-app route";
        const QString output = FileConverter::icon(source, ext);
        EXPECT_EQ(output, path("wide." + ext));
        QImageReader reader(output);
        QList<int> sides;
        for (int i = 0; i < reader.imageCount(); ++i) {
            ASSERT_TRUE(reader.jumpToImage(i)) << ext.toStdString();
            const QImage size = reader.read();
            EXPECT_EQ(size.width(), size.height()) << ext.toStdString();
            sides << size.width();
            if (size.width() == 256) {
                EXPECT_EQ(size.pixelColor(200, 10).alpha(), 0) << "the band above the picture";
                EXPECT_EQ(size.pixelColor(200, 128), QColor(Qt::red));
                EXPECT_EQ(size.pixelColor(200, 245).alpha(), 0) << "the band below it";
            }
        }
        std::sort(sides.begin(), sides.end());
        const std::vector<int>& wanted = FileConverter::iconSizes(ext);
        EXPECT_EQ(sides, QList<int>(wanted.begin(), wanted.end())) << ext.toStdString();
    }
    EXPECT_EQ(FileConverter::iconSizes("ico"), (std::vector<int>{16, 32, 48, 256}));
    EXPECT_EQ(FileConverter::iconSizes("icns"), (std::vector<int>{16, 32, 64, 128, 256, 512, 1024}));
    EXPECT_EQ(failureOf([&] { FileConverter::icon(write("empty.png", ""), "ico"); }), "Couldn't read empty.png");
}

TEST_F(ImageConvertersTest, AnImageBecomesOnePdfPageOfItsPixelSize) {
    const QString output = FileConverter::imageToPDF(image("scan.png", 300, 200));
    EXPECT_EQ(output, path("scan.pdf"));
    auto document = Poppler::Document::load(output);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->numPages(), 1);
    EXPECT_EQ(document->page(0)->pageSizeF(), QSizeF(300, 200));
    EXPECT_EQ(failureOf([&] { FileConverter::imageToPDF(write("junk.png", "junk")); }), "Couldn't read junk.png");
}

TEST_F(ImageConvertersTest, WebpComesFromTheFirstToolPresentThatReadsTheSource) {
    struct Case {
        const char* source;
        QStringList tools;
        QString ran;
    };
    const Case cases[] = {
        {"photo.png", {"cwebp", "ffmpeg", "magick"}, "cwebp"},
        {"anim.gif", {"cwebp", "ffmpeg", "magick"}, "ffmpeg"},  // cwebp doesn't read GIF
        {"photo.jpg", {"magick"}, "magick"},
    };
    const QMap<QString, QString> real{{"cwebp", "/usr/bin/cwebp"}, {"ffmpeg", "/usr/bin/ffmpeg"},
                                      {"magick", "/usr/bin/convert"}};
    for (const Case& c : cases) {
        QDir(path("tools")).removeRecursively();
        QFile::remove(path("tools.log"));
        for (const QString& name : c.tools) recordingTool(name, real[name]);
        const ScopedToolFolders folders({path("tools")});
        const QString source = QString(c.source).endsWith("gif") ? gif() : image(c.source, 40, 30);
        const QString output = FileConverter::webp(source).result();
        EXPECT_EQ(output, path(FileConverter::stem(source) + ".webp"));
        EXPECT_EQ(toolsLog(), c.ran) << c.source;
        EXPECT_EQ(QImageReader(output).format(), "webp") << c.source;
        QFile::remove(output);
    }
    // Named like a neighbour: the WebP lands beside it.
    const ScopedToolFolders installed({"/usr/bin"});
    folder("elsewhere");
    EXPECT_EQ(FileConverter::webp(image("drawing.png", 10, 10), path("elsewhere/drawing.svg")).result(),
              path("elsewhere/drawing.webp"));

    const ScopedToolFolders none({path("no-tools")});
    EXPECT_EQ(failureOf([&] { FileConverter::webp(image("x.png", 4, 4)).result(); }),
              "Needs WebP tools. Install it with: sudo apt-get install webp");
}

TEST_F(ImageConvertersTest, ImageMagickTakesTheFirstFrameExceptForGif) {
    const QString animation = gif();
    const QString png = FileConverter::magick(animation, "png").result();
    EXPECT_EQ(png, path("two-frames.png"));
    EXPECT_EQ(QImageReader(png).imageCount(), 1);
    EXPECT_EQ(names(), (QStringList{"two-frames.gif", "two-frames.png"})) << "one file, not one per frame";

    const QString ppm = image("pattern.ppm", 30, 20);
    const QString again = FileConverter::magick(ppm, "gif").result();
    EXPECT_EQ(QImageReader(again).size(), QSize(30, 20));
    const QString frames = FileConverter::magick(animation, "gif").result();
    EXPECT_EQ(frames, path("two-frames 2.gif"));
    EXPECT_EQ(QImageReader(frames).imageCount(), 2);

    // A failure leaves nothing behind.
    const QString broken = write("broken.xcf", "not an image");
    EXPECT_FALSE(failureOf([&] { FileConverter::magick(broken, "png").result(); }).isEmpty());
    EXPECT_FALSE(names().contains("broken.png"));

    const ScopedToolFolders none({path("no-tools")});
    EXPECT_EQ(failureOf([&] { FileConverter::magick(ppm, "png").result(); }),
              "Needs ImageMagick. Install it with: sudo apt-get install imagemagick");
}

// What the installed ImageMagick says it writes, read from its own listing.
bool listedWritable(const QString& ext) {
    const QString listing = runTool("/usr/bin/convert", {"-list", "format"});
    const QRegularExpression row("^\\s*" + ext.toUpper() + "\\*?\\s+\\S+\\s+[r-]w[+-]\\s",
                                 QRegularExpression::MultilineOption);
    return row.match(listing).hasMatch();
}

TEST_F(ImageConvertersTest, ImageMagickTargetsAreOfferedOnlyWhenWritableAndComeOutInTheirFormat) {
    // The format ImageMagick itself reads back from each file it wrote (its HEIF reader names AVIF
    // "HEIC": the AVIF brand is checked too).
    const QMap<QString, QString> read{{"heic", "HEIC"}, {"gif", "GIF"}, {"avif", "HEIC"}, {"psd", "PSD"},
                                      {"jp2", "JP2"},   {"tga", "TGA"}, {"exr", "EXR"},   {"icns", "ICNS"}};
    image("shot.png", 24, 16);
    runTool("/usr/bin/convert", {"-size", "8x8", "xc:red", path("paint.pcx")});
    for (const QString& source : {QString("shot.png"), QString("paint.pcx")}) {
        const auto offered = FileConverter::targets(path(source));
        for (const auto& [ext, format] : read.asKeyValueRange()) {
            if (FileConverter::canWriteImage(ext)) continue;  // the plugins write it, whoever reads the source
            const auto route = std::find_if(offered.begin(), offered.end(), [&](const auto& f) { return f.id == ext; });
            EXPECT_EQ(route != offered.end(), listedWritable(ext)) << source.toStdString() << " to " << ext.toStdString();
            if (route == offered.end()) continue;
            EXPECT_EQ(route->missing, std::nullopt);
            const QString made = FileConverter::sync::magick(path(source), ext);
            const QString found = runTool("/usr/bin/identify", {"-format", "%m\\n", made + "[0]"}).section('\n', 0, 0);
            EXPECT_EQ(found, format) << source.toStdString() << " to " << ext.toStdString();
            if (ext == "avif") EXPECT_EQ(contents(made).mid(4, 8), "ftypavif");
        }
    }
}

TEST_F(ImageConvertersTest, AnImageMagickThatEndsWellWithTheWrongFormatFails) {
    // Like ImageMagick without an EXR writer: the source's bytes under the new name, status 0.
    const QString shot = image("shot.png", 8, 8);
    const QString calls = path("calls.txt");
    tool("tools/convert", "[ \"$1\" = -list ] && exit 0\nprintf '%s\\n' \"$@\" > '" + calls.toUtf8() +
                              "'\nfor last; do :; done\nsource=${1%\\[0\\]}\ncp \"${source#*:}\" \"${last#*:}\"");
    const ScopedToolFolders only({path("tools")});
    EXPECT_EQ(failureOf([&] { FileConverter::sync::magick(shot, "exr"); }), "ImageMagick can't write EXR images");
    EXPECT_TRUE(QString::fromUtf8(contents(calls)).contains("\nEXR:/")) << "the format asked by name";
    EXPECT_EQ(names(), (QStringList{"calls.txt", "shot.png", "tools"}));
    // The same bytes asked as PNG are what was asked.
    EXPECT_EQ(FileConverter::sync::magick(shot, "png"), path("shot 2.png"));
}

TEST_F(ImageConvertersTest, AFormatListingThatFailedIsAskedAgain) {
    // The first "-list format" fails (a crash, a time-out); the next one lists an EXR writer.
    const QString failedOnce = path("failed-once");
    tool("tools/convert", "if [ \"$1 $2\" = '-list format' ]; then\n  [ -e '" + failedOnce.toUtf8() +
                              "' ] || { touch '" + failedOnce.toUtf8() +
                              "'; exit 1; }\n  echo '      EXR  EXR       rw+   High Dynamic-range (HDR)'\nfi\nexit 0");
    const ScopedToolFolders only({path("tools")});
    EXPECT_FALSE(FileConverter::imageMagickWrites("exr"));
    EXPECT_TRUE(FileConverter::imageMagickWrites("exr"));
}

}  // namespace
}  // namespace pellora::testing
