/*
 * Picks a terminal program and runs a command in it, reporting the outcome through a callback.
 * find() prefers $TERMINAL, then walks kSearched, and startArguments() puts the command into the
 * form that program takes. open() searches on the calling thread, then gives later() the slower
 * part: starting the program and waiting to see whether it fails early. The callback gets nullopt
 * for success or a message for the user. unavailableReason() runs the same search, so it agrees
 * with what open() would find.
 */
#include "platform/linux/DesktopTerminal.h"

#include "platform/Programs.h"
#include "platform/linux/WatchedStart.h"

#include <QDir>
#include <QFileInfo>

namespace pellora::platform::linux_backend {

namespace {

// How each terminal takes the command to run, by its program name.
enum class Takes { dashDash, dashE, dashX, plain, weztermStart };

struct Known {
    const char* name;
    Takes takes;
};

// The common terminals in the order they are tried, and a few more that $TERMINAL may name.
// xdg-terminal-exec and x-terminal-emulator come first; Debian's alternative takes "-e".
constexpr Known kSearched[] = {
    {"xdg-terminal-exec", Takes::plain}, {"x-terminal-emulator", Takes::dashE}, {"gnome-terminal", Takes::dashDash},
    {"konsole", Takes::dashE},           {"xfce4-terminal", Takes::dashX},     {"kitty", Takes::plain},
    {"alacritty", Takes::dashE},         {"xterm", Takes::dashE},
};
// find() doesn't walk this table. Its rows only tell startArguments() how to pass the command when
// a program of that name was chosen.
constexpr Known kOthers[] = {
    {"mate-terminal", Takes::dashX}, {"terminator", Takes::dashX}, {"foot", Takes::plain},
    {"wezterm", Takes::weztermStart}, {"kgx", Takes::dashDash}, {"ptyxis", Takes::dashDash},
    {"qterminal", Takes::dashE},   {"urxvt", Takes::dashE},      {"st", Takes::dashE},
};

// Only the file name is compared, so /usr/bin/kitty matches "kitty". With the command {"top"},
// konsole gets {"-e", "top"} and wezterm gets {"start", "--", "top"}. A name in neither table
// keeps "-e".
QStringList startArguments(const QString& program, const QStringList& command) {
    const QString name = QFileInfo(program).fileName();
    Takes takes = Takes::dashE;  // the xterm convention, which Debian asks of every terminal
    for (const Known& k : kSearched)
        if (name == QLatin1String(k.name)) takes = k.takes;
    for (const Known& k : kOthers)
        if (name == QLatin1String(k.name)) takes = k.takes;
    switch (takes) {
    case Takes::dashDash: return QStringList{QStringLiteral("--")} + command;
    case Takes::dashE: return QStringList{QStringLiteral("-e")} + command;
    case Takes::dashX: return QStringList{QStringLiteral("-x")} + command;
    case Takes::plain: return command;
    case Takes::weztermStart: return QStringList{QStringLiteral("start"), QStringLiteral("--")} + command;
    }
    return command;
}

// $TERMINAL names a program (an absolute path, or a name looked up in PATH).
QString fromEnvironment() {
    const QString named = qEnvironmentVariable("TERMINAL").trimmed();
    // An unset or blank variable gives an empty path, which sends find() on to the table.
    if (named.isEmpty()) return {};
    return programs::find(named);
}

// What to install on this desktop, as its own terminal.
QString suggestedPackage() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    // The variable may be a colon-separated list, such as "ubuntu:GNOME", so the name is looked
    // for inside it rather than compared whole.
    if (desktop.contains(QLatin1String("GNOME")) || desktop.contains(QLatin1String("UNITY")))
        return QStringLiteral("gnome-terminal");
    if (desktop.contains(QLatin1String("KDE"))) return QStringLiteral("konsole");
    if (desktop.contains(QLatin1String("XFCE"))) return QStringLiteral("xfce4-terminal");
    if (desktop.contains(QLatin1String("MATE"))) return QStringLiteral("mate-terminal");
    if (desktop.contains(QLatin1String("LXQT"))) return QStringLiteral("qterminal");
    return QStringLiteral("xterm");
}

}  // namespace

DesktopTerminal::DesktopTerminal(std::chrono::milliseconds startGrace) : m_startGrace(startGrace) {}

std::optional<DesktopTerminal::Found> DesktopTerminal::find(const QStringList& command) {
    QString program = fromEnvironment();
    for (const Known& k : kSearched) {
        // Tested before each lookup, so a program from $TERMINAL skips the table and the first hit
        // in the table ends the search.
        if (!program.isEmpty()) break;
        program = programs::find(QString::fromLatin1(k.name));
    }
    if (program.isEmpty()) return std::nullopt;
    return Found{program, startArguments(program, command)};
}

QString DesktopTerminal::unavailableReason() {
    if (find({})) return {};
    return QStringLiteral("Terminal shortcuts need a terminal, and none is installed: install one "
                          "(sudo apt-get install %1), or set TERMINAL to the one you use.")
        .arg(suggestedPackage());
}

void DesktopTerminal::open(const QStringList& command, std::function<void(std::optional<QString>)> done) {
    const auto found = find(command);
    if (!found) {
        const QString reason = unavailableReason();
        // A missing terminal is reported through later() too, so the callback is reached the same
        // way as after a start.
        later<std::optional<QString>>([reason] { return reason; }, std::move(done));
        return;
    }
    const Found f = *found;
    // The task holds copies of the found program and the grace period, not a pointer to this
    // object.
    later<std::optional<QString>>(
        [f, grace = m_startGrace]() -> std::optional<QString> {
            const QString name = QFileInfo(f.program).fileName();
            const WatchedStart w = startWatched(f.program, f.arguments, grace, true, QDir::homePath());
            if (!w.started) return QStringLiteral("%1 couldn't be started.").arg(name);
            // No exit status means the terminal is still running after the grace period, and 0
            // that a client ended well; both count as opened.
            if (!w.exitStatus || *w.exitStatus == 0) return std::nullopt;
            const QString said = lastLine(w.standardError);
            // The terminal's own last line of error output is the better message. If xterm ends
            // with status 1 and prints nothing, the user reads "xterm stopped at once (status 1)."
            return said.isEmpty() ? QStringLiteral("%1 stopped at once (status %2).").arg(name).arg(*w.exitStatus) : said;
        },
        std::move(done));
}

}  // namespace pellora::platform::linux_backend
