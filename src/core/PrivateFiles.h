#pragma once

// The user's own data: folders only they can enter, files only they can read, written whole or
// not at all, and read without ever waiting on something that is not a plain file.

#include <QByteArray>
#include <QString>

#include <optional>

namespace pellora::private_files {

// Creates the folder and any missing parents, and makes the folder itself (not its parents)
// mode 0700. False when it is not a folder afterwards.
bool ensureFolder(const QString& path);

// Writes the bytes to a temporary file beside `path` (mode 0600), then renames it over `path`.
// nullopt on success, else the reason; a failed write leaves `path` as it was.
std::optional<QString> write(const QString& path, const QByteArray& bytes);

// What tells one version of a regular file from another: modification time, size and inode.
struct Stamp {
    qint64 modifiedNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    bool operator==(const Stamp&) const = default;
};
// The stamp of a regular file (links followed); nullopt for anything else or nothing.
std::optional<Stamp> stampOf(const QString& path);

// The whole content of a regular file; nullopt when there is none, it cannot be read, or it is
// something else (a FIFO, a device, a folder), which is never opened in a way that could wait.
std::optional<QByteArray> readRegularFile(const QString& path);

}  // namespace pellora::private_files
