#pragma once

// Converting a CSV or TSV table into CSV, TSV, JSON, an HTML page or a workbook, in-app.

#include "convert/FileConverter.h"

namespace pellora::FileConverter {

// Writes the source's rows as `to` ("xlsx", "csv", "tsv", "json"; anything else an HTML page)
// beside it as "<stem>.<to>" under a free name; the future holds that path. JSON and HTML take the
// first row as the header. Nothing is left behind when it fails.
QFuture<QString> table(const QString& source, const QString& to);

namespace sync {
QString table(const QString& source, const QString& to);
// A workbook LibreOffice reads (its first sheet) as "tsv" or "json", through LibreOffice's text
// filter and then the table writers above. "Needs LibreOffice…" without it, "LibreOffice couldn't
// convert <name>" when it writes nothing.
QString workbookTable(const QString& source, const QString& to);
}  // namespace sync

}  // namespace pellora::FileConverter
