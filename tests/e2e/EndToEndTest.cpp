// Pellora as a user meets it: started in the tray with a temporary home, opened with Alt+Space,
// asked a question it answers through a fake "codex" tool, and started once more; a task planned
// and carried out through a fake "claude".
#include "EndToEndFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

namespace pellora::e2e {
namespace {

// The login shell the password database gives the user who runs the tests.
QString usersShell() {
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_shell ? QString::fromUtf8(user->pw_shell) : QString();
}

TEST_F(EndToEndTest, AltSpaceOpensTheIslandAndAQuestionIsAnsweredThere) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    EXPECT_EQ(state().value("statusToolTip", "?"), "");
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto thread = field(s, "panel").value("thread", json::Json::array());
        return !thread.empty() && thread.back().value("answer", "") == "4";
    })) << state().dump();
    const auto p = panel();
    ASSERT_FALSE(p.value("thread", json::Json::array()).empty());
    EXPECT_EQ(p["thread"].back().value("question", ""), "what is two plus two");
    EXPECT_EQ(p.value("status", "?"), "");
    EXPECT_FALSE(p.value("isError", true));
    EXPECT_TRUE(p.value("visible", false));
    EXPECT_TRUE(p.value("expanded", false));
    EXPECT_EQ(p.value("text", "?"), "");
    // The tool got the prompt with the question in it.
    EXPECT_TRUE(read(m_home.path() + "/codex-input.txt").contains("what is two plus two"));
    ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
    screenshot("e2e-answer");

    // Alt+Space again closes the island.
    pressHotKey();
    EXPECT_TRUE(waitFor([](const json::Json& s) { return !field(s, "panel").value("visible", true); })) << state().dump();
}

// Started with relative folders in PATH (".", "bin", an empty entry), the program hands its tools
// a PATH of absolute folders only: neither they nor the scripts they run find programs in the
// folder they happen to start in.
TEST_F(EndToEndTest, WhatTheProgramStartsSearchesNoRelativeFolder) {
    installCodex("#!/bin/sh\nprintf '%s' \"$PATH\" > \"$HOME/codex-path.txt\"\ncat > /dev/null\n"
                 "printf '%s\\n' '{\"say\":\"4\",\"answer\":true}'\n");
    m_environment.insert("PATH", ".:bin::" + m_home.path() + "/bin:" + qEnvironmentVariable("PATH") + ":lib");
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    ASSERT_TRUE(testing::waitUntil([&] { return QFileInfo::exists(m_home.path() + "/codex-path.txt"); }, kWaitMs))
        << state().dump();
    const QString path = read(m_home.path() + "/codex-path.txt");
    const QStringList folders = path.split(u':');
    EXPECT_TRUE(folders.contains(m_home.path() + "/bin")) << path.toStdString();
    for (const QString& folder : folders) EXPECT_TRUE(folder.startsWith(u'/')) << path.toStdString();
}

// A click on the island (Copy, the island's menu) doesn't keep typing from the prompt: Return and
// the keypad's Enter send the follow-up.
TEST_F(EndToEndTest, ReturnSendsTheFollowUpAfterCopyAndAfterTheMenu) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    const auto answers = [](std::size_t n) {
        return [n](const json::Json& s) {
            const auto p = field(s, "panel");
            return p.value("thread", json::Json::array()).size() == n && !p.value("busy", true) && p.contains("copy");
        };
    };
    ASSERT_TRUE(waitFor(answers(1))) << state().dump();

    ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
    const auto copy = panel()["copy"];
    click(copy[0].get<int>(), copy[1].get<int>());
    ASSERT_NO_FATAL_FAILURE(ask("and three"));
    ASSERT_TRUE(waitFor(answers(2))) << state().dump();
    EXPECT_EQ(panel()["thread"].back().value("question", ""), "and three");

    ASSERT_NO_FATAL_FAILURE(openTheMenuOnTheIsland());
    tap(XK_Escape);
    ASSERT_TRUE(waitFor([](const json::Json& s) { return !field(s, "menu").value("visible", true); })) << state().dump();
    type("and four");
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").value("text", "") == "and four"; }))
        << state().dump();
    tap(XK_KP_Enter);
    XSync(m_x, False);
    ASSERT_TRUE(waitFor(answers(3))) << state().dump();
    EXPECT_EQ(panel()["thread"].back().value("question", ""), "and four");
}

