#pragma once

// The user's own data: folders only they can enter, files only they can read, written whole or
// not at all, and read without ever waiting on something that is not a plain file.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace pellora::private_files {

// Creates the folder and any missing parents, and makes the folder itself (not its parents)
// mode 0700. False when it is not a folder afterwards.
bool ensureFolder(const QString& path);

// Replaces `path` whole with a private file (mode 0600) holding the bytes; a link, FIFO, device or
// folder there is moved aside, never written through (platform::own_files::replace). nullopt on
// success, else the reason; a failed write leaves `path` as it was.
std::optional<QString> write(const QString& path, const QByteArray& bytes);

// What tells one version of a regular file from another: modification time, size and inode.
struct Stamp {
    qint64 modifiedNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    bool operator==(const Stamp&) const = default;
};
// Makes a folder the user's alone (mode 0700) when it is a real folder of theirs; a link is left
// as it is, and so is what it points to.
void makeFolderPrivate(const QString& path);

// The stamp of a regular file (links followed); nullopt for anything else or nothing.
std::optional<Stamp> stampOf(const QString& path);

// The whole content of a regular file; nullopt when there is none, it cannot be read, or it is
// something else (a FIFO, a device, a folder), which is never opened in a way that could wait.
std::optional<QByteArray> readRegularFile(const QString& path);
// The same, and nullopt too when the file holds more than `limit` bytes (it is never read past
// them, so a file that keeps growing costs no more).
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit);
// The first `limit` bytes of a regular file, and whether it holds more.
struct Prefix {
    QByteArray bytes;
    bool cut = false;
};
std::optional<Prefix> readRegularPrefix(const QString& path, qint64 limit);
// The regular file opened for reading, the same way; null for anything else.
std::unique_ptr<QFile> openRegularFile(const QString& path);

}  // namespace pellora::private_files
