// The dispatcher: each kind's routes reach a converter that writes the right file beside the
// source, through the real tools on small files made in the test; refusals come before anything
// runs.

#include "MediaFixture.h"

#include "convert/Archives.h"
#include "convert/Dispatcher.h"
#include "convert/ImageConverters.h"
#include "convert/NewFiles.h"
#include "convert/OutputNames.h"
#include "convert/Routing.h"
#include "convert/TableConversions.h"

#include "support/ScopedEnv.h"

#include <poppler-qt6.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace pellora::testing {
namespace {

using FileConverter::Format;

// Fixture for conversions asked for by route id. A test names a file in its folder and an id such
// as "jpg"; route() turns the id into the Format the routing offers, and convert() hands that to
// the dispatcher. A Format also carries the tool it lacks, so one built by hand, as some tests do,
// decides for itself whether it counts as ready.
class DispatcherTest : public ConvertTest {
protected:
    // The format the routing offers for the file under the route id.
    static Format route(const QString& source, const QString& id) {
        // The first entry with the id wins. What is offered depends on the tool folders in force
        // at this moment, so a test that swaps them has to do so before it asks for a route.
        for (const Format& f : FileConverter::routes(source))
            if (f.id == id) return f;
        ADD_FAILURE() << "no route " << id.toStdString() << " for " << source.toStdString();
        // ADD_FAILURE marks the test as failed without leaving it, so the caller still needs a
        // Format to go on with. This one claims that no tool is missing.
        return Format{id, id, id.toUpper(), std::nullopt};
    }

    // Blocks on the future's result(), which rethrows what the converter threw. That is why
    // callers can wrap it in failureOf or in a try block.
    QStringList convert(const QString& name, const QString& id) const {
        return FileConverter::convert(path(name), route(path(name), id)).result();
    }

    // The dispatcher returns full paths, so the expected names are made into full paths too, in
    // the same order: the comparisons are of whole lists.
    QStringList paths(const QStringList& names) const {
        QStringList out;
        for (const QString& n : names) out << path(n);
        return out;
    }

    // A file that can't be loaded gives an empty string, so a check for a phrase in it fails
    // instead of crashing on a null document. The empty QRectF asks Poppler for the text of the
    // whole page, and the pages are joined with nothing between them.
    static QString pdfText(const QString& file) {
        auto document = Poppler::Document::load(file);
        if (!document) return {};
        QString text;
        for (int i = 0; i < document->numPages(); ++i) text += document->page(i)->text(QRectF());
        return text;
    }

    // A fake tool that leaves a mark when it runs, in a folder searched instead of the real ones.
    std::unique_ptr<ScopedToolFolders> onlyFakeTool(const QString& name, const QByteArray& body = "exit 1") {
        // The search stays on this folder only while the returned object lives, so the caller has
        // to keep it in a variable; dropped at once, it would put the real tools back before the
        // conversion runs.
        const QString only = folder("fake-tools");
        // The mark is made before the body runs, so a tool that fails or writes nothing still
        // leaves "ran-<name>". It lies in the test's folder and not among the tools, where the
        // tests look for it by path.
        tool("fake-tools/" + name, "touch " + path("ran-" + name).toUtf8() + "\n" + body);
        return std::make_unique<ScopedToolFolders>(QStringList{only});
    }
};

const QByteArray kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">)"
                        R"(<rect width="40" height="20" fill="teal"/></svg>)";
// A one-slide presentation in OpenDocument's flat XML form.
const QByteArray kDeck =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
    R"( office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">)"
    R"(<office:body><office:presentation><draw:page draw:name="one">)"
    R"(<draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box>)"
    R"(<text:p>Launch plan</text:p></draw:text-box></draw:frame>)"
    R"(</draw:page></office:presentation></office:body></office:document>)";
const QByteArray kEps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
                        "newpath 10 10 moveto 90 40 lineto stroke\nshowpage\n";

