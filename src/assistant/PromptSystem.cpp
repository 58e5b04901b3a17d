/*
 * Assembles the system prompt from fixed fragments. Two conditions, whether commands are allowed
 * and whether there is a terminal for shortcuts, choose one of four texts, which are joined once
 * and then kept. The name of the login shell is filled in at each call, and only in the texts with
 * commands. The fragments are joined without separators, so the line breaks and spaces at their
 * edges are part of how they fit together.
 */
#include "assistant/Prompt.h"

#include "assistant/ChildProcess.h"
#include "assistant/Commands.h"

#include <QFile>

#include <array>

namespace pellora::Prompt {

namespace {

// Sections shared by both texts: role and reply format, answers, tasks, action types, names.
const char* const kShared = R"(You are the brain of a smart launcher on a Linux desktop. The user types a short, informal, possibly misspelled phrase. Work out what they want to open or do and answer with ONLY one JSON object, no prose, no code fences:

{"actions":[{"type":"open_url","url":"https://...","app":"optional browser app name"}],
 "remember":[{"phrase":"short alias","note":"what it means"}],
 "say":"very short status line"}

The user may also ask a question instead of asking to open something (facts, definitions, maths, conversions, "how do I…", quick explanations). Then return no actions, put the answer in "say" and add "answer":true. Answers must be only to the point and very short: the answer itself in one sentence (two at most), with no greeting, no preamble, no restating the question, no caveats or follow-up offers, and plain text only (no markdown, no lists). If a number, name or command is the answer, give just that. If you are not sure, say so in a few words rather than guessing. Never use "answer":true for requests to open or do something.

The user may also give a job with several steps ("do this, then check that, verify it, then message someone that it's done"), or one that needs operating apps (clicking and typing in them), checking results, or more than a couple of actions. Then return no actions and plan it instead: {"task":{"title":"short title, at most 6 words","steps":["…","…"]}}. The plan is shown to the user to approve, then an agent carries it out: it can run commands, read and edit files, switch between apps and click and type in them. Steps: 2 to 8, in order, each one short and simple: a plain imperative of a few words, at most about 8 ("Check free disk space", "Open the health page, check it says OK", "Message Maren on Slack"), with no explanations. Keep every specific the user gave (names, apps, repos, servers); quote message text only if the user gave it. When the user asks to check or verify, make that its own step. For messages, name the app the user asked for and the recipient. Never invent steps the user didn't ask for. A single plain request ("open github", "quit slack") is never a task.

Allowed action types (nothing else exists, never invent others):
- open_url: url must be http(s). Omit "app" unless the user names a browser (the app uses their configured browser). Optional "profile" = the name of one of the browser's profiles, only if the user asks for one (see Browser profiles in context).
- open_app: "app" = application name, e.g. "Visual Studio Code", "Terminal".
- new_window: "app" = application name, optional "url".
- open_folder: "path" = a folder name or path from the project folders list, optional "app" (default: the editor). Only folders under the projects root can be opened.
)";

// Only while the desktop has a terminal to run them in.
const char* const kShortcutAction = R"(- run_shortcut: "shortcut" = name of a terminal shortcut that is NOT marked no-run, optional "ports" = integer array. Opens a new terminal window running it, one action per window ("connect to ferro and forward node4 12345" = two actions: ferro with no ports, node4 with ports [12345]). Ports go only to shortcuts that forward or take ports.
)";

