/*
 * Turns the .desktop files on disk into entries, picks the one a typed name means and starts its
 * program. A launch by name runs through the whole chain: the folders are listed in order of
 * precedence, their files are given ids and parsed, the name is matched against the result, and
 * the Exec line is split into a program and arguments for a detached process. Exec is decoded in
 * two stages, string escapes while parsing and quoting with field codes when the arguments are
 * asked for. Nothing is cached between calls, so a launch by name sees the files as they are then.
 */
#include "platform/linux/DesktopEntries.h"

#include "platform/Programs.h"
#include "platform/linux/XdgFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>

namespace pellora::platform::linux_backend {

namespace {

// The escapes of a desktop-entry string value (\s \n \t \r \\).
QString unescapeValue(const QString& v) {
    QString out;
    out.reserve(v.size());
    // One pass from the left, so an escaped backslash never joins the letter after it: \\n in the
    // file becomes a backslash and an n, not a line break.
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (v[i] != u'\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const QChar n = v[++i];
        if (n == u's') out += u' ';
        else if (n == u'n') out += u'\n';
        else if (n == u't') out += u'\t';
        else if (n == u'r') out += u'\r';
        else if (n == u'\\') out += u'\\';
        else out += QStringLiteral("\\") + n;  // kept for the Exec quoting rules
    }
    return out;
}

// The user's languages for "Name[xx_YY]": lang_COUNTRY, then lang.
QStringList localeKeys() {
    const QString name = QLocale::system().name();  // "en_US"
    QStringList keys;
    // The C locale has no translations to look for; the empty list leaves the untranslated values
    // in place.
    if (!name.isEmpty() && name != QLatin1String("C")) {
        keys << name;
        const auto underscore = name.indexOf(u'_');
        // "de_DE" gives de_DE and then de, so the regional translation is tried before the general
        // one.
        if (underscore > 0) keys << name.left(underscore);
    }
    return keys;
}

}  // namespace

QStringList applicationFolders() {
    QStringList folders{dataHome() + QStringLiteral("/applications")};
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts)) folders << d + QStringLiteral("/applications");
    // Flatpak's exports, for sessions whose XDG_DATA_DIRS was set without them.
    folders << dataHome() + QStringLiteral("/flatpak/exports/share/applications")
            << QStringLiteral("/var/lib/flatpak/exports/share/applications");
    // Keeps the first of equal paths, so a Flatpak folder already named in XDG_DATA_DIRS holds its
    // earlier place and precedence.
    folders.removeDuplicates();
    return folders;
}

std::optional<DesktopEntry> readDesktopEntry(const QString& file, const QString& id) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&f);
    QMap<QString, QString> values;
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            if (inGroup) break;  // only the first group counts
            // Groups ahead of [Desktop Entry] leave this false, and their keys are passed over.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup) continue;
        const auto eq = line.indexOf(u'=');
        // Drops lines without "=" and lines with nothing before it. Only the first "=" separates,
        // so "Exec=env A=1 app" keeps "env A=1 app" as its value.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        // Of a key written twice, the first value stands.
        if (!values.contains(key)) values.insert(key, line.mid(eq + 1).trimmed());
    }
    if (values.value(QStringLiteral("Type")) != QLatin1String("Application")) return std::nullopt;
    if (values.value(QStringLiteral("Hidden")) == QLatin1String("true")) return std::nullopt;

    DesktopEntry e;
    e.id = id;
    e.file = file;
    e.plainName = unescapeValue(values.value(QStringLiteral("Name")));
    e.name = e.plainName;
    for (const QString& lang : localeKeys()) {
        const QString key = QStringLiteral("Name[%1]").arg(lang);
        if (values.contains(key)) {
            e.name = unescapeValue(values.value(key));
            // The keys run from most to least specific, so the search ends at the first
            // translation present.
            break;
        }
    }
    e.genericName = unescapeValue(values.value(QStringLiteral("GenericName")));
    for (const QString& lang : localeKeys()) {
        const QString key = QStringLiteral("GenericName[%1]").arg(lang);
        if (values.contains(key)) {
            e.genericName = unescapeValue(values.value(key));
            break;
        }
    }
    // Only the string escapes are undone here; the quoting stays for execArguments. Four
    // backslashes inside quotes in the file become two here and one in the final argument.
    e.exec = unescapeValue(values.value(QStringLiteral("Exec")));
    e.icon = unescapeValue(values.value(QStringLiteral("Icon")));
    e.workingFolder = unescapeValue(values.value(QStringLiteral("Path")));
    e.startupWMClass = unescapeValue(values.value(QStringLiteral("StartupWMClass")));
    e.categories = unescapeValue(values.value(QStringLiteral("Categories"))).split(u';', Qt::SkipEmptyParts);
    e.mimeTypes = values.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    // A missing or non-numeric value gives 0, the same as the field's default.
    e.initialPreference = values.value(QStringLiteral("InitialPreference")).toInt();
    e.terminal = values.value(QStringLiteral("Terminal")) == QLatin1String("true");
    e.noDisplay = values.value(QStringLiteral("NoDisplay")) == QLatin1String("true");
    return e;
}

