#include "platform/linux/MprisPlayersOwner.h"

#include "platform/Programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pellora::platform::linux_backend {

namespace {

QByteArray head(const QString& file, qint64 limit = 64 * 1024) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(limit);
}

// "name=" of the [Application] group of a Flatpak's sandbox description.
QString flatpakInfoName(const QByteArray& info) {
    bool inGroup = false;
    for (const QByteArray& raw : info.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Application]";
            continue;
        }
        if (inGroup && line.startsWith("name=")) return QString::fromUtf8(line.mid(5)).trimmed();
    }
    return {};
}

// The program an entry's Exec starts, past an "env VAR=value …" prefix, found on PATH when it is
// a bare name, its links followed.
QString entryProgram(const DesktopEntry& entry) {
    const auto args = execArguments(entry);
    if (!args) return {};
    qsizetype i = 0;
    if (QFileInfo(args->at(0)).fileName() == QLatin1String("env")) {
        for (i = 1; i < args->size() && (args->at(i).contains(u'=') || args->at(i).startsWith(u'-')); ++i) {}
    }
    if (i >= args->size()) return {};
    QString program = args->at(i);
    // Only matched against, never started: an absolute path counts even where nothing is there now.
    if (!program.contains(u'/')) program = programs::find(program);
    else if (!program.startsWith(u'/')) return {};
    if (program.isEmpty()) return {};
    const QString canonical = QFileInfo(program).canonicalFilePath();
    return canonical.isEmpty() ? program : canonical;
}

bool sharedFolder(const QString& folder) {
    static const QStringList shared{"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/games", "/snap/bin"};
    return shared.contains(folder);
}

QString snapEntry(const QString& snap, const std::vector<DesktopEntry>& entries) {
    for (const auto& e : entries)
        if (e.id == snap + u'_' + snap) return e.id;
    for (const auto& e : entries)
        if (e.id.startsWith(snap + u'_')) return e.id;
    return snap + u'_' + snap;
}

}  // namespace

QString appIDOfProcess(const QString& procFolder, const std::vector<DesktopEntry>& entries) {
    if (const QString id = flatpakInfoName(head(procFolder + QStringLiteral("/root/.flatpak-info"))); !id.isEmpty()) return id;

    const QString cgroup = QString::fromUtf8(head(procFolder + QStringLiteral("/cgroup")));
    static const QRegularExpression flatpakScope(QStringLiteral("app-flatpak-([A-Za-z0-9_.-]+)-\\d+\\.scope"));
    if (const auto m = flatpakScope.match(cgroup); m.hasMatch()) return m.captured(1);

    QString exe = QFile::symLinkTarget(procFolder + QStringLiteral("/exe"));
    // A binary replaced by an update while it runs.
    if (exe.endsWith(QLatin1String(" (deleted)"))) exe.chop(10);

    static const QRegularExpression snapScope(QStringLiteral("/snap\\.([a-z0-9-]+)\\."));
    static const QRegularExpression snapPath(QStringLiteral("^/snap/([a-z0-9-]+)/"));
    if (const auto m = snapScope.match(cgroup); m.hasMatch()) return snapEntry(m.captured(1), entries);
    if (const auto m = snapPath.match(exe); m.hasMatch()) return snapEntry(m.captured(1), entries);

    if (exe.isEmpty()) return {};
    const QFileInfo program(exe);
    const DesktopEntry* byName = nullptr;
    const DesktopEntry* byFolder = nullptr;
    for (const auto& e : entries) {
        const QString started = entryProgram(e);
        if (started.isEmpty()) continue;
        if (started == exe) return e.id;
        const QFileInfo info(started);
        if (!byName && info.fileName() == program.fileName()) byName = &e;
        if (!byFolder && info.path() == program.path() && !sharedFolder(program.path())) byFolder = &e;
    }
    if (byName) return byName->id;
    if (byFolder) return byFolder->id;
    return {};
}

}  // namespace pellora::platform::linux_backend
