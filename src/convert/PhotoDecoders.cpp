/*
 * Develops camera raw photos with an outside tool, rebuilds a small Exif block from the result,
 * and decides when heif-convert may take a HEIF picture. developRaw leaves photo.tiff in the
 * caller's folder; developedExif can then read the head of that TIFF through asciiTags.
 * heifConvertTakes stands apart from both and, for JPEG targets, walks the container's boxes
 * itself. Failing to develop a photo throws, while headers that can't be read just give an empty
 * block or false.
 */
#include "convert/PhotoDecoders.h"

#include "convert/Engine.h"
#include "convert/ImageConverters.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include <QFile>
#include <QFileInfo>

#include <map>

namespace pellora::FileConverter {

namespace {

std::optional<QString> executableIn(const QString& name) {
    for (const QString& folder : engine::searchFolders()) {
        const QFileInfo candidate(folder + "/" + name);
        // A folder can carry the execute permission too, hence the isFile test. The first match in
        // the order of the search folders wins.
        if (candidate.isFile() && candidate.isExecutable()) return candidate.filePath();
    }
    return std::nullopt;
}

// The developed picture's header (its tags and their values) lies before its pixels, within this.
constexpr qint64 kTiffHead = 64 * 1024;

// IFD0's ASCII values by tag, of a TIFF whose first directory lies within `head`.
std::map<quint16, QByteArray> asciiTags(const QByteArray& head) {
    std::map<quint16, QByteArray> found;
    if (head.size() < 8) return found;
    const bool little = head.startsWith("II*");
    if (!little && !head.startsWith(QByteArrayView("MM\0*", 4))) return found;
    // Doesn't check bounds: callers make sure that at + size lies within `head`. Both byte orders
    // are gathered highest byte first, so little-endian 08 00 00 00 is read from its last byte
    // back and gives 8.
    const auto read = [&](qint64 at, int size) -> quint32 {
        quint32 v = 0;
        for (int i = 0; i < size; ++i) {
            const quint8 byte = quint8(head[at + (little ? size - 1 - i : i)]);
            v = (v << 8) | byte;
        }
        return v;
    };
    // Offsets are held in 64 bits, so adding to a 32-bit value from the file can't wrap past the
    // size checks.
    const qint64 ifd = read(4, 4);
    if (ifd + 2 > head.size()) return found;
    const qint64 count = read(ifd, 2);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + 12 * i;
        if (entry + 12 > head.size()) break;
        const quint16 tag = quint16(read(entry, 2));
        const qint64 length = read(entry + 4, 4);
        if (read(entry + 2, 2) != 2 || length < 2 || length > 256) continue;  // ASCII, a sensible length
        // A value of up to 4 bytes sits in the entry itself; a longer one is reached through the
        // offset stored there.
        const qint64 at = length <= 4 ? entry + 8 : qint64(read(entry + 8, 4));
        if (at + length > head.size()) continue;
        QByteArray value = head.mid(at, length);
        value.truncate(value.indexOf('\0') < 0 ? value.size() : value.indexOf('\0'));
        if (!value.trimmed().isEmpty()) found[tag] = value;
    }
    return found;
}

}  // namespace

const QSet<QString>& rawPhotoExts() {
    static const QSet<QString> exts{"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "sr2", "srf", "orf", "raf", "rw2",
                                    "pef", "dcr", "kdc", "k25", "mrw", "3fr", "erf", "iiq", "mef", "x3f", "raw"};
    return exts;
}

bool isRawPhoto(const QString& path) { return rawPhotoExts().contains(pathExtension(path).toLower()); }

bool rawDeveloperInstalled() { return engine::path(Engine::libraw).has_value(); }

QString developRaw(const QString& source, const QString& folder) {
    const std::optional<QString> developer = engine::path(Engine::libraw);
    // Thrown outside the try, so that the message naming the tool isn't replaced by "Couldn't
    // read".
    if (!developer) throw needsTool(Engine::libraw);
    const QString tiff = folder + "/photo.tiff";
    // Camera white balance; the orientation the camera noted is applied.
    try {
        if (fileName(*developer) == "dcraw") {
            // dcraw writes beside what it reads: it reads a link in the private folder.
            const QString link = folder + "/photo." + pathExtension(source).toLower();
            if (!QFile::link(source, link)) throw Failure("Couldn't read " + fileName(source));
            sync::run(*developer, {"-w", "-T", link});
        } else {
            const ToolInput input(source);
            sync::run(*developer, {"-w", "-T", "-Z", tiff, input.path()});
        }
    } catch (const Failure&) {
        throw Failure("Couldn't read " + fileName(source));
    }
    // The size is 0 for a missing file as well, so a tool that ends without error but writes
    // nothing is caught here.
    if (QFileInfo(tiff).size() <= 0) throw Failure("Couldn't read " + fileName(source));
    return tiff;
}

