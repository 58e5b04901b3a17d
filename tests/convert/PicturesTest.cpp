// Pictures as people have them: phone photos (HEIC, turned by their container), AVIF, layered
// Photoshop files, JPEG 2000, photos whose Exif block turns them, animated GIFs. Each goes through
// the real ImageMagick and image plugins, and every result is read back.

#include "PictureFixture.h"

#include "convert/Dispatcher.h"
#include "convert/FileActions.h"
#include "convert/ImageConverters.h"
#include "convert/ImageMetadata.h"
#include "convert/Routing.h"

#include "support/ScopedEnv.h"

#include <QColorSpace>
#include <QImageReader>

#include <poppler-qt6.h>

namespace pellora::testing {
namespace {

using FileConverter::Format;

class PicturesTest : public ConvertTest {
protected:
    QString marked(const QString& name) const {
        const QString p = path(name);
        EXPECT_TRUE(markedPicture().save(p));
        return p;
    }

    // What ImageMagick reads back from a file: "<format> <frames> <width>x<height> <Exif make>
    // <Exif orientation>".
    static QString identified(const QString& file) {
        return runTool("/usr/bin/identify", {"-format", "%m %n %wx%h %[EXIF:Make] %[EXIF:Orientation]\\n", file})
            .section('\n', 0, 0);
    }

