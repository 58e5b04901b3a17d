#include "tasks/InlineMarkdown.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pellora::inline_markdown {

namespace {

const QString kPunctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

bool isSpaceAt(const QString& s, qsizetype i) { return i < 0 || i >= s.size() || s[i].isSpace(); }

void appendEscaped(QString& out, QChar c) {
    switch (c.unicode()) {
    case '<': out += QLatin1String("&lt;"); break;
    case '>': out += QLatin1String("&gt;"); break;
    case '&': out += QLatin1String("&amp;"); break;
    case '"': out += QLatin1String("&quot;"); break;
    default: out += c;
    }
}

// The emphasis markers and what each draws.
struct Marker {
    QChar c;
    qsizetype length;
    const char* tag;
};
constexpr int kMarkerCount = 5;
const std::array<Marker, kMarkerCount> kMarkers{{
    {u'*', 1, "i"}, {u'*', 2, "b"}, {u'_', 1, "i"}, {u'_', 2, "b"}, {u'~', 2, "s"}}};

int markerIndex(QChar c, bool doubled) {
    if (c == u'*') return doubled ? 1 : 0;
    if (c == u'_') return doubled ? 3 : 2;
    return 4;
}

// One pass from left to right that never goes back. Where markup may close is looked up in tables
// made once, in linear passes over the text, so that an opener costs no scan of its own; links and
// emphasis are open frames on a stack instead of calls within calls.
class Converter {
public:
    explicit Converter(const QString& source) : m_s(source), m_n(source.size()) {}

    QString run() {
        struct Frame {
            QString close;     // the closing tag
            qsizetype to;      // where the content ends
            qsizetype resume;  // where the text goes on after it
        };
        std::vector<Frame> frames;
        QString out;
        out.reserve(m_n + m_n / 8);
        qsizetype to = m_n;
        qsizetype i = 0;
        for (;;) {
            if (i >= to) {
                if (frames.empty()) break;
                out += frames.back().close;
                i = frames.back().resume;
                frames.pop_back();
                to = frames.empty() ? m_n : frames.back().to;
                continue;
            }
            const QChar c = m_s[i];
            const bool canNest = int(frames.size()) < kMaxNesting;
            if (c == u'\\' && i + 1 < to && kPunctuation.contains(m_s[i + 1])) {
                appendEscaped(out, m_s[i + 1]);
                i += 2;
                continue;
            }
            if (c == u'\n') {
                out += QLatin1String("<br>");
                ++i;
                continue;
            }
            if (c == u'`') {
                qsizetype ticks = 0;
                while (i + ticks < to && m_s[i + ticks] == u'`') ++ticks;
                const qsizetype close = runOf(ticks, i + ticks);
                if (close >= 0 && close + ticks <= to) {
                    QString code = m_s.mid(i + ticks, close - i - ticks);
                    if (code.size() > 2 && code.startsWith(u' ') && code.endsWith(u' ')) code = code.mid(1, code.size() - 2);
                    out += QLatin1String("<code>") + code.toHtmlEscaped() + QLatin1String("</code>");
                    i = close + ticks;
                } else {
                    out += QString(ticks, u'`');
                    i += ticks;
                }
                continue;
            }
            if (c == u'[' && canNest) {
                const qsizetype close = bracketClose(i);
                if (close >= 0 && close + 1 < to && m_s[close + 1] == u'(') {
                    const qsizetype end = urlEnd(close + 1);
                    if (end >= 0 && end < to && end > close + 2) {
                        out += QLatin1String("<a href=\"") + m_s.mid(close + 2, end - close - 2).toHtmlEscaped() +
                               QLatin1String("\">");
                        frames.push_back({QStringLiteral("</a>"), close, end + 1});
                        to = close;
                        ++i;
                        continue;
                    }
                }
            }
            if (c == u'*' || c == u'_' || c == u'~') {
                const bool doubled = i + 1 < to && m_s[i + 1] == c;
                if (c != u'~' || doubled) {
                    const int m = markerIndex(c, doubled);
                    const Marker& marker = kMarkers[m];
                    const qsizetype start = i + marker.length;
                    const bool opens = canNest && start < to && !isSpaceAt(m_s, start) &&
                                       !(c == u'_' && i > 0 && m_s[i - 1].isLetterOrNumber());
                    const qsizetype close = opens ? closerFrom(m, start + 1) : -1;
                    if (close >= 0 && close + marker.length <= to) {
                        const QString tag = QLatin1String(marker.tag);
                        out += u'<' + tag + u'>';
                        frames.push_back({QLatin1String("</") + tag + u'>', close, close + marker.length});
                        to = close;
                    } else {
                        out += QString(marker.length, c);
                    }
                    i = start;
                    continue;
                }
            }
            appendEscaped(out, c);
            ++i;
        }
        return out;
    }

private:
    // The first run of exactly `ticks` backticks starting at `from` or later; -1 when none.
    qsizetype runOf(qsizetype ticks, qsizetype from) {
        if (!m_runs) {
            m_runs.emplace();
            for (qsizetype i = 0; i < m_n;) {
                if (m_s[i] != u'`') {
                    ++i;
                    continue;
                }
                qsizetype length = 0;
                while (i + length < m_n && m_s[i + length] == u'`') ++length;
                (*m_runs)[length].push_back(i);
                i += length;
            }
        }
        const auto found = m_runs->find(ticks);
        if (found == m_runs->end()) return -1;
        const auto& starts = found->second;
        const auto at = std::lower_bound(starts.begin(), starts.end(), from);
        return at == starts.end() ? -1 : *at;
    }

