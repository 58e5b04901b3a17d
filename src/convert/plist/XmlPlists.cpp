#include "convert/plist/XmlPlists.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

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

// The document as text, decoded as XML says: by its byte-order mark (or the pattern of a first "<"
// in UTF-16 or UTF-32), else in the encoding its declaration names, else as UTF-8. nullopt for an
// encoding Qt doesn't know or bytes that aren't in it.
std::optional<QString> decoded(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    if (const auto marked = QStringConverter::encodingForData(bytes, u'<')) {
        decoder = QStringDecoder(*marked);
    } else if (bytes.startsWith("<?xml")) {
        static const QRegularExpression named(QStringLiteral(R"(^<\?xml[^>]*?\sencoding\s*=\s*(["'])([A-Za-z][A-Za-z0-9._-]*)\1)"));
        const QRegularExpressionMatch match = named.match(QString::fromLatin1(bytes.left(256)));
        if (match.hasMatch()) decoder = QStringDecoder(match.captured(2).toLatin1().constData());
    }
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Property-list writers put control characters (and the noncharacters U+FFFE and U+FFFF) into
// texts as they are, and property-list readers take them, though XML 1.0 holds them in no form at
// all. So the XML reader is given the document with each of them swapped for a private-use
// character (a base + its number below), and the texts it reads are swapped back. A document can
// hold those private-use characters itself, also through references and entities, which only the
// reader expands: so a document with such characters is read twice at once, with two bases, and a
// character is a swapped one exactly where the two readings differ.
class Elements {
public:
    explicit Elements(const QString& document) {
        if (std::none_of(document.begin(), document.end(), [](QChar c) { return number(c) >= 0; })) {
            m_reader.addData(document);
            return;
        }
        m_reader.addData(withStandIns(document, kFirst));
        m_twin.addData(withStandIns(document, kSecond));
        m_twinned = true;
    }

    bool atEnd() const { return m_reader.atEnd(); }
    bool hasError() const { return m_broken || m_reader.hasError() || m_twin.hasError(); }
    QStringView name() const { return m_reader.name(); }

    QXmlStreamReader::TokenType readNext() {
        if (m_twinned) m_twin.readNext();
        return m_reader.readNext();
    }
    void skipCurrentElement() {
        if (m_twinned) m_twin.skipCurrentElement();
        m_reader.skipCurrentElement();
    }
    QString readElementText() {
        const QString first = m_reader.readElementText();
        if (!m_twinned) return first;
        const QString second = m_twin.readElementText();
        if (first.size() != second.size()) {
            m_broken = true;
            return first;
        }
        // The bases share their high surrogate, so only the low one of a stand-in differs.
        const char16_t high = QChar::highSurrogate(kFirst), low = QChar::lowSurrogate(kFirst);
        static_assert(QChar::highSurrogate(kFirst) == QChar::highSurrogate(kSecond));
        QString text;
        text.reserve(first.size());
        for (qsizetype i = 0; i < first.size(); ++i) {
            if (first[i] == second[i]) {
                text += first[i];
            } else if (const int n = first[i].unicode() - low; n >= 0 && n < kSwapped && text.endsWith(QChar(high))) {
                text.back() = n < 0x20 ? QChar(char16_t(n)) : QChar(char16_t(0xFFFE + n - 0x20));
            } else {
                m_broken = true;
            }
        }
        return text;
    }

private:
    static constexpr char32_t kFirst = 0x10FF00, kSecond = 0x10FE00;
    static constexpr int kSwapped = 0x22;

    // The number a character XML can't hold is swapped under: a control character its code,
    // U+FFFE and U+FFFF the two after; -1 for any other.
    static int number(QChar c) {
        const char16_t u = c.unicode();
        if (u < 0x20) return u == u'\t' || u == u'\n' || u == u'\r' ? -1 : u;
        return u >= 0xFFFE ? 0x20 + (u - 0xFFFE) : -1;
    }

    static QString withStandIns(const QString& document, char32_t base) {
        QString swapped;
        swapped.reserve(document.size() + 64);
        for (const QChar c : document) {
            if (const int n = number(c); n < 0) {
                swapped += c;
            } else {
                swapped += QChar(QChar::highSurrogate(base + char32_t(n)));
                swapped += QChar(QChar::lowSurrogate(base + char32_t(n)));
            }
        }
        return swapped;
    }

    QXmlStreamReader m_reader, m_twin;
    bool m_twinned = false;
    bool m_broken = false;
};

}  // namespace

bool readXml(const QByteArray& bytes, BinaryWriter& out, int deepest) {
    const std::optional<QString> document = decoded(bytes);
    if (!document) return false;
    Elements xml(*document);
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
            const QByteArray key = xml.readElementText().toUtf8();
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
            out.string(view(xml.readElementText().toUtf8()));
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