    static QImage read(const QString& file) {
        QImageReader reader(file);
        reader.setAutoTransform(true);
        return reader.read();
    }
};

TEST_F(PicturesTest, PicturesOnlyImageMagickReadsConvertUprightToEveryFormatOffered) {
    const QString png = marked("marked.png");
    heicTurned(png, path("phone.heic"), 3);
    ASSERT_TRUE(shownTurnedClockwise(FileConverter::magickPicture(path("phone.heic"))))
        << "the container's turn is the picture's";
    runTool("/usr/bin/convert", {png, path("shot.avif")});
    runTool("/usr/bin/convert", {png, png, path("layers.psd")});  // the merged picture and a layer
    runTool("/usr/bin/convert", {png, path("scan.jp2")});

    const QString heic = path("phone.heic");
    EXPECT_EQ(FileConverter::kind(heic), FileConverter::Kind::image);
    const std::vector<Format> offered = FileConverter::targets(heic);
    ASSERT_GE(offered.size(), 8u);
    for (const Format& f : offered) {
        SCOPED_TRACE("phone.heic to " + f.id.toStdString());
        EXPECT_EQ(f.missing, std::nullopt);
        QStringList written;
        EXPECT_EQ(failureOf([&] { written = FileConverter::sync::convert(heic, f); }), "");
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(written.front(), path("phone." + f.ext));
        if (f.ext == "pdf") {
            auto document = Poppler::Document::load(written.front());
            ASSERT_TRUE(document);
            EXPECT_EQ(document->page(0)->pageSizeF(), QSizeF(20, 40));
        } else if (f.ext == "ico" || f.ext == "icns") {
            EXPECT_EQ(QImageReader(written.front()).imageCount(), int(FileConverter::iconSizes(f.ext).size()));
        } else {
            EXPECT_EQ(identified(written.front()).section(' ', 2, 2), "20x40");
        }
        if (f.ext == "jpg" || f.ext == "png") {
            EXPECT_TRUE(shownTurnedClockwise(read(written.front())));
        }
    }

    for (const QString name : {"shot.avif", "layers.psd", "scan.jp2"}) {
        EXPECT_EQ(FileConverter::kind(path(name)), FileConverter::Kind::image) << name.toStdString();
        const Format jpg{"jpg", "jpg", "JPEG", std::nullopt};
        QStringList written;
        EXPECT_EQ(failureOf([&] { written = FileConverter::sync::convert(path(name), jpg); }), "") << name.toStdString();
        ASSERT_EQ(written.size(), 1);
        const QImage back = read(written.front());
        EXPECT_EQ(back.size(), QSize(40, 20)) << name.toStdString();
        EXPECT_GT(back.pixelColor(3, 10).blue(), 200) << name.toStdString();
        EXPECT_GT(back.pixelColor(35, 10).red(), 200) << name.toStdString();
    }
}

// A plain conversion copies what the photo says about itself: its Exif block (the orientation
// then upright, as the pixels are) and its colour profile, where the format holds them; where it
// can't, the pixels are still turned upright.
TEST_F(PicturesTest, AStraightCopyKeepsThePhotosExifAndColourProfile) {
    QImage picture = markedPicture();
    picture.setColorSpace(QColorSpace::DisplayP3);
    write("photo.jpg", jpegWithExif(picture, 6, "Pellora Test Cam"));
    ASSERT_EQ(FileConverter::exifOrientation(FileConverter::exifOf(path("photo.jpg"))), 6);

    struct Case {
        const char* source;
        const char* id;
        bool carriesExif;
    };
    const Case cases[] = {{"photo.jpg", "png", true}, {"photo.png", "jpg", true}, {"photo.jpg", "tiff", false},
                          {"photo.jpg", "bmp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.id);
        const QStringList written = FileConverter::sync::convert(path(c.source), {c.id, c.id, c.id, std::nullopt});
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(shownTurnedClockwise(read(written.front())));
        if (!c.carriesExif) continue;
        // The Exif block read back from the file: ImageMagick's reading where it reads it (JPEG;
        // it reads no PNG eXIf chunk), else ours.
        const QByteArray exif = FileConverter::exifOf(written.front());
        EXPECT_TRUE(exif.contains("Pellora Test Cam"));
        EXPECT_EQ(FileConverter::exifOrientation(exif), 1);
        if (QString(c.id) == "jpg") {
            EXPECT_TRUE(identified(written.front()).endsWith("20x40 Pellora Test Cam 1"));
        }
        EXPECT_EQ(QImageReader(written.front()).read().colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }
    // A smaller copy, like a thumbnail, carries none of it.
    const QString small = FileConverter::shrinkImage(path("photo.jpg"));
    EXPECT_TRUE(FileConverter::exifOf(small).isEmpty());
    EXPECT_EQ(read(small).size(), QSize(10, 20));
}

// A camera raw photo is developed by LibRaw's tool (or dcraw), upright as the camera held it, and
// keeps the camera's make and time where the target holds Exif; without either every route says
// which package to install.
TEST_F(PicturesTest, CameraRawPhotosAreDevelopedUprightWithWhatTheCameraNoted) {
    const QString dng = write("IMG_0001.dng", dngPhoto(6));
    EXPECT_EQ(FileConverter::kind(dng), FileConverter::Kind::image);
    const std::vector<Format> offered = FileConverter::targets(dng);
    ASSERT_GE(offered.size(), 8u);
    for (const Format& f : offered) {
        SCOPED_TRACE("IMG_0001.dng to " + f.id.toStdString());
        EXPECT_EQ(f.missing, std::nullopt);
        QStringList written;
        EXPECT_EQ(failureOf([&] { written = FileConverter::sync::convert(dng, f); }), "");
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(written.front(), path("IMG_0001." + f.ext));
        if (f.ext == "pdf") {
            auto document = Poppler::Document::load(written.front());
            ASSERT_TRUE(document);
            EXPECT_EQ(document->page(0)->pageSizeF(), QSizeF(40, 80));
        } else if (f.ext == "ico" || f.ext == "icns") {
            EXPECT_EQ(QImageReader(written.front()).imageCount(), int(FileConverter::iconSizes(f.ext).size()));
        } else {
            EXPECT_EQ(identified(written.front()).section(' ', 2, 2), "40x80");
        }
        if (f.ext == "jpg" || f.ext == "png") {
            EXPECT_TRUE(developedTurnedClockwise(read(written.front())));
            const QByteArray exif = FileConverter::exifOf(written.front());
            EXPECT_TRUE(exif.contains("Pellora Test Cam"));
            EXPECT_TRUE(exif.contains("2026:12:17 10:00:00"));
            EXPECT_EQ(FileConverter::exifOrientation(exif), 1);
        }
    }

    // The wheel's half size and grayscale develop it too, and write what can be written: a PNG.
    const QString small = FileConverter::shrinkImage(dng);
    EXPECT_EQ(small, path("IMG_0001 (small).png"));
    EXPECT_EQ(read(small).size(), QSize(20, 40));
    const QString gray = FileConverter::image(dng, FileConverter::writableExt(dng), std::nullopt, true, " (gray)");
    EXPECT_EQ(gray, path("IMG_0001 (gray).png"));
    EXPECT_TRUE(read(gray).isGrayscale());

    // dcraw alone develops it too; with neither, each route needs LibRaw's package.
    QFile::link("/usr/bin/dcraw", folder("dcraw-only") + "/dcraw");
    QFile::link("/usr/bin/convert", path("dcraw-only/convert"));
    {
        const ScopedToolFolders only({path("dcraw-only")});
        const QString jpg = FileConverter::sync::convert(dng, {"jpg", "jpg", "JPEG", std::nullopt}).value(0);
        EXPECT_EQ(jpg, path("IMG_0001 2.jpg"));
        EXPECT_TRUE(developedTurnedClockwise(read(jpg)));
    }
    QFile::link("/usr/bin/convert", folder("no-developer") + "/convert");
    const QStringList before = names();
    const ScopedToolFolders none({path("no-developer")});
    const std::vector<Format> needing = FileConverter::targets(dng);
    ASSERT_EQ(needing.size(), offered.size());
    for (const Format& f : needing) EXPECT_EQ(f.missing, Engine::libraw) << f.id.toStdString();
    EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(dng, {"png", "png", "PNG", std::nullopt}); }),
              "Needs LibRaw. Install it with: sudo apt-get install libraw-bin");
    EXPECT_EQ(names(), before);
}

// A phone's HEIC to JPEG and PNG (heif-convert decodes it where installed): turned upright by its
// container, with its Exif block (then saying upright) and colour profile.
TEST_F(PicturesTest, HeicPhotosKeepTheirExifAndProfileAndComeOutUpright) {
    // As phones store it: the picture as the sensor saw it, the container's turn, and an Exif
    // block whose orientation says the same turn.
    QImage picture = markedPicture();
    picture.setColorSpace(QColorSpace::DisplayP3);
    write("sensor.jpg", jpegWithExif(picture, 6, "Pellora Test Cam"));
    runTool("/usr/bin/heif-enc", {"-q", "90", path("sensor.jpg"), "-o", path("phone.heic")});
    ASSERT_FALSE(turnHeic(path("phone.heic"), 3).isEmpty());
    ASSERT_TRUE(runTool("/usr/bin/heif-info", {path("phone.heic")}).contains("Exif"));

    for (const char* id : {"jpg", "png"}) {
        SCOPED_TRACE(std::string("phone.heic to ") + id);
        const QStringList written = FileConverter::sync::convert(path("phone.heic"), {id, id, id, std::nullopt});
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(written.front(), path(QString("phone.") + id));
        EXPECT_TRUE(shownTurnedClockwise(read(written.front())));
        const QByteArray exif = FileConverter::exifOf(written.front());
        EXPECT_TRUE(exif.contains("Pellora Test Cam"));
        EXPECT_EQ(FileConverter::exifOrientation(exif), 1);
        EXPECT_EQ(QImageReader(written.front()).read().colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }
    EXPECT_EQ(names(), (QStringList{"phone.heic", "phone.jpg", "phone.png", "sensor.jpg"}));
}

TEST_F(PicturesTest, EveryOrientationIsTurnedAsTheImagePluginsTurnIt) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString name = "o" + QString::number(orientation) + ".jpg";
        write(name, jpegWithExif(markedPicture(), orientation, "cam"));
        QImageReader plain(path(name));
        plain.setAutoTransform(false);
        EXPECT_EQ(FileConverter::oriented(plain.read(), orientation), read(path(name))) << orientation;
        EXPECT_EQ(FileConverter::picture(path(name)), read(path(name))) << orientation;
        EXPECT_EQ(FileConverter::exifOrientation(FileConverter::uprightExif(FileConverter::exifOf(path(name)))), 1);
    }
    // Blocks that don't add up say nothing.
    for (const QByteArray& broken : {QByteArray("II*\0\xFF\xFF\xFF\x7F", 8), QByteArray("MM"), QByteArray()})
        EXPECT_EQ(FileConverter::exifOrientation(broken), 1);
}

