#pragma once

// Writing a converter's whole result at once beside its source.

#include <QByteArray>
#include <QString>

namespace pellora::FileConverter {

// Writes the bytes under the first free name for `wanted` (unique()'s order) and returns it. The
// name is taken before the bytes are written, and a write that fails leaves nothing under it.
// Throws platform::SystemError when the folder can't be written.
QString writeNewFile(const QString& wanted, const QByteArray& bytes);

// The whole file; throws platform::SystemError when it can't be read.
QByteArray readFile(const QString& path);

}  // namespace pellora::FileConverter
