#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace pellora::text {

// User-perceived characters (grapheme clusters), as the product counts and cuts texts.
qsizetype characterCount(const QString& s);
QString firstCharacters(const QString& s, qsizetype n);
QString lastCharacters(const QString& s, qsizetype n);

// Whitespace and newlines trimmed from both ends (Unicode-aware).
QString trimmed(const QString& s);

// The bytes read as UTF-8; the empty text when they are not valid UTF-8.
QString utf8OrEmpty(const QByteArray& bytes);

// The canonical upper-case text of a UUID, without braces.
QString uuidText(const QUuid& id);
QString newUuidText();
// A UUID from its 36-character text (either letter case); nullopt for anything else.
std::optional<QUuid> parseUuid(const QString& s);

}  // namespace pellora::text
