#pragma once

// The real program as a user meets it, for the end-to-end tests: started in the tray with a
// temporary home and a fake "codex" (and "claude"), driven through the X server with XTest, its
// state read from the report it writes.
#include "core/Json.h"
#include "support/Processes.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>  // Qt's event names before X11's macros (KeyPress, None), for every test
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace pellora::e2e {

inline constexpr int kStartMs = 180000;
// Waits end as soon as their state is reached; the limits are long, for a sanitizer build on a busy
// machine.
inline constexpr int kWaitMs = 60000;

inline const QByteArray kAnswering = "#!/bin/sh\ncat > \"$HOME/codex-input.txt\"\nprintf '%s\\n' '{\"say\":\"4\",\"answer\":true}'\n";
inline const QByteArray kFailing = "#!/bin/sh\ncat > /dev/null\necho 'boom: not logged in' >&2\nexit 1\n";

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "no X display";
        m_binary = qEnvironmentVariable("PELLORA_BINARY");
        if (m_binary.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "PELLORA_BINARY is not set";
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        paintTheDesktopGrey();
        ASSERT_TRUE(m_home.isValid());
        const QString home = m_home.path();
        ASSERT_TRUE(testing::settledHome(home));
        ASSERT_TRUE(QDir(home).mkpath(".local/bin"));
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

    // A grey desktop, so that the black island stands out in the screenshots.
    void paintTheDesktopGrey() {
        XSetWindowBackground(m_x, DefaultRootWindow(m_x), 0x5a6270);
        XClearWindow(m_x, DefaultRootWindow(m_x));
        XFlush(m_x);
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

    QProcess& start() { return startProgram(m_binary, {}); }
    // Another program of the user's, in the same home (ended with the test).
    QProcess& startProgram(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        const QString home = m_home.path();
        QProcessEnvironment env = testing::inHome(QProcessEnvironment::systemEnvironment(), home);
        env.remove("GEMINI_API_KEY");
        env.remove("TERMINAL");
        // The stand-ins of desktop programs (a terminal) come first.
        env.insert("PATH", home + "/bin:" + env.value("PATH"));
        // A test's own desktop (display, session bus) in place of the shared one.
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it) env.insert(it.key(), it.value());
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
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
    // Until the island has finished growing or shrinking: it takes clicks only where it is drawn.
    void waitForTheIsland() {
        ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").value("settled", false); })) << state().dump();
    }
    void startAndWaitForTheHotKey() {
        // The pointer away from the top edge, where an earlier test may have left it: the island
        // would open there by hover as the program starts.
        XTestFakeMotionEvent(m_x, -1, DisplayWidth(m_x, DefaultScreen(m_x)) / 2, DisplayHeight(m_x, DefaultScreen(m_x)) / 2, 0);
        XSync(m_x, False);
        start();
        ASSERT_TRUE(waitFor([](const json::Json& s) { return s.value("hotKeyRegistered", false); }, kStartMs))
            << state().dump();
    }

    // A window's property in 32-bit items (windows, atoms, cardinals); empty when it is unset.
    std::vector<unsigned long> items(::Window w, const char* name, Atom type, long length = 1024) const {
        const QByteArray bytes = property(w, name, type, length);
        const auto* items = reinterpret_cast<const unsigned long*>(bytes.constData());
        return {items, items + bytes.size() / qsizetype(sizeof(long))};
    }
    std::vector<unsigned long> rootProperty(const char* name, Atom type) const {
        return items(DefaultRootWindow(m_x), name, type);
    }
    QString text(::Window w, const char* name) const { return QString::fromUtf8(property(w, name, AnyPropertyType)); }
    // The program's managed windows by title (the window manager's client list).
    QMap<QString, ::Window> clientWindows(qint64 pid) const {
        QMap<QString, ::Window> out;
        for (const unsigned long w : rootProperty("_NET_CLIENT_LIST", XA_WINDOW)) {
            const auto owner = items(::Window(w), "_NET_WM_PID", XA_CARDINAL);
            if (!owner.empty() && qint64(owner.front()) == pid) out.insert(text(::Window(w), "_NET_WM_NAME"), ::Window(w));
        }
        return out;
    }
    // The largest picture of the window's _NET_WM_ICON (width, height, then ARGB pixels, repeated);
    // a null image where it holds one picture alone. The program gives a window its icon at several
    // sizes; a window manager may put a single picture of its own on a window that has none
    // (openbox: 48 × 48).
    QImage windowIcon(::Window w) const {
        const auto values = items(w, "_NET_WM_ICON", XA_CARDINAL, 1 << 20);
        QImage best;
        int pictures = 0;
        for (std::size_t i = 0; i + 2 <= values.size(); ++pictures) {
            const int width = int(values[i]), height = int(values[i + 1]);
            if (width <= 0 || height <= 0 || i + 2 + std::size_t(width) * height > values.size()) break;
            if (width > best.width()) {
                best = QImage(width, height, QImage::Format_ARGB32);
                for (int p = 0; p < width * height; ++p)
                    best.setPixel(p % width, p / width, QRgb(values[i + 2 + std::size_t(p)] & 0xffffffffu));
            }
            i += 2 + std::size_t(width) * height;
        }
        return pictures > 1 ? best : QImage();
    }
    // The top of the work area the window manager leaves beside the desktop's panels; -1 unknown.
    long workAreaTop() const {
        const auto area = rootProperty("_NET_WORKAREA", XA_CARDINAL);
        return area.size() >= 4 ? long(area[1]) : -1;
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
        EXPECT_TRUE(screen(r).save(QString(PELLORA_REVIEW_DIR) + "/" + name + ".png"));
    }
    void openTheLauncher() {
        pressHotKey();
        ASSERT_NO_FATAL_FAILURE(waitForTheLauncherWithTheKeyboard());
    }
    void waitForTheLauncherWithTheKeyboard() {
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
        EXPECT_TRUE(screen(QRect()).save(QString(PELLORA_REVIEW_DIR) + "/" + name + ".png"));
    }
    // What the test's display shows in `r` (all of it when `r` is null).
    QImage screen(QRect r) const {
        const QRect whole(0, 0, DisplayWidth(m_x, DefaultScreen(m_x)), DisplayHeight(m_x, DefaultScreen(m_x)));
        r = r.isNull() ? whole : r.intersected(whole);
        XImage* image = r.isEmpty() ? nullptr
                                    : XGetImage(m_x, DefaultRootWindow(m_x), r.x(), r.y(), unsigned(r.width()),
                                                unsigned(r.height()), AllPlanes, ZPixmap);
        if (!image) return {};
        QImage out(r.size(), QImage::Format_RGB32);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) out.setPixel(x, y, QRgb(XGetPixel(image, x, y)));
        XDestroyImage(image);
        return out;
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
        ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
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
        ASSERT_TRUE(app.waitForFinished(kWaitMs)) << state().dump();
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
    // The process that owns the window the window manager has made active; 0 when none.
    qint64 activeWindowPid() const {
        const QByteArray active = property(DefaultRootWindow(m_x), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (active.size() < qsizetype(sizeof(long))) return 0;
        const QByteArray pid = property(::Window(*reinterpret_cast<const long*>(active.constData())), "_NET_WM_PID", XA_CARDINAL);
        return pid.size() < qsizetype(sizeof(long)) ? 0 : *reinterpret_cast<const long*>(pid.constData());
    }
    // Running, neither gone nor a zombie.
    static bool alive(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && line.size() > close + 2 && line[close + 2] != 'Z';
    }

    // A window's property as the X server holds it (32-bit items as longs); empty when missing.
    QByteArray property(::Window w, const char* name, Atom type, long length = 1024) const {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_x, w, XInternAtom(m_x, name, False), 0, length, False, type, &actual, &format, &count, &after,
                           &data);
        QByteArray bytes;
        if (data && count) bytes = QByteArray(reinterpret_cast<const char*>(data), format == 32 ? count * sizeof(long) : count);
        if (data) XFree(data);
        return bytes;
    }
    // The name of the active window while it is a dialog; empty otherwise.
    QString activeDialog() const {
        const auto active = rootProperty("_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (active.empty()) return {};
        const auto type = items(::Window(active.front()), "_NET_WM_WINDOW_TYPE", XA_ATOM);
        if (type.empty() || Atom(type.front()) != XInternAtom(m_x, "_NET_WM_WINDOW_TYPE_DIALOG", False)) return {};
        return text(::Window(active.front()), "_NET_WM_NAME");
    }

    Display* m_x = nullptr;
    QString m_binary;
    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QMap<QString, QString> m_environment;  // what the programs started get besides the usual
};

}  // namespace pellora::e2e
