#include "convert/ImageConverters.h"

#include "convert/ExtensionSets.h"
#include "convert/FileActions.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <mutex>

namespace pellora::FileConverter {

namespace {

QImage readScaled(const QString& source, std::optional<int> maxPixels) {
    QImageReader reader(source);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const int longest = maxPixels ? std::max(1, *maxPixels) : 0;
    const bool fits = !maxPixels || (full.isValid() && std::max(full.width(), full.height()) <= longest);
    if (!fits && full.isValid()) {
        // Decoding at the smaller size is far cheaper than decoding everything and scaling.
        reader.setScaledSize(full.scaled(longest, longest, Qt::KeepAspectRatio));
        reader.setQuality(100);
    }
    QImage picture = reader.read();
    if (!picture.isNull() && maxPixels && std::max(picture.width(), picture.height()) > longest)
        picture = picture.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

}  // namespace

bool keepsTransparency(const QString& ext) {
    static const QSet<QString> opaque{"jpg", "jpeg", "jpe", "bmp", "dib", "pbm", "pgm", "ppm", "wbmp", "xbm"};
    return !opaque.contains(ext.toLower());
}

QImage overWhite(const QImage& picture) {
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(picture.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    painter.end();
    return flat;
}

QString image(const QString& source, const QString& ext, std::optional<int> maxPixels, bool gray,
              const QString& suffix) {
    const QString type = imageTypeFor(ext.toLower());
    if (type.isEmpty()) throw Failure("Unknown format " + ext);
    QImage picture = readScaled(source, maxPixels);
    if (picture.isNull()) throw Failure("Couldn't read " + fileName(source));
    const QList<QByteArray> writers = QImageWriter::imageFormatsForMimeType(type.toLatin1());
    if (!canWriteImage(ext.toLower()) || writers.isEmpty())
        throw Failure("This system can't write " + ext.toUpper() + " images");

    if (gray) {
        picture = overWhite(picture).convertToFormat(QImage::Format_Grayscale8);
    } else if (picture.hasAlphaChannel() && !keepsTransparency(ext.toLower())) {
        picture = overWhite(picture);
    }

    const QString wanted = folderOf(source) + "/" + stem(source) + suffix + "." + ext;
    Outputs outputs;
    const QString output = reserveWritable(outputs, wanted);
    const QString staged = outputs.staging(output);
    QImageWriter writer(staged, writers.first());
    if (maxPixels) writer.setQuality(75);
    if (!writer.write(picture)) throw Failure("Couldn't write " + fileName(output));
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

}  // namespace pellora::FileConverter

namespace pellora::FileConverter {

namespace {

// Icons are written here, not by the image plugins, which write one size per file.
void putBigEndian(QByteArray& bytes, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xFF));
}

void putLittleEndian(QByteArray& bytes, quint32 value, int size) {
    for (int i = 0; i < size; ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray pngOf(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// The picture scaled to fit an S by S square and centred on transparency.
QImage square(const QImage& picture, int size) {
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const double scale = double(size) / std::max(picture.width(), picture.height());
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn), picture);
    painter.end();
    return canvas;
}

// ICO: a directory of entries, each a PNG (256 is written as 0 in the one-byte sizes).
QByteArray icoFile(const std::vector<QByteArray>& pngs, const std::vector<int>& sizes) {
    QByteArray bytes;
    putLittleEndian(bytes, 0, 2);
    putLittleEndian(bytes, 1, 2);
    putLittleEndian(bytes, quint32(pngs.size()), 2);
    quint32 offset = 6 + 16 * quint32(pngs.size());
    for (size_t i = 0; i < pngs.size(); ++i) {
        const quint32 side = sizes[i] >= 256 ? 0 : quint32(sizes[i]);
        putLittleEndian(bytes, side, 1);
        putLittleEndian(bytes, side, 1);
        putLittleEndian(bytes, 0, 2);   // no palette, reserved
        putLittleEndian(bytes, 1, 2);   // planes
        putLittleEndian(bytes, 32, 2);  // bits per pixel
        putLittleEndian(bytes, quint32(pngs[i].size()), 4);
        putLittleEndian(bytes, offset, 4);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs) bytes.append(png);
    return bytes;
}

// ICNS: "icns", the file's length, then one PNG element per size under its type code.
QByteArray icnsFile(const std::vector<QByteArray>& pngs, const std::vector<int>& sizes) {
    static const QHash<int, QByteArray> types{{16, "icp4"},  {32, "icp5"},  {64, "icp6"},   {128, "ic07"},
                                              {256, "ic08"}, {512, "ic09"}, {1024, "ic10"}};
    QByteArray body;
    for (size_t i = 0; i < pngs.size(); ++i) {
        body.append(types.value(sizes[i]));
        putBigEndian(body, quint32(pngs[i].size() + 8));
        body.append(pngs[i]);
    }
    QByteArray bytes("icns");
    putBigEndian(bytes, quint32(body.size() + 8));
    return bytes + body;
}

// Reserves "<stem of naming>.<ext>" beside `naming`, lets the tool read the source and write a
// staging file under names it can't misread, and puts the result in place. Whatever the tool left
// is removed when it fails.
QString byTool(Engine tool, const QString& source, const QString& naming, const QString& ext,
               const std::function<void(const QString& input, const QString& staged)>& runTool) {
    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(naming) + "/" + stem(naming) + "." + ext);
    std::unique_ptr<TempFolder> scratch;
    const QString staged = outputs.toolStaging(output, scratch);
    const ToolInput input(source);
    runTool(input.path(), staged);
    requireMade(staged, engine::title(tool), source);
    if (tool == Engine::imageMagick && !looksLike(staged, ext))
        throw Failure("ImageMagick can't write " + ext.toUpper() + " images");
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

}  // namespace

namespace {

std::mutex g_magickLock;
QHash<QString, QSet<QString>> g_magickWriters;  // by the path of the ImageMagick asked

// The format names (upper case) the ImageMagick at `tool` lists with a writer. Its lines read
// "  NAME* MODULE  rw+  description": the mode's second letter is "w" for a writer.
QSet<QString> writers(const QString& tool) {
    {
        std::lock_guard lock(g_magickLock);
        const auto known = g_magickWriters.constFind(tool);
        if (known != g_magickWriters.constEnd()) return *known;
    }
    QSet<QString> names;
    const std::optional<QByteArray> listing = sync::output(tool, {"-list", "format"});
    // A listing that failed once (a crash, a time-out) is asked again next time, not kept as "none".
    if (!listing) return names;
    for (const QByteArray& line : listing->split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() < 3) continue;
        const QByteArray& mode = columns[2];
        if (mode.size() != 3 || (mode[0] != 'r' && mode[0] != '-') || (mode[2] != '+' && mode[2] != '-')) continue;
        QByteArray name = columns[0];
        if (name.endsWith('*')) name.chop(1);
        if (mode[1] == 'w') names.insert(QString::fromLatin1(name).toUpper());
    }
    // Its security policy can take writing away again (Debian's does for PDF and PostScript):
    // "Policy: Coder", "rights: None", "pattern: PDF", the last policy that matches counts.
    if (const std::optional<QByteArray> policies = sync::output(tool, {"-list", "policy"})) {
        QSet<QString> denied;
        bool coder = false;
        QByteArray rights;
        for (const QByteArray& raw : policies->split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith("Policy:")) {
                coder = line.mid(7).trimmed() == "Coder";
                rights.clear();
            } else if (line.startsWith("rights:")) {
                rights = line.mid(7).trimmed().toLower();
            } else if (coder && line.startsWith("pattern:")) {
                const QRegularExpression pattern(
                    QRegularExpression::wildcardToRegularExpression(QString::fromLatin1(line.mid(8).trimmed())),
                    QRegularExpression::CaseInsensitiveOption);
                for (const QString& name : std::as_const(names)) {
                    if (!pattern.match(name).hasMatch()) continue;
                    if (rights.contains("write")) {
                        denied.remove(name);
                    } else {
                        denied.insert(name);
                    }
                }
            }
        }
        names -= denied;
    }
    std::lock_guard lock(g_magickLock);
    g_magickWriters.insert(tool, names);
    return names;
}

// The image format the bytes begin with, as a route id; empty when none is known.
QString signature(const QByteArray& head) {
    const auto at = [&head](int offset, const QByteArray& bytes) { return head.mid(offset, bytes.size()) == bytes; };
    if (at(0, "\x89PNG")) return "png";
    if (at(0, "\xFF\xD8\xFF")) return "jpg";
    if (at(0, "GIF8")) return "gif";
    if (at(0, QByteArray("II*\0", 4)) || at(0, QByteArray("MM\0*", 4))) return "tiff";
    if (at(0, "BM")) return "bmp";
    if (at(0, QByteArray("\0\0\1\0", 4))) return "ico";
    if (at(0, "icns")) return "icns";
    if (at(0, "8BPS")) return "psd";
    if (at(0, QByteArray("\0\0\0\x0CjP  ", 8)) || at(0, "\xFF\x4F\xFF\x51")) return "jp2";
    if (at(0, "v/1\x01")) return "exr";
    if (at(0, "RIFF") && at(8, "WEBP")) return "webp";
    if (at(0, "%PDF")) return "pdf";
    if (at(4, "ftyp")) {
        const QByteArray brand = head.mid(8, 4);
        if (brand == "avif" || brand == "avis") return "avif";
        for (const char* heif : {"heic", "heix", "heim", "heis", "hevc", "mif1", "msf1"})
            if (brand == heif) return "heic";
    }
    return {};
}

}  // namespace

bool imageMagickWrites(const QString& ext) {
    const std::optional<QString> tool = engine::path(Engine::imageMagick);
    return tool && writers(*tool).contains(ext.toUpper());
}

bool looksLike(const QString& path, const QString& ext) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QString found = signature(file.read(16));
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

const std::vector<int>& iconSizes(const QString& ext) {
    static const std::vector<int> ico{16, 32, 48, 256};
    static const std::vector<int> icns{16, 32, 64, 128, 256, 512, 1024};
    return ext == "ico" ? ico : icns;
}

QString icon(const QString& source, const QString& ext) {
    QImageReader reader(source);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        throw Failure("Couldn't read " + fileName(source));
    if (imageTypeFor(ext).isEmpty()) throw Failure("Unknown format " + ext);
    if (ext != "ico" && ext != "icns") throw Failure("This system can't write " + ext.toUpper() + " icons");

    const std::vector<int>& sizes = iconSizes(ext);
    std::vector<QByteArray> pngs;
    for (int size : sizes) pngs.push_back(pngOf(square(picture, size)));
    const QByteArray bytes = ext == "ico" ? icoFile(pngs, sizes) : icnsFile(pngs, sizes);

    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + "." + ext);
    const QString staged = outputs.staging(output);
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw Failure("Couldn't write " + fileName(output));
    file.close();
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QString imageToPDF(const QString& source) {
    QImageReader reader(source);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) throw Failure("Couldn't read " + fileName(source));
    return pdf({picture}, source);
}