TEST_F(EndToEndTest, AFailingToolShowsTheErrorAndWritesTheOneLineLog) {
    installCodex(kFailing);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        return field(s, "panel").value("isError", false) && !field(s, "panel").value("busy", true);
    })) << state().dump();
    EXPECT_EQ(panel().value("status", ""), "Error Processing Response : Help");
    EXPECT_EQ(panel().value("text", ""), "what is two plus two");  // kept, to send again
    const QString log = read(m_home.path() + "/.local/share/Pellora/last-error.log");
    const QRegularExpression line(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000: Error Processing Response : Help \u2014 codex failed: "
        "boom: not logged in\\n$"));
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
    ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
    screenshot("e2e-error");
}

TEST_F(EndToEndTest, AHotKeyHeldByAnotherProgramIsReportedInTheTooltip) {
    // Another client holds Alt+Space first, and every key that would stand in for it.
    const int space = XKeysymToKeycode(m_x, XK_space);
    const unsigned held[] = {Mod1Mask, ControlMask | Mod1Mask, Mod1Mask | Mod4Mask, ControlMask | Mod1Mask | ShiftMask};
    for (unsigned modifiers : held)
        XGrabKey(m_x, space, modifiers, DefaultRootWindow(m_x), True, GrabModeAsync, GrabModeAsync);
    XSync(m_x, False);
    installCodex(kAnswering);
    start();
    ASSERT_TRUE(waitFor([](const json::Json& s) { return s.contains("statusToolTip"); }, kStartMs));
    EXPECT_TRUE(waitFor([](const json::Json& s) {
        return s.value("statusToolTip", "") == "Hotkey Alt+Space is taken by another app";
    })) << state().dump();
    EXPECT_FALSE(state().value("hotKeyRegistered", true));
    for (unsigned modifiers : held) XUngrabKey(m_x, space, modifiers, DefaultRootWindow(m_x));
    XSync(m_x, False);
}

TEST_F(EndToEndTest, ASecondStartHandsOverToTheFirst) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_FALSE(panel().value("visible", true));
    QProcess& second = start();
    ASSERT_TRUE(second.waitForFinished(kStartMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([](const json::Json& s) {
        return field(s, "panel").value("visible", false) && field(s, "panel").value("mode", "") == "launcher";
    })) << state().dump();
    EXPECT_EQ(m_processes.front()->state(), QProcess::Running);
}

TEST_F(EndToEndTest, AnExecuteRequestIsPlannedApprovedAndCarriedOutInTheTaskWindow) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(installClaude());

    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("@execute tidy my desktop"));

    // The plan waits for approval in the task panel.
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto t = field(s, "task");
        return t.value("visible", false) && t.value("phase", "") == "review" && t.contains("approve");
    })) << state().dump() << read(m_home.path() + "/fake-claude.log").toStdString();
    EXPECT_EQ(task().value("title", ""), "Tidy the desktop");
    EXPECT_EQ(task()["steps"], json::Json::array({"pending", "pending"}));
    EXPECT_EQ(task()["frame"][3].get<int>(), 2 * 44 + 210);
    ASSERT_NO_FATAL_FAILURE(screenshotTask("e2e-task-review"));

    // "Approve & Run", clicked: Claude Code starts and reports through the relay.
    const auto approve = task()["approve"];
    click(approve[0].get<int>(), approve[1].get<int>());
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto t = field(s, "task");
        return t.value("phase", "") == "running" && t.value("steps", json::Json::array()) == json::Json::array({"running", "pending"});
    })) << state().dump() << read(m_home.path() + "/fake-claude.log").toStdString();
    ASSERT_NO_FATAL_FAILURE(screenshotTask("e2e-task-running"));

    // Let the stand-in carry on to the end.
    write(m_home.path() + "/go", "");
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "task").value("phase", "") == "done"; }))
        << state().dump() << read(m_home.path() + "/fake-claude.log").toStdString();
    EXPECT_EQ(task()["steps"], json::Json::array({"done", "done"}));
    EXPECT_EQ(task().value("summary", ""), "Moved **3** screenshots into a new folder.");
    EXPECT_TRUE(task().value("visible", false));
    const QString log = read(m_home.path() + "/fake-claude.log");
    EXPECT_TRUE(QRegularExpression("^plan\npid \\d+\ninitialize: ").match(log).hasMatch()) << log.toStdString();
    EXPECT_EQ(log.count("task_step"), 4) << log.toStdString();
    // The panel grew downwards at the end.
    EXPECT_TRUE(waitFor([](const json::Json& s) { return field(s, "task")["frame"][3].get<int>() == 298 + 130; }))
        << state().dump();
    ASSERT_NO_FATAL_FAILURE(screenshotTask("e2e-task-done"));

    // Close hides the panel.
    const auto close = task()["close"];
    click(close[0].get<int>(), close[1].get<int>());
    EXPECT_TRUE(waitFor([](const json::Json& s) { return !field(s, "task").value("visible", true); })) << state().dump();
}

