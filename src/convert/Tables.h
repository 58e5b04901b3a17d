#pragma once

// Comma- and tab-separated tables: reading a file into rows of cell texts, writing one line,
// records keyed by the header row, and the cell text of a JSON value. Only rows() touches the
// file system.

#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

class QFile;

namespace pellora::FileConverter {

// Rows of cell texts; rows may differ in length.
using Table = std::vector<QStringList>;

// A table's rows read one at a time, so only one row is ever held whatever the file's length.
// The file is split as rows() says.
class RowReader {
public:
    // Throws platform::SystemError when the file can't be opened.
    explicit RowReader(const QString& path);
    // A file split on `separator` whatever its extension.
    RowReader(const QString& path, QChar separator, const QString& shownName);
    // Rows of text already in memory.
    RowReader(const QString& text, QChar separator);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // The next row into `row`; false after the last. Throws platform::SystemError when the file
    // can't be read or isn't UTF-8 (found as the reading gets there).
    bool next(QStringList& row);

private:
    bool fill();

    std::unique_ptr<QFile> m_file;
    QString m_name;
    QChar m_separator;
    QStringDecoder m_decoder;
    QString m_text;  // decoded and not yet read, from m_at
    qsizetype m_at = 0;
    bool m_end = false;
    bool m_quoted = false;
    QString m_field;
    QStringList m_row;
};

// The file's rows, split on tabs when its extension is "tsv" (any case), else on commas. Quotes
// open anywhere in a field; inside them separators and line breaks are text and "" is one quote.
// A line feed or CR LF ends a row, a lone CR is dropped, a final line break adds no row, an empty
// file has none. Throws platform::SystemError when the file can't be read or isn't UTF-8.
Table rows(const QString& path);
// The same, for text already in memory.
Table rows(const QString& text, QChar separator);

// One line without its terminator. With a tab, tabs inside cells become spaces and nothing is
// quoted; otherwise a cell holding a comma, a quote or a line feed is quoted with its quotes
// doubled.
QString csvLine(const QStringList& cells, QChar sep);

// One object per row after the header: each header cell names the cell below it (an empty text
// where the row is short; cells past the header are dropped). A header naming a column twice
// keeps the first such column. Fewer than two rows: none.
std::vector<nlohmann::json> objects(const Table& table);

// The text of one cell: empty for nothing or null, a text as it is, a number as its text (true 1,
// false 0), a list or map as compact JSON with "/" escaped.
QString scalar(const nlohmann::json* value);

// A number's own text: integers in full, whole doubles up to 2^53 without a fraction, others in
// the shortest form that reads back the same.
std::string numberText(const nlohmann::json& number);

// Compact JSON with "/" written as "\/" and invalid UTF-8 repaired; fragments allowed.
std::string compactJson(const nlohmann::json& value);

}  // namespace pellora::FileConverter
