#pragma once

// Styled text read and written by the system's text classes (QTextDocument): HTML and plain text
// in; HTML, OpenDocument text and PDF out. Word and RTF go through LibreOffice. Text documents
// Qt can't read (Word, RTF, OpenDocument …) are converted by LibreOffice directly.

#include "convert/FileConverter.h"

#include <QTextDocument>

namespace pellora::FileConverter {

// Writes the text beside `like` as "<stem>.<ext>": "html" and "odt" in-app, "docx", "rtf" and
// "doc" through LibreOffice (Pandoc for docx and rtf when LibreOffice is missing). Any other
// extension: "Can't write <EXT>".
QString writeAttributed(const QTextDocument& text, const QString& like, const QString& ext);

// The text laid out on US Letter pages with 54-point margins, as "<stem>.pdf" beside `like`.
// "Couldn't write <name>" when the PDF can't be made.
QString attributedToPDF(const QTextDocument& text, const QString& like);

// A text document in its own format (or, with `plain`, read as UTF-8 plain text) written as
// `ext` ("txt", "html", "odt", "docx", "rtf", "doc"). What Qt reads (plain text, HTML) is
// converted in-app; anything else by LibreOffice.
QString textutil(const QString& source, const QString& ext, bool plain);

// The document as styled text, when Qt reads its format: plain text (also Markdown's, with
// `plain`) and HTML. nullptr for any other format. The pictures and style sheets it names are
// read only from inside `folder` (the source's own when empty), relative names against it.
std::unique_ptr<QTextDocument> readDocument(const QString& source, bool plain, const QString& folder = {});

}  // namespace pellora::FileConverter
