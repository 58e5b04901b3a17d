#include "convert/TableConversions.h"

#include "convert/DiskRoom.h"
#include "convert/DocumentConverters.h"
#include "convert/NewFiles.h"
#include "convert/OutputNames.h"
#include "convert/Tables.h"
#include "convert/Workbook.h"

#include "platform/SystemError.h"

#include <QFile>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace pellora::FileConverter {

namespace {

// Output is handed to the file in pieces of about this size.
constexpr qsizetype kBuffered = 1 << 20;

QString escaped(QString text) {
    return text.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
}

void appendJsonString(QByteArray& out, const QString& text) {
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out.append(escaped, 6);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// A result written as it is made into the staging file of its reserved name: only a buffer's worth
// is held. Nothing stays when it isn't finished.
class OutputFile {
public:
    explicit OutputFile(const QString& wanted)
        : m_output(m_outputs.reserveFile(wanted)), m_file(m_outputs.staging(m_output)) {
        if (!m_file.open(QIODevice::WriteOnly)) fail();
        m_buffer.reserve(kBuffered + kBuffered / 4);
    }
    QByteArray& text() { return m_buffer; }
    void written() {
        if (m_buffer.size() >= kBuffered) flush();
    }
    QString finish() {
        flush();
        if (!m_file.flush()) fail();
        m_file.close();
        m_outputs.place(m_file.fileName(), m_output);
        m_outputs.keep();
        return m_output;
    }

private:
    void flush() {
        // Stopped before it would leave the disk without room (or the quit has begun).
        checkWriting(m_output, m_buffer.size());
        if (m_file.write(m_buffer) != m_buffer.size()) fail();
        m_buffer.clear();
    }
    [[noreturn]] void fail() { throw platform::SystemError(writeFailure(m_output, m_file.errorString())); }

    Outputs m_outputs;
    QString m_output;
    QFile m_file;
    QByteArray m_buffer;
};

QString html(RowReader& reader, const QString& title, OutputFile& out) {
    out.text() += ("<!doctype html><meta charset=\"utf-8\"><title>" + escaped(title) +
                   "</title><style>table{border-collapse:collapse;font:13px system-ui}"
                   "td,th{border:1px solid #ccc;padding:4px 8px}</style><table>\n")
                      .toUtf8();
    QStringList row;
    for (bool first = true; reader.next(row); first = false) {
        const QLatin1String cell = first ? QLatin1String("th") : QLatin1String("td");
        QString line = first ? "<tr>" : "\n<tr>";
        for (const QString& text : row) line += "<" + cell + ">" + escaped(text) + "</" + cell + ">";
        out.text() += (line + "</tr>").toUtf8();
        out.written();
    }
    out.text() += "\n</table>\n";
    return out.finish();
}

// The records of objects() as pretty-printed JSON with sorted keys, written straight from the rows
// (a million cells would otherwise be a million small maps).
QString records(RowReader& reader, OutputFile& out) {
    QStringList header;
    if (!reader.next(header)) {
        out.text() += "[]";
        return out.finish();
    }
    // Each key once, sorted, with the first column of that name.
    std::map<std::string, qsizetype> columns;
    for (qsizetype j = 0; j < header.size(); ++j) columns.emplace(header[j].toStdString(), j);
    header.clear();
    std::vector<std::pair<QByteArray, qsizetype>> keys;
    for (const auto& [key, j] : columns) {
        QByteArray quoted;
        appendJsonString(quoted, QString::fromStdString(key));
        keys.emplace_back("    " + quoted + ": ", j);
    }
    columns.clear();
    bool any = false;
    QStringList row;
    while (reader.next(row)) {
        QByteArray& text = out.text();
        text.append(any ? ",\n  {" : "[\n  {");
        any = true;
        for (size_t k = 0; k < keys.size(); ++k) {
            text.append(k == 0 ? "\n" : ",\n").append(keys[k].first);
            const qsizetype j = keys[k].second;
            appendJsonString(text, j < row.size() ? row[j] : QString());
            // A wide header makes one record long: it goes out as it grows.
            if (text.size() >= kBuffered) out.written();
        }
        text.append(keys.empty() ? "}" : "\n  }");
        out.written();
    }
    out.text() += any ? "\n]" : "[]";
    return out.finish();
}

QString delimited(RowReader& reader, QChar sep, OutputFile& out) {
    QStringList row;
    for (bool first = true; reader.next(row); first = false) {
        if (!first) out.text() += '\n';
        out.text() += csvLine(row, sep).toUtf8();
        out.written();
    }
    return out.finish();
}

// The rows as `to` beside `source`.
QString writeTable(RowReader& reader, const QString& source, const QString& to) {
    const QString wanted = folderOf(source) + "/" + stem(source) + "." + to;
    if (to == "xlsx") {
        Outputs outputs;
        const QString output = outputs.reserveFile(wanted);
        const QString staged = outputs.staging(output);
        WorkbookWriter workbook(deletingPathExtension(fileName(source)), staged);
        for (QStringList row; reader.next(row);) workbook.append(row);
        workbook.finish();
        outputs.place(staged, output);
        outputs.keep();
        return output;
    }
    OutputFile out(wanted);
    if (to == "csv" || to == "tsv") return delimited(reader, to == "tsv" ? u'\t' : u',', out);
    if (to == "json") return records(reader, out);
    return html(reader, fileName(source), out);
}

}  // namespace

namespace sync {

QString table(const QString& source, const QString& to) {
    RowReader reader(source);
    return writeTable(reader, source, to);
}

QString workbookTable(const QString& source, const QString& to) {
    const TempFolder out;
    // Tab-separated, quoted with ", UTF-8, from the first line: LibreOffice's text filter writes
    // the first sheet's cells as they are shown.
    const QString made =
        libreOfficeInto(source, QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"), out.path(), fileName(source));
    RowReader reader(made, u'\t', fileName(source));
    return writeTable(reader, source, to);
}

}  // namespace sync

QFuture<QString> table(const QString& source, const QString& to) {
    return background([=] { return sync::table(source, to); });
}

}  // namespace pellora::FileConverter
