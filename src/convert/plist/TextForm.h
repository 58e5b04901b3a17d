#pragma once

// Property lists in their old text form: { key = value; }, ( a, b ), <0fbd 77>, "quoted" and bare
// strings, with // and /* */ comments; also the "key = value;" lines of a strings file. The
// libplist here reads only the XML and binary forms, so the plist library reads these itself.
// What needs no libplist is here, for the conversions to bound a document before loading it.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>

namespace pellora::plist {

// How deeply a text property list may nest (the conversions' bound on any document).
constexpr int kDeepestText = 512;

// UTF-8, also from UTF-16 with its byte-order mark (as strings files often are), without the mark.
inline QByteArray textUtf8(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(decoder.decode(bytes)).toUtf8();
    }
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
}

// Whether the bytes can only be a text property list: neither the binary nor the XML form.
inline bool isText(const QByteArray& bytes) {
    if (bytes.startsWith("bplist")) return false;
    const QByteArray text = textUtf8(bytes).trimmed();
    return !(text.startsWith("<?") || text.startsWith("<!") || text.startsWith("<plist"));
}

// How deeply its dictionaries and arrays nest, counted from the brackets outside quoted text and
// comments, without building anything.
inline int textNesting(const QByteArray& bytes) {
    const QByteArray text = textUtf8(bytes);
    int open = 0, deepest = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
        } else if (text.mid(i, 2) == "//") {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.mid(i, 2) == "/*") {
            const qsizetype end = text.indexOf("*/", i + 2);
            i = end < 0 ? text.size() : end + 1;
        } else if (c == '{' || c == '(') {
            deepest = std::max(deepest, ++open);
        } else if (c == '}' || c == ')') {
            open = std::max(0, open - 1);
        }
    }
    return deepest;
}

}  // namespace pellora::plist