std::vector<DesktopFile> desktopFiles(const QString& folder) {
    // Far beyond any desktop's applications; a folder holding more is read to this point.
    constexpr int kMostEntries = 50000, kDeepest = 8;
    struct Folder {
        QString path, prefix;  // the folder, and what its entries' ids begin with
        int depth = 0;
    };
    std::vector<Folder> folders{{folder, QString(), 0}};
    std::vector<DesktopFile> out;
    int read = 0;
    // The list serves as a queue: subfolders found below are appended and visited later. It is
    // walked by index because growing the vector would invalidate iterators.
    for (std::size_t i = 0; i < folders.size() && read < kMostEntries; ++i) {
        const Folder in = folders[i];  // a copy: the list grows below
        QDirIterator it(in.path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        // The count runs across the whole tree and includes subfolders and files of other kinds.
        // hasNext comes first, so it only rises when there is an item to read.
        while (it.hasNext() && read++ < kMostEntries) {
            const QFileInfo info = it.nextFileInfo();
            const QString name = info.fileName();
            if (info.isDir()) {
                if (!info.isSymLink() && in.depth < kDeepest)
                    folders.push_back({info.filePath(), in.prefix + name + u'-', in.depth + 1});
            } else if (name.endsWith(QLatin1String(".desktop"))) {
                // The 8 characters cut off are ".desktop".
                out.push_back({in.prefix + name.chopped(8), info.filePath()});
            }
        }
    }
    // Where two files make one id ("kde-okular.desktop", "kde/okular.desktop"), the first path wins.
    std::sort(out.begin(), out.end(), [](const DesktopFile& a, const DesktopFile& b) { return a.file < b.file; });
    // Duplicate ids are still in the list; the caller has to take the first. "-" sorts before "/",
    // so of the two okular paths above kde-okular.desktop is that one.
    return out;
}

std::vector<DesktopEntry> desktopEntries() {
    std::vector<DesktopEntry> out;
    QSet<QString> seen;
    for (const QString& folder : applicationFolders()) {
        for (const DesktopFile& f : desktopFiles(folder)) {
            if (seen.contains(f.id)) continue;
            // Noted before the file is parsed, so an entry that yields nothing still claims its
            // id: a Hidden=true copy in the user's folder removes the system's application of that
            // id.
            seen.insert(f.id);
            if (auto e = readDesktopEntry(f.file, f.id)) out.push_back(std::move(*e));
        }
    }
    return out;
}

std::optional<QStringList> execArguments(const DesktopEntry& entry) {
    // Split by the quoting rules: spaces separate arguments; inside double quotes a backslash
    // escapes " ` $ and \ .
    QStringList raw;
    QString current;
    // hasArgument is kept apart from the text so that a quoted empty string ("") still counts as
    // an argument, while a run of blanks adds none.
    bool inQuotes = false, hasArgument = false;
    const QString& line = entry.exec;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes) {
            if (c == u'\\' && i + 1 < line.size() && QStringLiteral("\"`$\\").contains(line[i + 1])) {
                current += line[++i];
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            // A quote may open in the middle of a word and doesn't end it: a"b c"d is the single
            // argument "ab cd".
            inQuotes = true;
            hasArgument = true;
        } else if (c == u' ' || c == u'\t') {
            if (hasArgument) raw << current;
            current.clear();
            hasArgument = false;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    // The closing quote is missing, so where the last argument ends can't be known.
    if (inQuotes) return std::nullopt;
    if (hasArgument) raw << current;

    // Field codes are expanded after the splitting, so a name with blanks put in for %c stays
    // within one argument.
    QStringList args;
    for (const QString& a : raw) {
        if (a == QLatin1String("%f") || a == QLatin1String("%F") || a == QLatin1String("%u") || a == QLatin1String("%U") ||
            a == QLatin1String("%d") || a == QLatin1String("%D") || a == QLatin1String("%n") || a == QLatin1String("%N") ||
            a == QLatin1String("%v") || a == QLatin1String("%m"))
            continue;
        // The only code that makes two arguments, and only when it stands alone; without an icon
        // it makes none.
        if (a == QLatin1String("%i")) {
            if (!entry.icon.isEmpty()) args << QStringLiteral("--icon") << entry.icon;
            continue;
        }
        QString out;
        for (qsizetype i = 0; i < a.size(); ++i) {
            // A percent sign at the very end has no code after it and is kept.
            if (a[i] != u'%' || i + 1 == a.size()) {
                out += a[i];
                continue;
            }
            const QChar code = a[++i];
            if (code == u'%') out += u'%';
            else if (code == u'c') out += entry.name;
            else if (code == u'k') out += entry.file;
            // any other field code expands to nothing
        }
        args << out;
    }
    // The first argument is the program, so callers may use first() on a result without checking
    // it.
    if (args.isEmpty() || args.first().isEmpty()) return std::nullopt;
    return args;
}

namespace {

QStringList words(const QString& text) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.toLower().split(space, Qt::SkipEmptyParts);
}

// Whether the name's words are the first words of `full` ("firefox" of "Firefox ESR", not "fire").
bool beginsWithWords(const QString& full, const QStringList& wanted) {
    const QStringList have = words(full);
    // `full` must have more words than the name, which also keeps the comparison below from
    // reading past its end.
    if (wanted.isEmpty() || wanted.size() >= have.size()) return false;
    return std::equal(wanted.begin(), wanted.end(), have.begin());
}

// The name without its generic name at the end ("Chromium" of "Chromium Web Browser").
QString shortName(const QString& name, const QString& genericName) {
    // An empty result means there is no short form; findApplication has turned blank names away by
    // then, so it can't match one.
    if (genericName.isEmpty() || !name.endsWith(genericName, Qt::CaseInsensitive)) return {};
    return name.left(name.size() - genericName.size()).trimmed();
}

QString program(const DesktopEntry& e) {
    // Only the file name is compared, so "/usr/bin/firefox %u" answers to "firefox".
    const auto args = execArguments(e);
    return args ? QFileInfo(args->first()).fileName() : QString();
}

}  // namespace

ApplicationMatch findApplication(const QString& name, const std::vector<DesktopEntry>& entries) {
    const QString wanted = name.toLower();
    // Returns a copy of the first entry that passes, so among equals the order of `entries`
    // decides, which from desktopEntries is folder precedence.
    const auto first = [&](auto&& test) -> std::optional<DesktopEntry> {
        const auto it = std::find_if(entries.begin(), entries.end(), test);
        return it == entries.end() ? std::nullopt : std::optional<DesktopEntry>(*it);
    };
    // Must come before the comparisons: an empty name would equal the empty program of an entry
    // without a usable Exec, or an unset StartupWMClass.
    if (wanted.trimmed().isEmpty()) return {std::nullopt, QStringLiteral("Unable to find application named '%1'").arg(name)};
    if (auto e = first([&](const DesktopEntry& e) { return e.name.toLower() == wanted || e.plainName.toLower() == wanted; }))
        return {e, {}};
    // Each test goes through the whole list before the next begins, so a full name late in the
    // list beats an id or program early in it. These exact tests also find entries that menus
    // leave out.
    if (auto e = first([&](const DesktopEntry& e) { return e.id.toLower() == wanted; })) return {e, {}};
    if (auto e = first([&](const DesktopEntry& e) { return program(e).toLower() == wanted; })) return {e, {}};

    // A shorter name than the entry's own: only where it leaves no doubt.
    const QStringList wantedWords = words(name);
    // Points into the caller's vector, which outlives this call; what is returned is a copy.
    std::vector<const DesktopEntry*> candidates;
    for (const auto& e : entries) {
        if (e.noDisplay) continue;
        const bool matches = beginsWithWords(e.name, wantedWords) || beginsWithWords(e.plainName, wantedWords) ||
                             shortName(e.name, e.genericName).toLower() == wanted ||
                             e.startupWMClass.toLower() == wanted;
        if (matches) candidates.push_back(&e);
    }
    // With "Firefox ESR" and "Firefox Nightly" installed, "firefox" fits both, and the answer is
    // an error listing the two rather than a guess.
    if (candidates.size() == 1) return {*candidates.front(), {}};
    if (candidates.empty()) return {std::nullopt, QStringLiteral("Unable to find application named '%1'").arg(name)};
    QStringList names;
    for (const DesktopEntry* e : candidates) names << e->name;
    return {std::nullopt, QStringLiteral("Several applications could be meant by '%1': %2").arg(name, names.join(QStringLiteral(", ")))};
}

std::optional<QString> launchApplication(const QString& name, const QStringList& extraArguments) {
    const auto found = findApplication(name, desktopEntries());
    if (!found.entry) return found.error;
    return launchEntry(*found.entry, extraArguments);
}

std::optional<QString> launchEntry(const DesktopEntry& entry, const QStringList& extraArguments) {
    if (entry.terminal) return QStringLiteral("%1 runs in a terminal; open it from a terminal instead.").arg(entry.name);
    const auto exec = execArguments(entry);
    if (!exec) return QStringLiteral("The desktop entry of %1 has no usable Exec line.").arg(entry.name);
    // No shell: nothing in the entry or the arguments is interpreted by one.
    QProcess process;
    process.setProgram(programs::find(exec->first()));
    // The extra arguments are added after the field codes were expanded, so a "%u" or a quote in
    // them reaches the program unchanged.
    process.setArguments(exec->mid(1) + extraArguments);
    // An entry without a Path leaves this empty, and the program then starts in Pellora's own
    // current folder.
    process.setWorkingDirectory(entry.workingFolder);
    process.setProcessEnvironment(programs::childEnvironment());
    // Detached, so the program outlives this QProcess and Pellora itself. Success means only that
    // it started; how it ends later isn't seen here.
    if (process.program().isEmpty() || !process.startDetached())
        return QStringLiteral("%1 couldn't be started (%2).").arg(entry.name, exec->first());
    return std::nullopt;
}

}  // namespace pellora::platform::linux_backend
