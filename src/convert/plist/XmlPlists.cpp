#include "convert/plist/XmlPlists.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

namespace pellora::plist {

namespace {

// Seconds from 1970 to 2001, where property-list dates count from.
constexpr qint64 kReferenceDate = 978307200;

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

// "<integer>": C's reading of a number in any base it names ("0x1F"), with its sign; values above
// the signed range stay unsigned.
void integer(const QByteArray& text, BinaryWriter& out) {
    QByteArray digits = text.trimmed();
    const bool negative = digits.startsWith('-');
    if (negative || digits.startsWith('+')) digits.remove(0, 1);
    const uint64_t value = std::strtoull(digits.constData(), nullptr, 0);
    if (negative) {
        out.integer(int64_t(uint64_t(0) - value));
    } else if (value > uint64_t(std::numeric_limits<int64_t>::max())) {
        out.bigInteger(value);
    } else {
        out.integer(int64_t(value));
    }
}

void date(const QString& text, BinaryWriter& out) {
    QDateTime at = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!at.isValid()) {
        out.date(double(-kReferenceDate));
        return;
    }
    out.date(double(at.toSecsSinceEpoch() - kReferenceDate));
}

// Property-list writers put control characters into texts as they are, and property-list readers
// take them, though XML 1.0 holds most of them in no form at all. Before the XML reader sees the
// document, each is swapped for a private-use character it doesn't use (U+10FF00 + the code), and
// swapped back in every text read. Nothing is swapped in a document that already holds one of
// those characters, or that holds NUL bytes (UTF-16, whose bytes aren't characters).
class Controls {
public:
    explicit Controls(QByteArray& bytes) {
        if (bytes.contains('\0') || holdsStandIns(bytes)) return;
        QByteArray swapped;
        for (const char c : std::as_const(bytes)) {
            if (uchar(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
                swapped += c;
                continue;
            }
            swapped += "\xF4\x8F\xBC";  // U+10FF00 + c in UTF-8
            swapped += char(0x80 + c);
            m_swapped = true;
        }
        if (m_swapped) bytes = swapped;
    }

    QString restore(const QString& text) const {
        if (!m_swapped) return text;
        const char16_t high = QChar::highSurrogate(kBase), low = QChar::lowSurrogate(kBase);
        QString restored;
        restored.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t second = i + 1 < text.size() ? text[i + 1].unicode() : 0;
            if (text[i].unicode() == high && second >= low && second < low + 0x20) {
                restored += QChar(second - low);
                ++i;
            } else {
                restored += text[i];
            }
        }
        return restored;
    }

private:
    static constexpr char32_t kBase = 0x10FF00;

    // Whether the document holds a stand-in already: as UTF-8 or as a character reference.
    static bool holdsStandIns(const QByteArray& bytes) {
        for (qsizetype at = bytes.indexOf("\xF4\x8F\xBC"); at >= 0; at = bytes.indexOf("\xF4\x8F\xBC", at + 1))
            if (at + 3 < bytes.size() && uchar(bytes[at + 3]) >= 0x80 && uchar(bytes[at + 3]) < 0xA0) return true;
        for (qsizetype at = bytes.indexOf("&#"); at >= 0; at = bytes.indexOf("&#", at + 2)) {
            QByteArray number = bytes.mid(at + 2, 12);
            const qsizetype end = number.indexOf(';');
            if (end < 0) continue;
            number.truncate(end);
            bool ok = false;
            const uint code = number.startsWith('x') || number.startsWith('X') ? number.mid(1).toUInt(&ok, 16)
                                                                               : number.toUInt(&ok, 10);
            if (ok && code >= kBase && code < kBase + 0x20) return true;
        }
        return false;
    }

    bool m_swapped = false;
};

}  // namespace

bool readXml(const QByteArray& document, BinaryWriter& out, int deepest) {
    QByteArray bytes = document;
    const Controls controls(bytes);
    QXmlStreamReader xml(bytes);
    const auto text = [&] { return controls.restore(xml.readElementText()); };
    std::vector<bool> open;  // true for a dictionary
    bool keyPending = false;
    bool any = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            const auto name = xml.name();
            if (name != u"dict" && name != u"array") continue;
            if (open.empty() || keyPending) return false;
            open.pop_back();
            out.end();
            if (open.empty()) break;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (name == u"plist" && open.empty()) continue;
        const bool inDictionary = !open.empty() && open.back();
        if (name == u"key" && inDictionary && !keyPending) {
            const QByteArray key = text().toUtf8();
            if (xml.hasError()) return false;
            out.key(view(key));
            keyPending = true;
            continue;
        }
        // A value: in a dictionary only after its key.
        if (inDictionary && !keyPending) return false;
        keyPending = false;
        any = true;
        if (name == u"dict" || name == u"array") {
            if (int(open.size()) >= deepest) return false;
            open.push_back(name == u"dict");
            if (open.back()) {
                out.beginDictionary();
            } else {
                out.beginArray();
            }
            continue;
        }
        if (name == u"true" || name == u"false") {
            out.boolean(name == u"true");
            xml.skipCurrentElement();
        } else if (name == u"string" || name == u"key") {
            out.string(view(text().toUtf8()));
        } else if (name == u"integer") {
            integer(xml.readElementText().toUtf8(), out);
        } else if (name == u"real") {
            out.real(std::strtod(xml.readElementText().trimmed().toUtf8().constData(), nullptr));
        } else if (name == u"date") {
            date(xml.readElementText(), out);
        } else if (name == u"data") {
            out.data(QByteArray::fromBase64(xml.readElementText().toLatin1()));
        } else {
            return false;
        }
        if (xml.hasError()) return false;
        if (open.empty()) break;  // a value alone
    }
    if (xml.hasError()) return false;
    return any && open.empty() && out.complete();
}

}  // namespace pellora::plist
