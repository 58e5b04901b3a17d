/*
 * Reads the arguments once from left to right, matching each against Pellora's own options and
 * then the tables of Qt's names. The first one that fits nowhere ends the walk with a refusal.
 * Help and version are only noted on the way and printed after the loop, so "--help --bogus" is
 * refused and prints no usage.
 */
#include "CommandLine.h"

#include "core/BuildInfo.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace pellora::command_line {

namespace {

// Qt's own options, with one dash or two; those in kQtValued take the next argument as their value.
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "testability"};
constexpr std::string_view kQtValued[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                          "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "session",
                                          "style", "stylesheet", "display", "name", "visual"};
// Compared with the "=" included; the bare names are in kQtValued, where the value is the next
// argument.
constexpr std::string_view kQtJoined[] = {"style=", "stylesheet="};

constexpr const char* kUsage =
    "Usage: pellora [--help | --version]\n"
    "Starts Pellora in the tray, or opens the launcher of the Pellora already running.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Qt's standard options (such as -platform or -style) are taken as well.\n";

template <std::size_t N>
bool among(std::string_view name, const std::string_view (&names)[N]) {
    for (std::string_view n : names)
        if (name == n) return true;
    return false;
}

// Says why `argument` is refused (`before` it, quoted, `after` it) and where the options are.
int refuse(const char* before, const char* argument, const char* after) {
    std::fprintf(stderr, "%s\"%s\"%s\n\"pellora --help\" lists the options.\n", before, argument, after);
    return 2;
}

}  // namespace

std::optional<int> answer(int argc, char** argv) {
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            help = true;
            continue;
        }
        if (argument == "--version") {
            version = true;
            continue;
        }
        // The size test also refuses "" and a lone "-", and lets the next line read argument[1].
        if (argument.size() < 2 || argument[0] != '-') return refuse("Pellora doesn't take the argument ", argv[i], ".");
        std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
        if (among(name, kQtFlags)) continue;
        if (among(name, kQtValued)) {
            // The value is skipped unread: in "-title --help" the second word is a title. With no
            // value left, i has reached argc and argv[i - 1] is the option itself.
            if (++i == argc) return refuse("The option ", argv[i - 1], " needs a value.");
            continue;
        }
        // "style=fusion" is cut to "style=". Without a "=", npos + 1 wraps to 0 and the empty name
        // matches nothing.
        if (among(name.substr(0, name.find('=') + 1), kQtJoined)) continue;
        return refuse("Pellora doesn't know the option ", argv[i], ".");
    }
    // Tested before version, so help wins when both are given, in either order.
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version) {
        std::printf("Pellora %s\n", build::version);
        return 0;
    }
    return std::nullopt;
}

}  // namespace pellora::command_line
