#include "assistant/ExecutorScripts.h"

#include "assistant/ChildProcess.h"
#include "assistant/Commands.h"
#include "assistant/FolderSearch.h"
#include "assistant/LauncherError.h"
#include "assistant/PersonalContext.h"
#include "assistant/Shell.h"
#include "core/ShownText.h"
#include "core/Text.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace pellora::Executor::detail {

namespace {

const QString kMenuPath = QStringLiteral(R"(menu 1 of menu item "New Window" of menu "File" of menu bar 1)");
const QString kActivateSafari = QStringLiteral(R"(tell application "Safari" to activate)");
const QString kListProfiles =
    QStringLiteral(R"(tell application "System Events" to tell process "Safari" to get name of every menu item of )") + kMenuPath;
const QStringList kClickProfile{
    QStringLiteral("on run argv"),
    QStringLiteral(R"(tell application "System Events" to tell process "Safari" to click menu item (item 1 of argv as integer) of )") +
        kMenuPath,
    QStringLiteral("delay 0.6"),
    QStringLiteral(R"(tell application "Safari" to set URL of front document to (item 2 of argv))"),
    QStringLiteral("end run"),
};

// Runs script lines with arguments for the Safari road; returns the trimmed output.
QString osa(const QStringList& lines, const QStringList& arguments) {
    QStringList command;
    for (const QString& line : lines) command << QStringLiteral("-e") << line;
    command += arguments;
    const platform::ToolResult r = workspace().runAppleScript(command);
    if (r.status == 0) return text::trimmed(text::utf8OrEmpty(r.standardOutput));
    const QString errors = text::utf8OrEmpty(r.standardError);
    if (errors.contains(QLatin1String("-1719")) || errors.contains(QLatin1String("not allowed assistive")) ||
        errors.contains(QLatin1String("-25211")))
        throw LauncherError::bad(
            QStringLiteral("Allow Pellora in System Settings \u25b8 Privacy & Security \u25b8 Accessibility, then retry."));
    throw LauncherError::bad(QStringLiteral("Safari: ") + text::trimmed(errors));
}

// A menu item's profile name: whitespace runs made single spaces, "New " and " Window" taken off.
QString displayName(const QString& item) {
    QString name = item.simplified();
    if (name.startsWith(QLatin1String("New "))) name.remove(0, 4);
    if (name.endsWith(QLatin1String(" Window"))) name.chop(7);
    return name.toLower();
}

// One word of the shell the terminal runs the line in, between single quotes.
QString singleQuoted(const QString& text) {
    return child_process::quotedWord(child_process::shellKind(child_process::loginShellCommand({}).first()), text);
}

QString joinedPorts(const std::vector<std::int64_t>& ports) {
    QStringList out;
    for (std::int64_t p : ports) out << QString::number(p);
    return out.join(u' ');
}

LauncherError noShortcut(const QString& name) {
    return LauncherError::bad(QStringLiteral("No runnable shortcut named \"") + name + u'"');
}

}  // namespace

void openInSafariProfile(const QString& profile, const QString& address) {
    osa({kActivateSafari}, {});
    QThread::msleep(300);  // Safari needs a moment in front before its menus can be read
    const QStringList items = osa({kListProfiles}, {}).split(QStringLiteral(", "), Qt::KeepEmptyParts);
    QStringList names;
    for (const QString& item : items) names << displayName(item);
    const qsizetype found = names.indexOf(profile.toLower());
    if (found < 0)
        throw LauncherError::bad(QStringLiteral("No Safari profile named \"") + profile + QStringLiteral("\". Found: ") +
                                 names.join(QStringLiteral(", ")));
    osa(kClickProfile, {QString::number(found + 1), address});
}

