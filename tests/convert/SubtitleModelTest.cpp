// Subtitles rewritten between SRT and WebVTT, and 3-D models through the real assimp.

#include "MediaFixture.h"

#include "convert/FileConverter.h"
#include "convert/ModelConverter.h"
#include "convert/SubtitleConverter.h"

#include <QRegularExpression>

namespace pellora::testing {
namespace {

TEST(SubtitleRewriting, SrtBecomesWebVtt) {
    struct Case {
        const char* name;
        QString srt;
        QString vtt;
    };
    const Case cases[] = {
        {"commas before milliseconds become full stops; cue numbers stay",
         "1\n00:00:01,000 --> 00:00:04,000\nHello, world\n",
         "WEBVTT\n\n1\n00:00:01.000 --> 00:00:04.000\nHello, world\n"},
        {"times past an hour", "7\n01:59:59,999 --> 12:00:00,001\nLate\n",
         "WEBVTT\n\n7\n01:59:59.999 --> 12:00:00.001\nLate\n"},
        {"Windows line ends", "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n",
         "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\nA\n\n2\n00:00:03.000 --> 00:00:04.000\nB\n"},
        {"a byte-order mark is not text", QString(QChar(0xFEFF)) + "1\n00:00:01,000 --> 00:00:02,000\nA\n",
         "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\nA\n"},
        {"an empty cue stays", "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\n\n2\n00:00:03.000 --> 00:00:04.000\nB\n"},
        {"only full time stamps change", "1\n00:00:01,000 --> 00:00:02,000\nIt costs 12:30,500 now\n",
         "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\nIt costs 12:30,500 now\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileConverter::rewriteSubtitles(c.srt, "vtt"), c.vtt) << c.name;
}

TEST(SubtitleRewriting, WebVttBecomesSrt) {
    struct Case {
        const char* name;
        QString vtt;
        QString srt;
    };
    const Case cases[] = {
        {"header, metadata, note, style, identifier and settings go",
         "WEBVTT - Title\nKind: captions\n\nNOTE a comment\nspanning lines\n\nSTYLE\n::cue { color: red }\n\n"
         "intro\n00:00:01.000 --> 00:00:04.000 align:start position:10%\nHello\nthere\n\n"
         "00:00:05.000 --> 00:00:06.000\nBye\n",
         "1\n00:00:01,000 --> 00:00:04,000\nHello\nthere\n\n2\n00:00:05,000 --> 00:00:06,000\nBye\n"},
        {"times without hours gain them", "WEBVTT\n\n01:02.500 --> 01:04.000 line:0\nShort\n",
         "1\n00:01:02,500 --> 00:01:04,000\nShort\n"},
        {"times past an hour", "WEBVTT\n\n10:00:00.000 --> 10:00:01.250\nLate\n",
         "1\n10:00:00,000 --> 10:00:01,250\nLate\n"},
        {"a line of spaces ends the cue; what follows has no timing and goes",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n  \t\nstray line\n", "1\n00:00:01,000 --> 00:00:02,000\nA\n"},
        {"Windows line ends and a byte-order mark",
         QString(QChar(0xFEFF)) + "WEBVTT\r\n\r\n00:00:01.000 --> 00:00:02.000\r\nA\r\n",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n"},
        {"no cue at all gives one line feed", "WEBVTT\n\nNOTE nothing here\n", "\n"},
        {"an empty cue keeps its number and timing", "WEBVTT\n\n00:01.000 --> 00:02.000\n\n00:03.000 --> 00:04.000\nB",
         "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileConverter::rewriteSubtitles(c.vtt, "srt"), c.srt) << c.name;
}

class SubtitleModelTest : public ConvertTest {};

TEST_F(SubtitleModelTest, SubtitleFilesAreWrittenBesideTheirSources) {
    const QString srt = write("talk.srt", "\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n");
    const QString vtt = FileConverter::subtitle(srt, "vtt");
    EXPECT_EQ(vtt, path("talk.vtt"));
    EXPECT_EQ(contents(vtt), "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\nHi\n");
    EXPECT_EQ(FileConverter::subtitle(vtt, "srt"), path("talk 2.srt"));
    EXPECT_EQ(contents(path("talk 2.srt")), "1\n00:00:01,000 --> 00:00:02,000\nHi\n");

    const QString latin1 = write("old.srt", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9\n");
    EXPECT_EQ(failureOf([&] { FileConverter::subtitle(latin1, "vtt"); }), "Couldn't read old.srt");
    EXPECT_FALSE(names().contains("old.vtt"));
}

// A unit cube: 8 corners, 6 square faces.
const QByteArray kCubeObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                            "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

// The same cube as 12 triangles in ASCII STL.
QByteArray cubeStl() {
    const int faces[12][3] = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    QByteArray stl = "solid cube\n";
    for (const auto& f : faces) {
        stl += "facet normal 0 0 0\nouter loop\n";
        for (int i : f)
            stl += "vertex " + QByteArray::number(corners[i][0]) + " " + QByteArray::number(corners[i][1]) + " " +
                   QByteArray::number(corners[i][2]) + "\n";
        stl += "endloop\nendfacet\n";
    }
    return stl + "endsolid cube\n";
}

// What assimp reads back: "<faces> faces, <corners> corners" of the bounding box.
QString readBack(const QString& model) {
    const QString info = runTool("/usr/bin/assimp", {"info", model});
    static const QRegularExpression faces(R"(Faces:\s+(\d+))");
    static const QRegularExpression box(R"(Minimum point\s+\(([^)]*)\)\s*Maximum point\s+\(([^)]*)\))");
    const auto f = faces.match(info);
    const auto b = box.match(info);
    return f.captured(1) + " faces, " + b.captured(1).simplified() + " to " + b.captured(2).simplified();
}

TEST_F(SubtitleModelTest, ModelsConvertBetweenObjStlAndPly) {
    const QString obj = write("cube.obj", kCubeObj);
    const QString stl = FileConverter::model(obj, "stl");
    EXPECT_EQ(stl, path("cube.stl"));
    const QString unit = "0.000000 0.000000 0.000000 to 1.000000 1.000000 1.000000";
    // assimp reads every model as triangles.
    EXPECT_EQ(readBack(stl), "12 faces, " + unit);
    EXPECT_EQ(readBack(FileConverter::model(obj, "ply")), "12 faces, " + unit);

    const QString fromStl = FileConverter::model(write("solid.stl", cubeStl()), "obj");
    EXPECT_EQ(fromStl, path("solid.obj"));
    EXPECT_EQ(readBack(fromStl), "12 faces, " + unit);
    EXPECT_EQ(FileConverter::model(obj, "stl"), path("cube 2.stl"));
    EXPECT_FALSE(names().contains("cube.mtl") || names().contains("solid.mtl")) << "no material file";
}

TEST_F(SubtitleModelTest, ModelsNothingHereHandlesAreRefused) {
    const QString obj = write("cube.obj", kCubeObj);
    EXPECT_EQ(failureOf([&] { FileConverter::model(obj, "usdc"); }), "Can't write USDC models");
    EXPECT_EQ(failureOf([&] { FileConverter::model(write("scene.usdz", "x"), "obj"); }),
              "This system can't read USDZ models");
    EXPECT_EQ(failureOf([&] { FileConverter::model(write("bad.stl", "garbage"), "obj"); }), "Couldn't read bad.stl");
    EXPECT_EQ(names(), (QStringList{"bad.stl", "cube.obj", "scene.usdz"}));
}

}  // namespace
}  // namespace pellora::testing
