/*
 * Reads a text property list by recursive descent over UTF-8 bytes and sends each piece to a
 * BinaryWriter as soon as it is recognised, without building a tree. One cursor, m_at, is shared
 * by all the parsing methods: document() starts value(), which calls dictionary(), array(), data()
 * or stringText(), and the containers call back into value(). Failure travels up as false,
 * Kind::none or nullopt and ends the reading. What was written before a failure stays in the
 * writer, so its content counts only when readText() returns true.
 */
#include "convert/plist/TextPlists.h"

#include "convert/plist/BinaryForm.h"
#include "convert/plist/TextForm.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace pellora::plist {

namespace {


// ASCII only: the bytes of any other UTF-8 character fail every range here, so such text has to be
// quoted.
bool bare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads into the binary form as it goes (see BinaryForm.h).
class Reader {
public:
    Reader(const QByteArray& text, BinaryWriter& out, int deepest) : m_text(text), m_deepest(deepest), m_out(out) {}

    // The whole text: one value, or the pairs of a strings file.
    bool document() {
        // A lone string and a strings file begin alike, so the text is first tried as one value.
        // For `a = b;` that reads "a" and stops at the '=', which sends the reader back to
        // `start`.
        skip();
        const qsizetype start = m_at;
        const Kind kind = value(0);
        skip();
        if (kind != Kind::none && atEnd()) return m_out.complete();
        if (kind != Kind::string || peek() != '=') return false;
        m_at = start;
        // The trial above already wrote the first key as a root string; without clearing, the
        // dictionary would follow it.
        m_out.clear();
        m_out.beginDictionary();
        // These pairs each need their semicolon, since no closing brace can stand in for the last
        // one. The implied dictionary doesn't count as a nesting level.
        while (skip(), !atEnd())
            if (!pair(0)) return false;
        m_out.end();
        return m_out.complete();
    }

private:
    // A string is told apart because only a string can turn out to be the first key of a strings
    // file.
    enum class Kind { none, string, other };

    bool atEnd() const { return m_at >= m_text.size(); }
    // NUL at the end matches no token, so the parsing methods can compare without a bounds check
    // of their own.
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }

    // White space and comments.
    void skip() {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_at;
            } else if (m_text.mid(m_at, 2) == "//") {
                while (!atEnd() && peek() != '\n') ++m_at;
            } else if (m_text.mid(m_at, 2) == "/*") {
                const qsizetype end = m_text.indexOf("*/", m_at + 2);
                m_at = end < 0 ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // A quoted or bare string's text.
    std::optional<std::string> stringText() {
        skip();
        if (peek() == '"' || peek() == '\'') return quoted();
        if (!bare(peek())) return std::nullopt;
        const qsizetype start = m_at;
        while (!atEnd() && bare(peek())) ++m_at;
        return m_text.mid(start, m_at - start).toStdString();
    }

    Kind value(int depth) {
        skip();
        switch (peek()) {
        // `depth` counts the containers already open. With a bound of 2, "((a))" passes and
        // "(((a)))" fails when the third array is entered with 3.
        case '{': return dictionary(depth + 1) ? Kind::other : Kind::none;
        case '(': return array(depth + 1) ? Kind::other : Kind::none;
        case '<': return data() ? Kind::other : Kind::none;
        default: break;
        }
        const std::optional<std::string> string = stringText();
        if (!string) return Kind::none;
        m_out.string(*string);
        return Kind::string;
    }

    // key = value; — the last semicolon before a closing brace may be missing.
    bool pair(int depth) {
        const std::optional<std::string> key = stringText();
        if (!key) return false;
        skip();
        if (peek() != '=') return false;
        ++m_at;
        // Written only once the '=' is seen, and before value() writes what belongs to it.
        m_out.key(*key);
        if (value(depth) == Kind::none) return false;
        skip();
        if (peek() == ';') {
            ++m_at;
        } else if (peek() != '}') {
            // A '}' is left unread for dictionary() to consume.
            return false;
        }
        return true;
    }

    bool dictionary(int depth) {
        if (depth > m_deepest) return false;
        ++m_at;
        m_out.beginDictionary();
        for (;;) {
            skip();
            if (atEnd()) return false;
            if (peek() == '}') {
                ++m_at;
                m_out.end();
                return true;
            }
            if (!pair(depth)) return false;
        }
    }

    bool array(int depth) {
        if (depth > m_deepest) return false;
        ++m_at;
        m_out.beginArray();
        for (;;) {
            skip();
            // Checked before each value, so "()" and a trailing comma as in "(a, )" are accepted,
            // while "(,)" fails in value().
            if (peek() == ')') {
                ++m_at;
                m_out.end();
                return true;
            }
            if (value(depth) == Kind::none) return false;
            skip();
            if (peek() == ',') {
                ++m_at;
            } else if (peek() != ')') {
                return false;
            }
        }
    }

    bool data() {
        ++m_at;
        QByteArray bytes;
        // The first digit of a byte waiting for its second, or -1. In <0fbd 77>, 'b' waits as 11
        // and 'd' completes 11 * 16 + 13 = 189. White space and comments may fall between any two
        // digits.
        int high = -1;
        for (;; ++m_at) {
            skip();
            if (atEnd()) return false;
            if (peek() == '>') break;
            const int digit = hexDigit(peek());
            if (digit < 0) return false;
            if (high < 0) {
                high = digit;
            } else {
                bytes.append(char(high * 16 + digit));
                high = -1;
            }
        }
        ++m_at;
        // An odd number of digits leaves half a byte, and the data is refused.
        if (high >= 0) return false;
        m_out.data(bytes);
        return true;
    }

    // "text" with C escapes, \Uxxxx and octal \ooo.
    std::optional<std::string> quoted() {
        const char quote = m_text[m_at++];
        QString text;
        // Start of the plain bytes not yet added. They are decoded a run at a time, so a character
        // of several UTF-8 bytes isn't split.
        qsizetype run = m_at;
        const auto flush = [&] {
            text += QString::fromUtf8(m_text.mid(run, m_at - run));
        };
        while (!atEnd() && peek() != quote) {
            if (peek() != '\\') {
                ++m_at;
                continue;
            }
            // Has to come before the cursor passes the backslash, or the backslash would join the
            // text.
            flush();
            ++m_at;
            if (atEnd()) return std::nullopt;
            const char c = m_text[m_at++];
            static const QHash<char, char16_t> simple{{'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'a', '\a'},
                                                      {'b', '\b'}, {'f', '\f'}, {'v', '\v'}};
            if (simple.contains(c)) {
                text += QChar(simple.value(c));
            } else if (c == 'U' || c == 'u') {
                char16_t code = 0;
                // Takes up to four digits and stops early at anything else. Two escapes in a row
                // can form a surrogate pair, so validity is checked only on the finished text.
                for (int i = 0; i < 4 && hexDigit(peek()) >= 0; ++i) code = char16_t(code * 16 + hexDigit(m_text[m_at++]));
                text += QChar(code);
            } else if (c >= '0' && c <= '7') {
                // Up to three digits in all: \101 goes 1, 8, 65, which is "A".
                int code = c - '0';
                for (int i = 0; i < 2 && peek() >= '0' && peek() <= '7'; ++i) code = code * 8 + (m_text[m_at++] - '0');
                text += QChar(char16_t(code));
            } else {
                text += QChar::fromLatin1(c);
            }
            run = m_at;
        }
        if (atEnd()) return std::nullopt;
        flush();
        ++m_at;
        // Half a surrogate pair has no UTF-8 form: each would become U+FFFD, and keys one key.
        if (!text.isValidUtf16()) return std::nullopt;
        return text.toStdString();
    }

    // Held by value, because readText() passes a temporary.
    const QByteArray m_text;
    int m_deepest;
    BinaryWriter& m_out;
    qsizetype m_at = 0;
};

}  // namespace

bool readText(const QByteArray& bytes, BinaryWriter& out, int deepest) {
    Reader reader(textUtf8(bytes), out, deepest);
    return reader.document();
}

}  // namespace pellora::plist