TEST_F(PicturesTest, ShrinkAndGrayKeepAnAnimatedGifWithEveryFrame) {
    const QString animation = gif();
    EXPECT_EQ(identified(FileConverter::shrinkImage(animation)).section(' ', 0, 2), "GIF 2 3x2");
    const QString gray = FileConverter::image(animation, "gif", std::nullopt, true, " (gray)");
    EXPECT_EQ(gray, path("two-frames (gray).gif"));
    EXPECT_EQ(identified(gray).section(' ', 0, 2), "GIF 2 6x4");
    EXPECT_EQ(runTool("/usr/bin/identify", {"-format", "%[type] ", gray}), "Grayscale Grayscale ");

    // Without ImageMagick a GIF can't stay one, and that is said instead of writing a PNG.
    const QStringList before = names();
    {
        const ScopedToolFolders none({folder("no-tools")});
        EXPECT_EQ(failureOf([&] { FileConverter::shrinkImage(animation); }),
                  "Needs ImageMagick. Install it with: sudo apt-get install imagemagick");
    }
    QStringList after = before + QStringList{"no-tools"};
    after.sort();
    EXPECT_EQ(names(), after);
}

// GIMP's pictures are read here (by ImageMagick) and written by nothing: the half size and the
// gray copy come out as PNG, whole and the right way round.
TEST_F(PicturesTest, APictureReadButNotWrittenHereIsShrunkAndGrayedAsPng) {
    const QString xcf = write("layers.xcf", xcfOf(markedPicture()));
    EXPECT_EQ(FileConverter::writableExt(xcf), "png");
    QString small;
    EXPECT_EQ(failureOf([&] { small = FileConverter::shrinkImage(xcf); }), "");
    EXPECT_EQ(small, path("layers (small).png"));
    const QImage half = read(small);
    EXPECT_EQ(half.size(), QSize(20, 10));
    EXPECT_GT(half.pixelColor(1, 5).blue(), 200);
    EXPECT_GT(half.pixelColor(18, 5).red(), 200);

    QString gray;
    const QString ext = FileConverter::writableExt(xcf);
    EXPECT_EQ(failureOf([&] { gray = FileConverter::image(xcf, ext, std::nullopt, true, " (gray)"); }), "");
    EXPECT_EQ(gray, path("layers (gray).png"));
    const QImage grayed = read(gray);
    EXPECT_EQ(grayed.size(), QSize(40, 20));
    EXPECT_TRUE(grayed.isGrayscale());
    EXPECT_NE(grayed.pixelColor(2, 10), grayed.pixelColor(30, 10)) << "blue and red stay apart in gray";
}

