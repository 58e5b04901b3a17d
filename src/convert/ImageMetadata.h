#pragma once

// What a photo says about itself beyond its pixels: its Exif block (camera, time, place, and the
// orientation the picture is shown in). Read from JPEG, PNG and WebP files and written into JPEG
// and PNG files; every offset in it is checked against its size before it is read.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace pellora::FileConverter {

// The file's Exif block (the TIFF-structured data, without JPEG's "Exif" mark), or empty when it
// has none or isn't a JPEG, PNG or WebP file.
QByteArray exifOf(const QString& path);

// The orientation the block gives (1 to 8, as Exif numbers them); 1 when it gives none.
int exifOrientation(const QByteArray& exif);

// The block saying the picture is upright (orientation 1), for a picture already turned.
QByteArray uprightExif(QByteArray exif);

// The picture turned and mirrored as the orientation says.
QImage oriented(const QImage& picture, int orientation);

// Whether files of the extension written here can carry an Exif block.
bool carriesExif(const QString& ext);

// Makes the Exif block of the JPEG or PNG file at `path` say upright, in place. True when it does, or the
// file has no block or no orientation in it.
bool makeExifUpright(const QString& path);

// Puts the block into the JPEG or PNG file at `path`, in place of any it has. False when the
// file isn't one or the block doesn't fit.
bool putExif(const QString& path, const QByteArray& exif);

}  // namespace pellora::FileConverter
