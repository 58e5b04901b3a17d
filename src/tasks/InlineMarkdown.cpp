#include "tasks/InlineMarkdown.h"

#include <optional>

namespace pellora::inline_markdown {

namespace {

const QString kPunctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

bool isSpaceAt(const QString& s, qsizetype i) { return i < 0 || i >= s.size() || s[i].isSpace(); }

class Converter {
public:
    explicit Converter(const QString& source) : m_s(source) {}

    // Converts m_s[from, to).
    QString run(qsizetype from, qsizetype to) {
        QString out;
        QString plain;
        auto flush = [&] {
            out += escaped(plain);
            plain.clear();
        };
        qsizetype i = from;
        while (i < to) {
            const QChar c = m_s[i];
            if (c == u'\\' && i + 1 < to && kPunctuation.contains(m_s[i + 1])) {
                plain += m_s[i + 1];
                i += 2;
                continue;
            }
            if (c == u'\n') {
                flush();
                out += QStringLiteral("<br>");
                ++i;
                continue;
            }
            if (c == u'`') {
                qsizetype ticks = 0;
                while (i + ticks < to && m_s[i + ticks] == u'`') ++ticks;
                const QString fence(ticks, u'`');
                const qsizetype close = findRun(fence, i + ticks, to);
                if (close >= 0) {
                    flush();
                    QString code = m_s.mid(i + ticks, close - i - ticks);
                    if (code.size() > 2 && code.startsWith(u' ') && code.endsWith(u' ')) code = code.mid(1, code.size() - 2);
                    out += QStringLiteral("<code>") + escaped(code) + QStringLiteral("</code>");
                    i = close + ticks;
                    continue;
                }
                plain += fence;
                i += ticks;
                continue;
            }
            if (c == u'[') {
                if (auto link = linkAt(i, to)) {
                    flush();
                    out += QStringLiteral("<a href=\"") + escaped(link->url) + QStringLiteral("\">") +
                           run(link->textFrom, link->textTo) + QStringLiteral("</a>");
                    i = link->end;
                    continue;
                }
            }
            if (c == u'*' || c == u'_' || c == u'~') {
                const bool doubled = i + 1 < to && m_s[i + 1] == c;
                if (c != u'~' || doubled) {
                    const QString marker = doubled ? QString(2, c) : QString(c);
                    const qsizetype close = emphasisClose(marker, i, to);
                    if (close >= 0) {
                        flush();
                        const QString tag = c == u'~' ? QStringLiteral("s") : doubled ? QStringLiteral("b") : QStringLiteral("i");
                        out += u'<' + tag + u'>' + run(i + marker.size(), close) + QStringLiteral("</") + tag + u'>';
                        i = close + marker.size();
                        continue;
                    }
                    plain += marker;
                    i += marker.size();
                    continue;
                }
            }
            plain += c;
            ++i;
        }
        flush();
        return out;
    }

private:
    struct Link {
        qsizetype textFrom, textTo, end;
        QString url;
    };

    // The next exact run of `fence` (not part of a longer run of the same character).
    qsizetype findRun(const QString& fence, qsizetype from, qsizetype to) const {
        for (qsizetype i = from; i + fence.size() <= to; ++i) {
            if (m_s.mid(i, fence.size()) != fence) continue;
            const qsizetype after = i + fence.size();
            if (after < to && m_s[after] == fence[0]) {
                while (i < to && m_s[i] == fence[0]) ++i;
                continue;
            }
            return i;
        }
        return -1;
    }

    // The closing marker of an emphasis opened at `open`: the opener must be followed by a
    // non-space, the closer preceded by one; "_" only between non-word characters.
    qsizetype emphasisClose(const QString& marker, qsizetype open, qsizetype to) const {
        const qsizetype start = open + marker.size();
        if (isSpaceAt(m_s, start) || start >= to) return -1;
        const QChar c = marker[0];
        if (c == u'_' && open > 0 && m_s[open - 1].isLetterOrNumber()) return -1;
        for (qsizetype i = start + 1; i + marker.size() <= to; ++i) {
            if (m_s[i] == u'\\') {
                ++i;
                continue;
            }
            if (m_s[i] == u'`') {  // code spans bind tighter than emphasis
                qsizetype ticks = 0;
                while (i + ticks < to && m_s[i + ticks] == u'`') ++ticks;
                const qsizetype close = findRun(QString(ticks, u'`'), i + ticks, to);
                if (close >= 0) i = close + ticks - 1;
                continue;
            }
            if (m_s.mid(i, marker.size()) != marker) continue;
            const qsizetype after = i + marker.size();
            if (after < to && m_s[after] == c) {  // a longer run: not this closer
                if (marker.size() == 1) {
                    ++i;
                    continue;
                }
            }
            if (m_s[i - 1].isSpace()) continue;
            if (c == u'_' && after < to && m_s[after].isLetterOrNumber()) continue;
            return i;
        }
        return -1;
    }

    std::optional<Link> linkAt(qsizetype open, qsizetype to) const {
        int depth = 0;
        qsizetype close = -1;
        for (qsizetype i = open; i < to; ++i) {
            if (m_s[i] == u'\\') {
                ++i;
                continue;
            }
            if (m_s[i] == u'[') ++depth;
            if (m_s[i] == u']' && --depth == 0) {
                close = i;
                break;
            }
        }
        if (close < 0 || close + 1 >= to || m_s[close + 1] != u'(') return std::nullopt;
        qsizetype end = close + 2;
        int parens = 0;
        for (; end < to; ++end) {
            const QChar ch = m_s[end];
            if (ch.isSpace()) return std::nullopt;
            if (ch == u'(') ++parens;
            if (ch == u')' && parens-- == 0) break;
        }
        if (end >= to) return std::nullopt;
        const QString url = m_s.mid(close + 2, end - close - 2);
        if (url.isEmpty()) return std::nullopt;
        return Link{open + 1, close, end + 1, url};
    }

    const QString& m_s;
};

}  // namespace

QString toHtml(const QString& markdown) { return Converter(markdown).run(0, markdown.size()); }

}  // namespace pellora::inline_markdown
