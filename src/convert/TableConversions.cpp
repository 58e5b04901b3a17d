#include "convert/TableConversions.h"

#include "convert/NewFiles.h"
#include "convert/OutputNames.h"
#include "convert/Tables.h"
#include "convert/Workbook.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace pellora::FileConverter {

namespace {

QString escaped(QString text) {
    return text.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
}

QByteArray html(const Table& table, const QString& title) {
    QString page = "<!doctype html><meta charset=\"utf-8\"><title>" + escaped(title) +
                   "</title><style>table{border-collapse:collapse;font:13px system-ui}"
                   "td,th{border:1px solid #ccc;padding:4px 8px}</style><table>\n";
    QStringList lines;
    for (size_t r = 0; r < table.size(); ++r) {
        const QLatin1String cell = r == 0 ? QLatin1String("th") : QLatin1String("td");
        QString line = "<tr>";
        for (const QString& text : table[r]) line += "<" + cell + ">" + escaped(text) + "</" + cell + ">";
        lines << line + "</tr>";
    }
    page += lines.join(u'\n') + "\n</table>\n";
    return page.toUtf8();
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

// The records of objects() as pretty-printed JSON with sorted keys, written straight from the rows
// (a million cells would otherwise be a million small maps).
QByteArray records(const Table& table) {
    if (table.size() < 2) return "[]";
    // Each key once, sorted, with the first column of that name.
    std::map<std::string, qsizetype> columns;
    const QStringList& header = table.front();
    for (qsizetype j = 0; j < header.size(); ++j) columns.emplace(header[j].toStdString(), j);
    std::vector<std::pair<QByteArray, qsizetype>> keys;
    for (const auto& [key, j] : columns) {
        QByteArray quoted;
        appendJsonString(quoted, QString::fromStdString(key));
        keys.emplace_back("    " + quoted + ": ", j);
    }
    QByteArray out = "[";
    for (size_t r = 1; r < table.size(); ++r) {
        out.append(r == 1 ? "\n  {" : ",\n  {");
        const QStringList& row = table[r];
        for (size_t k = 0; k < keys.size(); ++k) {
            out.append(k == 0 ? "\n" : ",\n").append(keys[k].first);
            const qsizetype j = keys[k].second;
            appendJsonString(out, j < row.size() ? row[j] : QString());
        }
        out.append(keys.empty() ? "}" : "\n  }");
    }
    out.append("\n]");
    return out;
}

QByteArray delimited(const Table& table, QChar sep) {
    QStringList lines;
    lines.reserve(qsizetype(table.size()));
    for (const QStringList& row : table) lines << csvLine(row, sep);
    return lines.join(u'\n').toUtf8();
}

}  // namespace

namespace sync {

QString table(const QString& source, const QString& to) {
    const Table rows = FileConverter::rows(source);
    const QString wanted = folderOf(source) + "/" + stem(source) + "." + to;
    if (to == "xlsx") {
        Outputs outputs;
        const QString output = outputs.reserveFile(wanted);
        const QString staged = outputs.staging(output);
        sync::xlsx(rows, deletingPathExtension(fileName(source)), staged);
        outputs.place(staged, output);
        outputs.keep();
        return output;
    }
    if (to == "csv" || to == "tsv") return writeNewFile(wanted, delimited(rows, to == "tsv" ? u'\t' : u','));
    if (to == "json") return writeNewFile(wanted, records(rows));
    return writeNewFile(wanted, html(rows, fileName(source)));
}

}  // namespace sync

QFuture<QString> table(const QString& source, const QString& to) {
    return background([=] { return sync::table(source, to); });
}

}  // namespace pellora::FileConverter
