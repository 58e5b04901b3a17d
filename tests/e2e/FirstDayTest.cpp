// A new user's first start on a bare desktop: openbox with its stock configuration (which keeps
// Alt+Space for the window menu), with and without a tray host, and a session bus whose
// notification server is a stand-in that records what it is asked to show.
#include "OwnDesktop.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFileInfo>

#include <X11/Xlib.h>

namespace pellora::e2e {
namespace {

// org.freedesktop.Notifications, as far as Notify goes: it answers each call and keeps it.
class NotificationServer final : public QDBusVirtualObject {
public:
    struct Shown {
        QString summary, body;
    };
    std::vector<Shown> shown;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Notify")) return false;
        const auto args = message.arguments();
        if (args.size() == 8) shown.push_back({args[3].toString(), args[4].toString()});
        connection.send(message.createReply(QVariant::fromValue(uint(shown.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

class FirstDayTest : public OwnDesktopTest {
protected:
    void SetUp() override {
        OwnDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(startOwnDesktop(WindowManager::openbox));
        ASSERT_TRUE(m_bus->registerVirtualObject("/org/freedesktop/Notifications", &m_server));
        ASSERT_TRUE(m_bus->registerService("org.freedesktop.Notifications"));
    }

    // Starts Pellora and waits until it has decided on the word without a tray.
    QProcess& startAndWaitForTheNotice(const char* outcome) {
        QProcess& app = start();
        EXPECT_TRUE(waitFor([&](const json::Json& s) { return s.value("trayNotice", "") == outcome; }, kStartMs))
            << state().dump();
        return app;
    }
    void stop(QProcess& app) {
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(kWaitMs));
        QFile::remove(stateFile());
    }
    void waitForTheLauncher() {
        ASSERT_TRUE(waitFor([](const json::Json& s) {
            const auto p = field(s, "panel");
            return p.value("visible", false) && p.value("expanded", false) && p.value("mode", "") == "launcher";
        })) << state().dump();
    }
    // The text of the toast this start showed; empty when it showed none.
    std::string toast() const { return field(state(), "toast").value("text", ""); }
    std::string storedKey() const {
        const auto defaults = json::parse(read(m_home.path() + "/.config/Pellora/defaults.json").toUtf8());
        return defaults ? defaults->value("hotkey.title", "") : "";
    }
    // A button of the open preferences window: its screen point once it shows as asked.
    QPoint preferencesButton(const std::string& name, bool enabled = true) {
        json::Json at;
        EXPECT_TRUE(waitFor([&](const json::Json& s) {
            const auto b = field(field(s, "preferences"), "buttons");
            if (!b.contains(name) || b[name].value("enabled", !enabled) != enabled) return false;
            at = b[name]["at"];
            return true;
        })) << name << " " << state().dump();
        return at.size() == 2 ? QPoint(at[0].get<int>(), at[1].get<int>()) : QPoint();
    }
    // Clicks a button of the open preferences window as a person does: the pointer goes to where the
    // button shows, and the click comes once the pointer is on it. A layout still settling (a button's
    // text just changed) may have moved it from there meanwhile; the pointer then follows it.
    void clickPreferencesButton(const std::string& name) {
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                const QPoint at = preferencesButton(name);
                if (at.isNull()) return false;
                XTestFakeMotionEvent(m_x, -1, at.x(), at.y(), 0);
                XSync(m_x, False);
                return waitFor([&](const json::Json& s) { return s.value("buttonUnderPointer", "") == name; }, 2000);
            },
            kWaitMs))
            << name << " " << state().dump();
        XTestFakeButtonEvent(m_x, 1, True, 0);
        XSync(m_x, False);
        testing::waitUntil([] { return false; }, 100);  // held as a person holds it
        XTestFakeButtonEvent(m_x, 1, False, 0);
        XSync(m_x, False);
    }
    json::Json recorder() const { return field(state(), "recorder"); }
    QStringList menuItems() const {
        const json::Json menu = field(state(), "menu");
        const json::Json items = menu.value("items", json::Json::object());
        QStringList out;
        for (auto it = items.begin(); it != items.end(); ++it) out << QString::fromStdString(it.key());
        return out;
    }
    void setDefault(const char* key, const json::Json& value) {
        const QString path = m_home.path() + "/.config/Pellora/defaults.json";
        auto defaults = json::parse(read(path).toUtf8()).value_or(json::Json::object());
        defaults[key] = value;
        write(path, QByteArray::fromStdString(defaults.dump()));
    }

    NotificationServer m_server;
};

// Alt+Space is openbox's window menu: the launcher gets a stand-in that works, every text names it,
// and, without a tray, one notification says how to reach Pellora: once, and again when that changed.
TEST_F(FirstDayTest, OnStockOpenboxWithoutATrayTheLauncherHasAWorkingKeyAndANotificationSaysHowToReachIt) {
    QProcess& first = startAndWaitForTheNotice("sent");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(state().value("hotKeyRegistered", false)) << state().dump();
    EXPECT_EQ(state().value("launcherKey", ""), "Ctrl+Alt+Space") << state().dump();
    ASSERT_TRUE(testing::waitUntil([&] { return m_server.shown.size() == 1; }, kWaitMs));
    EXPECT_EQ(m_server.shown[0].summary, "Pellora is running");
    const QString body = m_server.shown[0].body;
    for (const char* part : {"Ctrl+Alt+Space", "top edge", "right-click the island"})
        EXPECT_TRUE(body.contains(part)) << body.toStdString();

    // The stand-in opens the launcher; the menus name it, and nothing names Alt+Space as working.
    pressStandIn();
    ASSERT_NO_FATAL_FAILURE(waitForTheLauncher());
    ASSERT_NO_FATAL_FAILURE(openTheMenuOnTheIsland());
    const QStringList items = menuItems();
    EXPECT_TRUE(items.contains("Open launcher (Ctrl+Alt+Space)")) << items.join(" | ").toStdString();
    EXPECT_TRUE(items.contains("Shortcut: Ctrl+Alt+Space")) << items.join(" | ").toStdString();
    EXPECT_FALSE(items.contains("Open launcher (Alt+Space)"));
    ASSERT_NO_FATAL_FAILURE(pick("Quit"));
    ASSERT_TRUE(first.waitForFinished(kWaitMs)) << state().dump();
    EXPECT_EQ(first.exitCode(), 0);
    QFile::remove(stateFile());

    // The next login: nothing changed, nothing said.
    QProcess& second = startAndWaitForTheNotice("already told");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(m_server.shown.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(stop(second));

    // The top edge no longer opens the island: the way to reach Pellora changed, and is said again.
    setDefault("hoverToOpen", false);
    QProcess& third = startAndWaitForTheNotice("sent");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(testing::waitUntil([&] { return m_server.shown.size() == 2; }, kWaitMs));
    EXPECT_FALSE(m_server.shown[1].body.contains("top edge")) << m_server.shown[1].body.toStdString();
    EXPECT_TRUE(m_server.shown[1].body.contains("Ctrl+Alt+Space"));
    ASSERT_NO_FATAL_FAILURE(stop(third));
}

// Where openbox holds Alt+Space the stand-in is said once for each key that stands in: at the first
// start by the setup guide's first page (no toast over it), then not at every login, and again when
// another key stands in. The dashboard's search button names the key in effect.
TEST_F(FirstDayTest, TheStandInIsSaidOnceForEachKeyAndTheDashboardNamesIt) {
    setDefault("setupGuideShown", false);
    QProcess& first = startAndWaitForTheNotice("sent");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(testing::waitUntil([&] { return clientWindows(first.processId()).contains("Set up Pellora"); }, kWaitMs));
    EXPECT_EQ(toast(), "");
    ASSERT_NO_FATAL_FAILURE(stop(first));

    QProcess& second = startAndWaitForTheNotice("already told");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(toast(), "") << "said at every login";
    // The top edge opens the dashboard; resting on its search button shows what opens the launcher.
    const int middle = DisplayWidth(m_x, DefaultScreen(m_x)) / 2;
    XTestFakeMotionEvent(m_x, -1, middle, 300, 0);
    XTestFakeMotionEvent(m_x, -1, middle, 0, 0);
    XSync(m_x, False);
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto p = field(s, "panel");
        return p.value("settled", false) && p.value("mode", "") == "dashboard" &&
               p.value("header", json::Json::object()).contains("Search");
    })) << state().dump();
    const auto at = panel()["header"]["Search"];
    XTestFakeMotionEvent(m_x, -1, at[0].get<int>() - 2, at[1].get<int>(), 0);
    XTestFakeMotionEvent(m_x, -1, at[0].get<int>(), at[1].get<int>(), 0);
    XSync(m_x, False);
    EXPECT_TRUE(waitFor([](const json::Json& s) { return s.value("toolTip", "") == "Search (Ctrl+Alt+Space)"; }))
        << state().dump();
    ASSERT_NO_FATAL_FAILURE(stop(second));

