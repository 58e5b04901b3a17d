/*
 * Runs browser-profile and terminal-shortcut actions through summary() and compares the returned
 * text with what the workspace, terminal and dialog doubles recorded. Safari profiles take a chain
 * of osascript calls: activate, list the menu, then click by position. Shortcuts become one
 * command line, built from a context file written in SetUp and opened in a terminal window. The
 * doubles keep adding to their records within a test, so a test that runs several actions either
 * clears them or counts the running total.
 */
#include "ExecutorFixture.h"

#include "assistant/ChildProcess.h"
#include "assistant/ExecutorScripts.h"

#include <QProcess>
#include <QScopeGuard>

namespace pellora {
namespace {

using testing::osascript;
using Kind = Action::Kind;

// The two scripts below embed this path, so it has to be defined before them: globals in one
// source file are initialised from top to bottom, and a later definition would leave it empty when
// they are built.
const QString kMenuPath = R"(menu 1 of menu item "New Window" of menu "File" of menu bar 1)";
const QString kActivate = R"(tell application "Safari" to activate)";
// The fake in answerWith recognises the listing by comparing against this exact text. A change of
// even one space in the executor's script makes the listing go unanswered and the tests fail.
const QString kListing = R"(tell application "System Events" to tell process "Safari" to get name of every menu item of )" + kMenuPath;
// Five "-e" pairs make ten elements, and whatever follows them becomes argv: item 1 is the menu
// position, item 2 the address. The address travels as data and is not spliced into script text.
// The click comes before the URL is set because the last step acts on whichever document is in
// front by then.
const QStringList kClickScript{
    "-e", "on run argv",
    "-e", R"(tell application "System Events" to tell process "Safari" to click menu item (item 1 of argv as integer) of )" + kMenuPath,
    "-e", "delay 0.6",
    "-e", R"(tell application "Safari" to set URL of front document to (item 2 of argv))",
    "-e", "end run"};

// Where Safari is installed, its profiles are items of its File › New Window menu.
class SafariProfileTest : public testing::ExecutorTest {
protected:
    void SetUp() override {
        testing::ExecutorTest::SetUp();
        m_workspace->browsers = {"Safari"};
    }
    // Safari's menu answers with `items`; a listing may instead fail with `listingError`.
    void answerWith(const QByteArray& items, const QByteArray& listingError = {}) {
        // Capturing by value copies both byte arrays, which matters because the lambda runs after
        // answerWith has returned and its reference parameters may be gone.
        m_workspace->respond = [=](const Call& c) {
            // value(1) is the script text after the first "-e" and gives an empty string when
            // there are too few arguments. Activation and the click fall through to the default
            // result, which the executor takes as success.
            if (c.arguments.value(1) == kListing)
                return listingError.isEmpty() ? platform::ToolResult{0, items, {}} : platform::ToolResult{1, {}, listingError};
            return platform::ToolResult{};
        };
    }
    // Names Safari in the action itself, so these cases don't depend on the "browser" setting.
    static Action safari(const QString& address, const std::optional<QString>& profile) {
        Action a = url(address, QString("Safari"));
        a.profile = profile;
        return a;
    }
};

// Matching ignores case: "PERSONAL" finds "New Personal Window", the second name in the listing.
// Positions count from 1 as in AppleScript, so the click receives "2".
TEST_F(SafariProfileTest, ClicksTheProfilesItemAndLoadsTheAddress) {
    answerWith("New Window, New Personal Window, New Work Window\n");
    EXPECT_EQ(summary({safari("https://example.com/x", QString("PERSONAL"))}), "Opened example.com");
    EXPECT_EQ(m_workspace->calls, (std::vector<Call>{{osascript(), {"-e", kActivate}},
                                                     {osascript(), {"-e", kListing}},
                                                     {osascript(), kClickScript + QStringList{"2", "https://example.com/x"}}}));
}

TEST_F(SafariProfileTest, TheStoredProfileServesWhenTheActionNamesNone) {
    answerWith("New  Work\tWindow\n, New Window");  // whitespace is normalised before comparing
    // Both settings are needed here, because the action brings neither a browser nor a profile.
    m_defaults->set("browser", QString("Safari"));
    m_defaults->set("safariProfile", QString("work"));
    EXPECT_EQ(summary({url("https://example.com")}), "Opened example.com");
    ASSERT_EQ(m_workspace->calls.size(), 3u);
    // mid(10) skips the ten elements of kClickScript and leaves its arguments. The Work item is
    // listed first this time, hence "1".
    EXPECT_EQ(m_workspace->calls[2].arguments.mid(10), QStringList({"1", "https://example.com"}));
}

TEST_F(SafariProfileTest, FailuresNameWhatWasFound) {
    struct Case {
        QByteArray items, error;
        QString summary;
        std::size_t calls;
    };
    // Found names are lower-cased with the leading "New" and trailing "Window" taken off, so "New
    // Personal Window" reads "personal", while plain "New Window" still leaves "window". An empty
    // menu gives an empty list after "Found: ". Two differently worded refusals lead to the same
    // Accessibility hint; another failure is passed on trimmed, behind "Safari: ".
    const std::vector<Case> cases{
        {"New Window, New Personal Window, New Work Window", {},
         "error: No Safari profile named \"Home\". Found: window, personal, work", 2},
        {"", {}, "error: No Safari profile named \"Home\". Found: ", 2},
        {{}, "execution error: System Events got an error (-25211)\n",
         "error: Allow Pellora in System Settings \u25b8 Privacy & Security \u25b8 Accessibility, then retry.", 2},
        {{}, "osascript is not allowed assistive access.", "error: Allow Pellora in System Settings \u25b8 Privacy & Security \u25b8 Accessibility, then retry.", 2},
        {{}, "  execution error: Safari got an error (-600)\n", "error: Safari: execution error: Safari got an error (-600)", 2},
    };
    for (const auto& c : cases) {
        // The recorded calls pile up across runs, so without clearing them the count of 2 would
        // hold for the first case only.
        m_workspace->calls.clear();
        answerWith(c.items, c.error);
        EXPECT_EQ(summary({safari("https://example.com", QString("Home"))}), c.summary);
        EXPECT_EQ(m_workspace->calls.size(), c.calls);  // activated and listed, nothing clicked
    }
}

// Gives each test a projects folder and a context file whose shortcuts differ in one trait or a
// pair of them: remote, forward, port_args, cwd, confirm, or no command at all. Tests pick one by
// name with shortcut(), run it, and read the resulting line from the terminal double.
class TerminalShortcutTest : public testing::ExecutorTest {
protected:
    void SetUp() override {
        testing::ExecutorTest::SetUp();
        m_root = m_dir.filePath("projects");
        // Only "api" and "it's api" exist. The "gone" folder of the "lost" shortcut is
        // deliberately not made, and the apostrophe and space in the other name put the quoting of
        // the cd to the test.
        QDir().mkpath(m_root + "/api");
        QDir().mkpath(m_root + "/it's api");
        // The raw literal leaves backslashes for the JSON parser to undo: the "quoted" command
        // arrives as echo "a\b", and the "echoer" format as '%s\n' with a single backslash.
        writeContext(R"({"projects_root": ")" + m_root.toUtf8() + R"(", "terminal_shortcuts": [
            {"name": "Lab", "does": "the lab", "command": "ssh lab", "remote": true},
            {"name": "fwd", "does": "forwards", "command": "tunnel", "forward": true},
            {"name": "portsy", "does": "takes ports", "command": "serve", "port_args": true},
            {"name": "both", "does": "either", "command": "both", "forward": true, "port_args": true},
            {"name": "plain", "does": "htop", "command": "htop"},
            {"name": "norun", "does": "context only"},
            {"name": "cwdy", "does": "starts the api", "command": "npm start", "cwd": "api"},
            {"name": "lost", "does": "nowhere", "command": "ls", "cwd": "gone"},
            {"name": "confirmy", "does": "deploys", "command": "make deploy", "confirm": true},
            {"name": "quoted", "does": "quotes", "command": "echo \"a\\b\""},
            {"name": "echoer", "does": "echoes", "command": "printf '%s\\n'", "remote": true, "cwd": "it's api"}
        ]})");
    }
    // An absent port list and an empty one are different inputs, so ports is an optional vector
    // and not just a vector.
    static Action shortcut(const std::optional<QString>& name, const std::optional<QString>& remote = std::nullopt,
                           const std::optional<std::vector<std::int64_t>>& ports = std::nullopt) {
        Action a = make(Kind::runShortcut);
        a.shortcut = name;
        a.remote = remote;
        a.ports = ports;
        return a;
    }
    // The command line the terminal window was opened for (the last argument).
    QString ran() const { return m_terminal->opened.empty() ? "<nothing run>" : m_terminal->opened.back().last(); }

