#pragma once

// Property lists in their old text form: { key = value; }, ( a, b ), <0fbd 77>, "quoted" and bare
// strings, with // and /* */ comments; also the "key = value;" lines of a strings file. The
// libplist here reads only the XML and binary forms, so these are read in-app.

#include <QByteArray>

#include <plist/plist.h>

namespace pellora::FileConverter::propertyList {

// Whether the bytes can only be a text property list: neither the binary nor the XML form.
bool isText(const QByteArray& bytes);

// How deeply its dictionaries and arrays nest, counted from the brackets outside quoted text and
// comments, without building anything.
int textNesting(const QByteArray& bytes);

// The property list as a libplist tree (the caller frees it), every leaf a string or data; nullptr
// when the bytes don't hold one or nest deeper than `deepest`.
plist_t parseText(const QByteArray& bytes, int deepest);

}  // namespace pellora::FileConverter::propertyList
