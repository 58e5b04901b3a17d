#pragma once

#include "convert/plist/BinaryForm.h"

#include <QByteArray>

namespace pellora::plist {

// Writes the XML property list in `bytes` into `out`; false when the bytes don't hold one or nest
// deeper than `deepest`.
bool readXml(const QByteArray& bytes, BinaryWriter& out, int deepest);

}  // namespace pellora::plist
