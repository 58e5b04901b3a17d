#include "convert/Tables.h"

#include "convert/NewFiles.h"
#include "convert/OutputNames.h"

#include "platform/SystemError.h"

#include <QFile>

#include <charconv>
#include <cmath>

namespace pellora::FileConverter {

namespace {

bool isStop(QChar c, QChar sep) { return c == sep || c == u'"' || c == u'\n' || c == u'\r'; }

// Text read at a time: a row is held, never the file.
constexpr qint64 kChunk = 1 << 20;

}  // namespace

RowReader::RowReader(const QString& path)
    : RowReader(path, pathExtension(path).toLower() == "tsv" ? u'\t' : u',', fileName(path)) {}

RowReader::RowReader(const QString& path, QChar separator, const QString& shownName)
    : m_file(std::make_unique<QFile>(path)), m_name(shownName), m_separator(separator), m_decoder(QStringDecoder::Utf8) {
    if (!m_file->open(QIODevice::ReadOnly))
        throw platform::SystemError("Couldn't read " + m_name + ": " + m_file->errorString() + ".");
}

RowReader::RowReader(const QString& text, QChar separator) : m_separator(separator), m_text(text), m_end(true) {}

RowReader::~RowReader() = default;

bool RowReader::fill() {
    if (m_end) return false;
    m_text.remove(0, m_at);
    m_at = 0;
    const QByteArray bytes = m_file->read(kChunk);
    if (bytes.isEmpty()) {
        if (m_file->error() != QFileDevice::NoError)
            throw platform::SystemError("Couldn't read " + m_name + ": " + m_file->errorString() + ".");
        m_end = true;
        m_text += m_decoder.decode(QByteArrayView());
    } else {
        m_text += m_decoder.decode(bytes);
    }
    if (m_decoder.hasError()) throw platform::SystemError(m_name + " isn't UTF-8 text.");
    return true;
}

bool RowReader::next(QStringList& row) {
    m_row.clear();
    const auto endRow = [&] {
        m_row << m_field;
        m_field.clear();
        row = std::move(m_row);
        m_row = QStringList();
        return true;
    };
    for (;;) {
        if (m_at == m_text.size()) {
            if (fill()) continue;
            if (!m_field.isEmpty() || !m_row.isEmpty()) return endRow();
            return false;
        }
        const QChar* p = m_text.constData();
        const qsizetype n = m_text.size();
        qsizetype i = m_at;
        if (m_quoted) {
            qsizetype run = i;
            while (run < n && p[run] != u'"') ++run;
            m_field.append(p + i, run - i);
            m_at = run;
            if (run == n) continue;
            // A quote: doubled it stands for itself, else it closes and what follows is read
            // outside quotes. Whether it is doubled may lie in the next piece of the file.
            if (run + 1 == n && fill()) continue;
            if (m_at + 1 < m_text.size() && m_text[m_at + 1] == u'"') {
                m_field += u'"';
                m_at += 2;
            } else {
                m_quoted = false;
                ++m_at;
            }
            continue;
        }
        qsizetype run = i;
        while (run < n && !isStop(p[run], m_separator)) ++run;
        m_field.append(p + i, run - i);
        m_at = run;
        if (run == n) continue;
        const QChar c = p[run];
        if (c == u'"') {
            m_quoted = true;
            ++m_at;
        } else if (c == m_separator) {
            m_row << m_field;
            m_field.clear();
            ++m_at;
        } else if (c == u'\n') {
            ++m_at;
            return endRow();
        } else {
            if (run + 1 == n && fill()) continue;  // CR: is a line feed next?
            if (m_at + 1 < m_text.size() && m_text[m_at + 1] == u'\n') {  // CR LF
                m_at += 2;
                return endRow();
            }
            ++m_at;  // a lone CR ends nothing
        }
    }
}

Table rows(const QString& text, QChar sep) {
    Table table;
    RowReader reader(text, sep);
    for (QStringList row; reader.next(row);) table.push_back(std::move(row));
    return table;
}

Table rows(const QString& path) {
    Table table;
    RowReader reader(path);
    for (QStringList row; reader.next(row);) table.push_back(std::move(row));
    return table;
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
