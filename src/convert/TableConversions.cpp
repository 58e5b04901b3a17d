#include "convert/TableConversions.h"

#include "convert/NewFiles.h"
#include "convert/OutputNames.h"
#include "convert/Tables.h"
#include "convert/Workbook.h"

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
    if (to == "json") {
        nlohmann::json records = nlohmann::json::array();
        for (nlohmann::json& record : objects(rows)) records.push_back(std::move(record));
        return writeNewFile(wanted, QByteArray::fromStdString(records.dump(2)));
    }
    return writeNewFile(wanted, html(rows, fileName(source)));
}

}  // namespace sync

QFuture<QString> table(const QString& source, const QString& to) {
    return background([=] { return sync::table(source, to); });
}

}  // namespace pellora::FileConverter