    // Doubles as projects_root in the context, so a relative cwd such as "api" resolves below it.
    QString m_root;
};

TEST_F(TerminalShortcutTest, BuildsTheCommandLine) {
    // The executor puts the resolved path in the line, so the expectation resolves it too; a
    // temporary folder reached through a symlink would otherwise not match.
    const QString api = QFileInfo(m_root + "/api").canonicalFilePath();
    struct Case {
        Action action;
        QString summary;
    };
    // Names match without regard to case, and a blank remote command counts as none. A remote
    // command is trimmed and single-quoted, each inner apostrophe closing and reopening the
    // quotes: it's becomes 'it'\''s'. Ports 1 and 65535 are accepted, --forward wins when a
    // shortcut has both port traits, and an empty list leaves "tunnel" as it is.
    const std::vector<Case> cases{
        {shortcut("lab"), "Opened ran \"ssh lab\""},
        {shortcut("LAB", QString(" \n ")), "Opened ran \"ssh lab\""},
        {shortcut("lab", QString("  ls -la\n")), "Opened ran \"ssh lab 'ls -la'\""},
        {shortcut("lab", QString("echo it's here")), "Opened ran \"ssh lab 'echo it'\\''s here'\""},
        {shortcut("fwd", std::nullopt, std::vector<std::int64_t>{8080, 3000}), "Opened ran \"tunnel --forward 8080 3000\""},
        {shortcut("portsy", std::nullopt, std::vector<std::int64_t>{8080, 3000}), "Opened ran \"serve 8080 3000\""},
        {shortcut("portsy", std::nullopt, std::vector<std::int64_t>{65535}), "Opened ran \"serve 65535\""},
        {shortcut("both", std::nullopt, std::vector<std::int64_t>{1}), "Opened ran \"both --forward 1\""},
        {shortcut("fwd", std::nullopt, std::vector<std::int64_t>{}), "Opened ran \"tunnel\""},
        {shortcut("cwdy"), "Opened ran \"cd '" + api + "' && npm start\""},
    };
    for (const auto& c : cases) EXPECT_EQ(summary({c.action}), c.summary) << c.action.shortcut->toStdString();
    EXPECT_TRUE(m_dialogs->asked.empty());
    // Nothing was cleared in the loop, so this shows one window for each case.
    EXPECT_EQ(m_terminal->opened.size(), cases.size());
    EXPECT_EQ(ran(), "cd '" + api + "' && npm start");
}

