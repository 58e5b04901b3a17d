/*
 * Mounts a size-limited tmpfs inside a temporary folder, reports its free space and can fill it
 * up. A failure in the constructor leaves it unmounted, and the destructor then has nothing to
 * unmount.
 */
#include "support/SmallDisk.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pellora::testing {

SmallDisk::SmallDisk(qint64 bytes) : m_path(m_dir.path() + QStringLiteral("/disk")) {
    if (!m_dir.isValid() || ::mkdir(QFile::encodeName(m_path).constData(), 0700) != 0) return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
}

// Runs before the temporary folder's own destructor, so the mount is detached before that folder
// is removed. MNT_DETACH works even while files on it are still open.
SmallDisk::~SmallDisk() {
    if (m_mounted) ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

qint64 SmallDisk::available() const {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(m_path).constData(), &fs) != 0) return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

void SmallDisk::fill(const QString& name) const {
    const int fd = ::open(QFile::encodeName(m_path + u'/' + name).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const QByteArray block(64 * 1024, 'x');
    // A failed or empty write halves the size, from 65536 down to 1 and then 0, which ends the
    // loop. A partial write keeps the size and tries again.
    for (qsizetype size = block.size(); size > 0;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) size /= 2;  // the last blocks only partly fit
    }
    ::close(fd);
}

}  // namespace pellora::testing
