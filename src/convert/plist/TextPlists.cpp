#include "convert/plist/TextPlists.h"

#include "convert/plist/TextForm.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace pellora::plist {

namespace {

struct Free {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, Free>;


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

class Reader {
public:
    Reader(const QByteArray& text, int deepest) : m_text(text), m_deepest(deepest) {}

    // The whole text: one value, or the pairs of a strings file.
    Node document() {
        skip();
        const qsizetype start = m_at;
        Node value = this->value(0);
        skip();
        if (value && atEnd()) return value;
        if (!value || plist_get_node_type(value.get()) != PLIST_STRING || peek() != '=') return nullptr;
        m_at = start;
        Node pairs(plist_new_dict());
        while (skip(), !atEnd())
            if (!pair(pairs.get(), 0)) return nullptr;
        return pairs;
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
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

    Node value(int depth) {
        skip();
        switch (peek()) {
        case '{': return dictionary(depth + 1);
        case '(': return array(depth + 1);
        case '<': return data();
        case '"':
        case '\'': return quoted();
        default: break;
        }
        if (!bare(peek())) return nullptr;
        const qsizetype start = m_at;
        while (!atEnd() && bare(peek())) ++m_at;
        return Node(plist_new_string(m_text.mid(start, m_at - start).toStdString().c_str()));
    }

    // key = value; — the last semicolon before a closing brace may be missing.
    bool pair(plist_t dictionary, int depth) {
        const Node key = value(depth);
        if (!key || plist_get_node_type(key.get()) != PLIST_STRING) return false;
        skip();
        if (peek() != '=') return false;
        ++m_at;
        Node member = value(depth);
        if (!member) return false;
        skip();
        if (peek() == ';') {
            ++m_at;
        } else if (peek() != '}') {
            return false;
        }
        char* name = nullptr;
        plist_get_string_val(key.get(), &name);
        plist_dict_set_item(dictionary, name, member.release());
        std::free(name);
        return true;
    }

    Node dictionary(int depth) {
        if (depth > m_deepest) return nullptr;
        ++m_at;
        Node out(plist_new_dict());
        for (;;) {
            skip();
            if (atEnd()) return nullptr;
            if (peek() == '}') {
                ++m_at;
                return out;
            }
            if (!pair(out.get(), depth)) return nullptr;
        }
    }

    Node array(int depth) {
        if (depth > m_deepest) return nullptr;
        ++m_at;
        Node out(plist_new_array());
        for (;;) {
            skip();
            if (peek() == ')') {
                ++m_at;
                return out;
            }
            Node member = value(depth);
            if (!member) return nullptr;
            plist_array_append_item(out.get(), member.release());
            skip();
            if (peek() == ',') {
                ++m_at;
            } else if (peek() != ')') {
                return nullptr;
            }
        }
    }

    Node data() {
        ++m_at;
        std::string bytes;
        int high = -1;
        for (;; ++m_at) {
            skip();
            if (atEnd()) return nullptr;
            if (peek() == '>') break;
            const int digit = hexDigit(peek());
            if (digit < 0) return nullptr;
            if (high < 0) {
                high = digit;
            } else {
                bytes.push_back(char(high * 16 + digit));
                high = -1;
            }
        }
        ++m_at;
        if (high >= 0) return nullptr;
        return Node(plist_new_data(bytes.data(), bytes.size()));
    }

    // "text" with C escapes, \Uxxxx and octal \ooo.
    Node quoted() {
        const char quote = m_text[m_at++];
        QString text;
        qsizetype run = m_at;
        const auto flush = [&] {
            text += QString::fromUtf8(m_text.mid(run, m_at - run));
        };
        while (!atEnd() && peek() != quote) {
            if (peek() != '\\') {
                ++m_at;
                continue;
            }
            flush();
            ++m_at;
            if (atEnd()) return nullptr;
            const char c = m_text[m_at++];
            static const QHash<char, char16_t> simple{{'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'a', '\a'},
                                                      {'b', '\b'}, {'f', '\f'}, {'v', '\v'}};
            if (simple.contains(c)) {
                text += QChar(simple.value(c));
            } else if (c == 'U' || c == 'u') {
                char16_t code = 0;
                for (int i = 0; i < 4 && hexDigit(peek()) >= 0; ++i) code = char16_t(code * 16 + hexDigit(m_text[m_at++]));
                text += QChar(code);
            } else if (c >= '0' && c <= '7') {
                int code = c - '0';
                for (int i = 0; i < 2 && peek() >= '0' && peek() <= '7'; ++i) code = code * 8 + (m_text[m_at++] - '0');
                text += QChar(char16_t(code));
            } else {
                text += QChar::fromLatin1(c);
            }
            run = m_at;
        }
        if (atEnd()) return nullptr;
        flush();
        ++m_at;
        return Node(plist_new_string(text.toStdString().c_str()));
    }

    const QByteArray m_text;
    int m_deepest;
    qsizetype m_at = 0;
};

}  // namespace

plist_t parseText(const QByteArray& bytes, int deepest) {
    Reader reader(textUtf8(bytes), deepest);
    return static_cast<plist_t>(reader.document().release());
}

}  // namespace pellora::plist