TEST_F(TerminalShortcutTest, RefusesWhatTheShortcutCannotTake) {
    struct Case {
        Action action;
        QString error;
    };
    // A missing name is reported as an empty one, names are not trimmed (" lab" is unknown), and a
    // shortcut without a command counts as not runnable. One bad port refuses the whole list, as
    // in 80 and 65536. A missing folder is named as the context wrote it, not by its full path.
    const std::vector<Case> cases{
        {shortcut(std::nullopt), "No runnable shortcut named \"\""},
        {shortcut("ghost"), "No runnable shortcut named \"ghost\""},
        {shortcut("norun"), "No runnable shortcut named \"norun\""},
        {shortcut(" lab"), "No runnable shortcut named \" lab\""},
        {shortcut("plain", QString("ls")), "plain can't run a command on the machine"},
        {shortcut("portsy", std::nullopt, std::vector<std::int64_t>{0}), "Invalid port"},
        {shortcut("portsy", std::nullopt, std::vector<std::int64_t>{80, 65536}), "Invalid port"},
        {shortcut("plain", std::nullopt, std::vector<std::int64_t>{80}), "plain doesn't take ports"},
        {shortcut("portsy"), "portsy needs a port"},
        {shortcut("lost"), "Folder not found: gone"},
    };
    // The first case has no shortcut name, so the trace needs a fallback; dereferencing the empty
    // optional would be undefined.
    for (const auto& c : cases) EXPECT_EQ(summary({c.action}), "error: " + c.error) << c.action.shortcut.value_or("-").toStdString();
    EXPECT_TRUE(m_terminal->opened.empty());
}