// The sources are made first, then one table of conversions runs over them in the same folder.
// Outputs pile up there on purpose: later rows read files that earlier rows wrote, and names
// already taken force a numbered one.
TEST_F(DispatcherTest, EveryKindReachesAConverterThatWritesBesideTheSource) {
    image("photo.png", 40, 30);
    runTool("/usr/bin/convert", {"-size", "8x8", "xc:red", path("paint.pcx")});
    write("drawing.svg", kSvg);
    write("figure.eps", kEps);
    textPdf("report.pdf", {"Quarterly figures"});
    textPdf("three.pdf", {"one", "two", "three"});
    write("page.html", "<h1>Harbour</h1><p>Boats at dawn.</p>");
    write("notes.txt", "Plain notes\n");
    write("story.md", "# Night Train\n\nHello from the *story*.\n");
    write("table.csv", "name,size\nfig,3\n");
    write("rows.json", R"([{"name": "fig", "size": 3}])");
    write("deck.fodp", kDeck);
    write("cues.srt", "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n");
    write("cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    makeMedia(path("clip.mp4"), testClip("64x48", 0.5, {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-c:a", "aac"}));
    makeMedia(path("clip.mkv"), testClip("64x48", 0.5, {}));
    makeMedia(path("tone.wav"), {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"});
    folder("notes");
    write("notes/a.txt", "a");
    runTool("/usr/bin/tar", {"-czf", path("notes.tar.gz"), "-C", path("notes"), "a.txt"});

    // One conversion and what it should leave. An empty magic matches any content, as every byte
    // array starts with the empty one; such rows are checked for the name and for a size above
    // zero only.
    struct Case {
        const char* source;
        const char* id;
        QStringList written;
        QByteArray magic;  // how the first file written begins
    };
    // Keep the order of the rows. story.epub and deck.pptx exist only once the rows for story.md
    // and deck.fodp have run. The clips share a stem, so clip.mp4 takes "clip (720p).mp4" and
    // clip.mkv then gets "clip (720p) 2.mp4"; likewise clip.mkv to MP4 meets the source clip.mp4
    // and becomes "clip 2.mp4". The ICO bytes need their length of 4 spelled out, as a plain
    // literal would end at its first zero byte.
    const Case cases[] = {
        {"photo.png", "jpg", {"photo.jpg"}, "\xFF\xD8\xFF"},
        {"photo.png", "ico", {"photo.ico"}, QByteArray("\0\0\1\0", 4)},
        {"photo.png", "pdf", {"photo.pdf"}, "%PDF"},
        {"photo.png", "webp", {"photo.webp"}, "RIFF"},
        {"paint.pcx", "png", {"paint.png"}, "\x89PNG"},  // only ImageMagick reads it
        {"drawing.svg", "svgz", {"drawing.svgz"}, "\x1F\x8B"},
        {"drawing.svg", "webp", {"drawing.webp"}, "RIFF"},  // beside the SVG, not in the temporary folder
        {"drawing.svg", "png", {"drawing.png"}, "\x89PNG"},
        {"figure.eps", "pdf", {"figure.pdf"}, "%PDF"},
        {"report.pdf", "txt", {"report.txt"}, "Quarterly figures"},
        {"report.pdf", "html", {"report.html"}, "<!DOCTYPE"},
        {"report.pdf", "png", {"report.png"}, "\x89PNG"},
        {"three.pdf", "jpg", {"three page 1.jpg", "three page 2.jpg", "three page 3.jpg"}, "\xFF\xD8\xFF"},
        {"report.pdf", "ps", {"report.ps"}, "%!PS"},
        {"page.html", "pdf", {"page.pdf"}, "%PDF"},
        {"page.html", "txt", {"page.txt"}, "Harbour"},
        {"notes.txt", "md", {"notes.md"}, "Plain notes"},
        {"story.md", "html", {"story.html"}, "<!DOCTYPE"},
        {"story.md", "pdf", {"story.pdf"}, "%PDF"},
        {"story.md", "epub", {"story.epub"}, "PK"},
        {"story.epub", "txt", {"story.txt"}, ""},
        {"table.csv", "xlsx", {"table.xlsx"}, "PK"},
        {"table.csv", "json", {"table.json"}, "["},
        {"table.csv", "ods", {"table.ods"}, "PK"},
        {"deck.fodp", "pptx", {"deck.pptx"}, "PK"},
        {"deck.pptx", "pdf", {"deck.pdf"}, "%PDF"},
        {"rows.json", "yaml", {"rows.yaml"}, ""},
        {"clip.mp4", "gif", {"clip.gif"}, "GIF89a"},
        {"clip.mp4", "720p", {"clip (720p).mp4"}, ""},
        {"clip.mkv", "720p", {"clip (720p) 2.mp4"}, ""},
        {"clip.mkv", "mp4", {"clip 2.mp4"}, ""},
        {"tone.wav", "flac", {"tone.flac"}, "fLaC"},
        {"tone.wav", "alac", {"tone (ALAC).m4a"}, ""},
        {"tone.wav", "ogg", {"tone.ogg"}, "OggS"},
        {"cues.srt", "vtt", {"cues.vtt"}, "WEBVTT"},
        {"cues.srt", "ass", {"cues.ass"}, "[Script Info]"},
        {"notes.tar.gz", "zip", {"notes.zip"}, "PK"},
        {"cube.obj", "stl", {"cube.stl"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.id);
        QStringList written;
        try {
            // A throw is recorded and the loop goes on, so one broken route doesn't hide the
            // outcome of the others. A row that reads the output of a failed row will fail as
            // well.
            written = convert(c.source, c.id);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(written, paths(c.written));
        for (const QString& file : written) EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
        // front() on an empty list is undefined, and an empty list has already failed the
        // comparison with the expected paths.
        if (!written.isEmpty()) {
            EXPECT_TRUE(contents(written.front()).startsWith(c.magic));
        }
    }

    // What the documents say survives the trip.
    EXPECT_TRUE(pdfText(path("story.pdf")).contains("Night Train"));
    EXPECT_TRUE(pdfText(path("page.pdf")).contains("Boats at dawn."));
    EXPECT_TRUE(contents(path("report.html")).contains("Quarterly figures"));
    EXPECT_TRUE(contents(path("story.txt")).contains("Hello from the story"));
    EXPECT_TRUE(pdfText(path("deck.pdf")).contains("Launch plan"));
    EXPECT_TRUE(contents(path("rows.yaml")).contains("name: fig"));
    // The in-app export caps the size without enlarging; FFmpeg's route scales to 720 lines.
    EXPECT_EQ(probe(path("clip (720p).mp4")).height, 48);
    EXPECT_EQ(probe(path("clip (720p) 2.mp4")).height, 720);
    // The suffix m4a also serves for AAC, so only the codec tells that the ALAC route really ran.
    EXPECT_EQ(probe(path("tone (ALAC).m4a")).audio, "alac");
}

// Names at the length limit, and names tools could misread, through a route of each family.
TEST_F(DispatcherTest, HardNamesConvertThroughEveryFamily) {
    // A folder with nothing but a link to the real FFmpeg. Searched alone, it leaves the PNG to
    // WebP route no other tool to go to, so the same conversion is tried both with the usual tools
    // and through FFmpeg.
    const QString ffmpegOnly = folder("ffmpeg-only");
    QFile::link("/usr/bin/ffmpeg", ffmpegOnly + "/ffmpeg");
    // The long stem has 246 bytes, so that the longest name made from it still fits the 255 bytes
    // common file systems allow: ".png.zip" brings it to 254 and " p.pdf" to 252. A longer suffix
    // added to the cases below needs a shorter stem.
    const std::vector<std::pair<QString, QString>> stems{
        {"long", QString(246, 'a')},                              // "<stem>.png" is 250 bytes
        {"cjk", QString::fromUtf8("漢字かな").repeated(20)},       // 80 characters, 240 bytes
        {"100%d", "100%d"},                                       // a frame template to ImageMagick and FFmpeg
        {"-x", "-v 50%03d [0] *"},                                // an option, wildcards, a frame range
    };
    // Each stem gets a folder named after its label, so the folders "100%d" and "-x" put awkward
    // characters into the path as well as into the file name.
    for (size_t n = 0; n < stems.size(); ++n) {
        const QString in = stems[n].first + "/", base = in + stems[n].second;
        folder(in);
        image(base + ".png", 16, 12);
        write(base + ".md", "# Night Train\n\nHello.\n");
        write(base + ".json", R"({"name": "fig"})");
        makeMedia(path(base + ".wav"), {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.2"});
        write(base + ".eps", kEps);
        textPdf(base + " p.pdf", {"Quarterly figures"});  // apart from what the Markdown makes
        // A source suffix, a route id and the suffix of the output, each appended to the same
        // base. The flag defaults to false, so just the row that sets it is limited to FFmpeg.
        struct Case {
            QString source, id, written;
            bool onlyFFmpeg = false;
        };
        const std::vector<Case> cases{
            {".png", "jpg", ".jpg"},   {".png", "webp", ".webp"},  {".png", "psd", ".psd"},
            {".png", "webp", ".webp", true},                     {".md", "docx", ".docx"},
            {".md", "pdf", ".pdf"},    {".wav", "mp3", ".mp3"},    {".json", "yaml", ".yaml"},
            {".eps", "jpg", ".jpg"},   {" p.pdf", "ps", " p.ps"},
        };
        for (const Case& c : cases) {
            const QString source = path(base + c.source);
            // Stays null for most rows, which then use the usual tools. Where it is set, it lasts
            // until the end of this turn of the loop and so covers the route lookup below as well
            // as the conversion.
            std::unique_ptr<ScopedToolFolders> only;
            if (c.onlyFFmpeg) only = std::make_unique<ScopedToolFolders>(QStringList{ffmpegOnly});
            QStringList made;
            const QString message = failureOf([&] { made = FileConverter::sync::convert(source, route(source, c.id)); });
            EXPECT_EQ(message, "") << n << c.source.toStdString() << " to " << c.id.toStdString();
            const QString wanted = path(base + c.written);
            // The whole path is compared, so a name that was shortened, or had its "%d" filled in
            // with a number, fails here.
            EXPECT_EQ(made, QStringList{wanted}) << n << c.source.toStdString() << " to " << c.id.toStdString();
            EXPECT_GT(QFileInfo(wanted).size(), 0) << n << c.id.toStdString();
            // Two rows write the same .webp and two the same .jpg. Without the removal the second
            // of each pair would find its name taken and get a numbered one.
            QFile::remove(wanted);
        }
        EXPECT_EQ(FileConverter::sync::zip({path(base + ".png")}), path(base + ".png.zip")) << n;
        // Staging files have names that begin with a dot, so one left behind by any of the
        // conversions above, or by the zip, shows up here.
        EXPECT_EQ(names(path(in)).filter(QRegularExpression("^\\.")), QStringList()) << n << " leaves no hidden file";
    }
}

// Every route a file is offered runs: with no outside tool installed, those offered as ready
// (in-app); with every tool installed, every route is ready and the rest run too. One piece of the
// test per file (per share of its routes, for files whose routes each start LibreOffice, calibre
// or an encoder), each making only its own file, so that the pieces run side by side.
struct Share {
    // Also the key by which sample() decides how to make the file, so a new name here needs a
    // recipe there.
    const char* file;
    int part = 0, parts = 1;  // this piece runs the routes whose index modulo parts is part
};

// GoogleTest finds this by its name and argument type when it prints a parameter; without it a
// failure would show the struct's raw bytes. The part is counted from one, so part 0 of 3 prints
// as "1/3".
void PrintTo(const Share& s, std::ostream* os) { *os << s.file << " " << s.part + 1 << "/" << s.parts; }

// Adds the parameter to the existing fixture through WithParamInterface, as DispatcherTest itself
// has to stay usable by the plain TEST_F tests.
class EveryRouteOfferedAsReady : public DispatcherTest, public ::testing::WithParamInterface<Share> {
protected:
    // The file, made in a folder of its own.
    QString sample(const QString& name);
};

// Picks the recipe by full name for a few files, then by suffix, and last from a table of literal
// contents. Helper sources are deleted or kept in another folder, so that the sample starts out
// alone and no output's name is already taken.
QString EveryRouteOfferedAsReady::sample(const QString& name) {
    const QString made = folder("sample") + "/" + name;
    const auto put = [&](const QByteArray& bytes) { write("sample/" + name, bytes); };
    // The format is given with -t because Pandoc would otherwise guess it from the suffix of the
    // output. The .docm and .dotx samples are therefore ordinary Word documents under another
    // suffix, with no macros in them.
    const auto word = [&](const QString& as) {
        write("sample/letter.md", "# Dear reader\n\nHello from the letter.\n");
        runTool("/usr/bin/pandoc", {path("sample/letter.md"), "-t", "docx", "-o", as});
        QFile::remove(path("sample/letter.md"));
    };
    // suffix() is what follows the last dot, so "notes.tar.gz" arrives at the "gz" branch.
    const QString ext = QFileInfo(name).suffix();
    if (name == "photo.png") {
        image("sample/" + name, 24, 16);
    } else if (name == "paint.pcx" || name == "phone.heic") {
        runTool("/usr/bin/convert", {"-size", "8x8", "xc:red", made});
    } else if (name == "report.pdf") {
        textPdf("sample/" + name, {"Quarterly figures"});
    } else if (ext == "mp4") {
        makeMedia(made, testClip("64x48", 0.5, {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-c:a", "aac"}));
    } else if (ext == "mkv") {
        makeMedia(made, testClip("64x48", 0.5, {}));
    } else if (ext == "wav") {
        makeMedia(made, {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"});
    } else if (ext == "xlsx") {
        write("sample/sheet.csv", "name,size\nfig,3\n");
        QFile::rename(FileConverter::sync::table(path("sample/sheet.csv"), "xlsx"), made);
        QFile::remove(path("sample/sheet.csv"));
    } else if (ext == "epub") {
        write("sample/book.md", "# Night Train\n\nHello from the book.\n");
        runTool("/usr/bin/pandoc", {path("sample/book.md"), "-s", "--metadata", "title=Night Train", "-o", made});
        QFile::remove(path("sample/book.md"));
    } else if (ext == "gz") {
        write("inside/a.txt", "a");
        // With -C the archive holds plain "a.txt" and no folder. Its source lies in "inside", away
        // from the sample.
        runTool("/usr/bin/tar", {"-czf", made, "-C", path("inside"), "a.txt"});
    } else if (ext == "docx" || ext == "docm" || ext == "dotx") {
        word(made);
    } else if (ext == "doc") {
        // Copied ready-made from the test data, unlike the other samples, which are made here.
        QFile::copy(PELLORA_CONVERT_DATA "/letter.doc", made);
    } else if (ext == "rtfd") {
        // An .rtfd is a folder, so the path this function returns names a directory with TXT.rtf
        // in it.
        write("sample/" + name + "/TXT.rtf", "{\\rtf1\\ansi Hello from a bundle.}");
    } else {
        static const QHash<QString, QByteArray> texts{
            {"drawing.svg", kSvg},
            {"figure.eps", kEps},
            {"page.html", "<h1>Harbour</h1><p>Boats at dawn.</p>"},
            {"notes.txt", "Plain notes\n"},
            {"story.md", "# Night Train\n\nHello from the *story*.\n"},
            {"table.csv", "name,size\nfig,3\n"},
            {"rows.json", R"([{"name": "fig", "size": 3}])"},
            {"list.jsonl", "{\"a\": 1}\n"},
            {"old.plist", "{ name = fig; sizes = (3, 4); }\n"},
            {"deck.fodp", kDeck},
            {"cues.srt", "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n"},
            {"cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
            {"page.webarchive", "bplist00"},
        };
        // A name without a recipe fails the test here but goes on with an empty file.
        EXPECT_TRUE(texts.contains(name)) << name.toStdString();
        put(texts.value(name));
    }
    return made;
}

// Runs this piece's share of the file's routes in two passes and remembers the ids it has done. A
// route that was ready without tools is thus tried in-app only, and the second pass is left with
// those that need a tool.
TEST_P(EveryRouteOfferedAsReady, Runs) {
    const Share share = GetParam();
    const QString source = sample(share.file);
    QSet<QString> ran;
    const auto runAll = [&](bool readyOnly) {
        // Asked again in each pass, because whether a format lacks its tool depends on the folders
        // searched at the time.
        const std::vector<Format> offered = FileConverter::targets(source);
        for (size_t i = 0; i < offered.size(); ++i) {
            const Format& f = offered[i];
            const std::string route = std::string(share.file) + " to " + f.id.toStdString();
            // The share is taken from the index in the full list, before other routes are skipped,
            // so the pieces don't overlap: part 1 of 3 runs indexes 1, 4 and 7. This relies on the
            // list keeping its order between the passes.
            if (int(i % share.parts) != share.part || (readyOnly && f.missing) || ran.contains(f.id)) continue;
            // Can fail in the second pass only, as the first has already skipped formats that lack
            // a tool. A tool not installed on the machine is therefore a failure here, not a skip.
            EXPECT_EQ(f.missing, std::nullopt) << route;
            QStringList written;
            EXPECT_EQ(failureOf([&] { written = FileConverter::sync::convert(source, f); }), "") << route;
            for (const QString& file : written) EXPECT_TRUE(QFileInfo(file).exists()) << route;
            // Recorded even if the conversion failed, so a route that breaks in-app isn't tried
            // again with the tools and its failure stands.
            ran.insert(f.id);
        }
    };
    {
        // An empty folder takes the place of the real ones. The block ends before the second pass
        // so that the tools are found again.
        const ScopedToolFolders none({folder("no-tools")});
        runAll(true);
    }
    runAll(false);
}

// A file split into parts needs an entry for each part from 0 up to parts less one; with one left
// out, its routes would run in no piece and nothing would report it.
INSTANTIATE_TEST_SUITE_P(
    DispatcherTest, EveryRouteOfferedAsReady,
    ::testing::Values(Share{"photo.png"}, Share{"paint.pcx"}, Share{"phone.heic", 0, 2}, Share{"phone.heic", 1, 2},
                      Share{"drawing.svg"}, Share{"figure.eps"}, Share{"report.pdf", 0, 2}, Share{"report.pdf", 1, 2},
                      Share{"page.html", 0, 2}, Share{"page.html", 1, 2}, Share{"notes.txt", 0, 2},
                      Share{"notes.txt", 1, 2}, Share{"story.md"}, Share{"table.csv"}, Share{"rows.json"},
                      Share{"list.jsonl"}, Share{"old.plist"}, Share{"deck.fodp", 0, 2}, Share{"deck.fodp", 1, 2},
                      Share{"cues.srt"}, Share{"cube.obj"}, Share{"clip.mp4", 0, 2}, Share{"clip.mp4", 1, 2},
                      Share{"clip.mkv", 0, 2}, Share{"clip.mkv", 1, 2}, Share{"tone.wav"}, Share{"sheet.xlsx", 0, 3},
                      Share{"sheet.xlsx", 1, 3}, Share{"sheet.xlsx", 2, 3}, Share{"book.epub", 0, 3},
                      Share{"book.epub", 1, 3}, Share{"book.epub", 2, 3}, Share{"notes.tar.gz"},
                      Share{"letter.docx", 0, 3}, Share{"letter.docx", 1, 3}, Share{"letter.docx", 2, 3},
                      Share{"letter.doc", 0, 3}, Share{"letter.doc", 1, 3}, Share{"letter.doc", 2, 3},
                      Share{"macros.docm", 0, 3}, Share{"macros.docm", 1, 3}, Share{"macros.docm", 2, 3},
                      Share{"template.dotx", 0, 3}, Share{"template.dotx", 1, 3}, Share{"template.dotx", 2, 3},
                      Share{"page.webarchive"}, Share{"notes.rtfd"}),
    [](const ::testing::TestParamInfo<Share>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and wants each to
        // be unique, hence the part: "phone.heic" with part 0 of 2 becomes "phone_heic_1_of_2",
        // while "photo.png", in one piece, is just "photo_png".
        QString name = QString(info.param.file).replace(QRegularExpression("[^A-Za-z0-9]"), "_");
        if (info.param.parts > 1) name += "_" + QString::number(info.param.part + 1) + "_of_" + QString::number(info.param.parts);
        return name.toStdString();
    });

TEST_F(DispatcherTest, AMissingToolIsRefusedBeforeAnythingRuns) {
    write("story.md", "# Title\n");
    const auto fake = onlyFakeTool("pandoc");
    const QStringList before = names();
    // The tool is there by now, but the format was offered without it.
    for (Engine tool : {Engine::pandoc, Engine::libreOffice}) {
        const Format docx{"docx", "docx", "Word", tool};
        EXPECT_EQ(failureOf([&] { FileConverter::convert(path("story.md"), docx).result(); }),
                  "Needs " + engine::title(tool) + ". Install it with: " + engine::install(tool));
    }
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(QFile::exists(path("ran-pandoc")));
}

TEST_F(DispatcherTest, AToolThatEndsWellButWritesNothingIsNamedWithTheSource) {
    struct Case {
        const char* source;
        const char* to;
        const char* program;
        QString tool;
    };
    const std::vector<Case> cases{
        {"photo.png", "webp", "cwebp", "WebP tools"}, {"layers.xcf", "png", "convert", "ImageMagick"},
        {"clip.mkv", "avi", "ffmpeg", "FFmpeg"},      {"story.md", "docx", "pandoc", "Pandoc"},
        {"novel.epub", "mobi", "ebook-convert", "calibre"}, {"figure.eps", "pdf", "gs", "Ghostscript"},
        {"report.pdf", "ps", "gs", "Ghostscript"},
    };
    // Made ahead of the loop so that its first appearance can't count as a change between the two
    // looks at names() in a turn.
    folder("fake-tools");
    for (const Case& c : cases) {
        write(c.source);
        const QStringList before = names();
        // ImageMagick says what it reads and writes.
        const QByteArray lists = "[ \"$1\" = -list ] && printf '%s\\n' '   XCF  XCF  r--  GIMP' '   PNG  PNG  rw-  PNG'\n";
        const auto fake = onlyFakeTool(c.program, QByteArray(c.program) == "convert" ? lists + "exit 0" : "exit 0");
        const Format to{c.to, c.to, QString(c.to).toUpper(), std::nullopt};
        EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(path(c.source), to); }),
                  c.tool + " made no file for " + c.source + ".");
        QFile::remove(path(QString("ran-") + c.program));
        EXPECT_EQ(names(), before) << c.source;
    }
}

TEST_F(DispatcherTest, FilesOfNoKindCantBeConverted) {
    // One name has no suffix at all and the other has an unknown one; both are refused with the
    // file's name.
    for (const char* name : {"README", "song.qqq"}) {
        write(name);
        EXPECT_EQ(failureOf([&] { FileConverter::convert(path(name), Format{"pdf", "pdf", "PDF", {}}).result(); }),
                  QString("Can't convert ") + name);
    }
}

TEST_F(DispatcherTest, ConverterFailuresPassThroughUnchanged) {
    // A page with an empty string on it has no text to extract, just as a scanned page has none.
    textPdf("scan.pdf", {""});
    EXPECT_EQ(failureOf([&] { convert("scan.pdf", "docx"); }), "scan.pdf has no text (is it a scan?)");
    EXPECT_EQ(names(), QStringList{"scan.pdf"});
}

TEST_F(DispatcherTest, MarkdownToTextNeverRunsPandocAndToPdfWorksWithoutIt) {
    write("story.md", "# Night Train\n\nHello.\n");
    const auto fake = onlyFakeTool("pandoc");
    EXPECT_EQ(convert("story.md", "txt"), paths({"story.txt"}));
    EXPECT_FALSE(QFile::exists(path("ran-pandoc")));
    EXPECT_EQ(contents(path("story.txt")), "# Night Train\n\nHello.\n");

    // Declared while the other override is still alive, so it takes over from here on and, as the
    // later local, is destroyed first.
    const auto none = std::make_unique<ScopedToolFolders>(QStringList{folder("no-tools")});
    EXPECT_EQ(convert("story.md", "pdf"), paths({"story.pdf"}));
    EXPECT_TRUE(pdfText(path("story.pdf")).contains("# Night Train"));  // plain text, not rendered
}

TEST_F(DispatcherTest, MarkdownToPdfLeavesNoIntermediateWhateverPandocDoes) {
    write("story.md", "# Night Train\n");
    const QString scratch = folder("scratch");
    // Temporary files go where TMPDIR points, so an intermediate left behind would show up in this
    // folder, which nothing else uses.
    const ScopedEnv tmp("TMPDIR", scratch.toUtf8());
    // Each stand-in writes its output (after "-o") before it ends.
    const QByteArray writesOutput = R"(while [ "$1" != -o ]; do shift; done; )";
    // Pandoc fails with half an output written, ends well with none, and succeeds. The first two
    // have to report the failure rather than fall back to plain text as when Pandoc isn't
    // installed. Success comes last, so the PDF read after the loop is the one it made.
    const std::vector<std::pair<QByteArray, QString>> cases{
        {writesOutput + R"(printf '<p>half' > "$2"; echo 'pandoc: out of memory' >&2; exit 1)",
         "pandoc: out of memory"},
        {"exit 0", "Pandoc made no file for story.md."},
        {writesOutput + R"(printf '<p>Night Train</p>' > "$2"; exit 0)", ""},
    };
    for (const auto& [body, message] : cases) {
        const auto fake = onlyFakeTool("pandoc", body);
        EXPECT_EQ(failureOf([&] { convert("story.md", "pdf"); }), message) << body.toStdString();
        EXPECT_EQ(names(scratch), QStringList()) << body.toStdString();
    }
    EXPECT_TRUE(pdfText(path("story.pdf")).contains("Night Train"));
}

TEST_F(DispatcherTest, AnSvgTheRasterizerCantReadGoesToImageMagickWhenItIsThere) {
    write("broken.svg", "<svg");
    {
        const auto none = std::make_unique<ScopedToolFolders>(QStringList{folder("no-tools")});
        EXPECT_EQ(failureOf([&] { convert("broken.svg", "png"); }), "Couldn't read broken.svg");
    }
    // A stand-in ImageMagick that writes a PNG to its output (the last argument, after the format).
    const QString png = image("made.png", 4, 4);
    const auto fake =
        onlyFakeTool("convert", "[ \"$1\" = -list ] && exit 0\nfor last; do :; done; cp '" + png.toUtf8() + "' \"${last#PNG:}\"");
    // The plain name also shows that the failed attempt above left nothing: a leftover broken.png
    // would have pushed this one to a numbered name.
    EXPECT_EQ(convert("broken.svg", "png"), paths({"broken.png"}));
    EXPECT_TRUE(QFile::exists(path("ran-convert")));
    EXPECT_EQ(contents(path("broken.png")), contents(png));
}

}  // namespace
}  // namespace pellora::testing
