#pragma once

// Writing a table as a one-sheet workbook in the Office Open XML spreadsheet format, without a
// spreadsheet application: six XML parts in a ZIP package deflated in-process. Text cells carry
// their text inline, cells that read as numbers are number cells, and the first row is bold.

#include "convert/FileConverter.h"
#include "convert/Tables.h"

#include <memory>

namespace pellora::FileConverter {

// A workbook written as its rows come: the sheet is compressed into the package at `to` as rows
// are appended, so only a few buffers' worth is held. The limits below are checked row by row;
// a writer destroyed before finish() removes what it wrote at `to`.
class WorkbookWriter {
public:
    WorkbookWriter(const QString& sheet, const QString& to);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    void append(const QStringList& row);
    void finish();

private:
    void flush();

    struct Sheet;
    QString m_to;
    std::unique_ptr<Sheet> m_sheet;
};

// Writes the workbook at `to`, where nothing may exist yet. The sheet name loses [ ] : * ? / \,
// is cut to 31 characters and is "Sheet1" when nothing is left. Refuses, before writing anything,
// more than 1,048,576 rows ("Excel holds at most 1,048,576 rows") and a row of more than 16,384
// cells ("Excel holds at most 16,384 columns"). Characters XML can't carry are left out of the
// cells; a cell keeps at most 32,767 characters.
QFuture<void> xlsx(const Table& rows, const QString& sheet, const QString& to);

namespace sync {
void xlsx(const Table& rows, const QString& sheet, const QString& to);
}  // namespace sync

namespace workbook {
// The column letters of a column counted from 0: A … Z, AA …
QString column(qsizetype index);
// Whether a cell's whole text is a number cell: an optional minus, 0 or up to 15 digits not
// starting with 0, an optional fraction, an optional exponent of one to three digits.
bool isNumber(QStringView text);
}  // namespace workbook

}  // namespace pellora::FileConverter
