#pragma once

// The file actions on images and PDFs: Shrink, Images to PDF, Reduce, Merge and Split, with the
// PDF builder and the PDF text reader the converters share. All are blocking: run them off the
// main thread (background()). Every output is a new file beside its source (beside the first one
// for several sources) under a name nobody uses yet; a failure leaves nothing behind.

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pellora::FileConverter {

// A PDF with one page per image, each page the image's pixel size in points, the image filling
// it; named `name` in the folder of `like`, else "<stem of like>.pdf" there. No images: a PDF
// without pages. "Couldn't write <name>" when it can't be written.
QString pdf(const std::vector<QImage>& images, const QString& like, const std::optional<QString>& name = {});

// The image at half its size (the longer side halved) as "<stem> (small).<ext>", ext from
// writableExt; a GIF with every frame. "Couldn't read <name>" when its size can't be read; the
// failures of image().
QString shrinkImage(const QString& source);

// The first image of every file that holds one, one page each, as "Images.pdf" beside the first
// file. "Couldn't read the images" when none does.
QString imagesToPDF(const QStringList& sources);

// The PDF written again with its images compressed as JPEG where that is smaller, as
// "<stem> (smaller).pdf", even when that is not smaller. "Couldn't open <name>", "Couldn't write
// <name>".
QString reducePDF(const QString& source);

// Every page of the PDFs in order, as "Merged.pdf" beside the first. "Nothing to merge",
// "Couldn't open <name>" (that file), "Couldn't write <name>".
QString mergePDFs(const QStringList& sources);

// One file per page, "<stem> page <n>.pdf", in page order. "<name> has only one page" when it
// can't be opened or has fewer than two, "Couldn't write <name>".
QStringList splitPDF(const QString& source);

// The text of every page, pages separated by a form feed. "Couldn't open <name>"; "<name> has no
// text (is it a scan?)" when there is nothing but white space.
QString pdfText(const QString& source);

// The extension an image action writes for the file: its own (lower case) for a picture format,
// else (a PDF, a camera raw photo, a name this system knows no picture type for) "png". Whether it can be written
// here is for image() to say.
QString writableExt(const QString& path);

}  // namespace pellora::FileConverter
