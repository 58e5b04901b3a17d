#include "convert/SubtitleConverter.h"

#include "convert/OutputNames.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <functional>

namespace pellora::FileConverter {

namespace {

// Every match replaced by what `with` makes of it.
QString replaceEach(const QString& text, const QRegularExpression& pattern,
                    const std::function<QString(const QRegularExpressionMatch&)>& with) {
    QString result;
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(from, match.capturedStart() - from) + with(match);
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

QString toWebVtt(const QString& text) {
    static const QRegularExpression comma(R"((\d\d:\d\d:\d\d),(\d\d\d))");
    return "WEBVTT\n\n" + replaceEach(text, comma, [](const auto& m) { return m.captured(1) + "." + m.captured(2); });
}

// A WebVTT timing line as SRT: every time gets its hours and a comma before the milliseconds, and
// whatever follows the end time (cue settings) goes.
QString srtTiming(const QString& line) {
    static const QRegularExpression noHours(R"((^|\s)(\d\d:\d\d[,.]\d\d\d))");
    static const QRegularExpression dot(R"((\d\d:\d\d:\d\d)\.(\d\d\d))");
    static const QRegularExpression settings(R"((-->\s*\S*,\d\d\d)\s.*$)");
    QString timing = replaceEach(line, noHours, [](const auto& m) { return m.captured(1) + "00:" + m.captured(2); });
    timing = replaceEach(timing, dot, [](const auto& m) { return m.captured(1) + "," + m.captured(2); });
    return replaceEach(timing, settings, [](const auto& m) { return m.captured(1); });
}

// Only spaces and tabs (or nothing).
bool blank(const QString& line) {
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == ' ' || c == '\t'; });
}

QString toSrt(const QString& text) {
    QStringList lines = text.split('\n');
    if (lines.front().startsWith("WEBVTT")) lines.removeFirst();
    lines << QString();  // closes the last block
    QStringList cues, block;
    for (const QString& line : lines) {
        if (!blank(line)) {
            block << line;
            continue;
        }
        // A block without a timing line is a header, a note or a style: dropped. Lines before the
        // timing line are a cue identifier.
        const auto timing = std::find_if(block.cbegin(), block.cend(), [](const QString& l) { return l.contains("-->"); });
        if (timing != block.cend()) {
            QString cue = QString::number(cues.size() + 1) + "\n" + srtTiming(*timing);
            for (auto rest = timing + 1; rest != block.cend(); ++rest) cue += "\n" + *rest;
            cues << cue;
        }
        block.clear();
    }
    return cues.join("\n\n") + "\n";
}

}  // namespace

QString rewriteSubtitles(QString text, const QString& to) {
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace("\r\n", "\n");
    return to == "vtt" ? toWebVtt(text) : toSrt(text);
}

QString subtitle(const QString& source, const QString& to) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw Failure("Couldn't read " + fileName(source));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(in.readAll());
    if (decoder.hasError()) throw Failure("Couldn't read " + fileName(source));
    const QByteArray result = rewriteSubtitles(text, to).toUtf8();

    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + "." + to);
    const QString staged = outputs.staging(output);
    QSaveFile out(staged);
    if (!out.open(QIODevice::WriteOnly) || out.write(result) != result.size() || !out.commit())
        throw Failure("Couldn't write " + fileName(output));
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

}  // namespace pellora::FileConverter
