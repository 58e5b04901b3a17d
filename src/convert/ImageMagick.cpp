#include "convert/ImageMagick.h"

#include "convert/Engine.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

namespace pellora::FileConverter {

namespace {

// Picture file formats by extension, as ImageMagick names them. Only these are read through it:
// it also lists scripts (MSL), drawing languages that load other files (MVG, SVG), text, video
// and made-up pictures, none of which a picture someone sent should be read as.
const QHash<QString, QString>& pictureFormats() {
    static const QHash<QString, QString> formats{
        {"jpg", "JPEG"},  {"jpeg", "JPEG"}, {"jpe", "JPEG"},  {"png", "PNG"},   {"gif", "GIF"},   {"bmp", "BMP"},
        {"dib", "BMP"},   {"tif", "TIFF"},  {"tiff", "TIFF"}, {"webp", "WEBP"}, {"ico", "ICO"},   {"cur", "CUR"},
        {"heic", "HEIC"}, {"heif", "HEIC"}, {"avif", "AVIF"}, {"psd", "PSD"},   {"psb", "PSB"},   {"exr", "EXR"},
        {"jp2", "JP2"},   {"j2k", "J2K"},   {"j2c", "J2C"},   {"jpc", "JPC"},   {"jpf", "JP2"},   {"jpx", "JP2"},
        {"jxl", "JXL"},   {"jxr", "JXR"},   {"wdp", "JXR"},   {"qoi", "QOI"},   {"tga", "TGA"},   {"dds", "DDS"},
        {"pcx", "PCX"},   {"ppm", "PPM"},   {"pgm", "PGM"},   {"pbm", "PBM"},   {"pnm", "PNM"},   {"pam", "PAM"},
        {"sgi", "SGI"},   {"ras", "SUN"},   {"sun", "SUN"},   {"xcf", "XCF"},   {"miff", "MIFF"}, {"fits", "FITS"},
        {"fit", "FITS"},  {"fts", "FITS"},  {"dpx", "DPX"},   {"cin", "CIN"},   {"hdr", "HDR"},   {"jng", "JNG"},
        {"mng", "MNG"},   {"apng", "APNG"}, {"wbmp", "WBMP"}, {"xbm", "XBM"},   {"xpm", "XPM"},   {"pict", "PICT"},
        {"pct", "PICT"},  {"pcd", "PCD"},   {"dcm", "DCM"},   {"dng", "DNG"},   {"cr2", "CR2"},   {"cr3", "CR3"},
        {"crw", "CRW"},   {"nef", "NEF"},   {"nrw", "NRW"},   {"arw", "ARW"},   {"sr2", "SR2"},   {"srf", "SRF"},
        {"orf", "ORF"},   {"raf", "RAF"},   {"rw2", "RW2"},   {"pef", "PEF"},   {"dcr", "DCR"},   {"kdc", "KDC"},
        {"k25", "K25"},   {"mrw", "MRW"},   {"3fr", "3FR"},   {"erf", "ERF"},   {"iiq", "IIQ"},   {"mef", "MEF"},
        {"x3f", "X3F"},   {"raw", "RAW"},
    };
    return formats;
}

struct Listing {
    QSet<QString> readable, writable;  // format names, upper case
    bool answered = true;              // false: "-list format" failed, and nothing goes through it
};

std::mutex g_lock;
QHash<QString, Listing> g_listings;  // by the path of the ImageMagick asked
thread_local int t_keptOnly = 0;     // KeptListingsOnly scopes open on this thread

using Clock = std::chrono::steady_clock;

// It lists what it reads, writes and forbids in a fraction of a second: one that takes longer than
// this for all of it together, or writes more than a listing holds, gives none (a hung or broken
// install must not hold the routes of the image plugins back, nor fill the memory).
constexpr std::chrono::milliseconds kListingTime = std::chrono::seconds(10);
constexpr qsizetype kListingBytes = 1024 * 1024;
std::atomic<std::chrono::milliseconds::rep> g_testListingTime{0};

Clock::time_point listingDeadline() {
    const auto test = g_testListingTime.load();
    return Clock::now() + (test > 0 ? std::chrono::milliseconds(test) : kListingTime);
}

// One of its listings, if it comes before `until`.
std::optional<QByteArray> listed(const QString& tool, const QStringList& arguments, Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    return sync::output(tool, arguments, {left, kListingBytes});
}

bool executableIn(const QString& program, const QStringList& folders) {
    if (program.startsWith('/')) return QFileInfo(program).isExecutable();
    for (const QString& folder : folders)
        if (QFileInfo(folder + "/" + program).isExecutable()) return true;
    return false;
}

// Camera raw formats are handed to another program (the "dng:decode" delegate); without it they
// can't be read although the list names a reader.
bool rawHelperInstalled(const QString& tool, Clock::time_point until) {
    const std::optional<QByteArray> delegates = listed(tool, {"-list", "delegate"}, until);
    if (!delegates) return false;
    static const QRegularExpression line(QStringLiteral(R"(^\s*dng:decode\s*=>\s*"'?([^'"\s]+))"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch found = line.match(QString::fromUtf8(*delegates));
    QStringList folders = engine::searchFolders();
    folders << "/usr/local/bin" << "/usr/bin" << "/bin";
    return found.hasMatch() && executableIn(found.captured(1), folders);
}

// Lines read "  NAME* MODULE  rw+  description": the mode's first letter is "r" for a reader,
// its second "w" for a writer. Nullopt without its policy, which may forbid any of them.
std::optional<Listing> ask(const QString& tool, const QByteArray& formats, Clock::time_point until) {
    Listing listing;
    QHash<QString, QString> modules;
    for (const QByteArray& line : formats.split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() < 3) continue;
        const QByteArray& mode = columns[2];
        if (mode.size() != 3 || (mode[0] != 'r' && mode[0] != '-') || (mode[2] != '+' && mode[2] != '-')) continue;
        QByteArray raw = columns[0];
        if (raw.endsWith('*')) raw.chop(1);
        const QString name = QString::fromLatin1(raw).toUpper();
        modules.insert(name, QString::fromLatin1(columns[1]).toUpper());
        if (mode[0] == 'r') listing.readable.insert(name);
        if (mode[1] == 'w') listing.writable.insert(name);
    }
    // Its security policy can take reading and writing away again (Debian's does for PDF and
    // PostScript): "Policy: Coder", "rights: None", "pattern: PDF"; the last policy that matches counts.
    const std::optional<QByteArray> policies = listed(tool, {"-list", "policy"}, until);
    if (!policies) return std::nullopt;
    QSet<QString> noRead, noWrite;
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
            for (const QString& name : modules.keys()) {
                if (!pattern.match(name).hasMatch()) continue;
                if (rights.contains("read")) {
                    noRead.remove(name);
                } else {
                    noRead.insert(name);
                }
                if (rights.contains("write")) {
                    noWrite.remove(name);
                } else {
                    noWrite.insert(name);
                }
            }
        }
    }
    listing.readable -= noRead;
    listing.writable -= noWrite;
    const bool raw = std::any_of(listing.readable.cbegin(), listing.readable.cend(),
                                 [&](const QString& name) { return modules.value(name) == "DNG"; });
    if (raw && !rawHelperInstalled(tool, until)) {
        for (auto it = listing.readable.begin(); it != listing.readable.end();)
            it = modules.value(*it) == "DNG" ? listing.readable.erase(it) : std::next(it);
    }
    return listing;
}

// What the ImageMagick found now reads and writes; empty when none is installed. A listing that
// failed (a crash, a hang, a flood) is asked again by the next call that may wait for it; in a
// KeptListingsOnly scope nothing is asked, and what isn't kept is empty.
Listing listing() {
    const std::optional<QString> tool = engine::path(Engine::imageMagick);
    if (!tool) return {};
    const bool kept = t_keptOnly > 0;
    {
        std::lock_guard lock(g_lock);
        const auto known = g_listings.constFind(*tool);
        if (known != g_listings.constEnd() && (known->answered || kept)) return *known;
    }
    if (kept) return {};
    const Clock::time_point until = listingDeadline();
    const std::optional<QByteArray> formats = listed(*tool, {"-list", "format"}, until);
    const Listing found = (formats ? ask(*tool, *formats, until) : std::nullopt).value_or(Listing{{}, {}, false});
    std::lock_guard lock(g_lock);
    g_listings.insert(*tool, found);
    return found;
}

// ImageMagick's resource limits ("-list resource"; 0: none) and the bytes a pixel takes in its
// pixel cache. It holds a picture's pixels in memory when the picture is within its area limit and
// they fit its memory limit, else in a file on disk (mapped while its map limit allows), up to its
// disk limit; past both it refuses the picture at once ("cache resources exhausted"). Its width
// and height limits need no asking: it refuses a picture beyond them at once, even to tell its size.
struct Limits {
    qint64 area = 0, memory = 0, disk = 0;
    int pixelBytes = 0;  // 0: not known before the picture is read
};

// The most pixels a picture may have for it to be read; 0 when there is no such limit.
double mostPixels(const Limits& limit) {
    if (limit.disk == 0 || limit.pixelBytes == 0) return 0;
    const double onDisk = double(limit.disk) / limit.pixelBytes;
    if (limit.memory == 0) return limit.area == 0 ? 0 : std::max(double(limit.area), onDisk);
    double inMemory = double(limit.memory) / limit.pixelBytes;
    if (limit.area > 0) inMemory = std::min(inMemory, double(limit.area));
    return std::max(inMemory, onDisk);
}

std::mutex g_limitsLock;
QHash<QString, Limits> g_limits;  // by the path of the ImageMagick asked

// "256MiB" (binary prefixes) or "1GB" (SI ones): the number of bytes; 0 for "unlimited".
qint64 limitValue(const QByteArray& text) {
    QByteArray rest = text.trimmed();
    qsizetype digits = 0;
    while (digits < rest.size() && (std::isdigit(uchar(rest[digits])) || rest[digits] == '.')) ++digits;
    bool number = false;
    const double value = rest.left(digits).toDouble(&number);
    if (!number) return 0;
    rest = rest.mid(digits).trimmed();
    const qsizetype power = rest.isEmpty() ? -1 : QByteArrayView("KMGTPE").indexOf(rest[0]);
    const double base = rest.mid(1, 1) == "i" ? 1024.0 : 1000.0;
    return qint64(std::min(value * std::pow(base, double(power + 1)), 9e18));
}

std::optional<Limits> limits(const QString& tool) {
    {
        std::lock_guard lock(g_limitsLock);
        if (const auto known = g_limits.constFind(tool); known != g_limits.constEnd()) return *known;
    }
    const Clock::time_point until = listingDeadline();
    const std::optional<QByteArray> resources = listed(tool, {"-list", "resource"}, until);
    const std::optional<QByteArray> version = listed(tool, {"-version"}, until);
    if (!resources || !version) return std::nullopt;
    Limits found;
    for (const QByteArray& line : resources->split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const qint64 value = limitValue(line.mid(colon + 1));
        if (name == "Area") found.area = value;
        if (name == "Memory") found.memory = value;
        if (name == "Disk") found.disk = value;
    }
    // "Version: ImageMagick 6.9.11-60 Q16 x86_64 …": a pixel is four channels at its quantum depth
    // (floats with "HDRI"). ImageMagick 7 keeps only the channels a picture has, which aren't known
    // before it is read: it is left to refuse a picture itself.
    const QByteArray said = version->left(4096);
    if (said.startsWith("Version: ImageMagick 6.")) {
        for (const QByteArray& word : said.left(said.indexOf('\n')).split(' '))
            if (word.size() > 1 && word[0] == 'Q' && word.mid(1).toInt() >= 8) found.pixelBytes = word.mid(1).toInt() / 2;
        if (said.contains("HDRI")) found.pixelBytes = 16;
    }
    std::lock_guard lock(g_limitsLock);
    g_limits.insert(tool, found);
    return found;
}

QString tooLarge(const QString& source) {
    return fileName(source) + " is too large for ImageMagick's limits on this system";
}

}  // namespace

