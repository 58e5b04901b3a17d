#pragma once

#include <QByteArray>

#include <plist/plist.h>

namespace pellora::plist {

// The text property list as a libplist tree (the caller frees it), every leaf a string or data;
// nullptr when the bytes don't hold one or nest deeper than `deepest`.
plist_t parseText(const QByteArray& bytes, int deepest);

}  // namespace pellora::plist