    // Another program holds Ctrl+Alt+Space: the next stand-in is said, once.
    const KeyCode space = XKeysymToKeycode(m_x, XK_space);
    XGrabKey(m_x, space, ControlMask | Mod1Mask, DefaultRootWindow(m_x), True, GrabModeAsync, GrabModeAsync);
    XSync(m_x, False);
    QProcess& third = startAndWaitForTheNotice("sent");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(state().value("launcherKey", ""), "Alt+Super+Space") << state().dump();
    EXPECT_EQ(toast(), "Alt+Space is held by the desktop, so Alt+Super+Space opens Pellora's launcher. Change it in "
                       "Preferences or the setup guide.");
    ASSERT_NO_FATAL_FAILURE(stop(third));
    QProcess& fourth = startAndWaitForTheNotice("already told");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(toast(), "");
    ASSERT_NO_FATAL_FAILURE(stop(fourth));
    XUngrabKey(m_x, space, ControlMask | Mod1Mask, DefaultRootWindow(m_x));
}

// A key the user recorded, then Reset where openbox holds Alt+Space: the stand-in opens the launcher
// again, as at start, and the default is what is stored.
TEST_F(FirstDayTest, ResetAfterARecordedKeyGoesBackToTheStandIn) {
    QProcess& app = startAndWaitForTheNotice("sent");
    ASSERT_FALSE(HasFailure());
    pressStandIn();
    ASSERT_NO_FATAL_FAILURE(waitForTheLauncher());
    ASSERT_NO_FATAL_FAILURE(openTheMenuOnTheIsland());
    ASSERT_NO_FATAL_FAILURE(pick("Preferences\u2026"));
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "preferences").value("active", false); }))
        << state().dump();
    preferencesButton("Reset shortcut", false);  // the stand-in isn't stored

    ASSERT_NO_FATAL_FAILURE(clickPreferencesButton("Ctrl+Alt+Space"));
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "recorder").value("recording", false); }))
        << state().dump();
    pressCtrlAlt(XK_k);
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto r = field(s, "recorder");
        return !r.value("recording", true) && r.value("key", "") == "Ctrl+Alt+K";
    })) << state().dump();
    EXPECT_EQ(storedKey(), "\u2303\u2325 K");

    // Reset, clicked in the window that has the keyboard.
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "preferences").value("active", false); }))
        << state().dump();
    ASSERT_NO_FATAL_FAILURE(clickPreferencesButton("Reset shortcut"));
    EXPECT_TRUE(waitFor([](const json::Json& s) { return field(s, "recorder").value("key", "") == "Ctrl+Alt+Space"; }))
        << state().dump();
    EXPECT_EQ(recorder().value("error", "?"), "") << state().dump();
    EXPECT_EQ(recorder().value("note", ""), "Alt+Space is held by the desktop, so Ctrl+Alt+Space opens the launcher. "
                                            "Click it and press another shortcut to change it.");
    EXPECT_EQ(storedKey(), "\u2325 Space");
    EXPECT_EQ(state().value("launcherKey", ""), "Ctrl+Alt+Space");
    EXPECT_EQ(state().value("statusToolTip", ""), "Pellora: Ctrl+Alt+Space opens the launcher");
    preferencesButton("Reset shortcut", false);

    pressStandIn();
    ASSERT_NO_FATAL_FAILURE(waitForTheLauncher());
    ASSERT_NO_FATAL_FAILURE(quitFromTheIsland(app));
}

