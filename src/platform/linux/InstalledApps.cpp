#include "platform/linux/InstalledApps.h"

#include "platform/Programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform::linux_backend {

namespace {

// Far above any real association list; a longer one is read to this point.
constexpr qint64 kListBytes = 1 << 20;

QString configHome() {
    const QString v = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return v;
    return QDir::homePath() + QStringLiteral("/.config");
}

struct ListFile {
    QString path;
    bool desktopSpecific = false;  // "<desktop>-mimeapps.list": defaults only
};

// The mimeapps.list files, most important first: the config folders, then the applications
// folders, each with the current desktops' own files before the common one.
std::vector<ListFile> mimeAppsFiles() {
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList folders{configHome()};
    QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (configDirs.isEmpty()) configDirs = QStringLiteral("/etc/xdg");
    folders << configDirs.split(u':', Qt::SkipEmptyParts);
    folders << applicationFolders();
    std::vector<ListFile> files;
    for (const QString& folder : folders) {
        for (const QString& d : desktops) files.push_back({folder + u'/' + d + QStringLiteral("-mimeapps.list"), true});
        files.push_back({folder + QStringLiteral("/mimeapps.list"), false});
    }
    return files;
}

// What one list says of one type.
struct Listed {
    QStringList defaults, added, removed;
};

QStringList ids(const QString& value) {
    QStringList out;
    for (QString id : value.split(u';', Qt::SkipEmptyParts)) {
        id = id.trimmed();
        if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
        if (!id.isEmpty()) out << id;
    }
    return out;
}

// A regular file's first kListBytes; the open never waits (a FIFO put in its place).
QByteArray readList(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(qsizetype(std::min<qint64>(st.st_size, kListBytes)));
        qsizetype filled = 0;
        while (filled < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            filled += n;
        }
        bytes.truncate(filled);
    }
    ::close(fd);
    return bytes;
}

// What the file's [Default Applications], [Added Associations] and [Removed Associations] say of `mimeType`.
Listed listedIn(const QString& file, const QString& mimeType) {
    Listed out;
    QStringList* group = nullptr;
    bool taken[3] = {};  // a type's first line in each group counts
    for (const QByteArray& raw : readList(file).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            group = line == QLatin1String("[Default Applications]")   ? &out.defaults
                    : line == QLatin1String("[Added Associations]")   ? &out.added
                    : line == QLatin1String("[Removed Associations]") ? &out.removed
                                                                      : nullptr;
            continue;
        }
        const auto eq = line.indexOf(u'=');
        if (!group || eq <= 0 || line.left(eq).trimmed() != mimeType) continue;
        bool& done = taken[group == &out.defaults ? 0 : group == &out.added ? 1 : 2];
        if (!std::exchange(done, true)) *group = ids(line.mid(eq + 1));
    }
    return out;
}

// The applications folders' desktop files by id, each folder listed once, when first needed. An id
// is only ever one of these: it can't name a file outside the folders, and finding it costs one
// look-up whatever it holds.
class InstalledFiles {
public:
    // The entry of `id`: the first folder that holds it decides (a hidden entry there hides the
    // id). Each file is read once.
    const DesktopEntry* entry(const QString& id) {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            const QString file = filesIn(i).value(id);
            if (file.isEmpty()) continue;
            auto read = m_read.find(file);
            if (read == m_read.end()) read = m_read.emplace(file, readDesktopEntry(file, id)).first;
            return read->second ? &*read->second : nullptr;
        }
        return nullptr;
    }

private:
    const QHash<QString, QString>& filesIn(std::size_t folder) {
        auto& files = m_files[folder];
        if (!files) {
            files.emplace();
            for (const DesktopFile& f : desktopFiles(m_folders[qsizetype(folder)])) files->insert(f.id, f.file);
        }
        return *files;
    }

    QStringList m_folders = applicationFolders();
    std::vector<std::optional<QHash<QString, QString>>> m_files{std::size_t(m_folders.size())};
    std::map<QString, std::optional<DesktopEntry>> m_read;  // by file; a node keeps its place
};

// Whether the program an entry starts is there to start, as xdg-mime asks before it names one.
bool programFound(const DesktopEntry& entry) {
    const auto args = execArguments(entry);
    if (!args) return false;
    return !programs::find(args->first()).isEmpty();
}

