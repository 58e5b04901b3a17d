#include "convert/MediaConverters.h"

#include "convert/ImageConverters.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include <QHash>

namespace pellora::FileConverter {

const QStringList& ffmpegPrefix() {
    static const QStringList prefix{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    return prefix;
}

QString labelSuffix(const Format& format) {
    return format.id != format.ext ? " (" + format.label + ")" : QString();
}

VideoRow videoRow(const Format& format) {
    const QString& id = format.id;
    if (id == "mp3") return {{"-vn", "-c:a", "libmp3lame", "-q:a", "2"}, "mp3"};
    if (id == "m4a") return {{"-vn", "-c:a", "aac", "-b:a", "192k"}, "m4a"};
    if (id == "gif")
        return {{"-vf", "fps=10,scale=480:-1:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse", "-loop",
                 "0"},
                "gif"};
    if (id == "webm") return {{"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-c:a", "libopus"}, "webm"};
    if (id == "hevc") return {{"-c:v", "libx265", "-crf", "26", "-tag:v", "hvc1", "-c:a", "aac"}, "mp4"};
    if (id == "720p") return {{"-vf", "scale=-2:720", "-c:v", "libx264", "-crf", "23", "-c:a", "aac"}, "mp4"};
    if (id == "mkv") return {{"-c", "copy"}, "mkv"};
    if (id == "avi") return {{"-c:v", "mpeg4", "-q:v", "3", "-c:a", "libmp3lame"}, "avi"};
    return {{"-c:v", "libx264", "-crf", "20", "-c:a", "aac", "-movflags", "+faststart"}, format.ext};
}

QStringList audioCodecArguments(const QString& id) {
    if (id == "mp3") return {"-c:a", "libmp3lame", "-q:a", "2"};
    if (id == "m4a") return {"-c:a", "aac", "-b:a", "256k"};
    if (id == "alac") return {"-c:a", "alac"};
    if (id == "ogg") {
        if (encoderAvailable("libvorbis")) return {"-c:a", "libvorbis", "-q:a", "6"};
        return {"-c:a", "vorbis", "-strict", "-2", "-ac", "2"};
    }
    if (id == "opus") return {"-c:a", "libopus", "-b:a", "160k"};
    if (id == "flac") return {"-c:a", "flac"};
    return {};
}

std::optional<QStringList> systemAudioArguments(const QString& id) {
    // file format / data format of the system converter → FFmpeg's encoder; the container comes
    // from the extension.
    static const QHash<QString, QStringList> table{
        {"m4a", {"-c:a", "aac", "-b:a", "256k"}},  // m4af, aac, 256000 bit/s
        {"alac", {"-c:a", "alac"}},                // m4af, alac
        {"wav", {"-c:a", "pcm_s16le"}},            // WAVE, LEI16
        {"aiff", {"-c:a", "pcm_s16be"}},           // AIFF, BEI16
        {"flac", {"-c:a", "flac"}},                // flac, flac
        {"caf", {"-c:a", "alac"}},                 // caff, alac
    };
    const auto row = table.constFind(id);
    if (row == table.constEnd()) return std::nullopt;
    return *row;
}

namespace sync {

QString ffmpeg(const QStringList& arguments, const QString& source, const QString& ext, const QString& suffix) {
    const std::optional<QString> tool = engine::path(Engine::ffmpeg);
    if (!tool) throw needsTool(Engine::ffmpeg);
    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + suffix + "." + ext);
    std::unique_ptr<TempFolder> scratch;
    const QString staged = outputs.toolStaging(output, scratch);
    // FFmpeg's image reader takes a name with "%" for a numbered sequence.
    const ToolInput input(source);
    QStringList args = arguments;
    for (QString& a : args)
        if (a == source) a = input.path();
    run(*tool, ffmpegPrefix() + args + QStringList{staged});
    requireMade(staged, engine::title(Engine::ffmpeg), source);
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QString ffmpegVideo(const QString& source, const Format& format) {
    const VideoRow row = videoRow(format);
    return ffmpeg(QStringList{"-i", source} + row.arguments, source, row.ext, labelSuffix(format));
}

QString ffmpegAudio(const QString& source, const Format& format) {
    const QStringList arguments = QStringList{"-i", source, "-vn"} + audioCodecArguments(format.id);
    return ffmpeg(arguments, source, format.ext, labelSuffix(format));
}

QString audio(const QString& source, const Format& format) {
    const std::optional<QStringList> codec = systemAudioArguments(format.id);
    if (!codec) throw Failure("Can't make " + format.label + " audio");
    return ffmpeg(QStringList{"-i", source, "-vn"} + *codec, source, format.ext, labelSuffix(format));
}

}  // namespace sync

QFuture<QString> ffmpegVideo(const QString& source, const Format& format) {
    return background([=] { return sync::ffmpegVideo(source, format); });
}

QFuture<QString> ffmpegAudio(const QString& source, const Format& format) {
    return background([=] { return sync::ffmpegAudio(source, format); });
}

QFuture<QString> ffmpeg(const QStringList& arguments, const QString& source, const QString& ext,
                        const QString& suffix) {
    return background([=] { return sync::ffmpeg(arguments, source, ext, suffix); });
}

QFuture<QString> audio(const QString& source, const Format& format) {
    return background([=] { return sync::audio(source, format); });
}

}  // namespace pellora::FileConverter