// ImageMagick holds a picture's pixels in memory, past its memory limit in a cache on disk, up to
// its disk limit (Debian's policy: 256 MiB, then 1 GiB, 134 megapixels of 8 bytes). A picture
// past its memory limit converts; one past the disk limit is refused before ImageMagick reads it,
// saying so. One that meets a limit only while it runs (the limits lowered since they were read)
// is told the same way, not as a file that couldn't be read or written.
TEST_F(PicturesTest, ImageMagickConvertsWhatItsLimitsHoldAndRefusesTheRestAtOnce) {
    write("large.psd", solidPsd(7100, 7100, Qt::red));  // 50.4 megapixels
    const Format tga{"tga", "tga", "TGA", std::nullopt};
    QStringList written;
    EXPECT_EQ(failureOf([&] { written = FileConverter::sync::convert(path("large.psd"), tga); }), "");
    EXPECT_EQ(written, QStringList{path("large.tga")});
    EXPECT_EQ(runTool("/usr/bin/identify", {"-ping", "-format", "%m %wx%h", path("large.tga")}), "TGA 7100x7100");

    write("bomb.psd", solidPsd(15000, 10000, Qt::red));
    const Format png{"png", "png", "PNG", std::nullopt};
    const QString refused = failureOf([&] { FileConverter::sync::convert(path("bomb.psd"), png); });
    EXPECT_EQ(refused, "bomb.psd is too large for ImageMagick's limits on this system: 150 megapixels, at most about 134.");
    EXPECT_EQ(failureOf([&] { FileConverter::shrinkImage(path("bomb.psd")); }), refused);
    EXPECT_EQ(names(), (QStringList{"bomb.psd", "large.psd", "large.tga"}));

    // Wider than ImageMagick takes any picture: it says so at once.
    write("wide.psd", solidPsd(20000, 2, Qt::red));
    EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(path("wide.psd"), png); }),
              "wide.psd is too large for ImageMagick's limits on this system.");

    write("mid.psd", solidPsd(2000, 2000, Qt::green));
    const ScopedEnv memory("MAGICK_MEMORY_LIMIT", "8MiB"), map("MAGICK_MAP_LIMIT", "8MiB"),
        disk("MAGICK_DISK_LIMIT", "8MiB");
    EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(path("mid.psd"), png); }),
              "mid.psd is too large for ImageMagick's limits on this system.");
    EXPECT_EQ(names(), (QStringList{"bomb.psd", "large.psd", "large.tga", "mid.psd", "wide.psd"}));
}

}  // namespace
}  // namespace pellora::testing