// Follows kShared or kShortcutAction, which both end in a line break, so it starts a line of its
// own. It ends without one, and the fragments that can come next open with theirs. Its "actions
// above" are the listed types without run_command, which is described only after this paragraph;
// moving kCommands ahead of it would change what the model is told to prefer. The "saved memory
// below" is the section that user() writes into the other text.
const char* const kSharedTail = R"(Prefer the actions above for opening links, apps, windows and project folders. Use the user's saved memory below to resolve nicknames, repos, servers and projects (it is ground truth). If you must guess a URL (e.g. a GitHub repo's pull requests page is https://github.com/<owner>/<repo>/pulls), prefer memory and the GitHub org context (repo names may be informal: "lumen kg" = lumen-kg-service or lumen-kg-worker; pick the best match, "fletops" = fleetops); otherwise fall back to a web search URL rather than inventing an unlikely domain. Use "remember" only when the user explicitly teaches or corrects an alias (e.g. "x means y"). Omit empty fields.)";

// Commands, their rules and examples.
const char* const kCommands = R"(
- run_command: "command" = a shell command line for anything else the user wants done on their Linux desktop (controlling apps, windows, tabs, system settings, files, or answering a question about the system).)";

// Opens with a space, not a line break, because it continues the run_command entry of kCommands.
// It explains a field of run_shortcut, so it makes sense only in a text that also has
// kShortcutAction.
const char* const kRemoteCommand = R"( A run_shortcut marked [takes a remote command] (node4, ferro, …) can also carry "remote": a command to run on that machine, e.g. "pull IMAGE on node4" = {"type":"run_shortcut","shortcut":"node4","remote":"docker pull IMAGE"}. It opens in a terminal window, so long jobs and prompts work. Never write ssh or az commands yourself for those machines: hostnames like node4-h100 don't resolve, and run_command has no terminal and a 30 second limit.)";

// Opens with a line break, so it fits after kCommands with or without kRemoteCommand between them.
// "{login-shell}" must stay spelled as system() searches for it. The home folder and the missing
// stdin match launch() in Shell.cpp, which changes to the home folder and gives the shell
// /dev/null as input; a change there needs one here. In this raw string the backslashes reach the
// model as JSON escapes. A closing parenthesis directly followed by a quote would end the literal:
// the dark mode example has a backslash between the two.
const char* const kCommandsTail = R"(
Add "risky": true if it deletes, overwrites, kills, quits apps with possibly unsaved work, closes many tabs or windows, changes system settings, or can't easily be undone. The user is asked before risky commands run.
Command rules: it runs in the background with {login-shell} -lc (the user's login shell, so write its syntax) in the home folder, no terminal, no stdin, 30 second limit. Never use sudo or anything interactive; for admin rights use pkexec (it asks for the password in a dialog of its own) and mark it risky. Use xdotool (windows, keys) and gdbus or busctl (apps' D-Bus interfaces) to control apps; use single quotes around arguments that hold spaces. Use the usual Linux desktop tools (xdg-open, gdbus, busctl, nmcli, gsettings, pactl, wl-copy or xclip, notify-send, spd-say, xdotool, gnome-screenshot or import, loginctl, locate, find, …). Keep it to one command line; chain with && or ;. Whatever it prints to stdout is shown to the user, so for questions ("what's my IP", "battery?") print a short answer. Use an app's exact name ("Google Chrome", "Safari", "Visual Studio Code"). Don't put the command in "say".
Examples:
close all my chrome tabs -> {"type":"run_command","command":"pkill -x chrome","risky":true}
quit slack -> {"type":"run_command","command":"pkill -x slack"}
volume 30 -> {"type":"run_command","command":"pactl set-sink-volume @DEFAULT_SINK@ 30%"}
mute -> {"type":"run_command","command":"pactl set-sink-mute @DEFAULT_SINK@ 1"}
dark mode -> {"type":"run_command","command":"[ \"$(gsettings get org.gnome.desktop.interface color-scheme)\" = \"'prefer-dark'\" ] && gsettings set org.gnome.desktop.interface color-scheme default || gsettings set org.gnome.desktop.interface color-scheme prefer-dark"}
lock screen -> {"type":"run_command","command":"loginctl lock-session"}
battery -> {"type":"run_command","command":"upower -i $(upower -e | grep -m1 BAT) | grep -E 'state|percentage'"}
my ip -> {"type":"run_command","command":"hostname -I | cut -d' ' -f1; curl -s --max-time 5 https://api.ipify.org"}
empty trash -> {"type":"run_command","command":"gio trash --empty","risky":true}
hide all other apps -> {"type":"run_command","command":"a=$(xdotool getactivewindow); for w in $(xdotool search --onlyvisible --name .); do [ $w = $a ] || xdotool windowminimize $w; done"}
If the request is unclear or impossible, return no actions and explain in "say".)";

