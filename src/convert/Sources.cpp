#include "convert/Sources.h"

#include "convert/FileConverter.h"
#include "convert/OutputNames.h"

#include "platform/SystemError.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::FileConverter {

void requireRegularFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        throw platform::SystemError("Couldn't read " + fileName(path) + ": " +
                                    QString::fromLocal8Bit(std::strerror(error)) + ".");
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) throw Failure("Can't convert " + fileName(path) + ": it isn't a regular file.");
}

}  // namespace pellora::FileConverter