// With a tray host the status item is the sign of life: no notification; the stand-in key still holds.
TEST_F(FirstDayTest, OnStockOpenboxWithATrayNoNotificationIsShown) {
    startDesktopProgram("tint2", {"-c", "/etc/xdg/tint2/tint2rc"});
    const Atom tray = XInternAtom(m_x, "_NET_SYSTEM_TRAY_S0", False);
    ASSERT_TRUE(testing::waitUntil([&] { return XGetSelectionOwner(m_x, tray) != None; }, kWaitMs)) << "no tray host";
    QProcess& app = startAndWaitForTheNotice("not needed");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(state().value("launcherKey", ""), "Ctrl+Alt+Space") << state().dump();
    EXPECT_TRUE(m_server.shown.empty());
    ASSERT_NO_FATAL_FAILURE(stop(app));
}

// A tray host that takes the tray but never embeds the item (so the item is never drawn): the rest
// of the start doesn't wait for the drawing for long, and the launcher's key works.
TEST_F(FirstDayTest, ATrayHostThatNeverDrawsTheItemDoesntHoldTheStartUp) {
    const ::Window host = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 1, 1, 0, 0, 0);
    const Atom tray = XInternAtom(m_x, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(m_x, tray, host, CurrentTime);
    XSync(m_x, False);
    ASSERT_EQ(XGetSelectionOwner(m_x, tray), host);
    QProcess& app = startAndWaitForTheNotice("not needed");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(state().value("hotKeyRegistered", false)) << state().dump();
    pressStandIn();
    EXPECT_TRUE(waitFor([](const json::Json& s) {
        const auto p = field(s, "panel");
        return p.value("visible", false) && p.value("mode", "") == "launcher";
    })) << state().dump();
    ASSERT_NO_FATAL_FAILURE(stop(app));
    XDestroyWindow(m_x, host);
}

}  // namespace
}  // namespace pellora::e2e
