// The keyboard and the island, in the real program in front of a real terminal, on a desktop of the
// test's own under each window manager with its stock settings (both hold Alt+Space, so the launcher
// is on its stand-in): when a question the island asked in a dialog closes, the island stays with
// its result and what the user types next goes to the island, never to the terminal behind it.
// Typed with XTest as a person types, each key held a while.
#include "OwnDesktop.h"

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

struct Closing {
    WindowManager wm;
    bool byClick;  // Cancel clicked, else Escape
};

class IslandKeyboardTest : public OwnDesktopTest, public ::testing::WithParamInterface<Closing> {
protected:
    void SetUp() override {
        OwnDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(startOwnDesktop(GetParam().wm));
    }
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
    // Reports focus changes of the terminal's window, for terminalHadTheKeyboard.
    void watchTheTerminal(qint64 pid) {
        const auto windows = clientWindows(pid);
        ASSERT_FALSE(windows.isEmpty());
        m_terminalWindow = windows.first();
        XSelectInput(m_x, m_terminalWindow, FocusChangeMask);
        terminalHadTheKeyboard();
    }
    // Whether the terminal has had the keyboard since the last call: the focus came to it other than
    // while another program held the keyboard (keys then go to that program).
    bool terminalHadTheKeyboard() {
        XSync(m_x, False);  // every change made so far has been reported
        bool had = false;
        XEvent e;
        while (XCheckWindowEvent(m_x, m_terminalWindow, FocusChangeMask, &e))
            if (e.type == FocusIn && e.xfocus.detail != NotifyPointer &&
                (e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyUngrab))
                had = true;
        return had;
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

    ::Window m_terminalWindow = 0;
};

// "Run this command?" from the island, cancelled: the island says so, stays and keeps the keyboard,
// and the next request typed goes into its field (the terminal behind gets nothing of it).
TEST_P(IslandKeyboardTest, AfterTheConfirmationClosesTypingGoesToTheIsland) {
    ASSERT_TRUE(QFileInfo("/usr/bin/xterm").isExecutable()) << "xterm is the terminal behind the island";
    installCodex(kAsksThenAnswers);
    start();
    ASSERT_TRUE(waitFor([](const json::Json& s) { return s.value("hotKeyRegistered", false); }, kStartMs)) << state().dump();
    ASSERT_EQ(state().value("launcherKey", ""), "Ctrl+Alt+Space") << state().dump();
    const qint64 terminal = startTheTerminal();
    ASSERT_NE(terminal, 0);
    const QString beforeTheIsland = typedInTheTerminal();
    ASSERT_NO_FATAL_FAILURE(watchTheTerminal(terminal));
    pressStandIn();
    ASSERT_NO_FATAL_FAILURE(waitForTheLauncherWithTheKeyboard());
    typeAsAPerson("@open deploy");
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").value("text", "") == "@open deploy"; }))
        << state().dump();
    press(XK_Return);

    json::Json cancel;
    ASSERT_TRUE(waitFor([&](const json::Json& s) {
        cancel = field(field(s, "dialog"), "buttons").value("Cancel", json::Json::array());
        return cancel.size() == 2;
    })) << state().dump();
    ASSERT_TRUE(testing::waitUntil([&] { return !activeDialog().isEmpty(); }, kWaitMs)) << state().dump();
    pause(300);  // the alert has drawn
    const std::string wm = name(GetParam().wm);
    if (!GetParam().byClick) screenshot(QString::fromStdString("e2e-island-confirm-" + wm));
    terminalHadTheKeyboard();  // from here on
    if (GetParam().byClick) click(cancel[0].get<int>(), cancel[1].get<int>());
    else press(XK_Escape);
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
    if (!GetParam().byClick) screenshot(QString::fromStdString("e2e-island-after-confirm-" + wm));
    EXPECT_FALSE(terminalHadTheKeyboard()) << "keys typed then would have gone to the terminal";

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

INSTANTIATE_TEST_SUITE_P(StockDesktops, IslandKeyboardTest,
                         ::testing::Values(Closing{WindowManager::openbox, false}, Closing{WindowManager::openbox, true},
                                           Closing{WindowManager::xfwm4, false}, Closing{WindowManager::xfwm4, true}),
                         [](const ::testing::TestParamInfo<Closing>& info) {
                             return std::string(name(info.param.wm)) + (info.param.byClick ? "_Click" : "_Escape");
                         });

}  // namespace
}  // namespace pellora::e2e