QString signatureOf(const QByteArray& head) {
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

bool imageMagickWrites(const QString& ext) { return listing().writable.contains(ext.toUpper()); }

bool imageMagickListed() {
    const std::optional<QString> tool = engine::path(Engine::imageMagick);
    if (!tool) return true;
    std::lock_guard lock(g_lock);
    return g_listings.contains(*tool);
}

void learnImageMagick() { listing(); }

void setListingTime(std::optional<std::chrono::milliseconds> within) {
    g_testListingTime = within ? within->count() : 0;
}

KeptListingsOnly::KeptListingsOnly() { ++t_keptOnly; }
KeptListingsOnly::~KeptListingsOnly() { --t_keptOnly; }

bool imageMagickReads(const QString& ext) {
    const QString format = pictureFormats().value(ext.toLower());
    return !format.isEmpty() && listing().readable.contains(format);
}

QString magickSource(const QString& path, const QString& ext, bool everyFrame) {
    QString format = pictureFormats().value(ext.toLower());
    // A picture under another format's extension (a PNG named .jpg) is read as what it is. TIFF's
    // signature is also that of the camera raw formats built on it, and JPEG 2000's that of its
    // bare code streams: those go by their extension.
    static const QSet<QString> jpeg2000{"JP2", "J2K", "J2C", "JPC"};
    QFile file(path);
    const QString found = file.open(QIODevice::ReadOnly) ? signatureOf(file.read(16)) : QString();
    const QString named = pictureFormats().value(found);
    if (!format.isEmpty() && !named.isEmpty() && found != "tiff" && !(jpeg2000.contains(format) && named == "JP2"))
        format = named;
    return (format.isEmpty() ? QString() : format + ":") + path + (everyFrame ? QString() : QStringLiteral("[0]"));
}

QSize magickSize(const QString& source) {
    const std::optional<QString> tool = engine::path(Engine::imageMagick);
    if (!tool) return {};
    try {
        const ToolInput input(source);
        const std::optional<QByteArray> size =
            sync::output(*tool, {"-ping", magickSource(input.path(), pathExtension(source)), "-format", "%w %h", "info:"});
        const QList<QByteArray> sides = size ? size->trimmed().split(' ') : QList<QByteArray>();
        if (sides.size() == 2) return {sides[0].toInt(), sides[1].toInt()};
    } catch (const platform::SystemError&) {
    }
    return {};
}

void requireWithinMagickLimits(const QString& source) {
    const std::optional<QString> tool = engine::path(Engine::imageMagick);
    const std::optional<Limits> limit = tool ? limits(*tool) : std::nullopt;
    const double most = limit ? mostPixels(*limit) : 0;
    if (most <= 0) return;
    const QSize size = magickSize(source);
    if (!size.isValid()) return;
    const double pixels = double(size.width()) * double(size.height());
    if (pixels > most)
        throw Failure(tooLarge(source) + ": " + QString::number(qRound64(pixels / 1e6)) +
                      " megapixels, at most about " + QString::number(qint64(most / 1e6)) + ".");
}

std::optional<Failure> magickLimitFailure(const Failure& failure, const QString& source) {
    for (const char* said : {"cache resources exhausted", "width or height exceeds limit", "memory allocation failed",
                             "resource limit"})
        if (failure.errorDescription().contains(QLatin1String(said), Qt::CaseInsensitive))
            return Failure(tooLarge(source) + ".");
    return std::nullopt;
}

QImage magickPicture(const QString& source) {
    const std::optional<QString> tool = engine::path(Engine::imageMagick);
    if (!tool) return {};
    requireWithinMagickLimits(source);
    try {
        const TempFolder scratch;
        const ToolInput input(source);
        const QString png = scratch.path() + "/picture.png";
        sync::run(*tool, {magickSource(input.path(), pathExtension(source)), "-auto-orient", "PNG32:" + png});
        QImageReader reader(png);
        reader.setAutoTransform(false);  // already upright
        return reader.read();
    } catch (const Failure& failure) {
        if (auto limit = magickLimitFailure(failure, source)) throw *std::move(limit);
    } catch (const platform::SystemError&) {
    }
    return {};
}

}  // namespace pellora::FileConverter
