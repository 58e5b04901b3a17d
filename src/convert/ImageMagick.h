#pragma once

// What the installed ImageMagick reads and writes, and how a file is named to it. Its format list
// ("-list format"), what its security policy forbids ("-list policy") and its camera raw helper
// ("-list delegate") are asked once for each ImageMagick found and kept; so are its resource
// limits, the first time a picture goes through it. Each listing is bounded (a few seconds for all
// of them, a megabyte each): past that ImageMagick is ended and the listing counts as failed.

#include "convert/FileConverter.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

namespace pellora::FileConverter {

// Whether it lists a writer for the extension's format that its policy lets it use. False when
// none is installed.
bool imageMagickWrites(const QString& ext);

// Whether it reads pictures of the extension: a picture file format (never a script, a drawing
// language or a made-up picture such as "xc:") that it lists with a reader its policy allows, and
// for camera raw files only when the program it hands them to is installed. False when none is
// installed.
bool imageMagickReads(const QString& ext);

// Whether a listing of the ImageMagick found now is kept (one that failed too), so that in a
// KeptListingsOnly scope the two above answer from it; true when none is installed.
bool imageMagickListed();
// Asks the ImageMagick found now for its listing unless it is kept (again when it failed).
void learnImageMagick();
// Tests put a short time in place of the one its listings get, and restore it with nullopt.
void setListingTime(std::optional<std::chrono::milliseconds> within);

// While one lives, the functions above answer on its thread from the listing kept, or as if
// ImageMagick wrote nothing, and never start it: the main thread never waits for it.
class KeptListingsOnly {
public:
    KeptListingsOnly();
    ~KeptListingsOnly();
    KeptListingsOnly(const KeptListingsOnly&) = delete;
    KeptListingsOnly& operator=(const KeptListingsOnly&) = delete;
};

// The file as ImageMagick is told to read it: its format named where the extension names a
// picture format (so bytes of another kind, a drawing script say, are never read as that), and
// the first picture or frame only unless `everyFrame`. The path must be one ImageMagick can't
// misread (ToolInput).
QString magickSource(const QString& path, const QString& ext, bool everyFrame = false);

// The picture format the bytes begin with, as a route id ("png", "jpg", "heic" …); empty when
// none is known.
QString signatureOf(const QByteArray& head);

// The size of the first picture of a file ImageMagick reads, as stored (before turning); invalid
// when it can't tell.
QSize magickSize(const QString& source);

// Throws a Failure "<name> is too large for ImageMagick's limits on this system: <n> megapixels,
// at most about <m>." when the first picture of the file, as stored, has more pixels than the
// installed ImageMagick's resource limits let it hold, in memory or in its cache on disk: it would
// refuse it. Nothing when it can't tell (ImageMagick refuses a picture wider or taller than it
// allows at once), or none is installed.
void requireWithinMagickLimits(const QString& source);

// "<name> is too large for ImageMagick's limits on this system." for a run of it that stopped at
// one of its resource limits; nullopt for any other failure.
std::optional<Failure> magickLimitFailure(const Failure& failure, const QString& source);

// The first picture of a file ImageMagick reads, turned upright by its orientation (for a layered
// picture the merged one). A null image when it can't be read or no ImageMagick is installed;
// throws the Failure of requireWithinMagickLimits() when it is too large for it.
QImage magickPicture(const QString& source);

}  // namespace pellora::FileConverter