    // The ']' that matches the '[' at `open` (backslashes escape the next character), or -1.
    qsizetype bracketClose(qsizetype open) {
        if (m_brackets.empty()) {
            m_brackets.assign(std::size_t(m_n), -1);
            std::vector<qsizetype> opened;
            for (qsizetype i = 0; i < m_n; ++i) {
                if (m_s[i] == u'\\') {
                    ++i;
                } else if (m_s[i] == u'[') {
                    opened.push_back(i);
                } else if (m_s[i] == u']' && !opened.empty()) {
                    m_brackets[std::size_t(opened.back())] = i;
                    opened.pop_back();
                }
            }
        }
        return m_brackets[std::size_t(open)];
    }

    // For the '(' at `open`, the ')' that ends a link's address begun after it: parentheses
    // balanced, no white space on the way; -1 when there is none.
    qsizetype urlEnd(qsizetype open) {
        if (m_parens.empty()) {
            m_parens.assign(std::size_t(m_n), -1);
            std::vector<qsizetype> opened;
            for (qsizetype i = 0; i < m_n; ++i) {
                const QChar ch = m_s[i];
                if (ch.isSpace()) {
                    opened.clear();
                } else if (ch == u'(') {
                    opened.push_back(i);
                } else if (ch == u')' && !opened.empty()) {
                    m_parens[std::size_t(opened.back())] = i;
                    opened.pop_back();
                }
            }
        }
        return m_parens[std::size_t(open)];
    }

    // The first place at `from` or later where marker `m` can close, or -1. A closer follows a
    // non-space, is no part of a longer run of its character (for a single one: the last of a run
    // of odd length, as pairs are passed over), and "_" is not followed by a letter or digit.
    // Escaped characters and code spans never close anything.
    qsizetype closerFrom(int m, qsizetype from) {
        if (from >= m_n) return -1;
        auto& table = m_closers[std::size_t(m)];
        if (table.empty()) fillCloser(m, table);
        return table[std::size_t(from)];
    }

    void fillCloser(int m, std::vector<qsizetype>& table) {
        if (m_hidden.empty()) {
            // Positions passed over by the search for a closer: escaped characters and code spans.
            m_hidden.assign(std::size_t(m_n), false);
            for (qsizetype i = 0; i < m_n;) {
                if (m_s[i] == u'\\') {
                    if (i + 1 < m_n) m_hidden[std::size_t(i + 1)] = true;
                    i += 2;
                } else if (m_s[i] == u'`') {
                    qsizetype ticks = 0;
                    while (i + ticks < m_n && m_s[i + ticks] == u'`') ++ticks;
                    const qsizetype close = runOf(ticks, i + ticks);
                    if (close < 0) {
                        i += ticks;
                        continue;
                    }
                    std::fill(m_hidden.begin() + i, m_hidden.begin() + close + ticks, true);
                    i = close + ticks;
                } else {
                    ++i;
                }
            }
        }
        const Marker& marker = kMarkers[std::size_t(m)];
        const QChar c = marker.c;
        std::vector<bool> valid(std::size_t(m_n), false);
        qsizetype runStart = 0;
        for (qsizetype q = 1; q + marker.length <= m_n; ++q) {
            if (m_s[q] != c) continue;
            if (m_s[q - 1] != c) runStart = q;
            if (m_hidden[std::size_t(q)] || m_s[q - 1].isSpace()) continue;
            if (marker.length == 2 && m_s[q + 1] != c) continue;
            const qsizetype after = q + marker.length;
            // A single one: the last of its run, reached only when the run's length is odd.
            if (marker.length == 1 && ((after < m_n && m_s[after] == c) || (q - runStart) % 2 != 0)) continue;
            if (c == u'_' && after < m_n && m_s[after].isLetterOrNumber()) continue;
            valid[std::size_t(q)] = true;
        }
        table.assign(std::size_t(m_n), -1);
        qsizetype next = -1;
        for (qsizetype q = m_n - 1; q >= 0; --q) {
            if (valid[std::size_t(q)]) next = q;
            table[std::size_t(q)] = next;
        }
    }

    const QString& m_s;
    const qsizetype m_n;
    std::optional<std::unordered_map<qsizetype, std::vector<qsizetype>>> m_runs;
    std::vector<qsizetype> m_brackets;
    std::vector<qsizetype> m_parens;
    std::vector<bool> m_hidden;
    std::array<std::vector<qsizetype>, kMarkerCount> m_closers;
};

}  // namespace

QString toHtml(const QString& markdown) { return Converter(markdown).run(); }

}  // namespace pellora::inline_markdown
