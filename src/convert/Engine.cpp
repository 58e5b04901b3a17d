#include "convert/Engine.h"

#include <QByteArray>
#include <QFile>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace pellora {

namespace {

struct Row {
    Engine engine;
    const char* raw;
    const char* executable;
    const char* vendorPath;  // the tool's own installer puts it here; tried first
    const char* title;
    const char* package;  // the Debian package
};

constexpr std::array<Row, 9> kRows{{
    {Engine::ffmpeg, "ffmpeg", "ffmpeg", nullptr, "FFmpeg", "ffmpeg"},
    {Engine::pandoc, "pandoc", "pandoc", nullptr, "Pandoc", "pandoc"},
    {Engine::libreOffice, "libreOffice", "soffice", nullptr, "LibreOffice", "libreoffice"},
    {Engine::calibre, "calibre", "ebook-convert", "/opt/calibre/ebook-convert", "calibre", "calibre"},
    {Engine::ghostscript, "ghostscript", "gs", nullptr, "Ghostscript", "ghostscript"},
    {Engine::imageMagick, "imageMagick", "magick", nullptr, "ImageMagick", "imagemagick"},
    {Engine::cwebp, "cwebp", "cwebp", nullptr, "WebP tools", "webp"},
    {Engine::assimp, "assimp", "assimp", nullptr, "assimp", "assimp-utils"},
    {Engine::libraw, "libraw", "dcraw_emu", nullptr, "LibRaw", "libraw-bin"},
}};

const Row& row(Engine e) { return kRows[static_cast<std::size_t>(e)]; }

std::mutex g_foldersLock;
std::optional<QStringList> g_testFolders;

std::optional<QStringList> testFolders() {
    std::lock_guard lock(g_foldersLock);
    return g_testFolders;
}

bool isExecutableFile(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    return ::stat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.constData(), X_OK) == 0;
}

}  // namespace

QString rawValue(Engine e) { return QString::fromLatin1(row(e).raw); }

namespace engine {

std::optional<Engine> fromRaw(const QString& raw) {
    for (const Row& r : kRows)
        if (raw == QLatin1String(r.raw)) return r.engine;
    return std::nullopt;
}

QString executable(Engine e) { return QString::fromLatin1(row(e).executable); }
QString title(Engine e) { return QString::fromLatin1(row(e).title); }
QString install(Engine e) { return "sudo apt-get install " + QString::fromLatin1(row(e).package); }

QStringList searchFolders() {
    if (auto folders = testFolders()) return *folders;
    return {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin", "/usr/bin"};
}

void setSearchFolders(std::optional<QStringList> folders) {
    std::lock_guard lock(g_foldersLock);
    g_testFolders = std::move(folders);
}

std::optional<QString> path(Engine e) {
    const std::optional<QStringList> replaced = testFolders();
    const QStringList folders = replaced ? *replaced : searchFolders();
    QStringList candidates;
    if (!replaced && row(e).vendorPath) candidates << QString::fromLatin1(row(e).vendorPath);
    QStringList names{executable(e)};
    // Debian's ImageMagick 6 has no "magick"; its "convert" takes the same arguments.
    if (e == Engine::imageMagick) names << "convert";
    // dcraw, which LibRaw's program stands in for, develops the same photos (but for the newest cameras).
    if (e == Engine::libraw) names << "dcraw";
    for (const QString& name : names)
        for (const QString& folder : folders) candidates << folder + "/" + name;
    for (const QString& candidate : candidates)
        if (isExecutableFile(candidate)) return candidate;
    return std::nullopt;
}

}  // namespace engine

}  // namespace pellora
