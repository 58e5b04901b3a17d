#include "convert/MediaExport.h"

#include "convert/ExtensionSets.h"
#include "convert/ImageConverters.h"
#include "convert/MediaConverters.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include "platform/SystemError.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace pellora::FileConverter {

namespace {

constexpr int kGifFramesPerSecond = 10;
constexpr int kGifMostFrames = 600;

// Fits the picture within w x h without enlarging it, on even sizes as H.264 and HEVC need.
QStringList fitWithin(int width, int height) {
    return {"-vf", QString("scale='min(%1,iw)':'min(%2,ih)':force_original_aspect_ratio=decrease:force_divisible_by=2")
                       .arg(width)
                       .arg(height)};
}

// The container FFmpeg writes for each extension (MPEG-4 for mp4; the iPod flavour of it for m4v
// and m4a; QuickTime otherwise), with the index at the front as for network use.
QStringList container(const QString& ext) {
    const QString muxer = ext == "mp4" ? "mp4" : (ext == "m4v" || ext == "m4a") ? "ipod" : "mov";
    return {"-movflags", "+faststart", "-f", muxer};
}

}  // namespace

std::optional<ExportPreset> exportPreset(const QString& name) {
    const QStringList video{"mp4", "m4v", "mov"};
    const QStringList h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    if (name == "AVAssetExportPresetPassthrough") return ExportPreset{{"-c", "copy"}, video};
    if (name == "AVAssetExportPresetHighestQuality")
        return ExportPreset{h264 + QStringList{"-crf", "18", "-c:a", "aac", "-b:a", "256k"}, video};
    if (name == "AVAssetExportPresetMediumQuality")
        return ExportPreset{fitWithin(960, 540) + h264 + QStringList{"-crf", "28", "-preset", "fast", "-c:a", "aac",
                                                                     "-b:a", "128k"},
                            video};
    if (name == "AVAssetExportPreset1280x720")
        return ExportPreset{fitWithin(1280, 720) + h264 + QStringList{"-crf", "23", "-c:a", "aac", "-b:a", "160k"},
                            video};
    if (name == "AVAssetExportPresetHEVCHighestQuality")
        return ExportPreset{{"-c:v", "libx265", "-crf", "22", "-pix_fmt", "yuv420p", "-tag:v", "hvc1", "-c:a", "aac",
                             "-b:a", "256k"},
                            video};
    if (name == "AVAssetExportPresetAppleM4A") return ExportPreset{{"-vn", "-c:a", "aac", "-b:a", "256k"}, {"m4a"}};
    return std::nullopt;
}

QStringList exportPresets(const Format& format, const std::optional<QString>& preset) {
    if (preset) return {*preset};
    if (format.id == "m4a") return {"AVAssetExportPresetAppleM4A"};
    if (format.id == "hevc") return {"AVAssetExportPresetHEVCHighestQuality"};
    if (format.id == "720p") return {"AVAssetExportPreset1280x720"};
    return {"AVAssetExportPresetPassthrough", "AVAssetExportPresetHighestQuality"};
}

std::optional<double> mediaDuration(const QString& source) {
    const std::optional<QString> ffmpeg = engine::path(Engine::ffmpeg);
    if (!ffmpeg) return std::nullopt;
    const QString prober = folderOf(*ffmpeg) + "/ffprobe";
    if (!QFileInfo(prober).isExecutable()) return std::nullopt;
    std::optional<ToolInput> input;
    try {
        input.emplace(source);
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
    const std::optional<QByteArray> out =
        sync::output(prober, {"-v", "error", "-show_entries", "format=duration", "-of",
                              "default=noprint_wrappers=1:nokey=1", "--", input->path()});
    if (!out) return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromUtf8(*out).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return seconds;
}

namespace sync {

QString exportMedia(const QString& source, const Format& format, const std::optional<QString>& preset,
                    const QString& suffix) {
    if (!engine::path(Engine::ffmpeg)) throw needsTool(Engine::ffmpeg);
    Failure failure("Couldn't convert " + fileName(source));
    for (const QString& name : exportPresets(format, preset)) {
        const std::optional<ExportPreset> row = exportPreset(name);
        if (!row || !row->fileTypes.contains(format.ext)) continue;
        const QString named = suffix.isEmpty() ? labelSuffix(format) : suffix;
        try {
            return ffmpeg(QStringList{"-i", source} + row->arguments + container(format.ext), source, format.ext,
                          named);
        } catch (const Failure& attempt) {
            // The attempt removed what it wrote; the next preset names its output afresh.
            failure = attempt;
        }
    }
    throw failure;
}

QString videoToGIF(const QString& source) {
    const std::optional<QString> tool = engine::path(Engine::ffmpeg);
    if (!tool) throw needsTool(Engine::ffmpeg);
    // The clip's length, where FFmpeg's prober is there to tell it: a clip without one is refused
    // before anything is written. Without the prober the ten-a-second frames of the window read
    // are all there is to count.
    int frames = kGifMostFrames;
    if (QFileInfo(folderOf(*tool) + "/ffprobe").isExecutable()) {
        const std::optional<double> seconds = mediaDuration(source);
        if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) throw Failure("Couldn't read " + fileName(source));
        frames = int(std::min<double>(std::floor(*seconds * kGifFramesPerSecond), kGifMostFrames));
        if (frames < 1) throw Failure("Couldn't read " + fileName(source));
    }
    // Fitted within 480 x 480, never enlarged; one palette made for the whole clip.
    const QString filter = QString("fps=%1,scale='min(480,iw)':'min(480,ih)':force_original_aspect_ratio=decrease:"
                                   "flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse")
                               .arg(kGifFramesPerSecond);
    // Reading stops after the last second used: the palette is made from what is read.
    const QString window = QString::number(kGifMostFrames / kGifFramesPerSecond);
    return ffmpeg({"-t", window, "-i", source, "-an", "-vf", filter, "-frames:v", QString::number(frames), "-loop", "0"},
                  source, "gif", QString());
}

QString compressVideo(const QString& source) {
    if (avVideoExts().contains(pathExtension(source).toLower())) {
        return sync::exportMedia(source, Format{"mp4", "mp4", "MP4", std::nullopt},
                           QStringLiteral("AVAssetExportPresetMediumQuality"), " (smaller)");
    }
    return ffmpeg({"-i", source, "-c:v", "libx264", "-crf", "28", "-preset", "fast", "-c:a", "aac", "-b:a", "128k"},
                  source, "mp4", " (smaller)");
}

}  // namespace sync

QFuture<QString> exportMedia(const QString& source, const Format& format, const std::optional<QString>& preset,
                             const QString& suffix) {
    return background([=] { return sync::exportMedia(source, format, preset, suffix); });
}

QFuture<QString> videoToGIF(const QString& source) {
    return background([=] { return sync::videoToGIF(source); });
}

QFuture<QString> compressVideo(const QString& source) {
    return background([=] { return sync::compressVideo(source); });
}

}  // namespace pellora::FileConverter
