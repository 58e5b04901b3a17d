#include "core/PrivateFiles.h"

#include "platform/OwnFiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::private_files {

bool ensureFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if ((st.st_mode & 07777) != 0700) ::chmod(native.constData(), 0700);
    return true;
}

std::optional<QString> write(const QString& path, const QByteArray& bytes) { return platform::own_files::replace(path, bytes); }

void makeFolderPrivate(const QString& path) {
    // Opened without following a link, and changed through what was opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700) ::fchmod(fd, 0700);
    ::close(fd);
}

std::optional<Stamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Stamp{qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size), quint64(st.st_ino)};
}

std::unique_ptr<QFile> openRegularFile(const QString& path) {
    // Non-blocking, so that opening a FIFO returns at once; the type is checked on what was opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    auto file = std::make_unique<QFile>();
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::optional<Prefix> readRegularPrefix(const QString& path, qint64 limit) {
    const auto file = openRegularFile(path);
    if (!file) return std::nullopt;
    // One byte past the limit tells a longer file (or one that grew while being read); never more
    // is asked for than the file holds, so a high limit costs nothing.
    Prefix prefix;
    prefix.bytes = file->read(std::min(limit, file->size()) + 1);
    if (file->error() != QFileDevice::NoError) return std::nullopt;
    if (prefix.bytes.size() > limit) {
        prefix.bytes.truncate(limit);
        prefix.cut = true;
    }
    return prefix;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit) {
    auto prefix = readRegularPrefix(path, limit);
    if (!prefix || prefix->cut) return std::nullopt;
    return std::move(prefix->bytes);
}

std::optional<QByteArray> readRegularFile(const QString& path) {
    const auto file = openRegularFile(path);
    if (!file) return std::nullopt;
    QByteArray bytes = file->readAll();
    if (file->error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

}  // namespace pellora::private_files
