#include "platform/linux/XdgWorkspace.h"

#include "platform/Programs.h"
#include "platform/SystemError.h"
#include "platform/linux/BrowserProfiles.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/HandOver.h"
#include "platform/linux/WatchedStart.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <optional>

#include <sys/stat.h>

namespace pellora::platform::linux_backend {

namespace {

ToolResult failed(const QString& reason) { return ToolResult{1, {}, reason.toUtf8()}; }

// The open command line taken apart.
struct OpenRequest {
    std::optional<QString> app;
    bool newInstance = false;
    QStringList targets;  // addresses and paths to open
    QStringList appArguments;  // after "--args"
};

// nullopt with `error` set when the command line is not one this workspace understands.
std::optional<OpenRequest> parse(const QStringList& arguments, QString& error) {
    OpenRequest r;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--args")) {
            r.appArguments = arguments.mid(i + 1);
            break;
        }
        if (a == QLatin1String("-a") || a == QLatin1String("-na") || a == QLatin1String("-an")) {
            if (i + 1 == arguments.size()) {
                error = QStringLiteral("open: option requires an argument -- a");
                return std::nullopt;
            }
            r.app = arguments[++i];
            if (a != QLatin1String("-a")) r.newInstance = true;
        } else if (a == QLatin1String("-n")) {
            r.newInstance = true;
        } else if (a.startsWith(u'-')) {  // also keeps a target from reading as an option
            error = QStringLiteral("open: unsupported option %1").arg(a);
            return std::nullopt;
        } else {
            r.targets << a;
        }
    }
    return r;
}

const QString kNoXdgOpen = QStringLiteral("xdg-open isn't available on this system (it comes with xdg-utils).");

void requireXdgOpen() {
    if (programs::find(QStringLiteral("xdg-open")).isEmpty()) throw SystemError(kNoXdgOpen);
}

// Hands one address or path to xdg-open. nullopt when it took it (or is still busy handing it
// over), else the reason it gave.
std::optional<QString> xdgOpen(const QString& target) {
    const QString program = programs::find(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return kNoXdgOpen;
    return handOver(program, {target}, QStringLiteral("xdg-open couldn't open %1.").arg(target));
}

}  // namespace

XdgWorkspace::XdgWorkspace(std::shared_ptr<RunningApps> runningApps) : m_runningApps(std::move(runningApps)) {}

ToolResult XdgWorkspace::open(const QStringList& arguments) {
    QString error;
    const auto request = parse(arguments, error);
    if (!request) return failed(error);

    if (!request->app) {
        if (request->targets.isEmpty()) return failed(QStringLiteral("open: nothing to open"));
        requireXdgOpen();
        for (const QString& target : request->targets)
            if (auto reason = xdgOpen(target)) return failed(*reason);
        return {};
    }

    const QString& name = *request->app;
    // Bringing a running application forward is what opening one alone means.
    if (m_runningApps && request->targets.isEmpty() && request->appArguments.isEmpty() && !request->newInstance) {
        if (auto reason = m_runningApps->open(name)) return failed(*reason);
        return {};
    }

    // The entry's file field codes are dropped, so the targets follow its own arguments, which is
    // where nearly every Exec line has them.
    if (auto reason = launchApplication(name, request->targets + request->appArguments)) return failed(*reason);
    return {};
}

ToolResult XdgWorkspace::runAppleScript(const QStringList&) {
    throw SystemError(QStringLiteral("AppleScript isn't available on this system."));
}

std::optional<QString> XdgWorkspace::openInDefaultBrowser(const QUrl& url) {
    return xdgOpen(url.toString(QUrl::FullyEncoded));
}

void XdgWorkspace::openLater(const QStringList& arguments, std::function<void(ToolResult)> done) {
    QString error;
    const auto request = parse(arguments, error);
    if (request && !request->app && !request->targets.isEmpty()) {
        // Only xdg-open, which touches nothing of the application, runs on the pool.
        const QStringList targets = request->targets;
        later<ToolResult>(
            [targets] {
                if (programs::find(QStringLiteral("xdg-open")).isEmpty()) return failed(kNoXdgOpen);
                for (const QString& target : targets)
                    if (auto reason = xdgOpen(target)) return failed(*reason);
                return ToolResult{};
            },
            std::move(done));
        return;
    }
    // Applications start here (their look-up uses the display); the outcome still comes later.
    ToolResult result;
    try {
        result = open(arguments);
    } catch (const SystemError& e) {
        result = failed(e.description());
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (done && app) QMetaObject::invokeMethod(app, [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
}

void XdgWorkspace::openInDefaultBrowserLater(const QUrl& url, std::function<void(std::optional<QString>)> done) {
    const QString target = url.toString(QUrl::FullyEncoded);
    later<std::optional<QString>>([target] { return xdgOpen(target); }, std::move(done));
}

QStringList XdgWorkspace::applicationNames() {
    QStringList names;
    // What the desktop's own menus list: helpers marked NoDisplay are no apps to the user.
    for (const auto& e : desktopEntries())
        if (!e.name.isEmpty() && !e.noDisplay) names << e.name;
    return names;
}

QStringList XdgWorkspace::browserNames() {
    // Each applications folder's modification time, in nanoseconds (-1: missing).
    std::vector<qint64> stamp;
    for (const QString& folder : applicationFolders()) {
        struct stat st {};
        stamp.push_back(::stat(QFile::encodeName(folder).constData(), &st) == 0
                            ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
                            : -1);
    }
    std::lock_guard lock(m_browsersMutex);
    if (stamp == m_browsersStamp) return m_browsers;
    QStringList names;
    for (const auto& e : desktopEntries())
        if (!e.noDisplay && !e.name.isEmpty() && e.categories.contains(QStringLiteral("WebBrowser"))) names << e.name;
    names.removeDuplicates();
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // A folder changed within the last moment may change again within the same clock tick, which
    // its time would not show: read it again next time.
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    const bool settled = std::all_of(stamp.begin(), stamp.end(), [now](qint64 t) { return t < now - 1000000000; });
    m_browsersStamp = settled ? std::move(stamp) : std::vector<qint64>{};
    m_browsers = names;
    return names;
}

std::optional<QStringList> XdgWorkspace::browserProfiles(const QString& browser) {
    const auto entry = browserEntry(browser);
    if (!entry) return std::nullopt;
    const auto profiles = linux_backend::browserProfiles(*entry);
    if (!profiles) return std::nullopt;
    QStringList names;
    for (const BrowserProfile& p : *profiles) names << p.name;
    return names;
}

std::optional<QString> XdgWorkspace::openInBrowserProfile(const QString& browser, const QString& profile,
                                                          const QString& address) {
    return linux_backend::openInBrowserProfile(browser, profile, address);
}

}  // namespace pellora::platform::linux_backend