namespace sync {

QString webp(const QString& source, const std::optional<QString>& like) {
    static const QSet<QString> cwebpReads{"png", "jpg", "jpeg", "tiff", "tif", "webp"};
    const QString naming = like.value_or(source);
    const std::optional<QString> cwebp = engine::path(Engine::cwebp);
    if (cwebp && cwebpReads.contains(pathExtension(source).toLower())) {
        return byTool(Engine::cwebp, source, naming, "webp", [&](const QString& input, const QString& staged) {
            run(*cwebp, {"-quiet", "-q", "85", input, "-o", staged});
        });
    }
    if (const std::optional<QString> ffmpeg = engine::path(Engine::ffmpeg)) {
        return byTool(Engine::ffmpeg, source, naming, "webp", [&](const QString& input, const QString& staged) {
            run(*ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-i", input, "-quality", "85", staged});
        });
    }
    if (const std::optional<QString> magick = engine::path(Engine::imageMagick)) {
        return byTool(Engine::imageMagick, source, naming, "webp", [&](const QString& input, const QString& staged) {
            run(*magick, {input + "[0]", "WEBP:" + staged});
        });
    }
    throw needsTool(Engine::cwebp);
}

QString magick(const QString& source, const QString& ext, const std::optional<QString>& like) {
    const std::optional<QString> tool = engine::path(Engine::imageMagick);
    if (!tool) throw needsTool(Engine::imageMagick);
    return byTool(Engine::imageMagick, source, like.value_or(source), ext,
                  [&](const QString& input, const QString& staged) {
                      // A GIF keeps every frame; any other target takes the first frame or page.
                      run(*tool, {ext == "gif" ? input : input + "[0]", ext.toUpper() + ":" + staged});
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
