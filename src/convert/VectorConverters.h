#pragma once

// SVG drawn to a PDF or an image, SVG compressed to SVGZ and back, Ghostscript for PostScript,
// EPS and Illustrator files (and PDFs to EPS or PostScript), and a PDF's text or pages written as
// new files. Each writes beside its source under a free name and leaves nothing behind when it
// fails.

#include "convert/FileConverter.h"

#include <QStringList>

namespace pellora::FileConverter {

// Refused because the picture would be too large to hold in memory; no other renderer should try.
class TooLargeToRender : public Failure {
public:
    using Failure::Failure;
};

// The SVG (or SVGZ) as "<stem>.<to>": "pdf" one page of its size in points, any other image type
// at twice its size in pixels (white behind transparency where the type has none). Pictures it
// names are drawn only from inside its own folder (drawingInFolder). With
// `temporary` the file goes to the temporary folder (tempFile) instead, for a second step.
// "Couldn't read <name>" when it can't be drawn, "Couldn't render <name>" when the type can't be
// written here, "Couldn't write <name>". An image more than 20,000 pixels on a side (at twice the
// size) is refused before anything is allocated or written: TooLargeToRender "<name> is too large
// to render: at most 20,000 pixels a side."
QString rasterizeVector(const QString& source, const QString& to, bool temporary = false);

// "<stem>.svgz" compressed at level 9, or with `unzip` "<stem>.svg". The paths reach gzip as
// arguments of a fixed script, never inside its text.
QFuture<QString> gzipSVG(const QString& source, bool unzip);

// Ghostscript writes "<stem>.<ext>": pdf, eps and ps every page; png and jpg the first page at
// 200 dpi, cropped to an EPS's bounding box. "Needs Ghostscript. Install it with: <install>".
QFuture<QString> ghostscript(const QString& source, const QString& ext);

// The PDF's text as "<stem>.txt" (empty for a PDF without text). "Couldn't open <name>".
QString pdfToText(const QString& source);

// Every page at twice its size in points, on white, as "<stem>.<ext>" for a one-page PDF and
// "<stem> page <n>.<ext>" otherwise, in page order. "Couldn't open <name>" (also when it has no
// pages), "Unknown format <ext>", "This system can't write <EXT> images", "Couldn't render
// <name>" when no page could be written.
QStringList pdfToImages(const QString& source, const QString& ext);

namespace sync {
QString gzipSVG(const QString& source, bool unzip);
QString ghostscript(const QString& source, const QString& ext);
}  // namespace sync

}  // namespace pellora::FileConverter
