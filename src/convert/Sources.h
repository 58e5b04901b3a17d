#pragma once

// What a conversion may read: a regular file, checked before any reader or tool opens it.

#include <QString>

namespace pellora::FileConverter {

// Opens the source without waiting (a FIFO or a device would block its reader for ever) and
// checks that it is a regular file, after links. Throws a Failure "Can't convert <name>: it isn't
// a regular file." for anything else, and platform::SystemError when it can't be opened.
void requireRegularFile(const QString& path);

}  // namespace pellora::FileConverter
