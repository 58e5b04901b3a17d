#pragma once

// The image converters: re-encoding with the image plugins of this system, multi-size icons, a
// one-page PDF, WebP through whichever WebP-capable tool is installed, and ImageMagick for every
// other pair of formats and for the pictures only it reads. Each writes beside its source under a
// free name and leaves nothing behind when it fails.

#include "convert/FileConverter.h"
#include "convert/ImageMagick.h"

#include <QImage>

#include <optional>
#include <vector>

namespace pellora::FileConverter {

// The first picture of the file, upright: through the image plugins, else through ImageMagick. A
// null image when neither reads it.
QImage picture(const QString& source);

// Writes the first image of `source` as "<stem><suffix>.<ext>" beside it and returns that path.
// The picture is turned upright by the file's orientation; `maxPixels` scales it so that its
// longer side has that size (never larger than it is) and then writes lossy formats at quality
// 0.75; `gray` draws it over white in 8-bit gray. Formats without transparency get white behind
// transparent pixels. Unscaled and in colour it keeps the photo's Exif block (saying upright) and
// colour profile where the format holds them. A GIF keeps every frame, and formats the image
// plugins don't write are written by ImageMagick. A camera raw photo is developed first, with what
// the camera noted. Failures: "Unknown format <ext>", "Couldn't read <name>", "This system can't
// write <EXT> images", "Needs ImageMagick. …" (for GIF without it), "Needs LibRaw. …", "Couldn't
// write <name>" with the reason where it is known (a full disk, a read-only folder), and the
// margin's sentence when the disk would be left without room (nothing is left behind).
QString image(const QString& source, const QString& ext, std::optional<int> maxPixels, bool gray,
              const QString& suffix);

// Whether image() writes the (lower-case) extension through the image plugins: they write it, and
// one frame is all it keeps (a GIF keeps its frames through ImageMagick).
bool pluginsWrite(const QString& ext);

// Whether images of the extension keep transparent pixels; those that don't get white behind them.
bool keepsTransparency(const QString& ext);
// The picture drawn over white, opaque.
QImage overWhite(const QImage& picture);

// The pixel sizes of each icon, in the order they are written.
const std::vector<int>& iconSizes(const QString& ext);

// A multi-size icon ("ico": 16, 32, 48, 256; "icns": 16 … 1024) as "<stem>.<ext>": every size a
// square PNG with the picture scaled to fit and centred on transparency. "Couldn't read <name>",
// "Unknown format <ext>", "This system can't write <EXT> icons", "Couldn't write <name>".
QString icon(const QString& source, const QString& ext);

// The first image as a one-page PDF "<stem>.pdf", the page the image's pixel size in points.
// "Couldn't read <name>", "Couldn't write <name>".
QString imageToPDF(const QString& source);

// "<stem of like>.webp" in the folder of `like` (the source when none): cwebp at quality 85 for
// the formats it reads, else FFmpeg, else ImageMagick; the first one present runs and its failure
// is the result. "Needs WebP tools. Install it with: <install>" when none is.
QFuture<QString> webp(const QString& source, const std::optional<QString>& like = {});

// ImageMagick converts the first frame, page or merged layers, upright ("<stem of like>.<ext>" in
// the folder of `like`, the source when none); to gif every frame. Both formats are named to it,
// and what it wrote must be the one asked: ImageMagick ends well writing the source's format
// under any name when it has no writer for the one asked. A camera raw photo is developed first; a
// HEIC or AVIF picture to JPEG or PNG goes through heif-convert where it is installed. "Needs
// ImageMagick. Install it with: <install>" when it is missing; "ImageMagick can't write <EXT>
// images" when it wrote something else; its failures as "Couldn't read <name>", "Couldn't write
// <name>", or the disk's state when that was why. Like every picture route, it stops before it
// would leave the disk with less than its margin free.
QFuture<QString> magick(const QString& source, const QString& ext);

// Whether the file's first bytes are those of the extension's image format. Formats without a
// signature (tga) pass when the bytes are none of the known ones.
bool looksLike(const QString& path, const QString& ext);

namespace sync {
QString webp(const QString& source, const std::optional<QString>& like = {});
QString magick(const QString& source, const QString& ext, const std::optional<QString>& like = {});
}  // namespace sync

// "Needs <title>. Install it with: <install>": the sentence for a missing tool.
Failure needsTool(Engine tool);

}  // namespace pellora::FileConverter
