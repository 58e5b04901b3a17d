#pragma once

// The files this program keeps for the user (settings, memory, notes, logs, the autostart entry):
// replaced whole, and only where what stands at the path is a regular file. Nothing is ever written
// through a link or into a FIFO, a device or a folder: such a thing is moved aside, kept for the
// user, and a fresh file takes its place.

#include <QByteArray>
#include <QString>

#include <optional>

namespace pellora::platform::own_files {

// The system's error number in words for the user: "the disk is full" for ENOSPC and EDQUOT
// (whose own texts name neither a disk nor fullness plainly), else the system's description.
QString errorText(int error);

// Moves whatever stands at `path` (a link as the link, a folder with what it holds) to the first
// free name of "<path>.bad", "<path>.bad-2", "<path>.bad-3" …, never over anything. nullopt when
// it was moved or nothing was there, else the reason.
std::optional<QString> moveAside(const QString& path);

// Writes the bytes to a new private file (mode 0600) in the folder of `path`, flushed to the disk,
// and renames it onto `path`, so a reader finds the old content or the new, never part of either.
// Anything at `path` that is not a regular file is moved aside first (moveAside). nullopt on
// success, else the reason; a failure leaves `path` as it was and nothing else behind.
std::optional<QString> replace(const QString& path, const QByteArray& bytes);

// The scratch names a kill can leave behind.
enum class Leftover {
    save,     // ".pellora-<hex>.tmp", a replace() cut short: only a regular file is ours
    picture,  // ".pellora-<UUID>.png", a thumbnail being made: whatever the thumbnailer left there,
              // a regular file or a link (removed as the link)
};

// Removes such leftovers of this user in `folder` and, `depth` levels down, in its real
// subfolders. Nothing else is touched: nothing a link points to, no folder reached through one,
// no other name. For the start, before anything is saved or made. How many were removed.
int removeLeftovers(const QString& folder, int depth = 0, Leftover kind = Leftover::save);

}  // namespace pellora::platform::own_files
