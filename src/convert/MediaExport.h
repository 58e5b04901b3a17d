#pragma once

// Exports by preset, animated GIFs and the Compress Video action. Other platforms run these
// through their media framework's export presets; here FFmpeg runs each preset with equivalent
// settings (size caps, H.264/HEVC/AAC, bit rates), so one table says what a preset means.

#include "convert/FileConverter.h"

#include <QStringList>

#include <optional>

namespace pellora::FileConverter {

// What one export preset does: the FFmpeg arguments after "-i <source>", and the output
// extensions it can write. Unknown names give nullopt.
struct ExportPreset {
    QStringList arguments;
    QStringList fileTypes;
};
std::optional<ExportPreset> exportPreset(const QString& name);

// The presets tried for a target, in order: the given one alone, else by the format's id (m4a:
// Apple M4A; hevc: HEVC highest quality; 720p: 1280x720; anything else passthrough, then highest
// quality).
QStringList exportPresets(const Format& format, const std::optional<QString>& preset);

// "<stem><suffix>.<ext>" (an empty suffix: the label suffix) written by the first preset that
// supports the extension and succeeds; each failed attempt's output is removed. Throws the last
// attempt's failure, or "Couldn't convert <name>" when no preset could try.
QFuture<QString> exportMedia(const QString& source, const Format& format, const std::optional<QString>& preset,
                             const QString& suffix);

// "<stem>.gif": 10 frames a second of the first 60 seconds, fitted within 480 x 480, looping for
// ever. "Couldn't read <name>" when the clip has no length; "Needs FFmpeg. …".
QFuture<QString> videoToGIF(const QString& source);

// A smaller MP4, "<stem> (smaller).mp4": the medium-quality preset for the videos the in-app
// routes take, else H.264 at CRF 28 with AAC at 128 kbit/s.
QFuture<QString> compressVideo(const QString& source);

// The clip's length in seconds, as FFmpeg's prober reads it; nullopt when it can't.
std::optional<double> mediaDuration(const QString& source);

namespace sync {
QString exportMedia(const QString& source, const Format& format, const std::optional<QString>& preset,
                    const QString& suffix);
QString videoToGIF(const QString& source);
QString compressVideo(const QString& source);
}  // namespace sync

}  // namespace pellora::FileConverter
