#include "convert/DiskRoom.h"

#include "convert/FileConverter.h"
#include "convert/OutputNames.h"
#include "convert/RunningTools.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/statvfs.h>

namespace pellora::FileConverter {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// Below this a disk counts as full: not even a small file fits.
constexpr qint64 kFull = kMiB;

std::mutex g_readingLock;
DiskSpaceReading g_reading;

std::optional<DiskSpace> fileSystemSpace(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return std::nullopt;
    return DiskSpace{qint64(fs.f_bavail) * qint64(fs.f_frsize), qint64(fs.f_blocks) * qint64(fs.f_frsize)};
}

}  // namespace

void setDiskSpaceReading(DiskSpaceReading reading) {
    std::lock_guard lock(g_readingLock);
    g_reading = std::move(reading);
}

std::optional<DiskSpace> diskSpace(const QString& folder) {
    DiskSpaceReading reading;
    {
        std::lock_guard lock(g_readingLock);
        reading = g_reading;
    }
    return reading ? reading(folder) : fileSystemSpace(folder);
}

qint64 safetyMargin(qint64 total) { return std::clamp(total / 100, 16 * kMiB, 256 * kMiB); }

bool hasRoom(const QString& folder, qint64 bytes) {
    const auto space = diskSpace(folder);
    return !space || space->available - bytes >= safetyMargin(space->total);
}

void checkWriting(const QString& output, qint64 bytes) {
    if (stopping()) throw Failure(QStringLiteral("Pellora is quitting."));
    if (!hasRoom(folderOf(output), bytes))
        throw Failure(noRoomFailure(output).value_or("There isn't enough free space on the disk for " + fileName(output) + "."));
}

std::optional<QString> noRoomFailure(const QString& output) {
    const auto space = diskSpace(folderOf(output));
    if (!space || space->available >= safetyMargin(space->total)) return std::nullopt;
    if (space->available < kFull) return "Couldn't write " + fileName(output) + ": the disk is full.";
    return "There isn't enough free space on the disk for " + fileName(output) + ".";
}

bool saysDiskFull(const QString& message) {
    // The system's words, as a tool (or Qt) passes them on; a quota counts as full too.
    for (const int error : {ENOSPC, EDQUOT})
        if (message.contains(QString::fromLocal8Bit(std::strerror(error)))) return true;
    return false;
}

QString writeFailure(const QString& output, const QString& reason) {
    if (saysDiskFull(reason)) return "Couldn't write " + fileName(output) + ": the disk is full.";
    return noRoomFailure(output).value_or("Couldn't write " + fileName(output) + ": " + reason + ".");
}

}  // namespace pellora::FileConverter
