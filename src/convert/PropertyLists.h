#pragma once

// Property lists, read in their XML, binary and old text forms and written in the XML form,
// through libplist (the XML and text forms are read in-app, in one pass however many keys a
// dictionary holds).

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace pellora::FileConverter::propertyList {

// How deeply the property list in `bytes` nests dictionaries and arrays, measured on its text or
// its object table before any parser builds it (an endless cycle: INT_MAX). 0 when it can't tell.
int nesting(const QByteArray& bytes);

// The property list in `bytes` written again in the XML form. Throws platform::SystemError
// naming the file `name` when the bytes hold no property list.
QByteArray xmlAgain(const QByteArray& bytes, const QString& name);

// The property list as a JSON tree: dates become ISO 8601 texts in UTC, data its Base64 text.
nlohmann::json toJson(const QByteArray& bytes, const QString& name);

// The tree as an XML property list. Nulls must have been removed; a null left at the top throws
// a Failure, since a property list can't hold one.
QByteArray fromJson(const nlohmann::json& value);

}  // namespace pellora::FileConverter::propertyList
