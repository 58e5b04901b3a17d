#include "dashboard/ShelfThumbnail.h"

#include "core/MainThread.h"
#include "core/PrivateFiles.h"
#include "platform/Programs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace pellora::shelf_thumbnail {

namespace {

// A thumbnailer that hasn't answered by then is stopped; the icon stays.
constexpr int kThumbnailerMs = 20'000;
// Far above a real thumbnail or thumbnailer entry; what is longer is not one, and is not read on.
constexpr qint64 kPictureBytes = 32 << 20;
constexpr qint64 kEntryBytes = 64 * 1024;

QThreadPool& pool() {
    // Never waited for: a slow thumbnailer must not hold up the quit.
    static QThreadPool* p = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(2);
        return pool;
    }();
    return *p;
}

// Like every outside file: only a regular file, opened without waiting (a FIFO), read bounded.
QImage pictureFile(const QString& path) {
    const auto bytes = private_files::readRegularFile(path, kPictureBytes);
    return bytes ? QImage::fromData(*bytes) : QImage();
}

QImage scaledImage(QIODevice& file, QSize pixels) {
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > pixels.width() || size.height() > pixels.height()))
        reader.setScaledSize(size.scaled(pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

QString thumbnailsRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
}

QString mtimeText(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return QString::number(qint64(st.st_mtime));
}

// A cached thumbnail counts only while it names this file and its modification time.
QImage validCached(const QString& cached, const QUrl& url, const QString& mtime, QSize pixels) {
    // Read whole (a cache picture is small): Qt may write the text chunks after the pixels.
    QImage image = pictureFile(cached);
    if (image.isNull() || image.text(QStringLiteral("Thumb::MTime")) != mtime) return {};
    const QString uri = image.text(QStringLiteral("Thumb::URI"));
    if (!uri.isEmpty() && uri != QString::fromUtf8(url.toEncoded())) return {};
    return image.width() > pixels.width() || image.height() > pixels.height()
               ? image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : image;
}

struct Registry {
    QString dirs;  // the XDG data folders it was read from
    QHash<QString, QString> execByType;
};

bool installed(const QString& tryExec) {
    if (tryExec.isEmpty()) return true;
    return !platform::programs::find(tryExec).isEmpty();
}

// The keys of a thumbnailer file's "[Thumbnailer Entry]" group (a desktop-entry style key file).
QHash<QString, QString> readEntry(const QString& path) {
    QHash<QString, QString> keys;
    const auto bytes = private_files::readRegularFile(path, kEntryBytes);
    if (!bytes) return keys;
    bool inEntry = false;
    for (const QByteArray& raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            inEntry = line == QStringLiteral("[Thumbnailer Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (inEntry && eq > 0) keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

Registry readRegistry(const QString& dirs) {
    Registry r;
    r.dirs = dirs;
    // Earlier data folders come first and win, as with every XDG data file.
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("thumbnailers"), QStandardPaths::LocateDirectory)) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.thumbnailer")}, QDir::Files, QDir::Name)) {
            const QHash<QString, QString> entry = readEntry(dir.filePath(name));
            const QString exec = entry.value(QStringLiteral("Exec"));
            if (exec.isEmpty() || !installed(entry.value(QStringLiteral("TryExec")))) continue;
            for (const QString& type : entry.value(QStringLiteral("MimeType")).split(';', Qt::SkipEmptyParts))
                if (!r.execByType.contains(type.trimmed())) r.execByType.insert(type.trimmed(), exec);
        }
    }
    return r;
}

