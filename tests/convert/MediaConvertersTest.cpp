// Video and audio conversions, exports by preset, GIFs and compression, run by the real FFmpeg on
// clips it makes in the test; every result is probed.

#include "MediaFixture.h"

#include "convert/FileConverter.h"
#include "convert/MediaConverters.h"
#include "convert/MediaExport.h"

#include <QFileInfo>

namespace pellora::testing {
namespace {

using FileConverter::Format;

Format format(const QString& id, const QString& ext = {}, const QString& label = {}) {
    return Format{id, ext.isEmpty() ? id : ext, label.isEmpty() ? id.toUpper() : label, std::nullopt};
}

const QStringList kH264{"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};

class MediaConvertersTest : public ConvertTest {
protected:
    // Two seconds of a 160 x 120 test pattern with a tone.
    QString clip(const QString& name, const QStringList& codecs = kH264) const {
        const QString p = path(name);
        makeMedia(p, testClip("160x120", 2, codecs));
        return p;
    }

    QString tone(const QString& name) const {
        const QString p = path(name);
        makeMedia(p, {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"});
        return p;
    }

    void expectAbout(double seconds, double expected, const QString& what) const {
        EXPECT_NEAR(seconds, expected, 0.3) << what.toStdString();
    }
};

TEST_F(MediaConvertersTest, EveryVideoRowWritesItsCodecAndName) {
    const QString source = clip("Clip.mkv");
    struct Case {
        Format target;
        const char* name;
        const char* video;  // empty: no video stream
        const char* audio;
        QSize size;
    };
    const Case cases[] = {
        {format("mp3"), "Clip.mp3", "", "mp3", {}},
        {format("m4a", "m4a", "Audio"), "Clip.m4a", "", "aac", {}},
        {format("webm"), "Clip.webm", "vp9", "opus", {160, 120}},
        {format("hevc", "mp4", "HEVC"), "Clip (HEVC).mp4", "hevc", "aac", {160, 120}},
        {format("720p", "mp4", "720p"), "Clip (720p).mp4", "h264", "aac", {960, 720}},
        {format("avi"), "Clip.avi", "mpeg4", "mp3", {160, 120}},
        {format("mp4"), "Clip.mp4", "h264", "aac", {160, 120}},
        {format("m4v"), "Clip.m4v", "h264", "aac", {160, 120}},
        {format("mkv"), "Clip 2.mkv", "h264", "aac", {160, 120}},  // beside its own source
    };
    for (const Case& c : cases) {
        const QString output = FileConverter::ffmpegVideo(source, c.target).result();
        EXPECT_EQ(output, path(c.name));
        const Probe p = probe(output);
        EXPECT_EQ(p.video, c.video) << c.name;
        EXPECT_EQ(p.audio, c.audio) << c.name;
        EXPECT_EQ(QSize(p.width, p.height), c.size.isValid() ? c.size : QSize(0, 0)) << c.name;
        expectAbout(p.duration, 2, c.name);
    }
    EXPECT_EQ(FileConverter::ffmpegVideo(source, format("hevc", "mp4", "HEVC")).result(), path("Clip (HEVC) 2.mp4"));

    // 10 frames a second, 480 wide, the height following.
    const Probe gif = probe(FileConverter::ffmpegVideo(source, format("gif")).result());
    EXPECT_EQ(gif.video, "gif");
    EXPECT_EQ(QSize(gif.width, gif.height), QSize(480, 360));
    EXPECT_NEAR(gif.frames, 20, 1);
}

TEST_F(MediaConvertersTest, EveryAudioRowWritesItsCodec) {
    const QString ogg = tone("song.ogg");
    const QString wav = tone("song.wav");
    struct Case {
        Format target;
        const char* name;
        const char* codec;
    };
    const Case ffmpegCases[] = {
        {format("mp3"), "song.mp3", "mp3"},          {format("m4a"), "song.m4a", "aac"},
        {format("alac", "m4a", "ALAC"), "song (ALAC).m4a", "alac"},
        {format("opus"), "song.opus", "opus"},      {format("flac"), "song.flac", "flac"},
        {format("wav"), "song.wav", "pcm_s16le"},  // FFmpeg's choice for the extension
        {format("aiff"), "song.aiff", "pcm_s16be"}, {format("caf"), "song.caf", "pcm_s16be"},
    };
    for (const Case& c : ffmpegCases) {
        const QString output = FileConverter::ffmpegAudio(ogg, c.target).result();
        // song.wav exists, so the WAV from the Ogg file takes the next free name.
        EXPECT_EQ(output, path(QString(c.name) == "song.wav" ? "song 2.wav" : c.name));
        const Probe p = probe(output);
        EXPECT_EQ(p.audio, c.codec) << c.name;
        EXPECT_TRUE(p.video.isEmpty()) << c.name;
        expectAbout(p.duration, 2, c.name);
        QFile::remove(output);
    }
    const QString vorbis = FileConverter::ffmpegAudio(wav, format("ogg")).result();
    EXPECT_EQ(vorbis, path("song 2.ogg"));
    EXPECT_EQ(probe(vorbis).audio, "vorbis");
    QFile::remove(vorbis);
    EXPECT_EQ(FileConverter::audioCodecArguments("ogg"), (QStringList{"-c:a", "libvorbis", "-q:a", "6"}));

    // The routes of the system audio converter, with its formats.
    const Case systemCases[] = {
        {format("m4a"), "song.m4a", "aac"},         {format("alac", "m4a", "ALAC"), "song (ALAC).m4a", "alac"},
        {format("wav"), "song 2.wav", "pcm_s16le"}, {format("aiff"), "song.aiff", "pcm_s16be"},
        {format("flac"), "song.flac", "flac"},      {format("caf"), "song.caf", "alac"},
    };
    for (const Case& c : systemCases) {
        const QString output = FileConverter::audio(wav, c.target).result();
        EXPECT_EQ(output, path(c.name));
        EXPECT_EQ(probe(output).audio, c.codec) << c.name;
        QFile::remove(output);
    }
    EXPECT_EQ(failureOf([&] { FileConverter::audio(wav, format("mp3")).result(); }), "Can't make MP3 audio");
    EXPECT_EQ(names(), (QStringList{"song.ogg", "song.wav"}));
}

TEST_F(MediaConvertersTest, TheGenericRunTakesTheCallersArguments) {
    const QString srt = write("movie.srt", "1\n00:00:01,000 --> 00:00:02,500\nHello\n");
    const QString ass = FileConverter::ffmpeg({"-i", srt}, srt, "ass", QString()).result();
    EXPECT_EQ(ass, path("movie.ass"));
    QFile file(ass);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Dialogue: 0,0:00:01.00,0:00:02.50"));
}

TEST_F(MediaConvertersTest, FailuresLeaveTheFolderAsItWas) {
    const QString broken = write("broken.mkv", "not a video");
    const QString message = failureOf([&] { FileConverter::ffmpegVideo(broken, format("mp4")).result(); });
    EXPECT_TRUE(message.contains("Invalid data")) << message.toStdString();
    EXPECT_EQ(failureOf([&] { FileConverter::compressVideo(broken).result(); }).isEmpty(), false);
    EXPECT_EQ(names(), QStringList{"broken.mkv"});

    const ScopedToolFolders none({path("no-tools")});
    const QString needs = "Needs FFmpeg. Install it with: sudo apt-get install ffmpeg";
    EXPECT_EQ(failureOf([&] { FileConverter::ffmpegVideo(broken, format("mp4")).result(); }), needs);
    EXPECT_EQ(failureOf([&] { FileConverter::ffmpegAudio(broken, format("mp3")).result(); }), needs);
    EXPECT_EQ(failureOf([&] { FileConverter::audio(broken, format("wav")).result(); }), needs);
    EXPECT_EQ(failureOf([&] { FileConverter::ffmpeg({}, broken, "ass", {}).result(); }), needs);
    EXPECT_EQ(failureOf([&] { FileConverter::videoToGIF(broken).result(); }), needs);
    EXPECT_EQ(failureOf([&] { FileConverter::compressVideo(broken).result(); }), needs);
    EXPECT_EQ(names(), QStringList{"broken.mkv"});
}

TEST_F(MediaConvertersTest, ExportsTryTheirPresetsInTurn) {
    const QString mov = clip("movie.mov");
    struct Case {
        Format target;
        const char* name;
        const char* container;  // one of the prober's names
        const char* video;
    };
    const Case cases[] = {
        {format("mp4"), "movie.mp4", "mp4", "h264"},
        {format("m4v"), "movie.m4v", "mp4", "h264"},
        {format("m4a", "m4a", "Audio"), "movie.m4a", "m4a", ""},
        {format("hevc", "mp4", "HEVC"), "movie (HEVC).mp4", "mp4", "hevc"},
        {format("720p", "mp4", "720p"), "movie (720p).mp4", "mp4", "h264"},
    };
    for (const Case& c : cases) {
        const QString output = FileConverter::exportMedia(mov, c.target, std::nullopt, QString()).result();
        EXPECT_EQ(output, path(c.name));
        const Probe p = probe(output);
        EXPECT_TRUE(p.format.contains(c.container)) << c.name << " " << p.format.toStdString();
        EXPECT_EQ(p.video, c.video) << c.name;
        EXPECT_EQ(p.audio, "aac") << c.name;
        if (!p.video.isEmpty()) {
            EXPECT_EQ(QSize(p.width, p.height), QSize(160, 120)) << "never enlarged";
        }
    }

    // MPEG-4 can't carry PCM sound: the passthrough fails, its file goes, and the next preset
    // re-encodes.
    const QString pcm = clip("pcm.mov", {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-c:a", "pcm_s16le"});
    const QString output = FileConverter::exportMedia(pcm, format("mp4"), std::nullopt, QString()).result();
    EXPECT_EQ(output, path("pcm.mp4"));
    EXPECT_EQ(probe(output).audio, "aac");
    EXPECT_FALSE(names().contains("pcm 2.mp4"));

    // A preset that can't write the type is skipped; with nothing left the export fails.
    EXPECT_EQ(failureOf([&] {
                  FileConverter::exportMedia(mov, format("mp4"), QString("AVAssetExportPresetAppleM4A"), QString())
                      .result();
              }),
              "Couldn't convert movie.mov");
    const QString junk = write("junk.mov", "junk");
    EXPECT_FALSE(failureOf([&] { FileConverter::exportMedia(junk, format("mp4"), std::nullopt, {}).result(); })
                     .isEmpty());
    EXPECT_FALSE(names().contains("junk.mp4"));
}

TEST_F(MediaConvertersTest, GifsTakeTenFramesASecondWithinTheBox) {
    const QString wide = path("wide.mp4");
    makeMedia(wide, testClip("640x360", 2, kH264));
    const QString gif = FileConverter::videoToGIF(wide).result();
    EXPECT_EQ(gif, path("wide.gif"));
    const Probe p = probe(gif);
    EXPECT_EQ(p.video, "gif");
    EXPECT_EQ(QSize(p.width, p.height), QSize(480, 270));
    EXPECT_EQ(p.frames, 20);

    const QString small = path("small.mov");
    makeMedia(small, testClip("160x120", 3.25, kH264));
    const Probe smallGif = probe(FileConverter::videoToGIF(small).result());
    EXPECT_EQ(QSize(smallGif.width, smallGif.height), QSize(160, 120)) << "never enlarged";
    EXPECT_EQ(smallGif.frames, 32);

    const QString junk = write("junk.mp4", "junk");
    EXPECT_EQ(failureOf([&] { FileConverter::videoToGIF(junk).result(); }), "Couldn't read junk.mp4");
    EXPECT_FALSE(names().contains("junk.gif"));

    // FFmpeg without its prober beside it makes the same GIF.
    const QString alone = folder("ffmpeg-alone");
    QFile::link("/usr/bin/ffmpeg", alone + "/ffmpeg");
    const ScopedToolFolders only({alone});
    const Probe again = probe(FileConverter::videoToGIF(wide).result());
    EXPECT_EQ(QSize(again.width, again.height), QSize(480, 270));
    EXPECT_EQ(again.frames, 20);
}

TEST_F(MediaConvertersTest, CompressionWritesASmallerMp4) {
    // Nearly lossless sources, so that the smaller copy is plainly smaller.
    const QStringList big{"-pix_fmt", "yuv420p", "-c:v", "libx264", "-crf", "2", "-c:a", "aac"};
    for (const QString name : {"clip.MOV", "clip.mkv"}) {
        const QString source = clip(name, big);
        const QString output = FileConverter::compressVideo(source).result();
        const Probe p = probe(output);
        EXPECT_EQ(p.video, "h264") << name.toStdString();
        EXPECT_EQ(p.audio, "aac") << name.toStdString();
        EXPECT_TRUE(p.format.contains("mp4")) << name.toStdString();
        EXPECT_LT(QFileInfo(output).size(), QFileInfo(source).size()) << name.toStdString();
    }
    EXPECT_TRUE(names().contains("clip (smaller).mp4"));
    EXPECT_TRUE(names().contains("clip (smaller) 2.mp4"));
}

}  // namespace
}  // namespace pellora::testing
