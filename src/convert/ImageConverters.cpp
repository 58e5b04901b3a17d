#include "convert/ImageConverters.h"

#include "convert/DiskRoom.h"
#include "convert/ExtensionSets.h"
#include "convert/FileActions.h"
#include "convert/ImageMetadata.h"
#include "convert/OutputNames.h"
#include "convert/PhotoDecoders.h"
#include "convert/ToolRunner.h"

#include "platform/SystemError.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <unistd.h>

namespace pellora::FileConverter {

namespace {

// The first picture upright, scaled down so that its longer side has `maxPixels` when given, and
// the file's Exif block with its orientation made upright. A picture only ImageMagick reads
// comes from it, already upright, without the block.
struct Upright {
    QImage picture;
    QByteArray exif;
};

Upright readUpright(const QString& source, std::optional<int> maxPixels) {
    const int longest = maxPixels ? std::max(1, *maxPixels) : 0;
    if (isRawPhoto(source)) {
        // Developed upright; what the camera noted about the photo comes with it.
        const TempFolder scratch;
        const QString tiff = developRaw(source, scratch.path());
        QImageReader reader(tiff);
        reader.setAutoTransform(false);
        Upright read{reader.read(), developedExif(tiff)};
        if (read.picture.isNull()) throw Failure("Couldn't read " + fileName(source));
        if (maxPixels && std::max(read.picture.width(), read.picture.height()) > longest)
            read.picture = read.picture.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return read;
    }
    Upright read{{}, exifOf(source)};
    QImageReader reader(source);
    // The orientation is applied here from the block, as it says, for JPEG, PNG and WebP alike.
    reader.setAutoTransform(read.exif.isEmpty());
    const QSize full = reader.size();
    if (maxPixels && full.isValid() && std::max(full.width(), full.height()) > longest) {
        // Decoding at the smaller size is far cheaper than decoding everything and scaling.
        reader.setScaledSize(full.scaled(longest, longest, Qt::KeepAspectRatio));
        reader.setQuality(100);
    }
    read.picture = reader.read();
    if (read.picture.isNull()) {
        read = {magickPicture(source), {}};
    } else if (!read.exif.isEmpty()) {
        const QColorSpace profile = read.picture.colorSpace();
        read.picture = oriented(read.picture, exifOrientation(read.exif));
        read.picture.setColorSpace(profile);
        read.exif = uprightExif(read.exif);
    }
    if (!read.picture.isNull() && maxPixels && std::max(read.picture.width(), read.picture.height()) > longest)
        read.picture = read.picture.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return read;
}

// Reserves `wanted` in its folder, or says in one sentence why the folder takes no file.
QString reserveImage(Outputs& outputs, const QString& wanted) {
    try {
        return outputs.reserveFile(wanted);
    } catch (const platform::SystemError&) {
        if (const auto noRoom = noRoomFailure(wanted)) throw Failure(*noRoom);
        const QString name = fileName(wanted);
        if (::access(QFile::encodeName(folderOf(wanted)).constData(), W_OK) != 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS)
                throw Failure("Couldn't write " + name + ": the folder is read-only.");
            if (errno == ENOENT) throw Failure("Couldn't write " + name + ": its folder is gone.");
            if (errno == ENOSPC || errno == EDQUOT) throw Failure("Couldn't write " + name + ": the disk is full.");
        }
        throw Failure("Couldn't write " + name);
    }
}

// The sentence for a picture tool that failed: the disk's state when that was it, else whether it
// couldn't read the source or couldn't write the output (never the tool's own words, which name
// its source files and hidden paths).
Failure pictureToolFailure(const Failure& failure, const QString& source, const QString& output,
                           const QString& staged) {
    if (const auto noRoom = noRoomFailure(output)) return Failure(*noRoom);
    const QString said = failure.errorDescription();
    if (said == "Couldn't write " + fileName(output) + ": the disk is full.") return failure;
    if (auto limit = magickLimitFailure(failure, source)) return *std::move(limit);
    // ImageMagick names the output when it read no picture to write ("no images defined"), and
    // its readers by name ("error/png.c/ReadPNGImage").
    static const QRegularExpression reading(QStringLiteral(R"(no images defined|decode delegate|/Read\w*Image)"));
    const bool read = said.contains(reading);
    if (!read && (said.contains(staged) || said.contains(fileName(output)) || said.contains(fileName(staged))))
        return Failure("Couldn't write " + fileName(output));
    return Failure("Couldn't read " + fileName(source));
}

// Reserves `wanted`, lets the tool read the source and write a staging file under names it can't
// misread, and puts the result in place. Whatever the tool left is removed when it fails, and what
// would leave the disk with less than its margin free never takes the name. A picture tool's
// failure is said in this system's words.
QString byTool(Engine tool, const QString& source, const QString& wanted, const QString& ext,
               const std::function<void(const QString& input, const QString& staged)>& runTool) {
    Outputs outputs;
    const QString output = reserveImage(outputs, wanted);
    std::unique_ptr<TempFolder> scratch;
    const QString staged = outputs.toolStaging(output, scratch);
    const ToolInput input(source);
    try {
        runTool(input.path(), staged);
    } catch (const Failure& failure) {
        if (tool != Engine::imageMagick) throw;
        throw pictureToolFailure(failure, source, output, staged);
    }
    requireMade(staged, engine::title(tool), source);
    if (tool == Engine::imageMagick && !looksLike(staged, ext))
        throw Failure("ImageMagick can't write " + ext.toUpper() + " images");
    checkWriting(output, 0);
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QString beside(const QString& naming, const QString& suffix, const QString& ext) {
    return folderOf(naming) + "/" + stem(naming) + suffix + "." + ext;
}

struct SeveralPictures {};

// heif-convert writes the primary picture as JPEG or PNG, turned as its container says; the
// photo's Exif block (made to say upright, as the pixels now are) and colour profile come along.
// nullopt when the file holds several pictures: each would be written, so ImageMagick, which
// takes the primary one, converts it instead.
std::optional<QString> heifImage(const QString& source, const QString& ext, const QString& naming) {
    const std::optional<QString> heif = heifConvert();
    if (!heif) return std::nullopt;
    const auto decode = [&](const QString& input, const QString& staged) {
        // With several pictures it writes "<name>-1.<ext>", "<name>-2.<ext>" … instead.
        const QString base = folderOf(staged) + "/" + deletingPathExtension(fileName(staged));
        const auto removeExtras = [&] {
            for (int n = 1; QFile::remove(base + "-" + QString::number(n) + "." + pathExtension(staged)); ++n) {
            }
        };
        try {
            sync::run(*heif, {"--quiet", input, staged});
        } catch (...) {
            removeExtras();
            throw;
        }
        if (!QFileInfo::exists(staged)) {
            removeExtras();
            throw SeveralPictures{};
        }
        if (!makeExifUpright(staged)) throw Failure("Couldn't write " + fileName(staged));
    };
    try {
        return byTool(Engine::imageMagick, source, beside(naming, QString(), ext), ext, decode);
    } catch (const SeveralPictures&) {
        return std::nullopt;
    }
}

// ImageMagick writes the picture as `ext`: upright, scaled and grayed as asked, with white behind
// transparency where the format has none; to GIF every frame, each scaled and grayed alike. It
// keeps the picture's Exif block and colour profile where the format holds them.
QString magickImage(const QString& source, const QString& wanted, const QString& ext, std::optional<int> maxPixels,
                    bool gray) {
    const std::optional<QString> tool = engine::path(Engine::imageMagick);
    if (!tool) throw needsTool(Engine::imageMagick);
    requireWithinMagickLimits(source);
    const bool frames = ext == "gif";
    return byTool(Engine::imageMagick, source, wanted, ext, [&](const QString& input, const QString& staged) {
        QStringList args{magickSource(input, pathExtension(source), frames)};
        if (frames) args << "-coalesce";
        args << "-auto-orient";
        if (maxPixels) args << "-resize" << QString("%1x%1").arg(std::max(1, *maxPixels));
        if (gray) args << "-colorspace" << "Gray";
        if (!frames && (gray || !keepsTransparency(ext))) args << "-background" << "white" << "-alpha" << "remove";
        if (maxPixels && !frames) args << "-quality" << "75";
        if (frames) args << "-layers" << "optimize";
        sync::run(*tool, args << ext.toUpper() + ":" + staged);
    });
}

}  // namespace

bool pluginsWrite(const QString& ext) {
    const QString type = imageTypeFor(ext);
    return ext != "gif" && canWriteImage(ext) && !QImageWriter::imageFormatsForMimeType(type.toLatin1()).isEmpty();
}

bool keepsTransparency(const QString& ext) {
    static const QSet<QString> opaque{"jpg", "jpeg", "jpe", "bmp", "dib", "pbm", "pgm", "ppm", "wbmp", "xbm"};
    return !opaque.contains(ext.toLower());
}

QImage overWhite(const QImage& picture) {
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(picture.devicePixelRatio());
    flat.setColorSpace(picture.colorSpace());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    painter.end();
    return flat;
}

QImage picture(const QString& source) { return readUpright(source, std::nullopt).picture; }

QString image(const QString& source, const QString& ext, std::optional<int> maxPixels, bool gray,
              const QString& suffix) {
    const QString target = ext.toLower();
    const QString type = imageTypeFor(target);
    if (type.isEmpty()) throw Failure("Unknown format " + ext);
    const QString wanted = beside(source, suffix, ext);
    // What the image plugins don't write (a GIF's frames included) is ImageMagick's; nothing is
    // written in another format than the one asked.
    if (!pluginsWrite(target)) {
        if (!imageMagickWrites(target)) {
            if (!engine::path(Engine::imageMagick)) throw needsTool(Engine::imageMagick);
            throw Failure("This system can't write " + ext.toUpper() + " images");
        }
        return magickImage(source, wanted, target, maxPixels, gray);
    }
    Upright read = readUpright(source, maxPixels);
    if (read.picture.isNull()) throw Failure("Couldn't read " + fileName(source));
    QImage& picture = read.picture;
    if (gray) {
        picture = overWhite(picture).convertToFormat(QImage::Format_Grayscale8);
    } else if (picture.hasAlphaChannel() && !keepsTransparency(target)) {
        picture = overWhite(picture);
    }

    Outputs outputs;
    const QString output = reserveImage(outputs, wanted);
    const QString staged = outputs.staging(output);
    const auto unwritten = [&] {
        return Failure(noRoomFailure(output).value_or("Couldn't write " + fileName(output)));
    };
    QImageWriter writer(staged, QImageWriter::imageFormatsForMimeType(type.toLatin1()).first());
    if (maxPixels) writer.setQuality(75);
    if (!writer.write(picture)) throw unwritten();
    // A straight copy keeps what the photo says about itself (a scaled or grayed one, like a
    // thumbnail, doesn't); the pixels are upright already, and the block says so.
    if (!maxPixels && !gray && carriesExif(target) && !read.exif.isEmpty() && !putExif(staged, read.exif))
        throw unwritten();
    checkWriting(output, 0);
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

bool looksLike(const QString& path, const QString& ext) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QString found = signatureOf(file.read(16));
    const QString wanted = ext.toLower() == "jpeg" ? QStringLiteral("jpg") : ext.toLower();
    if (found == wanted) return true;
    // A format without a signature of its own: anything but another known format.
    static const QSet<QString> signed_{"png", "jpg", "gif", "tiff", "bmp", "ico", "icns", "psd",
                                       "jp2", "exr", "webp", "pdf", "avif", "heic"};
    return found.isEmpty() && !signed_.contains(wanted);
}

Failure needsTool(Engine tool) {
    return Failure("Needs " + engine::title(tool) + ". Install it with: " + engine::install(tool));
}

QString imageToPDF(const QString& source) {
    const QImage upright = picture(source);
    if (upright.isNull()) throw Failure("Couldn't read " + fileName(source));
    return pdf({upright}, source);
}

namespace sync {

QString webp(const QString& source, const std::optional<QString>& like) {
    static const QSet<QString> cwebpReads{"png", "jpg", "jpeg", "tiff", "tif", "webp"};
    const QString wanted = beside(like.value_or(source), QString(), "webp");
    const std::optional<QString> cwebp = engine::path(Engine::cwebp);
    if (cwebp && cwebpReads.contains(pathExtension(source).toLower())) {
        return byTool(Engine::cwebp, source, wanted, "webp", [&](const QString& input, const QString& staged) {
            run(*cwebp, {"-quiet", "-q", "85", input, "-o", staged});
        });
    }
    if (const std::optional<QString> ffmpeg = engine::path(Engine::ffmpeg)) {
        return byTool(Engine::ffmpeg, source, wanted, "webp", [&](const QString& input, const QString& staged) {
            run(*ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-i", input, "-quality", "85", staged});
        });
    }
    if (const std::optional<QString> magick = engine::path(Engine::imageMagick)) {
        requireWithinMagickLimits(source);
        return byTool(Engine::imageMagick, source, wanted, "webp", [&](const QString& input, const QString& staged) {
            run(*magick, {magickSource(input, pathExtension(source)), "WEBP:" + staged});
        });
    }
    throw needsTool(Engine::cwebp);
}

QString magick(const QString& source, const QString& ext, const std::optional<QString>& like) {
    if (isRawPhoto(source)) {
        // ImageMagick takes the developed photo.
        const TempFolder scratch;
        return magick(developRaw(source, scratch.path()), ext, like.value_or(source));
    }
    if (heifConvertTakes(source, ext)) {
        if (const std::optional<QString> made = heifImage(source, ext, like.value_or(source))) return *made;
    }
    const std::optional<QString> tool = engine::path(Engine::imageMagick);
    if (!tool) throw needsTool(Engine::imageMagick);
    requireWithinMagickLimits(source);
    return byTool(Engine::imageMagick, source, beside(like.value_or(source), QString(), ext), ext,
                  [&](const QString& input, const QString& staged) {
                      // A GIF keeps every frame; any other target takes the first frame, page or
                      // (for a layered picture) the merged layers, upright.
                      QStringList args{magickSource(input, pathExtension(source), ext == "gif"), "-auto-orient"};
                      if (!keepsTransparency(ext)) args << "-background" << "white" << "-alpha" << "remove";
                      run(*tool, args << ext.toUpper() + ":" + staged);
                  });
}

}  // namespace sync

QFuture<QString> webp(const QString& source, const std::optional<QString>& like) {
    return background([=] { return sync::webp(source, like); });
}

QFuture<QString> magick(const QString& source, const QString& ext) {
    return background([=] { return sync::magick(source, ext); });
}

}  // namespace pellora::FileConverter
