#include "launcher/AppLookup.h"

#include "tasks/MacControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTextStream>

namespace pellora {

namespace {

struct State {
    QHash<QString, AppLookup::App> cache;
    AppLookup::RunningAppSource running;
    QStringList folders;
};

State& state() {
    static State s;
    return s;
}

// One desktop entry: its shown name (as written in the file), its id and its icon name.
struct Entry {
    QString path;
    QString name;
    QString stem;
    QString icon;
};

std::optional<Entry> readEntry(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    Entry e;
    e.path = path;
    e.stem = QFileInfo(path).completeBaseName();
    bool inMain = false;
    QString type;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            if (inMain) break;
            inMain = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMain) continue;
        const int eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Name")) e.name = value;
        else if (key == QStringLiteral("Icon")) e.icon = value;
        else if (key == QStringLiteral("Type")) type = value;
    }
    if (type != QStringLiteral("Application")) return std::nullopt;
    if (e.name.isEmpty()) e.name = e.stem;
    return e;
}

QIcon iconOf(const Entry& e) {
    if (e.icon.isEmpty()) return {};
    if (QFileInfo(e.icon).isAbsolute()) return QIcon(e.icon);
    return QIcon::fromTheme(e.icon);
}

// The running application the text names, by the task tools' rule.
std::optional<AppLookup::App> runningAppOf(const QString& text) {
    const auto app = MacControl::runningApp(text);
    if (!app || app->bundlePath.isEmpty()) return std::nullopt;
    const auto entry = readEntry(app->bundlePath);
    return AppLookup::App{app->name.isEmpty() ? text : app->name, entry ? iconOf(*entry) : QIcon()};
}

}  // namespace

QStringList AppLookup::folders() {
    if (!state().folders.isEmpty()) return state().folders;
    // The user's folder comes first in the standard list; it is searched last.
    QStringList list = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (list.removeAll(user) > 0) list.append(user);
    return list;
}

void AppLookup::setFolders(const QStringList& folders) { state().folders = folders; }

void AppLookup::setRunningAppSource(RunningAppSource source) { state().running = std::move(source); }

void AppLookup::reset() { state() = State{}; }

std::optional<AppLookup::App> AppLookup::find(const QString& text) {
    auto& cache = state().cache;
    if (auto it = cache.constFind(text); it != cache.constEnd()) return *it;
    auto found = lookup(text);
    if (found) cache.insert(text, *found);
    return found;
}

std::optional<AppLookup::App> AppLookup::lookup(const QString& text) {
    if (auto app = state().running ? state().running(text) : runningAppOf(text)) return app;

    std::vector<Entry> candidates;
    for (const QString& folder : folders()) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable))
            if (auto e = readEntry(dir.filePath(name))) candidates.push_back(*e);
    }
    const QString key = text.toLower();
    auto result = [](const Entry& e) { return App{e.name, iconOf(e)}; };
    for (const auto& e : candidates)
        if (e.name.toLower() == key || e.stem.toLower() == key) return result(e);
    for (const auto& e : candidates)
        if (e.name.toLower().contains(key) || e.stem.toLower().contains(key)) return result(e);
    return std::nullopt;
}

}  // namespace pellora