QString shortcutCommandLine(const Action& action) {
    if (!action.shortcut) throw noShortcut(QString());
    const QString& wanted = *action.shortcut;
    const auto context = ContextStore::load();
    std::optional<PersonalContext::Shortcut> shortcut;
    if (context && context->terminal_shortcuts)
        for (const auto& s : *context->terminal_shortcuts)
            if (s.name.toLower() == wanted.toLower()) {
                shortcut = s;
                break;
            }
    if (!shortcut || !shortcut->command) throw noShortcut(wanted);
    const PersonalContext::Shortcut& s = *shortcut;
    // Before anything is asked: without a terminal the answers would be for nothing.
    if (const QString missing = terminalMissing(); !missing.isEmpty()) throw LauncherError::bad(missing);

    // Only the remote command is under the command policy; the shortcut's own command is the user's.
    const QString remote = text::trimmed(action.remote.value_or(QString()));
    if (!remote.isEmpty()) {
        if (!s.remote.value_or(false)) throw LauncherError::bad(s.name + QStringLiteral(" can't run a command on the machine"));
        if (storedCommandPolicy() == CommandPolicy::off)
            throw LauncherError::bad(QStringLiteral("Running commands is turned off in Preferences \u203a Launcher"));
        const bool risky = action.risky.value_or(false) || matchesRiskPattern(remote);
        if (!Shell::confirm(s.name + QStringLiteral(": ") + remote, risky)) throw LauncherError::bad(QStringLiteral("Cancelled"));
    }

    const std::vector<std::int64_t> ports = action.ports.value_or(std::vector<std::int64_t>{});
    for (std::int64_t p : ports)
        if (p < 1 || p > 65535) throw LauncherError::bad(QStringLiteral("Invalid port"));

    QString line = *s.command;
    if (!remote.isEmpty()) line += u' ' + singleQuoted(remote);
    if (!ports.empty()) {
        if (s.forward.value_or(false)) line += QStringLiteral(" --forward ") + joinedPorts(ports);
        else if (s.port_args.value_or(false)) line += u' ' + joinedPorts(ports);
        else throw LauncherError::bad(s.name + QStringLiteral(" doesn't take ports"));
    } else if (s.port_args.value_or(false)) {
        throw LauncherError::bad(s.name + QStringLiteral(" needs a port"));
    }
    if (s.cwd) {
        const QString root = ContextStore::projectsRoot();
        const auto folder = FolderSearch::resolve(QDir::cleanPath(root + u'/' + *s.cwd));
        if (!folder) throw LauncherError::bad(QStringLiteral("Folder not found: ") + *s.cwd);
        line = QStringLiteral("cd ") + singleQuoted(*folder) + QStringLiteral(" && ") + line;
    }

    if (s.confirm.value_or(false)) {
        const auto& dialogs = platform::services().dialogs;
        platform::Dialogs::Question q;
        q.message = QStringLiteral("Run \"") + text::withVisibleControls(line) + QStringLiteral("\" in a terminal?");
        q.confirmTitle = QStringLiteral("Run");
        q.cancelTitle = QStringLiteral("Cancel");
        if (!dialogs || !dialogs->confirm(q)) throw LauncherError::bad(QStringLiteral("Cancelled"));
    }
    return line;
}

QStringList terminalCommand(const QString& line) {
    const QString shell = QFile::decodeName(child_process::loginShell());
    // The line goes to the shell as an argument of its own, never pasted into our script, and the
    // shell runs it itself, so that a "cd" in it still holds in the login shell left open after.
    // A shell whose manners aren't known here gets the line run by a POSIX one that then becomes it.
    switch (child_process::shellKind(QFile::encodeName(shell))) {
    case child_process::ShellKind::posix:
        return {shell, QStringLiteral("-l"), QStringLiteral("-c"), QStringLiteral("eval \"$1\"; exec \"$0\" -l"), shell, line};
    case child_process::ShellKind::fish:
        return {shell, QStringLiteral("-l"), QStringLiteral("-c"), QStringLiteral("eval $argv[1]; exec $argv[2] -l"), line, shell};
    case child_process::ShellKind::other: break;
    }
    return {QStringLiteral("/bin/sh"), QStringLiteral("-l"), QStringLiteral("-c"), QStringLiteral("eval \"$1\"; exec \"$0\" -l"),
            shell, line};
}

}  // namespace pellora::Executor::detail
