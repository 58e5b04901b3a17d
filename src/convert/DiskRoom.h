#pragma once

// Room on the disk a conversion writes to. A conversion stops, and removes what it wrote, before it
// would leave the disk with less than a safety margin free (a small CSV can ask for gigabytes of
// JSON); a full disk is named as such, never by a hidden staging path.

#include <QString>

#include <functional>
#include <optional>

namespace pellora::FileConverter {

struct DiskSpace {
    qint64 available = 0;  // what this user may still write, in bytes
    qint64 total = 0;
};

// How free space is read: the file system's own figures, unless a test sets another reading
// (nullptr puts the file system's back). Any thread.
using DiskSpaceReading = std::function<std::optional<DiskSpace>(const QString& folder)>;
void setDiskSpaceReading(DiskSpaceReading reading);
std::optional<DiskSpace> diskSpace(const QString& folder);

// What a conversion leaves free on a disk of `total` bytes: 1 % of it, at least 16 MiB and at
// most 256 MiB.
qint64 safetyMargin(qint64 total);

// Whether writing `bytes` more into `folder` leaves at least the margin free (true when the disk's
// figures can't be read).
bool hasRoom(const QString& folder, qint64 bytes);

// Before a conversion writes `bytes` more of `output`: throws a Failure when the quit has begun
// ("Pellora is quitting.") or when the disk would be left with less than the margin ("There isn't
// enough free space on the disk for <name>.").
void checkWriting(const QString& output, qint64 bytes);

// Why writing `output` failed, in one sentence: "Couldn't write <name>: the disk is full." when it
// has (nearly) no room left or the reason is the system's for a full disk or quota, the margin's
// sentence when it is below the margin, else "Couldn't write <name>: <reason>."
QString writeFailure(const QString& output, const QString& reason);
// Whether a message holds the system's words for a full disk (ENOSPC) or quota (EDQUOT).
bool saysDiskFull(const QString& message);
// The sentence for a full or nearly full disk, when the folder of `output` is one; else nullopt.
std::optional<QString> noRoomFailure(const QString& output);

}  // namespace pellora::FileConverter
