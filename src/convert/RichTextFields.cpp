#include "convert/RichTextFields.h"

#include <QList>

#include <cctype>
#include <cstring>

namespace pellora::FileConverter {

namespace {

// Whether the field is of a type that loads what it names (as Word names them).
bool loads(const QByteArray& instruction) {
    const QByteArray type = instruction.trimmed().toUpper();
    for (const char* name : {"INCLUDEPICTURE", "INCLUDETEXT", "INCLUDE", "IMPORT", "LINK", "DDE", "DDEAUTO"}) {
        const qsizetype length = qsizetype(strlen(name));
        if (type.startsWith(name) && (type.size() == length || !std::isalpha(uchar(type[length])))) return true;
    }
    return false;
}

}  // namespace

bool isRichText(const QByteArray& bytes) { return bytes.startsWith("{\\rtf"); }

QByteArray withoutLoadingFields(const QByteArray& rtf) {
    struct Group {
        qsizetype start;
        bool instruction = false;
        QByteArray text;  // an instruction's text as RTF reads it
    };
    QList<Group> open;
    QList<std::pair<qsizetype, qsizetype>> emptied;  // [start, end) of instruction groups that load
    const qsizetype n = rtf.size();
    const auto inInstruction = [&open]() -> Group* {
        for (qsizetype i = open.size() - 1; i >= 0; --i)
            if (open[i].instruction) return &open[i];
        return nullptr;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            open.append(Group{i, false, {}});
        } else if (c == '}') {
            if (open.isEmpty()) continue;
            const Group group = open.takeLast();
            if (group.instruction) {
                if (Group* outer = inInstruction()) {
                    outer->text += group.text;
                } else if (loads(group.text)) {
                    emptied.append({group.start, i + 1});
                }
            }
        } else if (c == '\\' && i + 1 < n) {
            const char next = rtf[i + 1];
            if (std::isalpha(uchar(next))) {
                qsizetype end = i + 1;
                while (end < n && std::isalpha(uchar(rtf[end]))) ++end;
                const QByteArray word = rtf.mid(i + 1, end - i - 1);
                if (end < n && (rtf[end] == '-' || std::isdigit(uchar(rtf[end])))) ++end;
                while (end < n && std::isdigit(uchar(rtf[end]))) ++end;
                if (end < n && rtf[end] == ' ') ++end;
                if (word == "fldinst" && !open.isEmpty()) open.last().instruction = true;
                i = end - 1;
            } else if (next == '\'' && i + 3 < n) {
                bool ok = false;
                const char decoded = char(rtf.mid(i + 2, 2).toInt(&ok, 16));
                if (Group* g = inInstruction(); g && ok) g->text += decoded;
                i += 3;
            } else {
                if (Group* g = inInstruction()) g->text += next;
                ++i;
            }
        } else if (c != '\r' && c != '\n') {
            if (Group* g = inInstruction()) g->text += c;
        }
    }
    QByteArray kept = rtf;
    for (qsizetype k = emptied.size() - 1; k >= 0; --k)
        kept.replace(emptied[k].first, emptied[k].second - emptied[k].first, "{\\*\\fldinst }");
    return kept;
}

}  // namespace pellora::FileConverter
