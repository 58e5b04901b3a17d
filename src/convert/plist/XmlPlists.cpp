#include "convert/plist/XmlPlists.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

}  // namespace

bool readXml(const QByteArray& bytes, BinaryWriter& out, int deepest) {
    QXmlStreamReader xml(bytes);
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
