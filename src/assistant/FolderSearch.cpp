#include "assistant/FolderSearch.h"

#include "assistant/Memory.h"
#include "assistant/PersonalContext.h"
#include "core/Text.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace pellora::FolderSearch {

namespace {

constexpr int kLevels = 3;

bool isInside(const QString& path, const QString& root) {
    if (path == root) return true;
    return path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

// The folder a path leads to with links resolved, when it is an existing folder inside the root.
std::optional<QString> folderInside(const QString& path, const QString& root) {
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty() || !isInside(resolved, root) || !QFileInfo(resolved).isDir()) return std::nullopt;
    return resolved;
}

QString expandHome(const QString& name) {
    if (name == u'~') return QDir::homePath();
    if (name.startsWith(QStringLiteral("~/"))) return QDir::homePath() + name.mid(1);
    return name;
}

QString lastComponent(QString name) {
    while (name.size() > 1 && name.endsWith(u'/')) name.chop(1);
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash < 0 ? name : name.mid(slash + 1);
}

}  // namespace

QString key(const QString& text) { return Memory::normalize(text).remove(u' '); }

std::optional<QString> resolve(const QString& name) {
    const QString root = ContextStore::projectsRoot();
    if (!QDir::isAbsolutePath(root) || !QFileInfo(root).isDir()) return std::nullopt;

    if (name.startsWith(u'/') || name.startsWith(u'~'))
        if (auto inside = folderInside(expandHome(name), root)) return inside;

    const QString wanted = key(lastComponent(name));
    if (wanted.isEmpty()) return std::nullopt;

    std::optional<QString> fuzzy;
    QStringList current{root};
    for (int level = 0; level < kLevels; ++level) {
        QStringList next;
        for (const QString& folder : current) {
            // The file system's own order: the first match met wins.
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                it.next();
                const QString entry = it.fileName();
                if (entry.startsWith(u'.') || entry == QLatin1String("node_modules")) continue;
                const auto found = folderInside(it.filePath(), root);
                if (!found) continue;
                const QString k = key(entry);
                if (k == wanted) return found;
                if (!fuzzy && (k.contains(wanted) || (wanted.contains(k) && text::characterCount(k) > 3))) fuzzy = found;
                next << *found;
            }
        }
        current = std::move(next);
    }
    return fuzzy;
}

}  // namespace pellora::FolderSearch
