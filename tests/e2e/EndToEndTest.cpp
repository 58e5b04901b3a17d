// Pellora as a user meets it: started in the tray with a temporary home, opened with Alt+Space,
// asked a question it answers through a fake "codex" tool, and started once more; a task planned
// and carried out through a fake "claude".
#include "core/Json.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace pellora {
namespace {

constexpr int kStartMs = 30000;
constexpr int kWaitMs = 20000;

const QByteArray kAnswering = "#!/bin/sh\ncat > \"$HOME/codex-input.txt\"\nprintf '%s\\n' '{\"say\":\"4\",\"answer\":true}'\n";
const QByteArray kFailing = "#!/bin/sh\ncat > /dev/null\necho 'boom: not logged in' >&2\nexit 1\n";

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
        m_binary = qEnvironmentVariable("PELLORA_BINARY");
        if (m_binary.isEmpty()) GTEST_SKIP() << "PELLORA_BINARY is not set";
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        // A grey desktop, so that the black island stands out in the screenshots.
        XSetWindowBackground(m_x, DefaultRootWindow(m_x), 0x5a6270);
        XClearWindow(m_x, DefaultRootWindow(m_x));
        XFlush(m_x);
        ASSERT_TRUE(m_home.isValid());
        const QString home = m_home.path();
        for (const char* sub : {".local/bin", ".config/Pellora", ".local/share", ".cache", "run"})
            ASSERT_TRUE(QDir(home).mkpath(sub));
        QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Not the first launch (no setup guide), and no update feed to ask.
        write(home + "/.config/Pellora/defaults.json",
              R"({"setupGuideShown": true, "updateSiteURL": "http://127.0.0.1:9/"})");
    }
    void TearDown() override {
        for (auto& p : m_processes) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        if (m_x) {
            XCloseDisplay(m_x);
            m_x = nullptr;
        }
    }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void installCodex(const QByteArray& script) {
        const QString path = m_home.path() + "/.local/bin/codex";
        write(path, script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString stateFile() const { return m_home.path() + "/state.json"; }

    QProcess& start() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.insert("PELLORA_STATE_FILE", stateFile());
        env.remove("GEMINI_API_KEY");
        env.remove("TERMINAL");
        // The stand-ins of desktop programs (a terminal) come first.
        env.insert("PATH", home + "/bin:" + env.value("PATH"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(m_binary, {});
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // The program's last reported state.
    json::Json state() const {
        QFile f(stateFile());
        if (!f.open(QIODevice::ReadOnly)) return json::Json::object();
        return json::parse(f.readAll()).value_or(json::Json::object());
    }
    json::Json panel() const { return field(state(), "panel"); }
    // The member, or an empty object while the program has not reported it.
    static json::Json field(const json::Json& j, const char* key) {
        return j.is_object() && j.contains(key) ? j.at(key) : json::Json::object();
    }
    bool waitFor(const std::function<bool(const json::Json&)>& done, int ms = kWaitMs) const {
        return testing::waitUntil([&] { return done(state()); }, ms);
    }
    void startAndWaitForTheHotKey() {
        start();
        ASSERT_TRUE(waitFor([](const json::Json& s) { return s.value("hotKeyRegistered", false); }, kStartMs))
            << state().dump();
    }

    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, sym), down ? True : False, 0);
        XFlush(m_x);
    }
    void tap(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    void pressHotKey() {
        key(XK_Alt_L, true);
        tap(XK_space);
        key(XK_Alt_L, false);
        XSync(m_x, False);
    }
    void type(const QString& text) {
        for (QChar c : text) {
            if (c == u'@')
                typeAt();
            else
                tap(c == u' ' ? KeySym(XK_space) : XStringToKeysym(QString(c).toLatin1().constData()));
            testing::waitUntil([] { return false; }, 15);  // a typist's pace
        }
        XSync(m_x, False);
    }
    void typeAt() {
        key(XK_Shift_L, true);
        tap(XK_at);
        key(XK_Shift_L, false);
    }
    void click(int x, int y) {
        XTestFakeMotionEvent(m_x, -1, x, y, 0);
        XSync(m_x, False);
        testing::waitUntil([] { return false; }, 100);  // the pointer has arrived
        XTestFakeButtonEvent(m_x, 1, True, 0);
        XTestFakeButtonEvent(m_x, 1, False, 0);
        XSync(m_x, False);
    }
    json::Json task() const { return field(state(), "task"); }
    // The task panel with its frame, as the screen shows it.
    void screenshotTask(const QString& name) {
        testing::waitUntil([] { return false; }, 300);  // the panel has drawn
        const auto frame = task().value("frame", json::Json::array());
        ASSERT_EQ(frame.size(), 4u) << state().dump();
        QDir().mkpath(PELLORA_REVIEW_DIR);
        const QRect r(frame[0].get<int>() - 8, frame[1].get<int>() - 32, frame[2].get<int>() + 16, frame[3].get<int>() + 40);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
        EXPECT_TRUE(shot.save(QString(PELLORA_REVIEW_DIR) + "/" + name + ".png"));
    }
    void openTheLauncher() {
        pressHotKey();
        ASSERT_TRUE(waitFor([](const json::Json& s) {
            const auto p = field(s, "panel");
            return p.value("visible", false) && p.value("expanded", false) && p.value("mode", "") == "launcher" &&
                   p.value("active", false);
        })) << state().dump();
    }
    void ask(const QString& question) {
        type(question);
        ASSERT_TRUE(waitFor([&](const json::Json& s) { return field(s, "panel").value("text", "") == question.toStdString(); }))
            << state().dump();
        tap(XK_Return);
        XSync(m_x, False);
    }
    void screenshot(const QString& name) {
        QDir().mkpath(PELLORA_REVIEW_DIR);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        EXPECT_TRUE(shot.save(QString(PELLORA_REVIEW_DIR) + "/" + name + ".png"));
    }
    QString read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void rightClick(int x, int y) {
        XTestFakeMotionEvent(m_x, -1, x, y, 0);
        XSync(m_x, False);
        testing::waitUntil([] { return false; }, 100);
        XTestFakeButtonEvent(m_x, 3, True, 0);
        testing::waitUntil([] { return false; }, 100);
        XTestFakeButtonEvent(m_x, 3, False, 0);
        XSync(m_x, False);
    }
    // Right-clicks the open island's top band (its middle holds no text field) and waits for the
    // status menu.
    void openTheMenuOnTheIsland() {
        const auto island = panel().value("island", json::Json::array());
        ASSERT_EQ(island.size(), 4u) << state().dump();
        rightClick(island[0].get<int>() + island[2].get<int>() / 2, island[1].get<int>() + 8);
        ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "menu").value("visible", false); }))
            << state().dump();
    }
    void pick(const char* item) {
        const auto at = field(state(), "menu")["items"][item];
        ASSERT_EQ(at.size(), 2u) << state().dump();
        click(at[0].get<int>(), at[1].get<int>());
    }
    // "Quit" from the island's menu: the process ends, and well.
    void quitFromTheIsland(QProcess& app) {
        ASSERT_NO_FATAL_FAILURE(openTheMenuOnTheIsland());
        ASSERT_NO_FATAL_FAILURE(pick("Quit"));
        ASSERT_TRUE(app.waitForFinished(10000)) << state().dump();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
    void installClaude() {
        const QString claude = m_home.path() + "/.local/bin/claude";
        QFile::remove(claude);
        ASSERT_TRUE(QFile::copy(PELLORA_E2E_FAKE_CLAUDE, claude));
        QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir(m_home.path()).mkpath("Desktop"));
        write(m_home.path() + "/.config/Pellora/defaults.json",
              R"({"setupGuideShown": true, "updateSiteURL": "http://127.0.0.1:9/", "provider.execute": "claude"})");
    }
    // A task planned, approved and running in Claude Code (the stand-in), which waits.
    void startATask() {
        ASSERT_NO_FATAL_FAILURE(openTheLauncher());
        ASSERT_NO_FATAL_FAILURE(ask("@execute tidy my desktop"));
        ASSERT_TRUE(waitFor([](const json::Json& s) {
            const auto t = field(s, "task");
            return t.value("visible", false) && t.value("phase", "") == "review" && t.contains("approve");
        })) << state().dump();
        const auto approve = task()["approve"];
        click(approve[0].get<int>(), approve[1].get<int>());
        ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "task").value("phase", "") == "running"; }))
            << state().dump() << read(m_home.path() + "/fake-claude.log").toStdString();
    }
    // The stand-in's process id, from its log.
    qint64 claudePid() const {
        const auto m = QRegularExpression("^pid (\\d+)$", QRegularExpression::MultilineOption)
                           .match(read(m_home.path() + "/fake-claude.log"));
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }
    // Running, neither gone nor a zombie.
    static bool alive(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && line.size() > close + 2 && line[close + 2] != 'Z';
    }

    // The name of the active window while it is a dialog; empty otherwise.
    QString activeDialog() const {
        const auto active = cardinals<::Window>(DefaultRootWindow(m_x), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (active.empty()) return {};
        const auto type = cardinals<Atom>(active.front(), "_NET_WM_WINDOW_TYPE", XA_ATOM);
        if (type.empty() || type.front() != XInternAtom(m_x, "_NET_WM_WINDOW_TYPE_DIALOG", False)) return {};
        return text(active.front(), "_NET_WM_NAME");
    }

    // The program's managed windows by title (the window manager's client list).
    QMap<QString, ::Window> clientWindows(qint64 pid) const {
        QMap<QString, ::Window> out;
        for (const ::Window w : cardinals<::Window>(DefaultRootWindow(m_x), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const auto owner = cardinals<long>(w, "_NET_WM_PID", XA_CARDINAL);
            if (owner.empty() || owner.front() != pid) continue;
            out.insert(text(w, "_NET_WM_NAME"), w);
        }
        return out;
    }
    template <typename T>
    std::vector<T> cardinals(::Window w, const char* property, Atom type) const {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<T> out;
        if (XGetWindowProperty(m_x, w, XInternAtom(m_x, property, False), 0, 1 << 20, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data && format == 32)
            for (unsigned long i = 0; i < count; ++i) out.push_back(T(reinterpret_cast<long*>(data)[i]));
        if (data) XFree(data);
        return out;
    }
    QString text(::Window w, const char* property) const {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QString out;
        if (XGetWindowProperty(m_x, w, XInternAtom(m_x, property, False), 0, 4096, False, AnyPropertyType, &actual,
                               &format, &count, &after, &data) == Success &&
            data && format == 8)
            out = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        if (data) XFree(data);
        return out;
    }
    // The largest picture of the window's _NET_WM_ICON (width, height, then ARGB pixels, repeated).
    QImage windowIcon(::Window w) const {
        const auto values = cardinals<unsigned long>(w, "_NET_WM_ICON", XA_CARDINAL);
        QImage best;
        for (std::size_t i = 0; i + 2 <= values.size();) {
            const int width = int(values[i]), height = int(values[i + 1]);
            if (width <= 0 || height <= 0 || i + 2 + std::size_t(width) * height > values.size()) break;
            if (width > best.width()) {
                best = QImage(width, height, QImage::Format_ARGB32);
                for (int p = 0; p < width * height; ++p)
                    best.setPixel(p % width, p / width, QRgb(values[i + 2 + std::size_t(p)] & 0xffffffffu));
            }
            i += 2 + std::size_t(width) * height;
        }
        return best;
    }

    Display* m_x = nullptr;
    QString m_binary;
    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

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
    testing::waitUntil([] { return false; }, 500);  // the island finishes growing
    screenshot("e2e-answer");

    // Alt+Space again closes the island.
    pressHotKey();
    EXPECT_TRUE(waitFor([](const json::Json& s) { return !field(s, "panel").value("visible", true); })) << state().dump();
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
    testing::waitUntil([] { return false; }, 500);  // the island finishes growing
    screenshot("e2e-error");
}

TEST_F(EndToEndTest, AHotKeyHeldByAnotherProgramIsReportedInTheTooltip) {
    // Another client holds Alt+Space first.
    const int space = XKeysymToKeycode(m_x, XK_space);
    XGrabKey(m_x, space, Mod1Mask, DefaultRootWindow(m_x), True, GrabModeAsync, GrabModeAsync);
    XSync(m_x, False);
    installCodex(kAnswering);
    start();
    ASSERT_TRUE(waitFor([](const json::Json& s) { return s.contains("statusToolTip"); }, kStartMs));
    EXPECT_TRUE(waitFor([](const json::Json& s) {
        return s.value("statusToolTip", "") == "Hotkey Alt+Space is taken by another app";
    })) << state().dump();
    EXPECT_FALSE(state().value("hotKeyRegistered", true));
    XUngrabKey(m_x, space, Mod1Mask, DefaultRootWindow(m_x));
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

    EXPECT_TRUE(testing::waitUntil([&] { return read(home + "/lab.txt") == "hello from /bin/zsh\n"; }, kWaitMs))
        << read(home + "/lab.txt").toStdString() << state().dump();
    EXPECT_FALSE(panel().value("isError", false)) << state().dump();
    const QStringList args = read(home + "/terminal-args").split('\n');
    ASSERT_GE(args.size(), 7);
    EXPECT_EQ(args.mid(0, 6), (QStringList{"-e", "/bin/zsh", "-l", "-c", "eval \"$1\"; exec \"$0\" -l", "/bin/zsh"}));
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
    ASSERT_TRUE(testing::waitUntil([&] {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_x, DefaultRootWindow(m_x), XInternAtom(m_x, "_NET_WORKAREA", False), 0, 4, False,
                           XA_CARDINAL, &actual, &format, &count, &after, &data);
        const bool reserved = data && count >= 4 && reinterpret_cast<long*>(data)[1] == 32;
        if (data) XFree(data);
        return reserved;
    }));

    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").contains("copy"); })) << state().dump();
    EXPECT_EQ(panel()["frame"][1].get<int>(), 32) << state().dump();
    EXPECT_EQ(panel()["island"][1].get<int>(), 32) << state().dump();
    testing::waitUntil([] { return false; }, 500);  // the island finishes growing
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

// Whatever the island shows, one "Quit" from the status menu (here on the island: no tray host
// runs in the test session) ends the program.
enum class Showing { launcher, answer, dashboard, chat };

class QuitTest : public EndToEndTest, public ::testing::WithParamInterface<Showing> {};

TEST_P(QuitTest, OneQuitEndsTheProgram) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    QProcess& app = *m_processes.front();
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    switch (GetParam()) {
    case Showing::launcher: break;
    case Showing::dashboard:
        ASSERT_NO_FATAL_FAILURE(openTheMenuOnTheIsland());
        ASSERT_NO_FATAL_FAILURE(pick("Open island dashboard"));
        ASSERT_TRUE(waitFor([](const json::Json& s) {
            return field(s, "panel").value("mode", "") == "dashboard" && !field(s, "menu").value("visible", true);
        })) << state().dump();
        break;
    case Showing::answer:
    case Showing::chat:
        ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
        ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").contains("openInWindow"); }))
            << state().dump();
        if (GetParam() == Showing::answer) break;
        click(panel()["openInWindow"][0].get<int>(), panel()["openInWindow"][1].get<int>());
        ASSERT_TRUE(waitFor([](const json::Json& s) {
            const auto chat = field(s, "chat");
            return chat.value("visible", false) && chat.value("active", false) && !field(s, "panel").value("visible", true);
        })) << state().dump();
        testing::waitUntil([] { return false; }, 300);
        ASSERT_NO_FATAL_FAILURE(openTheLauncher());
        break;
    }
    testing::waitUntil([] { return false; }, 400);  // the island has finished growing
    quitFromTheIsland(app);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, QuitTest,
                         ::testing::Values(Showing::launcher, Showing::answer, Showing::dashboard, Showing::chat),
                         [](const auto& info) {
                             switch (info.param) {
                             case Showing::launcher: return "Launcher";
                             case Showing::answer: return "Answer";
                             case Showing::dashboard: return "Dashboard";
                             case Showing::chat: return "ChatWindow";
                             }
                             return "";
                         });

// A running task asking for 16 approvals: one Quit, or the signal of a logout, `kill` or Ctrl+C,
// declines them all and ends the program, and Claude Code with it.
enum class Ending { menu, terminate, interrupt };

class QuitDuringATaskTest : public EndToEndTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(QuitDuringATaskTest, EndsTheProgramAndTheTask) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(installClaude());
    write(m_home.path() + "/asks", "16");
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    QProcess& app = *m_processes.front();
    ASSERT_NO_FATAL_FAILURE(startATask());
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto p = field(s, "panel");
        return p.value("visible", false) && p.value("expanded", false) && p.value("mode", "") == "approval";
    })) << state().dump();
    const qint64 claude = claudePid();
    ASSERT_GT(claude, 0);
    ASSERT_TRUE(alive(claude));
    testing::waitUntil([] { return false; }, 400);
    if (GetParam() == Ending::menu) {
        quitFromTheIsland(app);
    } else {
        ::kill(pid_t(app.processId()), GetParam() == Ending::terminate ? SIGTERM : SIGINT);
        ASSERT_TRUE(app.waitForFinished(10000)) << state().dump();
        // Ended by its own quit path, not by the signal.
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
    EXPECT_TRUE(testing::waitUntil([&] { return !alive(claude); }, 5000)) << "Claude Code still runs";
    if (alive(claude)) ::kill(pid_t(claude), SIGKILL);  // not left behind by a failed run
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, QuitDuringATaskTest,
                         ::testing::Values(Ending::menu, Ending::terminate, Ending::interrupt), [](const auto& info) {
                             switch (info.param) {
                             case Ending::menu: return "Quit";
                             case Ending::terminate: return "SIGTERM";
                             case Ending::interrupt: return "SIGINT";
                             }
                             return "";
                         });

}  // namespace
}  // namespace pellora
