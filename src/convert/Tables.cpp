#include "convert/Tables.h"

#include "convert/NewFiles.h"
#include "convert/OutputNames.h"

#include "platform/SystemError.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>

namespace pellora::FileConverter {

namespace {

bool isStop(QChar c, QChar sep) { return c == sep || c == u'"' || c == u'\n' || c == u'\r'; }

}  // namespace

Table rows(const QString& text, QChar sep) {
    Table table;
    QStringList row;
    QString field;
    bool quoted = false;
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    const auto endRow = [&] {
        row << field;
        field.clear();
        table.push_back(std::move(row));
        row = QStringList();
    };
    qsizetype i = 0;
    while (i < n) {
        if (quoted) {
            qsizetype run = i;
            while (run < n && p[run] != u'"') ++run;
            field.append(p + i, run - i);
            i = run;
            if (i == n) break;
            // A quote: doubled it stands for itself, else it closes and what follows is read
            // outside quotes.
            if (i + 1 < n && p[i + 1] == u'"') {
                field += u'"';
                i += 2;
            } else {
                quoted = false;
                ++i;
            }
            continue;
        }
        qsizetype run = i;
        while (run < n && !isStop(p[run], sep)) ++run;
        field.append(p + i, run - i);
        i = run;
        if (i == n) break;
        const QChar c = p[i];
        if (c == u'"') {
            quoted = true;
            ++i;
        } else if (c == sep) {
            row << field;
            field.clear();
            ++i;
        } else if (c == u'\n') {
            endRow();
            ++i;
        } else if (i + 1 < n && p[i + 1] == u'\n') {  // CR LF
            endRow();
            i += 2;
        } else {  // a lone CR ends nothing
            ++i;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) endRow();
    return table;
}

Table rows(const QString& path) {
    const QByteArray bytes = readFile(path);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw platform::SystemError(fileName(path) + " isn't UTF-8 text.");
    const QChar sep = pathExtension(path).toLower() == "tsv" ? u'\t' : u',';
    return rows(text, sep);
}

QString csvLine(const QStringList& cells, QChar sep) {
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0) line += sep;
        const QString& cell = cells[i];
        if (sep == u'\t') {
            QString flat = cell;
            line += flat.replace(u'\t', u' ');
        } else if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n')) {
            QString doubled = cell;
            line += u'"' + doubled.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        } else {
            line += cell;
        }
    }
    return line;
}

std::vector<nlohmann::json> objects(const Table& table) {
    std::vector<nlohmann::json> records;
    if (table.size() < 2) return records;
    const QStringList& header = table.front();
    std::vector<std::string> keys;
    keys.reserve(header.size());
    for (const QString& h : header) keys.push_back(h.toStdString());
    records.reserve(table.size() - 1);
    for (size_t r = 1; r < table.size(); ++r) {
        const QStringList& row = table[r];
        nlohmann::json record = nlohmann::json::object();
        for (qsizetype j = 0; j < header.size(); ++j) {
            // The first column of a repeated name keeps it.
            record.emplace(keys[j], j < row.size() ? row[j].toStdString() : std::string());
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string numberText(const nlohmann::json& number) {
    if (number.is_number_integer() && !number.is_number_unsigned()) return std::to_string(number.get<int64_t>());
    if (number.is_number_unsigned()) return std::to_string(number.get<uint64_t>());
    const double d = number.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0)
        return std::to_string(static_cast<int64_t>(d));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

std::string compactJson(const nlohmann::json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

QString scalar(const nlohmann::json* value) {
    if (!value || value->is_null()) return {};
    if (value->is_string()) return QString::fromStdString(value->get_ref<const std::string&>());
    if (value->is_boolean()) return value->get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    if (value->is_number()) return QString::fromStdString(numberText(*value));
    return QString::fromStdString(compactJson(*value));
}

}  // namespace pellora::FileConverter