QByteArray developedExif(const QString& tiff) {
    QFile file(tiff);
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::map<quint16, QByteArray> tags = asciiTags(file.read(kTiffHead));
    for (auto it = tags.begin(); it != tags.end();)
        it = it->first == 0x010F || it->first == 0x0110 || it->first == 0x0132 ? std::next(it) : tags.erase(it);
    if (tags.empty()) return {};
    // Indexing inserts an empty entry, and the map's order places it between 0x0110 and 0x0132: a
    // TIFF directory lists its tags in ascending order.
    tags[0x0112];  // the orientation, upright: a SHORT, not text
    QByteArray block("II*\0\x08\0\0\0", 8);
    const auto put = [&block](quint32 value, int size) {
        for (int i = 0; i < size; ++i) block.append(char((value >> (8 * i)) & 0xFF));
    };
    put(quint32(tags.size()), 2);
    // Where the longer texts start: after the header, the entry count, the entries and the
    // next-directory offset. With four tags that is 8 + 2 + 48 + 4 = 62.
    quint32 values = quint32(8 + 2 + 12 * tags.size() + 4);
    QByteArray data;
    for (const auto& [tag, value] : tags) {
        put(tag, 2);
        if (tag == 0x0112) {
            put(3, 2), put(1, 4), put(1, 2), put(0, 2);
            continue;
        }
        const QByteArray text = value + '\0';
        put(2, 2), put(quint32(text.size()), 4);
        if (text.size() <= 4) {
            block.append(text.leftJustified(4, '\0'));
        } else {
            put(values + quint32(data.size()), 4);
            data += text;
            // Keeps each text at an even offset. The count written above leaves the padding out: a
            // 7-byte text at 62 takes 8 bytes, and the next starts at 70.
            if (data.size() % 2) data += '\0';
        }
    }
    put(0, 4);  // no next directory
    return block + data;
}

std::optional<QString> heifConvert() { return executableIn(QStringLiteral("heif-convert")); }

bool heifConvertTakes(const QString& source, const QString& ext) {
    static const QSet<QString> sources{"heic", "heif", "avif"};
    const QString target = ext.toLower();
    if (!sources.contains(pathExtension(source).toLower())) return false;
    if (target != "jpg" && target != "jpeg" && target != "png") return false;
    if (!heifConvert()) return false;
    // PNG keeps transparency, so only JPEG needs the look into the container.
    if (target == "png") return true;
    // A transparent picture is an auxiliary alpha picture named in the container's metadata box.
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) return false;
    for (int box = 0; box < 64; ++box) {
        // Enough for the 4-byte size, the 4-byte type and the 64-bit size that follows when the
        // first one is 1.
        const QByteArray head = file.read(16);
        if (head.size() < 8) return false;
        quint64 size = 0;
        for (int i = 0; i < 4; ++i) size = (size << 8) | quint8(head[i]);
        qint64 headSize = 8;
        if (size == 1 && head.size() == 16) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | quint8(head[i]);
            headSize = 16;
        }
        // Counts back by what was really read, which may be under 16 bytes near the end of the
        // file.
        const qint64 start = file.pos() - head.size();
        if (head.mid(4, 4) == "meta") {
            if (size < quint64(headSize) || size > 4 * 1024 * 1024) return false;
            file.seek(start);
            const QByteArray meta = file.read(qint64(size));
            return !meta.contains("auxid:1") && !meta.contains("auxiliary:alpha");
        }
        // A size smaller than its own header, 0 included, would keep the walk from moving on.
        // Otherwise the next box starts right after this one: a 24-byte box at 0 leads to 24.
        if (size < quint64(headSize) || !file.seek(start + qint64(size))) return false;
    }
    // No metadata box among the first 64, so transparency can't be ruled out.
    return false;
}

}  // namespace pellora::FileConverter
