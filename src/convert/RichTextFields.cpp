#include "convert/RichTextFields.h"

#include <QList>

#include <cctype>
#include <cstring>

namespace pellora::FileConverter {

namespace {

const char* const kLoading[] = {"INCLUDEPICTURE", "INCLUDETEXT", "INCLUDE", "IMPORT", "LINK", "DDE", "DDEAUTO"};

// Whether the field is of a type that loads what it names (as Word names them). Readers skip
// what comes before the type's name (a backslash, quotes, signs), so only its first word counts.
bool loads(const QByteArray& instruction) {
    qsizetype start = 0;
    while (start < instruction.size() && !std::isalpha(uchar(instruction[start]))) ++start;
    qsizetype end = start;
    while (end < instruction.size() && std::isalpha(uchar(instruction[end]))) ++end;
    const QByteArray type = instruction.mid(start, end - start).toUpper();
    for (const char* name : kLoading)
        if (type.startsWith(name)) return true;
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// LibreOffice's reader looks at the raw text after each "\fldinst" up to the first "}" for the
// word INCLUDEPICTURE (skipping control words), and loads the path after it at the next field
// result anywhere in the document, whatever group the instruction sits in. Any such word in that
// stretch, in any case, is spoilt in place, so that no reading of the groups can bring one back.
void spoilPictureWords(QByteArray& rtf) {
    static const QByteArray keyword = "\\fldinst", word = "includepicture";
    const QByteArray lower = rtf.toLower();
    // Stretches overlap when one holds another "\fldinst": each byte is searched once.
    qsizetype end = -1;
    for (qsizetype at = lower.indexOf(keyword); at >= 0; at = lower.indexOf(keyword, at + keyword.size())) {
        const qsizetype from = std::max(at, end);
        if (at >= end) {
            end = lower.indexOf('}', at);
            if (end < 0) end = lower.size();
        }
        const QByteArrayView stretch = QByteArrayView(lower).sliced(from, std::max<qsizetype>(0, end - from));
        for (qsizetype i = stretch.indexOf(word); i >= 0; i = stretch.indexOf(word, i + word.size()))
            std::memset(rtf.data() + from + i, 'X', size_t(word.size()));
    }
}

}  // namespace

bool isRichText(const QByteArray& bytes) { return bytes.startsWith("{\\rtf"); }

QByteArray withoutLoadingFields(const QByteArray& rtf) {
    struct Group {
        qsizetype start;
        bool instruction = false;
        int skipAfterUnicode = 1;  // \ucN: how many characters stand in for each \uN
        QByteArray text;           // an instruction's text as RTF reads it
    };
    QList<Group> open;
    QList<std::pair<qsizetype, qsizetype>> emptied;  // [start, end) of instruction groups that load
    const qsizetype n = rtf.size();
    const auto inInstruction = [&open]() -> Group* {
        for (qsizetype i = open.size() - 1; i >= 0; --i)
            if (open[i].instruction) return &open[i];
        return nullptr;
    };
    // Each instruction is judged on its own: one nested in another (an IF's text holding a field)
    // is read by the reader as well.
    const auto close = [&](const Group& group, qsizetype end) {
        if (!group.instruction) return;
        if (Group* outer = inInstruction()) outer->text += group.text;
        if (loads(group.text)) {
            // An outer instruction emptied takes the inner one with it.
            while (!emptied.isEmpty() && emptied.last().first > group.start) emptied.removeLast();
            emptied.append({group.start, end});
        }
    };
    int unicodeFallback = 0;  // characters still to skip after a \uN
    const auto addText = [&](char c) {
        if (unicodeFallback > 0) {
            --unicodeFallback;
            return;
        }
        if (Group* g = inInstruction()) g->text += c;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            open.append(Group{i, false, open.isEmpty() ? 1 : open.last().skipAfterUnicode, {}});
            unicodeFallback = 0;
        } else if (c == '}') {
            unicodeFallback = 0;
            if (open.isEmpty()) continue;
            const Group group = open.takeLast();
            close(group, i + 1);
        } else if (c == '\\' && i + 1 < n) {
            const char next = rtf[i + 1];
            if (isLetter(next)) {
                qsizetype end = i + 1;
                while (end < n && isLetter(rtf[end])) ++end;
                const QByteArray word = rtf.mid(i + 1, end - i - 1);
                const qsizetype digits = end;
                if (end < n && (rtf[end] == '-' || std::isdigit(uchar(rtf[end])))) ++end;
                while (end < n && std::isdigit(uchar(rtf[end]))) ++end;
                const int parameter = rtf.mid(digits, end - digits).toInt();
                if (end < n && rtf[end] == ' ') ++end;
                if (word == "fldinst" && !open.isEmpty()) open.last().instruction = true;
                if (word == "uc" && !open.isEmpty()) open.last().skipAfterUnicode = std::max(0, parameter);
                if (word == "bin" && parameter > 0) {
                    // Raw bytes follow, braces among them.
                    i = std::min(n, end + qsizetype(parameter)) - 1;
                    continue;
                }
                if (word == "u" && end > digits) {
                    const char16_t code = char16_t(parameter);
                    unicodeFallback = 0;
                    addText(code < 0x80 ? char(code) : '?');
                    unicodeFallback = open.isEmpty() ? 1 : open.last().skipAfterUnicode;
                } else if (unicodeFallback > 0) {
                    --unicodeFallback;
                }
                i = end - 1;
            } else if (next == '\'') {
                // Only hex digits belong to the escape: "\'\fldinst" is still a control word.
                int value = 0, digits = 0;
                while (digits < 2 && i + 2 + digits < n && hexValue(rtf[i + 2 + digits]) >= 0)
                    value = value * 16 + hexValue(rtf[i + 2 + digits++]);
                if (digits > 0) addText(char(value));
                i += 1 + digits;
            } else {
                addText(next);
                ++i;
            }
        } else if (c != '\r' && c != '\n') {
            addText(c);
        }
    }
    // Groups left open at the end close there.
    while (!open.isEmpty()) {
        const Group group = open.takeLast();
        close(group, n);
    }
    QByteArray kept = rtf;
    for (qsizetype k = emptied.size() - 1; k >= 0; --k)
        kept.replace(emptied[k].first, emptied[k].second - emptied[k].first, "{\\*\\fldinst }");
    spoilPictureWords(kept);
    return kept;
}

}  // namespace pellora::FileConverter
