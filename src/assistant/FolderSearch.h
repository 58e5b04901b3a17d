#pragma once

// Turns a loosely named project folder into one existing folder inside the projects root.

#include <QString>

#include <optional>

namespace pellora::FolderSearch {

// The comparison key: lower-cased letters and numbers only ("Road-Map_2" → "roadmap2").
QString key(const QString& text);

// A folder inside the projects root (symbolic links resolved), or nullopt. A path inside the root
// is taken as it is; anything else is searched by its last name down to three levels, skipping
// hidden entries, "node_modules" and links that lead out of the root. An exact key match anywhere
// wins over the first fuzzy one.
std::optional<QString> resolve(const QString& name);

}  // namespace pellora::FolderSearch