// Whether `id` is installed and its program is there to start, as xdg-mime asks before it names
// one.
bool usable(const QString& id, InstalledFiles& installed) {
    const DesktopEntry* entry = installed.entry(id);
    return entry && programFound(*entry);
}

}  // namespace

std::optional<DesktopEntry> installedEntry(const QStringList& ids) {
    InstalledFiles installed;
    for (const QString& id : ids)
        if (const DesktopEntry* e = installed.entry(id)) return *e;
    return std::nullopt;
}

QString defaultApplication(const QString& mimeType) {
    // A list may name a great many ids, and one id many times: each is one look-up, and each
    // installed one is judged once.
    InstalledFiles installed;
    QHash<QString, bool> judged;
    const auto isUsable = [&](const QString& id) {
        if (!installed.entry(id)) return false;
        auto it = judged.constFind(id);
        if (it == judged.constEnd()) it = judged.insert(id, usable(id, installed));
        return *it;
    };
    const std::vector<ListFile> files = mimeAppsFiles();
    std::vector<Listed> lists;
    lists.reserve(files.size());
    for (const ListFile& f : files) {
        Listed l = listedIn(f.path, mimeType);
        // Associations are the common lists' alone.
        if (f.desktopSpecific) l.added.clear(), l.removed.clear();
        lists.push_back(std::move(l));
    }
    // A removal counts in its own list and in every less important one.
    const auto first = [&](auto member) -> QString {
        QSet<QString> removed;
        for (const Listed& l : lists) {
            for (const QString& id : l.removed) removed.insert(id);
            for (const QString& id : l.*member)
                if (!removed.contains(id) && isUsable(id)) return id;
        }
        return {};
    };
    if (QString id = first(&Listed::defaults); !id.isEmpty()) return id;

    QSet<QString> removed;
    for (const Listed& l : lists)
        for (const QString& id : l.removed) removed.insert(id);
    // The older defaults.list of the applications folders (a menu prefix's own first).
    QStringList legacy{QStringLiteral("defaults.list")};
    if (const QString prefix = qEnvironmentVariable("XDG_MENU_PREFIX"); !prefix.isEmpty()) legacy.prepend(prefix + legacy.first());
    for (const QString& folder : applicationFolders())
        for (const QString& name : legacy)
            for (const QString& id : listedIn(folder + u'/' + name, mimeType).defaults)
                if (!removed.contains(id) && isUsable(id)) return id;

    if (QString id = first(&Listed::added); !id.isEmpty()) return id;
    // Last, the applications that say they open the type; the first of the highest preference.
    const DesktopEntry* best = nullptr;
    const std::vector<DesktopEntry> entries = desktopEntries();
    for (const DesktopEntry& e : entries)
        if (e.mimeTypes.contains(mimeType) && !removed.contains(e.id) && (!best || e.initialPreference > best->initialPreference) &&
            programFound(e))
            best = &e;
    return best ? best->id : QString();
}

QString xdgMimeDefault(const QString& mimeType) {
    // The folders are listed once for all the lists' defaults.
    InstalledFiles installed;
    for (const ListFile& f : mimeAppsFiles())
        if (const QString id = listedIn(f.path, mimeType).defaults.value(0); !id.isEmpty() && usable(id, installed))
            return id;

    QStringList prefixes{QString()};
    if (const QString prefix = qEnvironmentVariable("XDG_MENU_PREFIX"); !prefix.isEmpty()) prefixes.prepend(prefix);
    const QString key = mimeType + u'=';
    for (const QString& folder : applicationFolders()) {
        for (const QString& prefix : prefixes) {
            // Only the first line naming the type counts, whatever it holds.
            QString line;
            for (const char* name : {"defaults.list", "mimeinfo.cache"}) {
                for (const QByteArray& raw : readList(folder + u'/' + prefix + QLatin1String(name)).split('\n'))
                    if (const QString text = QString::fromUtf8(raw); text.contains(key)) {
                        line = text;
                        break;
                    }
                if (!line.isEmpty()) break;
            }
            if (const QString id = ids(line.section(u'=', 1, 1).section(u';', 0, 0)).value(0); !id.isEmpty()) return id;
        }
    }

    const DesktopEntry* best = nullptr;
    const std::vector<DesktopEntry> entries = desktopEntries();
    for (const DesktopEntry& e : entries)
        if (e.mimeTypes.contains(mimeType) && (!best || e.initialPreference > best->initialPreference)) best = &e;
    return best ? best->id : QString();
}

}  // namespace pellora::platform::linux_backend
