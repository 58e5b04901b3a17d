#pragma once

// Photos read by the decoders Debian packages beside ImageMagick: camera raw files developed by
// LibRaw's dcraw_emu (or dcraw), and HEIF pictures (HEIC, AVIF) decoded by libheif's heif-convert,
// which does it faster than ImageMagick.

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace pellora::FileConverter {

// Camera raw extensions, lower case.
const QSet<QString>& rawPhotoExts();
// Whether the path names a camera raw photo (by its extension, in any letter case).
bool isRawPhoto(const QString& path);
// Whether a raw developer (dcraw_emu, else dcraw) is installed.
bool rawDeveloperInstalled();

// The raw photo developed into an 8-bit TIFF "photo.tiff" in `folder` (a private temporary
// folder), upright as the camera held it, camera white balance, with the camera's make, model and
// time. "Needs LibRaw. Install it with: …" when no developer is installed; "Couldn't read <name>"
// when it can't be developed.
QString developRaw(const QString& source, const QString& folder);

// An Exif block for a developed photo: the make, model and time its TIFF gives, orientation
// upright. Empty when the TIFF gives none of them.
QByteArray developedExif(const QString& tiff);

// heif-convert, when installed.
std::optional<QString> heifConvert();

// Whether heif-convert takes the source to the target: a HEIC, HEIF or AVIF file to JPEG or PNG,
// whose container shows no transparency (JPEG gets white behind it from ImageMagick instead).
bool heifConvertTakes(const QString& source, const QString& ext);

}  // namespace pellora::FileConverter
