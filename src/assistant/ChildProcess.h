#pragma once

// Starting the outside programs the assistant uses: the login shell that commands and tool
// look-ups run in, the environment they get, and one run of a program with its output collected.

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pellora::child_process {

// What the AI command-line tools get after the added folders when the application has no PATH.
inline constexpr const char* toolFallbackPath = "/usr/bin:/bin";
// What shell commands get after the added folders when the application has no PATH.
inline constexpr const char* commandFallbackPath = "/usr/bin:/bin:/usr/sbin:/sbin";

// The user's temporary folder: the platform's, else the system's.
QString temporaryFolder();

// A wait status as the exit status, or the number of the signal that ended the process.
int terminationStatus(int waitStatus);

// An absolute path to a file this process may execute.
bool isExecutableFile(const QByteArray& path);

// The user's login shell: the password database's entry, else $SHELL, else /bin/sh (each only
// while it is an executable file at an absolute path).
QByteArray loginShell();

// Tests set the login shell here in place of the user's; nullopt: the user's again.
void setLoginShellForTesting(std::optional<QByteArray> shell);

// How a shell reads a command line: the POSIX family (sh, bash, zsh, dash, ksh …), fish, or one
// whose manners aren't known here (csh, tcsh, nu …).
enum class ShellKind { posix, fish, other };
ShellKind shellKind(const QByteArray& shell);

// `text` as one word of that shell, between single quotes: in a POSIX shell a quote becomes '\'';
// fish also reads backslashes inside single quotes, so there both are escaped.
QString quotedWord(ShellKind kind, const QString& text);

// The program and arguments that run `commandLine` as a login shell of the user's does: the user's
// POSIX shell or fish with "-l -c"; for another shell, whose options and language differ, /bin/sh
// as a login shell (so ~/.profile still sets up PATH).
QByteArrayList loginShellCommand(const QByteArray& commandLine);

// A marker for framedLoginShellCommand, of this run's own: no profile or command prints it by chance.
QByteArray newFrameMarker();

// The program and arguments that run `commandLine` as loginShellCommand does, with what it prints framed
// on both outputs: a line "<marker>-begin" before it and "<marker>-end" after it, so that a profile's
// greetings (before) and a logout script's farewell (after) can be told from it. A POSIX shell runs the
// line in a subshell, so that an "exit" in it still reaches the closing marker; the shell exits with the
// line's status. Only `marker` itself is in the arguments, never a whole marker line, so a "ps" the line
// runs doesn't print one.
QByteArrayList framedLoginShellCommand(const QByteArray& commandLine, const QByteArray& marker);

// Takes one output of a framed run as it arrives and keeps what the line printed: what came before the
// opening marker and from the closing one on is dropped. Holds back no more than a marker's length.
class FrameReader {
public:
    explicit FrameReader(const QByteArray& marker);

    // The line's part of `bytes`, the next piece of the output.
    QByteArray take(QByteArrayView bytes);
    // At the output's end: what was held back, when the line ended the shell before the closing marker
    // (an "exit" in fish, a signal).
    QByteArray finish();
    bool closed() const { return m_state == State::after; }

private:
    enum class State { before, lineBreak, inside, after };
    QByteArray m_begin, m_end, m_held;
    State m_state = State::before;
};

// The user's tools first: the application's environment with PATH set to "~/.local/bin:/usr/local/bin:"
// followed by the inherited PATH, or by `fallbackPath` when there is none.
QByteArrayList environmentWithPath(const QByteArray& fallbackPath);

struct Launch {
    QByteArray program;  // a path; it is not looked up in PATH
    QByteArrayList arguments;  // after the program's own name
    std::optional<QByteArrayList> environment;  // nullopt: the application's own
    QString workingFolder;  // empty: the application's own
    // Written to a pipe on standard input, which is then closed; nullopt: the null device.
    std::optional<QByteArray> input;
    // Stopped (SIGKILL) once it has run this long; nullopt: waited for however long it takes.
    std::optional<std::chrono::milliseconds> limit;
    // Each output is kept to this many bytes; a child that writes more is stopped there (SIGKILL).
    // nullopt: read to its end, however long.
    std::optional<qsizetype> outputLimit;
    // Told each new piece of standard output; once it says the answer is in, the child's process group is
    // stopped (SIGKILL) and the run ends there: what the child left running can't hold the answer back.
    std::function<bool(QByteArrayView)> answered;
};

struct Finished {
    int status = 0;  // the exit status, or the number of the signal that ended it
    bool timedOut = false;  // stopped at the limit; the output is what came before
    bool cut = false;  // stopped at the output limit; each output is what came before
    bool answered = false;  // stopped once `answered` said so
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs the program to its end on the calling thread, in a session of its own (no terminal); when it
// is stopped (limit, output limit, quitting), what it started in its process group goes too. Both
// outputs are read while the input is written, so that no pipe can fill up and stall the child; a
// child that stops reading early costs the rest of the input, never a SIGPIPE here. Throws
// platform::SystemError, with the system's description, when the program cannot be started.
Finished run(const Launch& launch);

// How much a login shell asked for something may print, its profile's greetings included.
inline constexpr qsizetype loginShellOutputLimit = 1 << 20;

// What `query` prints when the user's login shell runs it (framedLoginShellCommand), without whatever
// the profile prints before or after. The answer is taken as its closing marker arrives, and the
// shell's process group is stopped then (a job the profile left may hold the output open for long).
// nullopt when the shell can't be started, or the frame isn't closed within `limit` or within the
// first loginShellOutputLimit bytes of output. Blocks while the shell runs; never on the main thread.
std::optional<QByteArray> askLoginShell(const QByteArray& query, std::chrono::milliseconds limit);

}  // namespace pellora::child_process
