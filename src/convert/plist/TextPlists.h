#pragma once

#include "convert/plist/BinaryForm.h"

#include <QByteArray>

namespace pellora::plist {

// Writes the text property list in `bytes` into `out`, every leaf a string or data; false when the
// bytes don't hold one or nest deeper than `deepest`.
bool readText(const QByteArray& bytes, BinaryWriter& out, int deepest);

}  // namespace pellora::plist
