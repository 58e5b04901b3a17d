#pragma once

// Video and audio conversions run by FFmpeg: one row of arguments per target, the generic run the
// subtitle and compression routes use, and the audio routes whose formats (file format, sample
// format, bit rate) are those of the system audio converter of other platforms, which does not
// exist here and is replaced by FFmpeg with the same settings. Each writes one file beside its
// source under a free name; a failed run leaves nothing behind.

#include "convert/FileConverter.h"

#include <QStringList>

#include <optional>

namespace pellora::FileConverter {

// The arguments FFmpeg always gets first.
const QStringList& ffmpegPrefix();

// " (<label>)" when the format's id differs from its extension (720p, hevc, alac), else empty.
QString labelSuffix(const Format& format);

// The video row for the target: the arguments after "-i <source>", and the extension written.
struct VideoRow {
    QStringList arguments;
    QString ext;
};
VideoRow videoRow(const Format& format);

// The codec arguments of the audio target (after "-i <source> -vn"); none for wav, aiff, caf,
// whose encoder FFmpeg takes from the extension. "ogg" asks whether FFmpeg has libvorbis.
QStringList audioCodecArguments(const QString& id);

// The FFmpeg codec arguments that match each route of the system audio converter: m4a AAC at
// 256 kbit/s, alac, wav 16-bit little-endian, aiff 16-bit big-endian, flac, caf with ALAC.
// nullopt for any other id.
std::optional<QStringList> systemAudioArguments(const QString& id);

// "<stem> (<label>).<ext>" where the label suffix applies. "Needs FFmpeg. Install it with: …".
QFuture<QString> ffmpegVideo(const QString& source, const Format& format);
QFuture<QString> ffmpegAudio(const QString& source, const Format& format);
// FFmpeg with the prefix, `arguments` and the output "<stem><suffix>.<ext>" last. An argument
// equal to `source` is handed over under a name FFmpeg can't misread (OutputNames.h).
QFuture<QString> ffmpeg(const QStringList& arguments, const QString& source, const QString& ext,
                        const QString& suffix);
// The routes of the system audio converter. "Can't make <label> audio" for any other id.
QFuture<QString> audio(const QString& source, const Format& format);

namespace sync {
QString ffmpegVideo(const QString& source, const Format& format);
QString ffmpegAudio(const QString& source, const Format& format);
QString ffmpeg(const QStringList& arguments, const QString& source, const QString& ext, const QString& suffix);
QString audio(const QString& source, const Format& format);
}  // namespace sync

}  // namespace pellora::FileConverter
