// The running applications: listing them with their windows, finding one by a loose name, and
// opening one.

#include "tasks/MacControl.h"

#include "assistant/LauncherError.h"
#include "tasks/MacControlShared.h"

#include <algorithm>

namespace pellora::MacControl {

using platform::RunningApp;

namespace {

std::vector<RunningApp> regularApps() {
    const auto apps = platform::services().runningApps;
    if (!apps) return {};
    return apps->regularApps();
}

// The titles of the application's windows: its window list, else its front window.
QStringList windowTitles(const std::shared_ptr<platform::Accessibility>& ax, qint64 pid) {
    const auto axApp = ax->application(pid);
    axApp->setMessagingTimeout(1);
    auto list = windows(axApp);
    if (list.empty()) {
        if (auto front = frontWindow(axApp)) list.push_back(front);
    }
    QStringList titles;
    for (const auto& window : list) {
        const QString title = string(window, QStringLiteral("AXTitle")).value_or(QString());
        if (title.isEmpty()) continue;
        titles.append(u'"' + title + u'"');
        if (titles.size() == 6) break;
    }
    return titles;
}

// Whether the application is among the regular ones the listing shows.
bool isListed(const RunningApp& app) {
    if (!app.regular) return false;
    const auto apps = regularApps();
    return std::any_of(apps.begin(), apps.end(), [&](const RunningApp& a) { return a.pid == app.pid; });
}

}  // namespace

QString listApps() {
    const auto front = detail::frontmost();
    const auto ax = platform::services().accessibility;
    const bool trusted = ax && ax->isTrusted();

    QStringList lines;
    for (const auto& app : regularApps()) {
        QString line = QStringLiteral("- ");
        line += !app.name.isEmpty() ? app.name : !app.bundleID.isEmpty() ? app.bundleID : QStringLiteral("?");
        if (front && front->pid == app.pid) line += QStringLiteral(" (frontmost)");
        if (trusted) {
            const QStringList titles = windowTitles(ax, app.pid);
            if (!titles.isEmpty()) line += QStringLiteral(": ") + titles.join(QStringLiteral(", "));
        }
        lines.append(line);
    }
    QString text = QStringLiteral("Running apps");
    if (trusted) text += QStringLiteral(" and their windows");
    return text + QStringLiteral(":\n") + lines.join(u'\n');
}

std::optional<RunningApp> runningApp(const std::optional<QString>& name) {
    const QString wanted = detail::trimSpaces(name.value_or(QString())).toLower();
    if (wanted.isEmpty()) return detail::frontmost();
    const auto apps = regularApps();
    for (const auto& app : apps) {
        if (!app.name.isEmpty() && app.name.toLower() == wanted) return app;
        if (!app.bundleID.isEmpty() && app.bundleID.toLower() == wanted) return app;
    }
    for (const auto& app : apps) {
        if (!app.name.isEmpty() && app.name.toLower().contains(wanted)) return app;
    }
    return std::nullopt;
}

QString openApp(const QString& name) {
    const auto found = runningApp(name);
    QString target = found && !found->name.isEmpty() ? found->name : name;

    const auto apps = platform::services().runningApps;
    if (!apps) throw LauncherError::bad(QStringLiteral("Couldn't open %1: opening apps isn't available on this system.").arg(target));
    if (const QString reason = apps->unavailableReason(); !reason.isEmpty())
        throw LauncherError::bad(QStringLiteral("Couldn't open %1: %2").arg(target, reason));
    // A shorter name than the installed application's own ("Firefox" for "Firefox ESR") waits for
    // the application under its own name.
    if (!found) target = apps->appName(name);
    if (const auto failure = apps->open(target))
        throw LauncherError::bad(QStringLiteral("Couldn't open %1: %2").arg(target, failure->trimmed()));

    const QString wanted = target.toLower();
    for (int check = 0; check < 30; ++check) {
        const auto front = apps->frontmost();
        // In front and listed: the agent's next look at the app (its elements, a click) finds it.
        // A splash or helper window can be in front before the application has a window of its own.
        if (front && front->name.toLower() == wanted && isListed(*front)) {
            pause(400);
            return (!front->name.isEmpty() ? front->name : target) + QStringLiteral(" is now frontmost.");
        }
        pause(150);
    }
    return QStringLiteral("Opened %1, but it didn't come to the front; check with list_apps.").arg(target);
}

}  // namespace pellora::MacControl
