#pragma once

// An ebook as one HTML page, through calibre.

#include <QString>

namespace pellora::FileConverter {

// calibre (`tool`, its ebook-convert) writes HTML only packed as HTMLZ: the page is taken out with
// the pictures, fonts and style sheets it names put into it as data addresses, and written beside
// the source as "<stem>.html" under a free name. Blocking. "calibre couldn't convert <name>" when
// the package holds no page; the tools' failures are passed on.
QString ebookAsHtml(const QString& tool, const QString& source);

}  // namespace pellora::FileConverter
