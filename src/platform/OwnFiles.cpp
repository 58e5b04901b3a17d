#include "platform/OwnFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform::own_files {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Writes everything, through short writes and interruptions; 0 or the error number.
int writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += n;
    }
    return 0;
}

bool isHex(char c, bool upperToo) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (upperToo && c >= 'A' && c <= 'F');
}

// ".pellora-" and 1 to 16 lower-case hex digits, then ".tmp": the scratch names replace() makes.
// ".pellora-", a UUID (8-4-4-4-12 hex digits, in either case), then ".png": a thumbnail's.
bool isScratchName(const char* name, Leftover kind) {
    static constexpr char prefix[] = ".pellora-";
    const char* suffix = kind == Leftover::save ? ".tmp" : ".png";
    const size_t length = std::strlen(name), p = sizeof prefix - 1, s = std::strlen(suffix);
    if (length <= p + s || std::strncmp(name, prefix, p) != 0 || std::strcmp(name + length - s, suffix) != 0) return false;
    const size_t digits = length - p - s;
    if (kind == Leftover::save) {
        if (digits > 16) return false;
        for (size_t i = p; i < length - s; ++i)
            if (!isHex(name[i], false)) return false;
        return true;
    }
    if (digits != 36) return false;
    for (size_t i = 0; i < digits; ++i) {
        const char c = name[p + i];
        if (i == 8 || i == 13 || i == 18 || i == 23 ? c != '-' : !isHex(c, true)) return false;
    }
    return true;
}

// Takes `dir` (an open folder) over.
int removeLeftoversIn(int dir, int depth, Leftover kind) {
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // The name first: a shared folder (the thumbnail cache) may hold many thousand others.
        const bool named = isScratchName(name, kind);
        if (!named && depth == 0) continue;
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
        const bool ours = S_ISREG(st.st_mode) || (kind == Leftover::picture && S_ISLNK(st.st_mode));
        if (named && ours) {
            if (::unlinkat(dir, name, 0) == 0) ++removed;
        } else if (S_ISDIR(st.st_mode) && depth > 0) {
            // O_NOFOLLOW: a link put in place of the folder meanwhile is not entered.
            const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) removed += removeLeftoversIn(sub, depth - 1, kind);
        }
    }
    ::closedir(listing);
    return removed;
}

}  // namespace

int removeLeftovers(const QString& folder, int depth, Leftover kind) {
    const int dir = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return dir < 0 ? 0 : removeLeftoversIn(dir, depth, kind);
}

QString errorText(int error) {
    if (error == ENOSPC || error == EDQUOT) return QStringLiteral("the disk is full");
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QString> moveAside(const QString& path) {
    const QByteArray from = native(path);
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0) return errno == ENOENT ? std::nullopt : std::optional(errorText(errno));
    const QByteArray base = from + ".bad";
    for (int n = 1;; ++n) {
        const QByteArray to = n == 1 ? base : base + '-' + QByteArray::number(n);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return std::nullopt;
        if (errno == ENOENT) return std::nullopt;  // gone meanwhile
        if (errno != EEXIST) return errorText(errno);
    }
}

std::optional<QString> replace(const QString& path, const QByteArray& bytes) {
    const QByteArray target = native(path);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (auto failure = moveAside(path)) return QStringLiteral("couldn't move aside what is in its place: ") + *failure;
    }
    // Beside the target, never beside what a link there points to: the rename below replaces the
    // entry itself, whatever took its place meanwhile.
    const QByteArray folder = folderOf(target);
    QByteArray scratch;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        scratch = folder + "/.pellora-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return errorText(errno);
    }
    if (fd < 0) return errorText(EEXIST);
    int error = writeAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(scratch.constData(), target.constData()) != 0) error = errno;
    if (error) {
        ::unlink(scratch.constData());
        return errorText(error);
    }
    return std::nullopt;
}

}  // namespace pellora::platform::own_files