// A terminal shortcut asked for in the launcher, confirmed in its alert, opens a window of the
// desktop's terminal (a stand-in x-terminal-emulator that runs what it is given), where the login
// shell runs the shortcut's command.
TEST_F(EndToEndTest, AConfirmedShortcutRunsInTheDesktopsTerminal) {
    installCodex("#!/bin/sh\ncat > /dev/null\nprintf '%s\\n' '{\"actions\":[{\"type\":\"run_shortcut\",\"shortcut\":\"lab\"}]}'\n");
    const QString home = m_home.path();
    ASSERT_TRUE(QDir(home).mkpath("bin"));
    write(home + "/bin/x-terminal-emulator", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/terminal-args\"\n"
                                             "[ \"$1\" = -e ] && shift && exec \"$@\" < /dev/null\n");
    QFile::setPermissions(home + "/bin/x-terminal-emulator", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir(home).mkpath(".local/share/Pellora"));
    write(home + "/.local/share/Pellora/context.json",
          R"({"terminal_shortcuts": [{"name": "lab", "does": "greets the lab", "confirm": true,
                                      "command": "echo \"hello from $0\" > \"$HOME/lab.txt\""}]})");

    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("@open lab"));
    // The shortcut's own question, answered with Return (its default button, "Run").
    ASSERT_TRUE(testing::waitUntil([&] { return !activeDialog().isEmpty(); }, kWaitMs)) << state().dump();
    testing::waitUntil([] { return false; }, 300);  // the alert has drawn
    screenshot("e2e-shortcut-confirm");
    tap(XK_Return);
    XSync(m_x, False);

    // The user's login shell (a POSIX one here) runs it.
    const QString shell = usersShell();
    EXPECT_TRUE(testing::waitUntil([&] { return read(home + "/lab.txt") == "hello from " + shell + "\n"; }, kWaitMs))
        << read(home + "/lab.txt").toStdString() << state().dump();
    EXPECT_FALSE(panel().value("isError", false)) << state().dump();
    const QStringList args = read(home + "/terminal-args").split('\n');
    ASSERT_GE(args.size(), 7);
    EXPECT_EQ(args.mid(0, 6), (QStringList{"-e", shell, "-l", "-c", "eval \"$1\"; exec \"$0\" -l", shell}));
}

// A bash user with zsh installed too, whose ~/.profile alone puts the folder of their tools on PATH
// (as Debian's puts ~/bin there): the program looks the tool up through the user's own login shell,
// finds it there, and the question is answered.
TEST_F(EndToEndTest, CodexOnThePathOfTheUsersLoginProfileIsFound) {
    ASSERT_EQ(usersShell(), "/bin/bash") << "this test stands for a bash user";
    ASSERT_TRUE(QFileInfo("/bin/zsh").isExecutable()) << "this test stands for a user with zsh installed";
    const QString home = m_home.path();
    ASSERT_TRUE(QDir(home).mkpath("tools"));
    write(home + "/.profile", "if [ -d \"$HOME/tools\" ] ; then\n    PATH=\"$HOME/tools:$PATH\"\nfi\n");
    write(home + "/tools/codex", kAnswering);
    QFile::setPermissions(home + "/tools/codex", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto p = field(s, "panel");
        return !p.value("busy", true) && !p.value("thread", json::Json::array()).empty();
    })) << state().dump();
    EXPECT_FALSE(panel().value("isError", true)) << state().dump();
    EXPECT_EQ(panel()["thread"].back().value("answer", ""), "4") << state().dump();
    EXPECT_TRUE(read(home + "/codex-input.txt").contains("what is two plus two"));
}

