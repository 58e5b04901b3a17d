#pragma once

// Converting structured data files (JSON, JSON Lines, property lists) to JSON, JSON Lines, CSV,
// YAML, XML and XML property lists, in-app.

#include <QString>

namespace pellora::FileConverter {

// Reads the whole source (by its extension: "plist" a property list, "jsonl"/"ndjson" one JSON
// value a non-empty line, else one JSON text) and writes it as `target` beside it, as
// "<stem>.<target>" under a free name; returns that path. Blocking. Everything that can fail is
// checked before the file is made: "CSV needs a list of objects", "Can't write <TARGET>",
// "A property list can't hold null", "<name> is nested too deeply to convert." for
// maps and lists nested more than 512 deep, or the reader's error (platform::SystemError).
QString data(const QString& source, const QString& target);

}  // namespace pellora::FileConverter