// The window runs the login shell with the line as an argument of its own, never pasted into a
// script of ours: quotes and backslashes reach it unchanged. The terminal's own failure ends the run.
TEST_F(TerminalShortcutTest, TheWindowRunsTheLineInTheLoginShell) {
    const QString shell = QFile::decodeName(child_process::loginShell());
    EXPECT_EQ(summary({shortcut("quoted")}), "Opened ran \"echo \"a\\b\"\"");
    ASSERT_EQ(m_terminal->opened.size(), 1u);
    // After -c and its script, the next argument becomes $0 and the one after it $1. So eval runs
    // the shortcut's line, then exec replaces that shell with a fresh login shell of the same
    // program.
    EXPECT_EQ(m_terminal->opened[0], (QStringList{shell, "-l", "-c", "eval \"$1\"; exec \"$0\" -l", shell, "echo \"a\\b\""}));
    EXPECT_TRUE(m_workspace->calls.empty());  // no AppleScript

    m_terminal->failure = "xterm: Xt error: Can't open display: :42";
    // The second action is a probe: had the run gone on past the terminal failure, opening Zed
    // would show up among the workspace calls.
    EXPECT_EQ(summary({shortcut("lab"), app("Zed")}), "error: Terminal: xterm: Xt error: Can't open display: :42");
    EXPECT_TRUE(m_workspace->calls.empty());  // the run ended there
}

// What the window runs, run here by each kind of login shell with a script on its input in place of
// the user: the line runs first, its quoted words reaching the command as written (fish reads
// backslashes inside single quotes, POSIX shells don't), and a login shell stays, in the folder the
// line went to. A shell of unknown manners gets the line from a POSIX shell that then becomes it.
TEST_F(TerminalShortcutTest, EachLoginShellRunsTheLineAndStaysOpen) {
    // The link is dash under another file name, which stands for a shell the executor doesn't
    // recognise while still being able to run the script.
    const QString other = m_dir.filePath("nush");
    ASSERT_TRUE(QFile::link("/bin/dash", other));
    // A failed ASSERT returns from the test at once; the guard still lifts the override, so later
    // tests don't inherit this shell.
    const auto reset = qScopeGuard([] { child_process::setLoginShellForTesting(std::nullopt); });
    const QString folder = QFileInfo(m_root + "/it's api").canonicalFilePath();
    // Apostrophes, single and double backslashes and a quoted variable are each at risk in some
    // shell's quoting. $HOME has to come out unexpanded.
    const QString remote = R"(echo it's a \ back\\slash "$HOME" \')";
    for (const QString& shell : {QString("/bin/bash"), QString("/bin/zsh"), QString("/usr/bin/fish"), other}) {
        SCOPED_TRACE(shell.toStdString());
        ASSERT_TRUE(QFileInfo(shell).isExecutable());
        child_process::setLoginShellForTesting(QFile::encodeName(shell));
        m_terminal->opened.clear();
        EXPECT_TRUE(summary({shortcut("echoer", remote)}).startsWith("Opened ran \"cd ")) << ran().toStdString();
        ASSERT_EQ(m_terminal->opened.size(), 1u);
        const QStringList command = m_terminal->opened[0];
        QProcess window;
        window.start(command.first(), command.mid(1));
        ASSERT_TRUE(window.waitForStarted());
        // printf doesn't read its input, so this line waits for the login shell that follows. Its
        // echo proves both that a shell stayed and that the cd still holds.
        window.write("echo left open in $PWD\n");
        // End of input is what makes the remaining shell exit; with the channel open, the wait
        // below would run into its 30-second limit.
        window.closeWriteChannel();
        ASSERT_TRUE(window.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(window.readAllStandardOutput()), remote + "\nleft open in " + folder + "\n")
            << window.readAllStandardError().toStdString();
    }
}

