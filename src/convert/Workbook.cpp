#include "convert/Workbook.h"

#include "convert/OutputNames.h"
#include "convert/ZipPackage.h"

#include "core/Text.h"
#include "platform/SystemError.h"

#include <QFile>

#include <cstdio>
#include <vector>

namespace pellora::FileConverter {

namespace {

constexpr qsizetype kMaxRows = 1048576;
constexpr qsizetype kMaxColumns = 16384;
constexpr qsizetype kMaxCellCharacters = 32767;

const QByteArray kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)" "\n";
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
const QByteArray kOfficeRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

void appendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The text as XML character data: control characters other than tab and line feed left out (the
// carriage return too), and so are U+FFFE, U+FFFF and halves of surrogate pairs, which XML can't
// carry either; at most 32,767 characters; & < > " escaped.
void appendXmlText(QByteArray& out, QStringView text) {
    qsizetype kept = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && kept < kMaxCellCharacters; ++i) {
        char32_t cp = text[i].unicode();
        if (cp >= 32 && cp < 0x80 && cp != '&' && cp != '<' && cp != '>' && cp != '"') {
            out.append(char(cp));
            ++kept;
            continue;
        }
        if (QChar::isHighSurrogate(cp) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            continue;
        }
        if ((cp < 32 && cp != 9 && cp != 10) || cp == 0xFFFE || cp == 0xFFFF) continue;
        ++kept;
        switch (cp) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: appendUtf8(out, cp);
        }
    }
}

QString sheetName(const QString& wanted) {
    QString name;
    for (QChar c : wanted)
        if (!QStringView(u"[]:*?/\\").contains(c)) name += c;
    QByteArray escaped;
    appendXmlText(escaped, text::firstCharacters(name, 31));
    return escaped.isEmpty() ? QStringLiteral("Sheet1") : QString::fromUtf8(escaped);
}

}  // namespace

namespace workbook {

QString column(qsizetype index) {
    QString letters;
    for (qsizetype m = index + 1; m > 0; m = (m - 1) / 26) letters.prepend(QChar(char16_t(u'A' + (m - 1) % 26)));
    return letters;
}

bool isNumber(QStringView t) {
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && t[i] == u'-') ++i;
    if (i == n) return false;
    if (t[i] == u'0') {
        ++i;
    } else if (isDigit(t[i])) {
        const qsizetype start = i;
        while (i < n && isDigit(t[i])) ++i;
        if (i - start > 15) return false;
    } else {
        return false;
    }
    if (i < n && t[i] == u'.') {
        const qsizetype start = ++i;
        while (i < n && isDigit(t[i])) ++i;
        if (i == start) return false;
    }
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
        const qsizetype start = i;
        while (i < n && isDigit(t[i])) ++i;
        if (i == start || i - start > 3) return false;
    }
    return i == n;
}

}  // namespace workbook

namespace {

// Rows are handed to the sheet's file in pieces of about this size.
constexpr qsizetype kBuffered = 1 << 20;

const QByteArray kContentTypes =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    "</Types>";

const QByteArray kStyles = "<styleSheet xmlns=\"" + kMain + "\">"
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>)"
    R"(<font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    "</styleSheet>";

}  // namespace

struct WorkbookWriter::Sheet {
    explicit Sheet(const QString& to) : package(to) {}
    ZipPackage package;
    QByteArray buffer;
    std::vector<QByteArray> columns;  // letters, worked out once per column
    qsizetype rows = 0;
    bool finished = false;
};

WorkbookWriter::WorkbookWriter(const QString& sheet, const QString& to) : m_to(to), m_sheet(std::make_unique<Sheet>(to)) {
    ZipPackage& zip = m_sheet->package;
    zip.add("[Content_Types].xml", kDeclaration + kContentTypes);
    zip.add("_rels/.rels", kDeclaration + "<Relationships xmlns=\"" + kRelationships + "\"><Relationship Id=\"rId1\" Type=\"" +
                               kOfficeRelationships + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    zip.add("xl/workbook.xml", kDeclaration + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kOfficeRelationships +
                                   "\"><sheets><sheet name=\"" + sheetName(sheet).toUtf8() +
                                   "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels",
            kDeclaration + "<Relationships xmlns=\"" + kRelationships + "\"><Relationship Id=\"rId1\" Type=\"" +
                kOfficeRelationships + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                kOfficeRelationships + "/styles\" Target=\"styles.xml\"/></Relationships>");
    zip.add("xl/styles.xml", kDeclaration + kStyles);
    zip.begin("xl/worksheets/sheet1.xml");
    m_sheet->buffer.reserve(kBuffered + kBuffered / 4);
    m_sheet->buffer.append(kDeclaration).append("<worksheet xmlns=\"" + kMain + "\"><sheetData>");
}

WorkbookWriter::~WorkbookWriter() {
    const bool finished = m_sheet->finished;
    m_sheet.reset();
    if (!finished) QFile::remove(m_to);
}

void WorkbookWriter::append(const QStringList& cells) {
    Sheet& s = *m_sheet;
    if (s.rows == kMaxRows) throw Failure("Excel holds at most 1,048,576 rows");
    if (cells.size() > kMaxColumns) throw Failure("Excel holds at most 16,384 columns");
    const qsizetype index = s.rows++;
    QByteArray& out = s.buffer;
    char number[24];
    const int digits = std::snprintf(number, sizeof number, "%lld", static_cast<long long>(index + 1));
    out.append("<row r=\"").append(number, digits).append("\">");
    while (qsizetype(s.columns.size()) < cells.size()) s.columns.push_back(workbook::column(qsizetype(s.columns.size())).toLatin1());
    for (qsizetype j = 0; j < cells.size(); ++j) {
        const QString& cell = cells[j];
        if (cell.isEmpty()) continue;
        out.append("<c r=\"").append(s.columns[size_t(j)]).append(number, digits).append('"');
        if (index == 0) out.append(" s=\"1\"");
        if (workbook::isNumber(cell)) {
            out.append("><v>").append(cell.toLatin1()).append("</v></c>");
        } else {
            out.append(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
            appendXmlText(out, cell);
            out.append("</t></is></c>");
        }
        if (out.size() >= kBuffered) flush();
    }
    out.append("</row>");
    if (out.size() >= kBuffered) flush();
}

void WorkbookWriter::flush() {
    QByteArray full = std::move(m_sheet->buffer);
    m_sheet->buffer = QByteArray();
    m_sheet->buffer.reserve(kBuffered + kBuffered / 4);
    m_sheet->package.write(std::move(full));
}

void WorkbookWriter::finish() {
    m_sheet->buffer.append("</sheetData></worksheet>");
    flush();
    m_sheet->package.end();
    m_sheet->package.finish();
    m_sheet->finished = true;
}

namespace sync {

void xlsx(const Table& rows, const QString& sheet, const QString& to) {
    if (qsizetype(rows.size()) > kMaxRows) throw Failure("Excel holds at most 1,048,576 rows");
    for (const QStringList& row : rows)
        if (row.size() > kMaxColumns) throw Failure("Excel holds at most 16,384 columns");
    WorkbookWriter writer(sheet, to);
    for (const QStringList& row : rows) writer.append(row);
    writer.finish();
}

}  // namespace sync

QFuture<void> xlsx(const Table& rows, const QString& sheet, const QString& to) {
    return background([=] { sync::xlsx(rows, sheet, to); });
}

}  // namespace pellora::FileConverter