// A page asked for in a profile opens in a new window of that profile of the chosen browser: a
// stand-in Firefox ESR (its desktop entry and profiles.ini, as Firefox keeps them) records what it
// was started with.
TEST_F(EndToEndTest, APageOpensInAProfileOfTheChosenBrowser) {
    installCodex("#!/bin/sh\ncat > /dev/null\nprintf '%s\\n' "
                 "'{\"actions\":[{\"type\":\"open_url\",\"url\":\"https://example.com/inbox\",\"profile\":\"work\"}]}'\n");
    const QString home = m_home.path();
    const QString firefox = home + "/firefox-stand-in";
    write(firefox, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/firefox-args.part\"\n"
                   "mv \"$HOME/firefox-args.part\" \"$HOME/firefox-args\"\n");
    QFile::setPermissions(firefox, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir(home).mkpath(".local/share/applications"));
    write(home + "/.local/share/applications/firefox-esr.desktop",
          "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=" + firefox.toUtf8() +
              " %u\nCategories=Network;WebBrowser;\n");
    ASSERT_TRUE(QDir(home).mkpath(".mozilla/firefox"));
    write(home + "/.mozilla/firefox/profiles.ini",
          "[Profile1]\nName=Work\nIsRelative=1\nPath=abc.Work\n\n[Profile0]\nName=default-esr\nIsRelative=1\n"
          "Path=xyz.default-esr\nDefault=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n");
    write(home + "/.config/Pellora/defaults.json",
          R"({"setupGuideShown": true, "updateSiteURL": "http://127.0.0.1:9/", "browser": "Firefox ESR"})");

    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("@open my work inbox"));
    EXPECT_TRUE(testing::waitUntil([&] { return QFile::exists(home + "/firefox-args"); }, kWaitMs)) << state().dump();
    EXPECT_EQ(read(home + "/firefox-args"), "-P\nWork\n--new-window\nhttps://example.com/inbox\n");
    EXPECT_TRUE(waitFor([](const json::Json& s) { return !field(s, "panel").value("busy", true); })) << state().dump();
    EXPECT_FALSE(panel().value("isError", true)) << state().dump();
}