// Without a terminal nothing is asked, and the error says what to install.
TEST_F(TerminalShortcutTest, WithoutATerminalTheErrorSaysWhatToInstall) {
    m_terminal->missing = "Terminal shortcuts need a terminal, and none is installed: install one (sudo apt-get install xterm).";
    // This shortcut asks for confirmation when a terminal exists, so an empty dialog record shows
    // that the terminal is checked first. The unknown name further down is reported ahead of the
    // missing terminal.
    EXPECT_EQ(summary({shortcut("confirmy")}), "error: " + m_terminal->missing);
    EXPECT_EQ(summary({shortcut("lab", QString("rm -rf x"))}), "error: " + m_terminal->missing);
    EXPECT_EQ(summary({shortcut("ghost")}), "error: No runnable shortcut named \"ghost\"");
    EXPECT_TRUE(m_dialogs->asked.empty());
    EXPECT_TRUE(m_terminal->opened.empty());
}

// A shortcut's own command comes from the context and runs even with the policy "off"; only text
// added through remote falls under the policy.
TEST_F(TerminalShortcutTest, ThePolicyGovernsOnlyTheRemoteCommand) {
    setPolicy("off");
    EXPECT_EQ(summary({shortcut("plain")}), "Opened ran \"htop\"");
    m_terminal->opened.clear();
    EXPECT_EQ(summary({shortcut("lab", QString("ls"))}), "error: Running commands is turned off in Preferences \u203a Launcher");
    // A shortcut without "remote" fails before the policy is read.
    EXPECT_EQ(summary({shortcut("plain", QString("ls"))}), "error: plain can't run a command on the machine");
    EXPECT_TRUE(m_terminal->opened.empty());

    setPolicy("risky");
    m_dialogs->answer = false;
    EXPECT_EQ(summary({shortcut("lab", QString("rm -rf /tmp/x"))}), "error: Cancelled");
    ASSERT_EQ(m_dialogs->asked.size(), 1u);
    // The dialog uses the name as the context spells it, "Lab", although the action said "lab".
    EXPECT_EQ(m_dialogs->asked[0].detail, "Lab: rm -rf /tmp/x");
    // "ls" would pass under "risky"; the flag on the action alone makes it ask. The count of 2
    // includes the earlier question.
    Action flagged = shortcut("lab", QString("ls"));
    flagged.risky = true;
    EXPECT_EQ(summary({flagged}), "error: Cancelled");
    EXPECT_EQ(m_dialogs->asked.size(), 2u);
    EXPECT_TRUE(m_terminal->opened.empty());
}

TEST_F(TerminalShortcutTest, ConfirmationShowsTheWholeCommandLine) {
    // "trust" lifts the questions about commands, yet a shortcut marked "confirm" asks all the
    // same.
    setPolicy("trust");
    m_dialogs->answer = false;
    EXPECT_EQ(summary({shortcut("confirmy")}), "error: Cancelled");
    ASSERT_EQ(m_dialogs->asked.size(), 1u);
    EXPECT_EQ(m_dialogs->asked[0].message, "Run \"make deploy\" in a terminal?");
    EXPECT_EQ(m_dialogs->asked[0].confirmTitle, "Run");
    EXPECT_EQ(m_dialogs->asked[0].cancelTitle, "Cancel");
    EXPECT_TRUE(m_terminal->opened.empty());
    m_dialogs->answer = true;
    EXPECT_EQ(summary({shortcut("confirmy")}), "Opened ran \"make deploy\"");
}

}  // namespace
}  // namespace pellora
