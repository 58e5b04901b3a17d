#include "platform/linux/XdgWorkspace.h"

#include "platform/SystemError.h"
#include "platform/linux/DesktopEntries.h"

#include <QProcess>
#include <QStandardPaths>

#include <optional>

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

void requireXdgOpen() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        throw SystemError(QStringLiteral("xdg-open isn't available on this system."));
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
            if (!QProcess::startDetached(QStringLiteral("xdg-open"), {target}))
                return failed(QStringLiteral("xdg-open couldn't be started for %1").arg(target));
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

bool XdgWorkspace::openInDefaultBrowser(const QUrl& url) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

QStringList XdgWorkspace::applicationNames() {
    QStringList names;
    for (const auto& e : desktopEntries())
        if (!e.name.isEmpty()) names << e.name;
    return names;
}

}  // namespace pellora::platform::linux_backend
