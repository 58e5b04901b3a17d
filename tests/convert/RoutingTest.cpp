// The kind of a file, the formats offered for it, and which tool a format asks the user to install.

#include "ConvertFixture.h"

#include "convert/ImageConverters.h"
#include "convert/Routing.h"

#include "support/TestPlatform.h"

#include <QSet>
#include <QThread>

namespace pellora::testing {
namespace {

using FileConverter::Format;
using FileConverter::Kind;

QStringList ids(const std::vector<Format>& formats) {
    QStringList out;
    for (const Format& f : formats) out << f.id;
    return out;
}

// The ids of the formats that need `tool`.
QStringList needing(const std::vector<Format>& formats, Engine tool) {
    QStringList out;
    for (const Format& f : formats)
        if (f.missing == tool) out << f.id;
    return out;
}

Format byId(const std::vector<Format>& formats, const QString& id) {
    for (const Format& f : formats)
        if (f.id == id) return f;
    ADD_FAILURE() << "no format " << id.toStdString();
    return {};
}

class RoutingTest : public ConvertTest {
protected:
    // No outside tool is installed unless a test puts one into this folder.
    QString tools = folder("tools");
    ScopedToolFolders onlyThese{{tools}};
};

TEST_F(RoutingTest, KindComesFromTheExtensionInOrder) {
    const std::vector<std::pair<const char*, Kind>> cases{
        {"photo.JPEG", Kind::image},      {"shot.png", Kind::image},        {"layers.xcf", Kind::image},
        {"drawing.svg", Kind::vector},    {"logo.ai", Kind::postscript},    {"report.pdf", Kind::pdf},
        {"notes.txt", Kind::document},    {"page.htm", Kind::document},     {"readme.markdown", Kind::markdown},
        {"feed.xml", Kind::data},         {"data.ndjson", Kind::data},      {"table.csv", Kind::spreadsheet},
        {"deck.key", Kind::presentation}, {"novel.epub", Kind::ebook},      {"clip.3gp", Kind::video},
        {"clip.webm", Kind::video},       {"song.mp3", Kind::audio},        {"song.ogg", Kind::audio},
        {"talk.ssa", Kind::subtitle},     {"backup.tar.gz", Kind::archive}, {"dump.gz", Kind::archive},
        {"scene.usdz", Kind::model},      {"README", Kind::other},          {"odd.qqq", Kind::other},
        {".zip", Kind::other},            {"trailing.", Kind::other},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(FileConverter::kind("/x/" + QString(name)), expected) << name;
}

TEST_F(RoutingTest, TargetsLeaveOutTheFilesOwnFormatUnderItsCanonicalName) {
    const std::vector<std::pair<const char*, const char*>> dropped{
        {"photo.JPEG", "jpg"}, {"scan.tif", "tiff"},   {"notes.text", "txt"},    {"page.htm", "html"},
        {"config.json", ""},   {"song.aif", "aiff"},   {"photos.zip", "zip"},
        {"clip.mp4", "mp4"},   {"song.m4a", "m4a"},    {"table.csv", "csv"},     {"song.wav", "wav"}};
    for (const auto& [name, own] : dropped) {
        const auto offered = ids(FileConverter::targets("/x/" + QString(name)));
        const auto all = ids(FileConverter::routes("/x/" + QString(name)));
        if (*own) {
            EXPECT_TRUE(all.contains(own)) << name;
        }
        EXPECT_FALSE(offered.contains(own)) << name;
        EXPECT_EQ(offered.size(), all.size() - (*own && all.contains(own) ? 1 : 0)) << name;
    }
    EXPECT_EQ(ids(FileConverter::targets("/x/photo.JPEG")).front(), "png");
    // Only the id is compared: the routes written as mp4 or m4a stay.
    EXPECT_TRUE(ids(FileConverter::targets("/x/clip.mp4")).contains("720p"));
    const Format alac = byId(FileConverter::targets("/x/song.m4a"), "alac");
    EXPECT_EQ(alac.ext, "m4a");
    // No Markdown route is called "markdown" or "md".
    EXPECT_EQ(FileConverter::targets("/x/readme.markdown").size(), 7u);
    EXPECT_TRUE(FileConverter::targets("/x/backup.tar.gz").size() == 6u) << "the extension is gz, so tar.gz stays";
}

TEST_F(RoutingTest, TargetsPerKindWithNoToolInstalled) {
    struct Case {
        const char* name;
        QStringList offered;  // in order: those that can run, then those that need a tool
    };
    const std::vector<Case> cases{
        {"shot.png",
         {"jpg", "pdf", "tiff", "bmp", "ico", "icns", "webp", "heic", "gif", "avif", "psd", "jp2", "tga", "exr"}},
        {"drawing.svg", {"png", "jpg", "pdf", "tiff", "svgz", "webp", "heic"}},
        {"drawing.svgz", {"png", "jpg", "pdf", "tiff", "svg", "webp", "heic"}},
        {"page.ps", {"pdf", "png", "jpg"}},
        {"report.pdf", {"jpg", "png", "txt", "html", "tiff", "odt", "docx", "rtf", "heic", "epub", "eps", "ps"}},
        {"page.html", {"pdf", "txt", "odt", "docx", "rtf", "doc", "epub", "md"}},
        {"letter.docx", {"pdf", "txt", "html", "rtf", "doc", "odt", "epub", "md"}},
        {"macros.docm", {"pdf", "docx", "txt", "html", "rtf", "doc", "odt", "epub", "md"}},
        {"old.doc", {"pdf", "docx", "txt", "html", "rtf", "odt", "epub", "md"}},
        // Nothing here reads a web archive, nor an RTFD bundle.
        {"page.webarchive", {}},
        {"notes.rtfd", {}},
        {"table.csv", {"xlsx", "tsv", "json", "html", "pdf", "ods"}},
        {"sheet.xlsx", {"pdf", "csv", "tsv", "json", "html", "ods"}},
        {"deck.pptx", {"pdf", "png", "odp"}},
        {"config.json", {"csv", "yaml", "plist", "jsonl", "xml"}},
        {"data.ndjson", {"json", "csv"}},
        {"settings.plist", {"json", "xml"}},
        {"config.yml", {}},
        {"feed.xml", {}},
        {"novel.fb2", {"pdf", "epub", "docx", "txt", "html", "mobi", "azw3", "kepub"}},
        {"clip.mov", {"mp4", "mp3", "gif", "m4a", "webm", "720p", "hevc", "mkv", "avi", "m4v"}},
        {"clip.mkv", {"mp4", "mp3", "gif", "mov", "m4a", "webm", "720p", "hevc", "avi", "m4v"}},
        {"song.wav", {"mp3", "m4a", "flac", "aiff", "ogg", "alac", "opus", "caf"}},
        {"song.ogg", {"mp3", "wav", "m4a", "flac", "aiff", "alac", "opus", "caf"}},
        {"talk.srt", {"vtt", "ass"}},
        {"talk.ass", {"srt", "vtt"}},
        {"backup.7z", {"extract", "zip", "tar", "tar.gz", "tar.xz"}},
        {"scene.obj", {"stl", "ply"}},  // needing assimp
        {"scene.usdz", {}},
        {"README", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(FileConverter::targets("/x/" + QString(c.name))), c.offered) << c.name;

    const auto csv = FileConverter::targets("/x/table.csv");
    EXPECT_EQ(needing(csv, Engine::libreOffice), (QStringList{"pdf", "ods"}));
    EXPECT_EQ(needing(FileConverter::targets("/x/sheet.xlsx"), Engine::libreOffice).size(), 6);
    EXPECT_EQ(needing(FileConverter::targets("/x/clip.mkv"), Engine::ffmpeg).size(), 10);
    // Here the in-app video and audio routes are FFmpeg's too.
    EXPECT_EQ(needing(FileConverter::targets("/x/clip.mov"), Engine::ffmpeg).size(), 10);
    EXPECT_EQ(needing(FileConverter::targets("/x/song.wav"), Engine::ffmpeg).size(), 8);
    // HEIC is ImageMagick's to write; models are assimp's.
    for (const char* name : {"shot.png", "drawing.svg", "report.pdf"})
        EXPECT_EQ(byId(FileConverter::targets(QString("/x/") + name), "heic").missing, Engine::imageMagick) << name;
    EXPECT_EQ(needing(FileConverter::targets("/x/scene.obj"), Engine::assimp), (QStringList{"stl", "ply"}));
    // The first tool of a route is the one to install; Pandoc reads no PDF.
    EXPECT_EQ(byId(FileConverter::targets("/x/report.pdf"), "epub").missing, Engine::calibre);
    EXPECT_EQ(byId(FileConverter::targets("/x/notes.md"), "docx").missing, Engine::pandoc);
    EXPECT_EQ(needing(FileConverter::targets("/x/letter.docx"), Engine::libreOffice).size(), 6);
    EXPECT_EQ(byId(FileConverter::targets("/x/novel.epub"), "docx").missing, Engine::calibre);
}

// WebP too: ImageMagick reads the picture before any of the WebP tools writes it.
TEST_F(RoutingTest, ImagesOnlyImageMagickReadsNeedItForEveryRoute) {
    const auto formats = FileConverter::targets("/x/layers.xcf");
    EXPECT_EQ(formats.size(), 15u);
    for (const Format& f : formats) EXPECT_EQ(f.missing, Engine::imageMagick) << f.id.toStdString();
}

// What the installed ImageMagick lists as readable, its policy allows and (for camera raw files)
// its helper program can read is a picture; scripts and drawing languages it lists never are.
TEST_F(RoutingTest, PicturesAreImagesWhenTheInstalledImageMagickReadsThem) {
    const QByteArray listing = R"(case "$1 $2" in
  '-list format') printf '%s\n' \
    '     HEIC* HEIC      rw+   High Efficiency Image Format' \
    '      PSD* PSD       rw+   Adobe Photoshop bitmap' \
    '      NEF  DNG       r--   Nikon Digital SLR Camera Raw Image File' \
    '      JP2* JP2       rw-   JPEG-2000 File Format Syntax' \
    '      MVG  MVG       rw-   Magick Vector Graphics' \
    '      MSL  MSL       rw+   Magick Scripting Language' \
    '      PNG* PNG       rw-   Portable Network Graphics' \
    '     JPEG* JPEG      rw-   Joint Photographic Experts Group JFIF format';;
  '-list policy') printf '%s\n' '  Policy: Coder' '    rights: None' '    pattern: JP2';;
  '-list delegate') printf '%s\n' "   dng:decode =>          \"ufraw-batch' --silent '%i\"";;
esac)";
    tool("tools/convert", listing);
    const std::vector<std::pair<const char*, Kind>> cases{
        {"phone.heic", Kind::image}, {"phone.HEIF", Kind::image}, {"art.psd", Kind::image},
        {"shot.nef", Kind::image},  // without its helper too: LibRaw's developer reads camera raw photos
        {"scan.jp2", Kind::other},  // the policy forbids it
        {"draw.mvg", Kind::other},  {"run.msl", Kind::other},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(FileConverter::kind("/x/" + QString(name)), expected) << name;
    const auto heic = FileConverter::targets("/x/phone.heic");
    // What it writes (PSD), and what the app writes of what it reads; no WebP without a writer.
    EXPECT_EQ(ids(heic), (QStringList{"jpg", "png", "pdf", "tiff", "bmp", "ico", "icns", "psd"}));
    for (const Format& f : heic) EXPECT_EQ(f.missing, std::nullopt) << f.id.toStdString();
    // Without the developer every route of a raw photo says which package to install.
    for (const Format& f : FileConverter::targets("/x/shot.nef")) EXPECT_EQ(f.missing, Engine::libraw) << f.id.toStdString();
    // Known to this system but not read by the ImageMagick here: no route that would fail.
    EXPECT_EQ(FileConverter::targets("/x/layers.xcf").size(), 0u);

    // Another ImageMagick, beside the helper its raw formats need.
    const QString other = folder("other");
    tool("other/convert", listing);
    tool("other/ufraw-batch");
    const ScopedToolFolders beside({other});
    EXPECT_EQ(FileConverter::kind("/x/shot.nef"), Kind::image);
}

// The formats are learnt off the calling thread, and afterwards kind and targets answer from what
// was learnt without starting ImageMagick; a listing that failed counts as learnt there (as if
// it wrote nothing), while a conversion asks it again.
TEST_F(RoutingTest, FormatsAreLearntOffTheCallingThreadAndThenAnsweredWithoutTools) {
    const QByteArray go = path("go").toUtf8(), calls = path("calls.txt").toUtf8();
    tool("tools/convert", "echo \"$*\" >> '" + calls + "'\nwhile [ ! -e '" + go + "' ]; do sleep 0.01; done\n" +
                              R"([ "$1 $2" = '-list format' ] && printf '%s\n' \
    '      PSD* PSD       rw+   Adobe Photoshop bitmap' '      PNG* PNG       rw-   Portable Network Graphics')" +
                              "\nexit 0");
    QObject context;
    bool learnt = false, onMainThread = false;
    const auto done = [&] {
        learnt = true;
        onMainThread = QThread::currentThread() == context.thread();
    };
    FileConverter::learnFormats(&context, done);
    EXPECT_FALSE(FileConverter::formatsLearnt()) << "returned while ImageMagick is held";
    write("go");
    ASSERT_TRUE(waitUntil([&] { return learnt; }, 60000));
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(FileConverter::formatsLearnt());
    const QByteArray asked = contents(path("calls.txt"));
    {
        const FileConverter::KeptListingsOnly kept;
        EXPECT_EQ(FileConverter::kind("/x/art.psd"), Kind::image);
        EXPECT_TRUE(ids(FileConverter::targets("/x/shot.png")).contains("psd"));
    }
    EXPECT_EQ(contents(path("calls.txt")), asked) << "nothing more was asked";

    tool("broken/convert", "echo \"$*\" >> '" + calls + "'\nexit 1");
    const ScopedToolFolders broken({path("broken")});
    EXPECT_FALSE(FileConverter::formatsLearnt());
    learnt = false;
    FileConverter::learnFormats(&context, done);
    ASSERT_TRUE(waitUntil([&] { return learnt; }, 60000));
    EXPECT_TRUE(FileConverter::formatsLearnt());
    const QByteArray failed = contents(path("calls.txt"));
    {
        const FileConverter::KeptListingsOnly kept;
        EXPECT_EQ(FileConverter::kind("/x/art.psd"), Kind::other);
    }
    EXPECT_EQ(contents(path("calls.txt")), failed);
    EXPECT_FALSE(FileConverter::imageMagickWrites("psd"));
    EXPECT_EQ(contents(path("calls.txt")), failed + "-list format\n") << "asked again outside";
}

TEST_F(RoutingTest, LabelsAndExtensionsDefaultToTheId) {
    const auto image = FileConverter::routes("/x/shot.png");
    EXPECT_EQ(byId(image, "jpg").label, "JPEG");
    EXPECT_EQ(byId(image, "png").label, "PNG");
    EXPECT_EQ(byId(image, "jp2").label, "JPEG 2000");
    EXPECT_EQ(byId(image, "png").ext, "png");
    const auto video = FileConverter::routes("/x/clip.mov");
    EXPECT_EQ(byId(video, "hevc").ext, "mp4");
    EXPECT_EQ(byId(video, "hevc").label, "HEVC");
    EXPECT_EQ(byId(video, "m4a").label, "Audio");
    const Format extract = byId(FileConverter::routes("/x/a.zip"), "extract");
    EXPECT_EQ(extract.label, "Extract");
    EXPECT_TRUE(extract.ext.isEmpty());
}

TEST_F(RoutingTest, AnInstalledToolClearsMissingAndIsSeenAtTheNextCall) {
    EXPECT_EQ(byId(FileConverter::targets("/x/shot.png"), "webp").missing, Engine::cwebp);
    EXPECT_EQ(byId(FileConverter::targets("/x/page.eps"), "pdf").missing, Engine::ghostscript);

    tool("tools/ffmpeg");  // the second tool of the webp route
    EXPECT_EQ(byId(FileConverter::targets("/x/shot.png"), "webp").missing, std::nullopt);
    EXPECT_EQ(needing(FileConverter::targets("/x/clip.mkv"), Engine::ffmpeg), QStringList());

    tool("tools/gs");
    EXPECT_EQ(needing(FileConverter::targets("/x/page.eps"), Engine::ghostscript), QStringList());

    // Debian's ImageMagick is called convert.
    tool("tools/convert");
    EXPECT_EQ(needing(FileConverter::targets("/x/layers.xcf"), Engine::imageMagick), QStringList());
    EXPECT_EQ(needing(FileConverter::targets("/x/shot.png"), Engine::imageMagick), QStringList());
}

TEST_F(RoutingTest, EnginesAreFoundInTheirFoldersOnly) {
    const QString first = folder("first"), second = folder("second");
    ScopedToolFolders folders({first, second});

    write("first/gs", "not executable");
    EXPECT_EQ(engine::path(Engine::ghostscript), std::nullopt);
    const QString gs = tool("second/gs");
    EXPECT_EQ(engine::path(Engine::ghostscript), gs) << "a file that can't be run is passed over";

    // "magick" in any folder wins over "convert" in an earlier one.
    tool("first/convert");
    const QString magick = tool("second/magick");
    EXPECT_EQ(engine::path(Engine::imageMagick), magick);

    // A tool elsewhere (on the user's PATH, say) isn't found.
    tool("elsewhere/pandoc");
    EXPECT_EQ(engine::path(Engine::pandoc), std::nullopt);

    EXPECT_EQ(engine::searchFolders(), (QStringList{first, second}));
}

TEST(EngineTest, NamesTitlesAndInstallCommands) {
    QStringList raw;
    for (Engine e : allEngines) raw << rawValue(e);
    EXPECT_EQ(raw, (QStringList{"ffmpeg", "pandoc", "libreOffice", "calibre", "ghostscript", "imageMagick", "cwebp",
                                "assimp", "libraw"}));
    for (Engine e : allEngines) EXPECT_EQ(engine::fromRaw(rawValue(e)), e);
    EXPECT_EQ(engine::fromRaw("libreoffice"), std::nullopt);
    EXPECT_EQ(engine::fromRaw("ImageMagick"), std::nullopt);
    EXPECT_EQ(engine::title(Engine::cwebp), "WebP tools");
    EXPECT_EQ(engine::install(Engine::cwebp), "sudo apt-get install webp");
    EXPECT_EQ(engine::install(Engine::libreOffice), "sudo apt-get install libreoffice");
    EXPECT_EQ(engine::executable(Engine::libreOffice), "soffice");
    EXPECT_EQ(FileConverter::needsTool(Engine::assimp).errorDescription(),
              "Needs assimp. Install it with: sudo apt-get install assimp-utils");
    EXPECT_EQ(engine::searchFolders(),
              (QStringList{"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin", "/usr/bin"}));
}

TEST(FormatTest, EqualOnlyWhenAllFourFieldsAre) {
    const Format a{"webp", "webp", "WEBP", std::nullopt};
    Format b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.missing = Engine::cwebp;
    EXPECT_NE(a, b);
    EXPECT_EQ((QSet<Format>{a, b}).size(), 2);
}

}  // namespace
}  // namespace pellora::testing
