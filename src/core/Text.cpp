/*
 * Measures and cuts text by grapheme cluster and converts UTF-8 bytes and UUIDs strictly. Counting
 * and cutting from the end share one list of cluster boundaries; cutting from the front walks only
 * as far as it must.
 */
#include "core/Text.h"

#include <QList>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <cctype>

namespace pellora::text {

namespace {
// Offsets (in QChars) of every grapheme boundary, including 0 and the length.
QList<qsizetype> boundaries(const QString& s) {
    QList<qsizetype> out;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    // The finder starts at 0 and reports only later boundaries, so 0 is added by hand; n clusters
    // give n + 1 offsets.
    out.push_back(0);
    while (f.toNextBoundary() != -1) out.push_back(f.position());
    if (out.back() != s.size()) out.push_back(s.size());
    return out;
}
}  // namespace

qsizetype characterCount(const QString& s) {
    if (s.isEmpty()) return 0;
    return boundaries(s).size() - 1;
}

QString firstCharacters(const QString& s, qsizetype n) {
    if (n <= 0) return {};
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    qsizetype count = 0;
    while (count < n && f.toNextBoundary() != -1) ++count;
    if (count < n || f.position() < 0) return s;
    return s.left(f.position());
}

QString lastCharacters(const QString& s, qsizetype n) {
    if (n <= 0) return {};
    const auto b = boundaries(s);
    const qsizetype total = b.size() - 1;
    if (n >= total) return s;
    // With offsets 0, 1, 3, 4 and n = 1, total is 3 and the cut starts at b[2] = 3.
    return s.mid(b[total - n]);
}

QString trimmed(const QString& s) { return s.trimmed(); }

QString utf8OrEmpty(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so hasError() means something only after this
    // line.
    QString s = decoder(bytes);
    return decoder.hasError() ? QString() : s;
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString newUuidText() { return uuidText(QUuid::createUuid()); }

}  // namespace pellora::text

namespace pellora::text {

std::optional<QUuid> parseUuid(const QString& s) {
    // 32 hex digits and 4 dashes; this also turns away the braced form, which QUuid::fromString
    // would accept.
    if (s.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !isxdigit(c.toLatin1())) return std::nullopt;
    }
    return QUuid::fromString(s);
}

}  // namespace pellora::text