// The picture made by the thumbnailer, stored in the cache folder of its size; null when there
// is no thumbnailer or it made nothing.
QImage runThumbnailer(const QString& path, const QUrl& url, const QString& mtime, QSize pixels) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    std::optional<QString> exec = thumbnailerFor(type.name());
    for (const QString& alias : type.aliases())
        if (!exec) exec = thumbnailerFor(alias);
    if (!exec) return {};
    const bool large = std::max(pixels.width(), pixels.height()) > 128;
    const int edge = large ? 256 : 128;
    const QString folder = thumbnailsRoot() + (large ? QStringLiteral("/large") : QStringLiteral("/normal"));
    if (!QDir().mkpath(folder)) return {};
    // The user's own cache folders only: a link there is theirs to point where they like.
    private_files::makeFolderPrivate(thumbnailsRoot());
    private_files::makeFolderPrivate(folder);
    // Scratch names a kill leaves behind are removed at the next start (own_files::Leftover::picture).
    const auto scratchName = [&folder] {
        return folder + QStringLiteral("/.pellora-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".png";
    };
    const QString scratch = scratchName();
    const QStringList command = thumbnailerCommand(*exec, edge, url, scratch);
    const QString program = platform::programs::find(command.value(0));
    if (program.isEmpty()) return {};
    // Like every outside tool: a session of its own with no terminal, nothing it says kept, and on
    // time-out its whole group ends (a script's own children too).
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setsid(); });
    process.setProcessEnvironment(platform::programs::childEnvironment());
    process.start(program, command.mid(1));
    const bool finished = process.waitForStarted(kThumbnailerMs) && process.waitForFinished(kThumbnailerMs);
    if (!finished) {
        if (const qint64 pid = process.processId(); pid > 0) ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(1000);
    }
    QImage made;
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) made = pictureFile(scratch);
    QFile::remove(scratch);
    if (made.isNull()) return {};
    if (made.width() > edge || made.height() > edge) made = made.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    made.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(url.toEncoded()));
    made.setText(QStringLiteral("Thumb::MTime"), mtime);
    made.setText(QStringLiteral("Thumb::Mime"), type.name());
    made.setText(QStringLiteral("Thumb::Size"), QString::number(QFileInfo(path).size()));
    // Written under a private name, then renamed, so no reader sees half a picture.
    const QString cached = cachedPath(thumbnailsRoot(), large ? QStringLiteral("large") : QStringLiteral("normal"), url);
    const QString partial = scratchName();
    if (!made.save(partial, "PNG") || ::chmod(QFile::encodeName(partial).constData(), 0600) != 0 ||
        ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(cached).constData()) != 0)
        QFile::remove(partial);
    return made.width() > pixels.width() || made.height() > pixels.height()
               ? made.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : made;
}

QImage load(const QString& path, QSize pixels) {
    // A folder, a FIFO or a device has no picture, and nothing is run on it.
    const auto file = private_files::openRegularFile(path);
    if (!file) return {};
    if (!QImageReader::imageFormat(file.get()).isEmpty()) {
        if (QImage image = scaledImage(*file, pixels); !image.isNull()) return image;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    const QString mtime = mtimeText(path);
    if (mtime.isEmpty()) return {};
    for (const char* size : {"large", "normal"})
        if (QImage image = validCached(cachedPath(thumbnailsRoot(), QString::fromLatin1(size), url), url, mtime, pixels);
            !image.isNull())
            return image;
    return runThumbnailer(path, url, mtime, pixels);
}

}  // namespace

QString cachedPath(const QString& thumbnailsRoot, const QString& size, const QUrl& file) {
    const QByteArray hash = QCryptographicHash::hash(file.toEncoded(), QCryptographicHash::Md5).toHex();
    return thumbnailsRoot + '/' + size + '/' + QString::fromLatin1(hash) + ".png";
}

QStringList thumbnailerCommand(const QString& exec, int size, const QUrl& file, const QString& output) {
    QStringList out;
    for (const QString& arg : QProcess::splitCommand(exec)) {
        QString filled;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != '%' || i + 1 == arg.size()) {
                filled += arg[i];
                continue;
            }
            switch (arg[++i].unicode()) {
            case 's': filled += QString::number(size); break;
            case 'u': filled += QString::fromUtf8(file.toEncoded()); break;
            case 'i': filled += file.toLocalFile(); break;
            case 'o': filled += output; break;
            case '%': filled += '%'; break;
            default: break;  // unknown codes are dropped
            }
        }
        out << filled;
    }
    return out;
}

std::optional<QString> thumbnailerFor(const QString& mimeType) {
    static std::mutex guard;
    static Registry registry;
    const QString dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).join(':');
    std::lock_guard lock(guard);
    if (registry.dirs != dirs || registry.dirs.isEmpty()) registry = readRegistry(dirs);
    const QMimeDatabase db;
    QStringList types{mimeType};
    // The type itself first, then what it is a kind of.
    for (qsizetype i = 0; i < types.size(); ++i) {
        if (auto it = registry.execByType.constFind(types[i]); it != registry.execByType.cend()) return *it;
        for (const QString& parent : db.mimeTypeForName(types[i]).parentMimeTypes())
            if (!types.contains(parent) && parent != QStringLiteral("application/octet-stream")) types << parent;
    }
    return std::nullopt;
}

void request(const QUrl& file, QSize pixels, const QObject* context, std::function<void(QImage)> done) {
    QPointer<const QObject> guard(context);
    // Told on the main thread when the requester goes, so a request still queued then is dropped
    // instead of run for nobody.
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    QMetaObject::Connection watch;
    if (context) watch = QObject::connect(context, &QObject::destroyed, [wanted] { *wanted = false; });
    pool().start([path = file.toLocalFile(), pixels, guard, wanted, watch, done = std::move(done)] {
        QImage image = *wanted ? load(path, pixels) : QImage();
        main_thread::post([guard, image = std::move(image), watch, done] {
            QObject::disconnect(watch);
            if (guard) done(image);
        });
    });
}

QImage typeIcon(const QString& path, QSize pixels) {
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = QFileIconProvider().icon(info);
    return icon.pixmap(pixels).toImage();
}

}  // namespace pellora::shelf_thumbnail
