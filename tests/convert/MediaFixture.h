#pragma once

// Media for the conversion tests, made by FFmpeg in the test (test patterns and tones a couple of
// seconds long), and what FFmpeg's prober reads back from a file.

#include "ConvertFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace pellora::testing {

// Runs a tool to its end; its standard output, or a null text when it failed.
inline QString runTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(tool, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Makes a clip with FFmpeg: `input` are the lavfi sources and options before the output path.
inline void makeMedia(const QString& output, const QStringList& arguments) {
    runTool("/usr/bin/ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments +
                                   QStringList{output});
}

// A test pattern of the size with a tone, `seconds` long, encoded by the given arguments.
inline QStringList testClip(const QString& size, double seconds, const QStringList& codecs) {
    const QString length = QString::number(seconds);
    return QStringList{"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=" + length,
                       "-f", "lavfi", "-i", "sine=frequency=440:duration=" + length, "-shortest"} +
           codecs;
}

// What the prober says of a file.
struct Probe {
    QString format;       // the container names
    double duration = 0;  // seconds
    QString video;        // the first video stream's codec, empty when none
    QString audio;        // the first audio stream's codec, empty when none
    int width = 0, height = 0;
    int frames = 0;  // frames of the video stream, counted
};

inline Probe probe(const QString& path) {
    const QString json = runTool("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-show_format", "-show_streams",
                                                      "-of", "json", path});
    Probe p;
    const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
    p.format = root["format"].toObject()["format_name"].toString();
    p.duration = root["format"].toObject()["duration"].toString().toDouble();
    for (const QJsonValue& value : root["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream["codec_type"].toString();
        if (type == "video" && p.video.isEmpty()) {
            p.video = stream["codec_name"].toString();
            p.width = stream["width"].toInt();
            p.height = stream["height"].toInt();
            p.frames = stream["nb_read_frames"].toString().toInt();
        } else if (type == "audio" && p.audio.isEmpty()) {
            p.audio = stream["codec_name"].toString();
        }
    }
    return p;
}

}  // namespace pellora::testing