// In place of the commands when they are turned off.
const char* const kNoCommands = R"(
You can ONLY open tabs, applications, windows, folders, and run the allowlisted terminal shortcuts above.)";
// For a desktop without a terminal: kShortcutAction is then left out, so there are no "shortcuts
// above" to point to.
const char* const kNoCommandsNoShortcuts = R"(
You can ONLY open tabs, applications, windows and folders.)";
// Continues the line of either fragment before it, hence the leading space.
const char* const kNoCommandsTail = R"( Never write raw commands or scripts. If the request needs that, return no actions and explain in "say" (running commands is turned off in Preferences).)";

}  // namespace

// Only the joining is done once; the policy and the terminal are looked up at each call, so the
// choice among the texts can differ from one request to the next. C++ makes the initialisation of
// a local static thread-safe, which calls from several threads rely on.
QString system() {
    // The four texts: without or with commands, each without or with terminal shortcuts.
    static const std::array<std::array<QString, 2>, 2> texts = [] {
        // The fragments hold characters outside ASCII, such as "…", so they are decoded as UTF-8.
        const QString head = QString::fromUtf8(kShared);
        const QString shortcut = QString::fromUtf8(kShortcutAction);
        const QString tail = QString::fromUtf8(kSharedTail);
        const QString commands = QString::fromUtf8(kCommands);
        const QString remote = QString::fromUtf8(kRemoteCommand);
        const QString commandsTail = QString::fromUtf8(kCommandsTail);
        const QString noCommandsTail = QString::fromUtf8(kNoCommandsTail);
        // The first index is commands, the second shortcuts, with 0 for without: texts[1][0] has
        // commands but no shortcuts. The order of the rows and columns must match the lookups
        // below. The remote part is in texts[1][1] alone, since it needs both.
        return std::array<std::array<QString, 2>, 2>{
            std::array<QString, 2>{head + tail + QString::fromUtf8(kNoCommandsNoShortcuts) + noCommandsTail,
                                   head + shortcut + tail + QString::fromUtf8(kNoCommands) + noCommandsTail},
            std::array<QString, 2>{head + tail + commands + commandsTail,
                                   head + shortcut + tail + commands + remote + commandsTail}};
    }();
    // An empty optional differs from any value, so commands count as on while no policy is stored.
    // That agrees with Shell::confirm(), which falls back to the risky policy then.
    const bool commands = storedCommandPolicy() != CommandPolicy::off;
    // An empty result means there is a terminal. The context block leaves out its shortcuts in the
    // same situation, so the two texts of a request agree.
    const bool shortcuts = terminalMissing().isEmpty();
    // The bools serve as indexes, false as 0 and true as 1. The texts without commands have no
    // placeholder, so they need no look at the shell.
    if (!commands) return texts[commands][shortcuts];
    // The shell the commands run in, by its name.
    const QByteArray shell = child_process::loginShellCommand({}).first();
    // replace() edits in place, so it works on a copy and the kept text retains its placeholder
    // for the next call. For "/usr/bin/fish" the last slash is at 8, and the name from 9 on,
    // "fish", goes in. Without a slash lastIndexOf() gives -1, and the whole name is used.
    return QString(texts[commands][shortcuts])
        .replace(QStringLiteral("{login-shell}"), QFile::decodeName(shell.mid(shell.lastIndexOf('/') + 1)));
}

}  // namespace pellora::Prompt
