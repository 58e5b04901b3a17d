// The keyboard and the island, in the real program in front of a real terminal: when a question the
// island asked in a dialog closes, what the user types next goes to the island, never to the
// terminal behind it. Typed with XTest as a person types, each key held a while.
#include "EndToEndFixture.h"

#include <QFileInfo>

namespace pellora::e2e {
namespace {

// The tool's first answer runs a command that asks before it runs ("Run this command?"); every
// later one answers.
const QByteArray kAsksThenAnswers =
    "#!/bin/sh\ncat > \"$HOME/codex-input.txt\"\n"
    "if [ -e \"$HOME/asked\" ]; then printf '%s\\n' '{\"say\":\"4\",\"answer\":true}'; exit 0; fi\n"
    ": > \"$HOME/asked\"\n"
    "printf '%s\\n' '{\"actions\":[{\"type\":\"run_command\",\"command\":\"gio trash --empty\",\"risky\":true}]}'\n";

class IslandKeyboardTest : public EndToEndTest {
protected:
    static void pause(int ms) { testing::waitUntil([] { return false; }, ms); }
    // A key held as a person holds it, with a modifier held around it where one is given.
    void press(KeySym sym, KeySym modifier = NoSymbol) {
        if (modifier != NoSymbol) key(modifier, true);
        key(sym, true);
        pause(120);
        key(sym, false);
        if (modifier != NoSymbol) key(modifier, false);
        XSync(m_x, False);
        pause(40);
    }
    void typeAsAPerson(const QString& text) {
        for (QChar c : text) {
            if (c == u'@') press(XK_at, XK_Shift_L);
            else press(c == u' ' ? KeySym(XK_space) : XStringToKeysym(QString(c).toLatin1().constData()));
        }
    }
    QString typedInTheTerminal() const { return read(m_home.path() + "/terminal.txt"); }
    // An xterm at the top of the screen, behind where the island opens, that has the keyboard.
    // What its terminal is given as lines is kept in terminal.txt; a line typed there has come
    // through whole once it has the keyboard for good (just mapped, it may lose a key or two to
    // the window manager's settling).
    qint64 startTheTerminal() {
        QProcess& xterm = startProgram("xterm", {"-geometry", "100x24+300+0", "-e", "sh", "-c",
                                                 "exec cat > \"$HOME/terminal.txt\""});
        const qint64 pid = xterm.processId();
        EXPECT_TRUE(testing::waitUntil([&] { return activeWindowPid() == pid; }, kWaitMs)) << "the terminal has no keyboard";
        EXPECT_TRUE(testing::waitUntil(
            [&] {
                const qsizetype before = typedInTheTerminal().size();
                typeAsAPerson("ready");
                press(XK_Return);
                if (!testing::waitUntil([&] { return typedInTheTerminal().size() > before; }, 5000)) return false;
                return typedInTheTerminal().endsWith("\nready\n") || typedInTheTerminal() == "ready\n";
            },
            kWaitMs))
            << typedInTheTerminal().toStdString();
        return pid;
    }
    void clickTheTerminal(qint64 pid) {
        const auto windows = clientWindows(pid);
        ASSERT_FALSE(windows.isEmpty());
        XWindowAttributes a{};
        ::Window child = 0;
        int x = 0, y = 0;
        ASSERT_TRUE(XGetWindowAttributes(m_x, windows.first(), &a));
        ASSERT_TRUE(XTranslateCoordinates(m_x, windows.first(), DefaultRootWindow(m_x), 0, 0, &x, &y, &child));
        click(x + a.width / 2, y + a.height / 2);
    }
};

// "Run this command?" from the island, cancelled: the island says so and stays, and the next
// request typed goes into its field (the terminal behind gets nothing of it).
TEST_F(IslandKeyboardTest, AfterTheConfirmationClosesTypingGoesToTheIsland) {
    ASSERT_TRUE(QFileInfo("/usr/bin/xterm").isExecutable()) << "xterm is the terminal behind the island";
    installCodex(kAsksThenAnswers);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    const qint64 terminal = startTheTerminal();
    ASSERT_NE(terminal, 0);
    const QString beforeTheIsland = typedInTheTerminal();
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    typeAsAPerson("@open empty my trash");
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").value("text", "") == "@open empty my trash"; }))
        << state().dump();
    press(XK_Return);

    ASSERT_TRUE(testing::waitUntil([&] { return !activeDialog().isEmpty(); }, kWaitMs)) << state().dump();
    pause(300);  // the alert has drawn
    screenshot("e2e-island-confirm");
    press(XK_Escape);
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto p = field(s, "panel");
        return p.value("status", "") == "Cancelled" && !p.value("busy", true);
    })) << state().dump();
    EXPECT_TRUE(panel().value("visible", false)) << state().dump();

    // The cancelled request stays in the field, to be changed: replaced here.
    press(XK_a, XK_Control_L);
    typeAsAPerson("pleasefail");
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").value("text", "") == "pleasefail"; }))
        << state().dump() << typedInTheTerminal().toStdString();
    EXPECT_TRUE(panel().value("active", false)) << state().dump();
    press(XK_Return);
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto thread = field(s, "panel").value("thread", json::Json::array());
        return !thread.empty() && thread.back().value("question", "") == "pleasefail";
    })) << state().dump();
    ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
    screenshot("e2e-island-after-confirm");

    // The terminal, given the keyboard again, has had nothing but what is typed there now.
    press(XK_Escape);
    ASSERT_TRUE(waitFor([](const json::Json& s) { return !field(s, "panel").value("visible", true); })) << state().dump();
    ASSERT_NO_FATAL_FAILURE(clickTheTerminal(terminal));
    ASSERT_TRUE(testing::waitUntil([&] { return activeWindowPid() == terminal; }, kWaitMs));
    typeAsAPerson("marker");
    press(XK_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return typedInTheTerminal().contains("marker"); }, kWaitMs))
        << typedInTheTerminal().toStdString();
    EXPECT_EQ(typedInTheTerminal().mid(beforeTheIsland.size()), "marker\n");
}

}  // namespace
}  // namespace pellora::e2e
