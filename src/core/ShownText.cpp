#include "core/ShownText.h"

namespace pellora::text {

QString isolated(const QString& field) {
    constexpr char16_t fsi = 0x2068, pdi = 0x2069;
    QString out;
    out.reserve(field.size() + 2);
    out += QChar(fsi);
    qsizetype open = 0;
    for (const QChar c : field) {
        const char16_t u = c.unicode();
        if (u == 0x2066 || u == 0x2067 || u == fsi) {
            ++open;
        } else if (u == pdi) {
            // One that closes nothing of the field's own would close ours.
            if (open == 0) continue;
            --open;
        } else if (c.category() == QChar::Separator_Paragraph || u == u'\n' || u == u'\r' || u == 0x1c || u == 0x1d ||
                   u == 0x1e || u == 0x85) {
            out += u' ';  // a new paragraph would start outside every isolate
            continue;
        }
        out += c;
    }
    out += QString(open + 1, QChar(pdi));
    return out;
}

QString withVisibleControls(const QString& s) {
    QString out;
    out.reserve(s.size());
    const auto escaped = [&out](char32_t u) {
        const QString hex = QString::number(uint(u), 16).toUpper();
        out += u <= 0xFFFF ? QStringLiteral("\\u") + hex.rightJustified(4, u'0') : QStringLiteral("\\U") + hex.rightJustified(8, u'0');
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        char32_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) u = QChar::surrogateToUcs4(c, s[++i]);
        else if (c.isSurrogate()) {
            escaped(u);
            continue;
        }
        const auto category = QChar::category(u);
        const bool hidden = (category == QChar::Other_Control && u != u'\n' && u != u'\t') || category == QChar::Other_Format ||
                            category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        if (hidden) escaped(u);
        else if (u > 0xFFFF) out += QString::fromUcs4(&u, 1);
        else out += QChar(char16_t(u));
    }
    return out;
}

}  // namespace pellora::text