// A desktop panel along the top that reserves the edge (a dock window with a strut, like GNOME's
// top bar): the island opens below it and leaves it uncovered (review/e2e-under-top-panel.png).
TEST_F(EndToEndTest, TheIslandHangsBelowATopPanel) {
    const int width = DisplayWidth(m_x, DefaultScreen(m_x));
    const ::Window dock = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, width, 32, 0, 0, 0xd8dce2);
    const Atom type = XInternAtom(m_x, "_NET_WM_WINDOW_TYPE", False);
    const Atom dockType = XInternAtom(m_x, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(m_x, dock, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dockType), 1);
    // left, right, top, bottom, then the start and end of each: the top 32 pixels, all along.
    const long strut[12] = {0, 0, 32, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
    XChangeProperty(m_x, dock, XInternAtom(m_x, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    XChangeProperty(m_x, dock, XInternAtom(m_x, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 4);
    XSizeHints hints = {};
    hints.flags = USPosition | PPosition;
    XSetWMNormalHints(m_x, dock, &hints);
    XMapWindow(m_x, dock);
    XSync(m_x, False);
    XMoveWindow(m_x, dock, 0, 0);
    XSync(m_x, False);
    // The window manager has reserved the edge.
    ASSERT_TRUE(testing::waitUntil([&] { return workAreaTop() == 32; }));

    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").contains("copy"); })) << state().dump();
    EXPECT_EQ(panel()["frame"][1].get<int>(), 32) << state().dump();
    EXPECT_EQ(panel()["island"][1].get<int>(), 32) << state().dump();
    ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
    screenshot("e2e-under-top-panel");
    XDestroyWindow(m_x, dock);
    XSync(m_x, False);
}

// Task bars show Pellora's windows as Pellora's: each carries the application's icon, and its
// window class is the one its desktop entry names (StartupWMClass), by which docks match it
// (review/e2e-window-icon.png is the icon a task bar gets).
TEST_F(EndToEndTest, EveryWindowCarriesTheAppsIconAndDesktopEntry) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(installClaude());
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    const qint64 pid = m_processes.front()->processId();
    // The chat, then the windows of the island's menu, then a task's.
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").contains("openInWindow"); })) << state().dump();
    // The card may still be moving into place on a busy machine: clicked again until the chat shows.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            const auto at = panel().value("openInWindow", json::Json::array());
            if (at.size() == 2) click(at[0].get<int>(), at[1].get<int>());
            return waitFor([](const json::Json& s) { return field(s, "chat").value("visible", false); }, 3000);
        },
        kWaitMs * 3))
        << state().dump();
    // The window manager gives the chat the keyboard once it maps; the launcher asked for before that
    // would lose it to the chat.
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "chat").value("active", false); })) << state().dump();
    for (const char* item : {"Preferences\u2026", "Setup guide\u2026", "Permissions\u2026"}) {
        ASSERT_NO_FATAL_FAILURE(openTheLauncher());
        ASSERT_NO_FATAL_FAILURE(openTheMenuOnTheIsland());
        ASSERT_NO_FATAL_FAILURE(pick(item));
        ASSERT_TRUE(waitFor([](const json::Json& s) { return !field(s, "panel").value("visible", true); }))
            << state().dump();
    }
    ASSERT_NO_FATAL_FAILURE(startATask());

    const QStringList expected{"Pellora Assistant", "Pellora Preferences", "Set up Pellora", "Pellora Permissions",
                               "Pellora Task"};
    QMap<QString, ::Window> windows;
    ASSERT_TRUE(testing::waitUntil([&] {
        windows = clientWindows(pid);
        return std::all_of(expected.begin(), expected.end(), [&](const QString& t) { return windows.contains(t); });
    })) << QStringList(windows.keys()).join(", ").toStdString();
    for (const QString& title : expected) {
        SCOPED_TRACE(title.toStdString());
        XClassHint hint{};
        ASSERT_TRUE(XGetClassHint(m_x, windows[title], &hint));
        EXPECT_STREQ(hint.res_class, "Pellora");
        XFree(hint.res_name);
        XFree(hint.res_class);
        const QImage icon = windowIcon(windows[title]);
        EXPECT_GE(icon.width(), 16);
        if (title == expected.front()) {
            QDir().mkpath(PELLORA_REVIEW_DIR);
            EXPECT_TRUE(icon.save(QString(PELLORA_REVIEW_DIR) + "/e2e-window-icon.png"));
        }
    }
}

// A task's window is a tool window: shown first after the start, before any other window of the
// program, it carries the icon all the same.
TEST_F(EndToEndTest, ATaskWindowShownFirstCarriesTheAppsIcon) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(installClaude());
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    const qint64 pid = m_processes.front()->processId();
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("@execute tidy my desktop"));
    QMap<QString, ::Window> windows;
    ASSERT_TRUE(testing::waitUntil([&] {
        windows = clientWindows(pid);
        return windows.contains("Pellora Task");
    })) << state().dump();
    EXPECT_EQ(QStringList(windows.keys()), QStringList{"Pellora Task"});
    EXPECT_GE(windowIcon(windows["Pellora Task"]).width(), 16);
}

// Compositors (picom, compton) draw no shadow of the large, mostly empty panel window: it carries
// _COMPTON_SHADOW = 0 before it is first shown.
TEST_F(EndToEndTest, ThePanelWindowAsksCompositorsForNoShadow) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    const auto window = panel().value("window", 0ull);
    ASSERT_NE(window, 0u) << state().dump();
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(m_x, ::Window(window), XInternAtom(m_x, "_COMPTON_SHADOW", False), 0, 1, False,
                                 XA_CARDINAL, &actual, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(reinterpret_cast<long*>(data)[0], 0);
    XFree(data);
}

}  // namespace
}  // namespace pellora::e2e
