// The task tools' operations against a real program under X11: it is opened through its desktop
// entry, listed, read through the accessibility bus, clicked, typed into, scrolled and
// photographed, and it records what reached it.
#include "assistant/LauncherError.h"
#include "platform/Platform.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/EwmhRunningApps.h"
#include "platform/linux/QtScreenCapture.h"
#include "platform/linux/X11Pointer.h"
#include "platform/linux/XTestInput.h"
#include "support/ScopedEnv.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"
#include "tasks/MacControl.h"
#include "tasks/SendGuard.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <iostream>
#include <set>

#include <unistd.h>

namespace pellora::testing {
namespace {

[[maybe_unused]] void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

const QString kProbeName = QStringLiteral("Pellora Probe");

// The session's accessibility switch, as a user sets it in the desktop's settings.
QDBusMessage statusCall(const QString& method) {
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"), method);
    m << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    return m;
}

std::optional<bool> accessibilityEnabled() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(statusCall(QStringLiteral("Get")), QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool setAccessibilityEnabled(bool on) {
    QDBusMessage set = statusCall(QStringLiteral("Set"));
    set << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

// What the session says of its accessibility bus, for a failure message.
QString accessibilityBusState() {
    const auto enabled = accessibilityEnabled();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 10000);
    const QString address = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                ? reply.arguments().first().toString()
                                : QStringLiteral("no address (%1)").arg(reply.errorMessage());
    const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("pellora-a11y-probe"));
    const QString state = QStringLiteral("switch %1, bus %2, %3")
                              .arg(enabled ? (*enabled ? "on" : "off") : "unreadable", address,
                                   bus.isConnected() ? QStringLiteral("reachable") : bus.lastError().message());
    QDBusConnection::disconnectFromBus(QStringLiteral("pellora-a11y-probe"));
    return state;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "needs the test session's X display";
        ASSERT_TRUE(m_home.isValid());
        platform::Services s;
        s.accessibility = std::make_shared<platform::linux_backend::AtspiAccessibility>();
        s.input = std::make_shared<platform::linux_backend::XTestInput>();
        s.runningApps = std::make_shared<platform::linux_backend::EwmhRunningApps>();
        s.screenCapture = std::make_shared<platform::linux_backend::QtScreenCapture>();
        platform::install(s);
        ASSERT_TRUE(waitUntil([&] { return s.runningApps->unavailableReason().isEmpty(); }))
            << "the session needs a window manager: " << s.runningApps->unavailableReason().toStdString();
        ASSERT_EQ(s.input->unavailableReason(), QString());
        m_accessibilityWas = accessibilityEnabled();
        ASSERT_TRUE(m_accessibilityWas) << "the session needs an accessibility bus";
        ASSERT_TRUE(setAccessibilityEnabled(true));
        // The switch and the accessibility bus may take a moment after the bus's first launch, and
        // longer on a machine busy with other builds.
        ASSERT_TRUE(waitUntil([&] { return s.accessibility->isTrusted(); }, 30000))
            << "the session's accessibility bus did not answer: " << accessibilityBusState().toStdString();

        // The probe's desktop entry, in a data folder of the test's own.
        m_record = m_home.filePath("record.txt");
        QDir().mkpath(m_home.filePath("applications"));
        QFile entry(m_home.filePath("applications/pellora-probe.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" \"%3\"\n")
                        .arg(kProbeName, QStringLiteral(PELLORA_PROBE), m_record)
                        .toUtf8());
        entry.close();
        // The probe is started from this environment.
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_home.path().toUtf8()));
        m_env.emplace_back(std::make_unique<ScopedEnv>("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", QByteArray("1")));
        m_env.emplace_back(std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", QByteArray("xcb")));
        // A probe whose start this test never saw still ends with this program.
        m_env.emplace_back(std::make_unique<ScopedEnv>("PELLORA_PROBE_OWNER", QByteArray::number(::getpid())));
        // Opening an app gives it a few seconds to come to the front; a probe still starting on a
        // busy machine (a sanitizer build, the accessibility bridge) is waited for first.
        MacControl::setPause([this](int ms) {
            if (!recorded().isEmpty()) waitUntil([&] { return recorded().contains("ready"); }, kStartLimit);
            QThread::msleep(ms);
        });
    }

    void TearDown() override {
        // Every probe that started, whether or not the test got as far as finding it; each is gone,
        // with its window, before the next test looks at the desktop.
        std::set<qint64> pids;
        if (m_pid > 0) pids.insert(m_pid);
        for (const QString& line : recorded())
            if (line.startsWith("pid ")) pids.insert(line.mid(4).toLongLong());
        for (const qint64 pid : pids) {
            if (pid <= 0) continue;
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            if (!waitUntil([&] { return !alive(pid); }, 5000)) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                EXPECT_TRUE(waitUntil([&] { return !alive(pid); }, 10000)) << "probe " << pid << " outlived SIGKILL";
            }
        }
        if (const auto apps = platform::services().runningApps) {
            EXPECT_TRUE(waitUntil([&] {
                const auto listed = apps->regularApps();
                return std::none_of(listed.begin(), listed.end(), [&](const auto& a) { return pids.count(a.pid) > 0; });
            }, kStartLimit)) << "a probe's window stayed listed";
        }
        // Other tests' programs shouldn't start with accessibility on because of this one.
        if (m_accessibilityWas) setAccessibilityEnabled(*m_accessibilityWas);
        MacControl::reset();
        platform::install({});
    }

    // Opens the probe through its desktop entry and waits until it is ready in front.
    void openProbe() {
        EXPECT_EQ(MacControl::openApp(kProbeName), kProbeName + " is now frontmost.");
        const auto app = MacControl::runningApp(kProbeName);
        ASSERT_TRUE(app);
        m_pid = app->pid;
        ASSERT_TRUE(waitUntil([&] { return recorded().contains("ready"); }, kStartLimit));
    }

    // Running, as opposed to gone or ended and waiting to be collected.
    static bool alive(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        const auto close = line.lastIndexOf(')');
        return close >= 0 && line.mid(close + 2, 1) != "Z";
    }

    // A program's start on a machine busy with other builds and tests.
    static constexpr int kStartLimit = 60000;

    QStringList recorded() const {
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    bool waitForRecord(const QString& line, int timeoutMs = 5000) {
        return waitUntil([&] { return recorded().contains(line); }, timeoutMs);
    }

    // The listing's number of the first line that matches.
    static qint64 numberOf(const QString& listing, const QString& pattern) {
        const QRegularExpression re(QStringLiteral("^\\[(\\d+)\\] ") + pattern, QRegularExpression::MultilineOption);
        const auto m = re.match(listing);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }

    QTemporaryDir m_home;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    QString m_record;
    qint64 m_pid = 0;
    std::optional<bool> m_accessibilityWas;
};

TEST_F(DesktopTest, OpensListsAndReadsTheProbe) {
    openProbe();
    const QString apps = MacControl::listApps();
    EXPECT_TRUE(apps.startsWith("Running apps and their windows:\n")) << apps.toStdString();
    EXPECT_TRUE(apps.contains("\n- Pellora Probe (frontmost): \"Probe Window\"")) << apps.toStdString();

    // Opening it again by a loose name brings the running one forward instead of a second copy.
    EXPECT_EQ(MacControl::openApp("probe"), "Pellora Probe is now frontmost.");
    EXPECT_EQ(MacControl::listApps().count("Pellora Probe"), 1);
    EXPECT_EQ(recorded().count("ready"), 1);

    const QString listing = MacControl::uiElements(kProbeName, std::nullopt, false);
    EXPECT_TRUE(listing.startsWith("Pellora Probe, window \"Probe Window\": ")) << listing.toStdString();
    EXPECT_GT(numberOf(listing, R"(Button "Press Me"( \(focused\))? @\d+,\d+$)"), 0) << listing.toStdString();
    EXPECT_GT(numberOf(listing, R"(TextField "Entry" @\d+,\d+$)"), 0);
    EXPECT_GT(numberOf(listing, R"(CheckBox "Remember me" =1 @\d+,\d+$)"), 0);
    EXPECT_GT(numberOf(listing, R"(Cell "Item 1" @\d+,\d+$)"), 0);
    // Numbers run from 1 without gaps, one line each.
    const QStringList lines = listing.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].startsWith(QString("[%1] ").arg(i))) << lines[i].toStdString();

    EXPECT_EQ(MacControl::uiElements(kProbeName, QString("remember"), false).section('\n', 0, 0),
              "Pellora Probe, window \"Probe Window\": 1 element");
    const QString menus = MacControl::uiElements(kProbeName, std::nullopt, true);
    EXPECT_TRUE(menus.startsWith("Pellora Probe, menu bar: ")) << menus.toStdString();
    EXPECT_GT(numberOf(menus, R"(MenuBarItem "File")"), 0) << menus.toStdString();
    EXPECT_GT(numberOf(menus, R"(MenuItem "Say Hello")"), 0) << menus.toStdString();

    try {
        MacControl::openApp("No Such App Zzz");
        ADD_FAILURE() << "opened an app that doesn't exist";
    } catch (const LauncherError& e) {
        EXPECT_EQ(e.payload(), "Couldn't open No Such App Zzz: Unable to find application named 'No Such App Zzz'");
    }
}

TEST_F(DesktopTest, ClicksTypesPressesAndScrolls) {
    openProbe();
    const QString listing = MacControl::uiElements(kProbeName, std::nullopt, false);
    const qint64 button = numberOf(listing, R"(Button "Press Me")");
    const qint64 field = numberOf(listing, R"(TextField "Entry")");
    ASSERT_GT(button, 0);
    ASSERT_GT(field, 0);

    // By element: the accessibility press.
    EXPECT_EQ(MacControl::click(button, std::nullopt, std::nullopt, false, false), QString("Pressed element %1.").arg(button));
    ASSERT_TRUE(waitForRecord("pressed"));

    // By the element's listed position: a real pointer click.
    const auto at = QRegularExpression(R"(Button "Press Me".* @(\d+),(\d+))").match(listing);
    ASSERT_TRUE(at.hasMatch());
    const double x = at.captured(1).toDouble(), y = at.captured(2).toDouble();
    EXPECT_EQ(MacControl::click(std::nullopt, x, y, false, false), QString("Clicked at %1,%2.").arg(at.captured(1), at.captured(2)));
    ASSERT_TRUE(waitUntil([&] { return recorded().count("pressed") == 2; }));

    // Typing, with characters this keyboard has no key for (they borrow a spare one).
    const QString text = QString::fromUtf8("Hello wörld € ж");
    EXPECT_EQ(MacControl::type(text, field), "Typed 15 characters.");
    EXPECT_TRUE(waitForRecord("text " + text)) << recorded().join('|').toStdString();

    EXPECT_EQ(MacControl::press("return", {}), "Pressed return.");
    EXPECT_TRUE(waitForRecord("return"));
    EXPECT_EQ(MacControl::press("A", {}), "Pressed A.");
    EXPECT_TRUE(waitForRecord("text " + text + "A"));
    // Modifiers reach it too: select all, then delete.
    EXPECT_EQ(MacControl::press("a", {"control"}), "Pressed a+control.");
    EXPECT_EQ(MacControl::press("backspace", {}), "Pressed backspace.");
    EXPECT_TRUE(waitForRecord("text ")) << recorded().join('|').toStdString();

    // Scrolling the list under its first item.
    const auto item = QRegularExpression(R"(Cell "Item 1" @(\d+),(\d+))").match(listing);
    ASSERT_TRUE(item.hasMatch());
    EXPECT_EQ(MacControl::scroll("down", 5, item.captured(1).toDouble(), item.captured(2).toDouble()), "Scrolled down.");
    EXPECT_TRUE(waitUntil([&] {
        for (const QString& line : recorded())
            if (line.startsWith("scroll ") && line.mid(7).toInt() > 0) return true;
        return false;
    })) << recorded().join('|').toStdString();
}

// A mail client's Send button is questioned: here a stand-in Thunderbird, the probe started under
// the desktop-file id Debian gives Thunderbird.
TEST_F(DesktopTest, SendInAStandInThunderbirdIsQuestioned) {
    QFile::remove(m_home.filePath("applications/pellora-probe.desktop"));
    QFile entry(m_home.filePath("applications/thunderbird.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Thunderbird\nExec=\"%1\" \"%2\" -name thunderbird\n")
                    .arg(QStringLiteral(PELLORA_PROBE), m_record)
                    .toUtf8());
    entry.close();
    EXPECT_EQ(MacControl::openApp("Thunderbird"), "Thunderbird is now frontmost.");
    const auto app = MacControl::runningApp("Thunderbird");
    ASSERT_TRUE(app);
    m_pid = app->pid;
    ASSERT_TRUE(waitForRecord("ready", kStartLimit));

    const QString listing = MacControl::uiElements("Thunderbird", std::nullopt, false);
    const qint64 send = numberOf(listing, R"(Button "Send")");
    const qint64 other = numberOf(listing, R"(Button "Press Me")");
    ASSERT_GT(send, 0) << listing.toStdString();
    ASSERT_GT(other, 0) << listing.toStdString();
    EXPECT_EQ(MacControl::sendRisk(send), QString("Click Send in Thunderbird?"));
    EXPECT_EQ(MacControl::sendRisk(other), std::nullopt);
    EXPECT_EQ(MacControl::sendRisk("return", {}), QString("Press Return in Thunderbird? This will probably send a message."));
}

// Debian names its Firefox "Firefox ESR": the name a user says opens it.
TEST_F(DesktopTest, OpenAppByTheShorterNameAUserSays) {
    QFile::remove(m_home.filePath("applications/pellora-probe.desktop"));
    QFile entry(m_home.filePath("applications/firefox-esr.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Firefox ESR\nGenericName=Web Browser\n"
                               "Exec=\"%1\" \"%2\" -name firefox-esr\n")
                    .arg(QStringLiteral(PELLORA_PROBE), m_record)
                    .toUtf8());
    entry.close();
    EXPECT_EQ(MacControl::openApp("Firefox"), "Firefox ESR is now frontmost.");
    ASSERT_TRUE(waitForRecord("ready", kStartLimit)) << recorded().join('|').toStdString();
    const auto app = MacControl::runningApp("Firefox ESR");
    ASSERT_TRUE(app);
    m_pid = app->pid;
    EXPECT_TRUE(recorded().contains(QString("pid %1").arg(app->pid)));
    EXPECT_EQ(app->bundleID, "firefox-esr");
    // Asked again, the running one comes forward: no second copy starts.
    EXPECT_EQ(MacControl::openApp("firefox"), "Firefox ESR is now frontmost.");
    EXPECT_EQ(recorded().count("ready"), 1);
}

TEST_F(DesktopTest, ScreenshotIsAJpegOfTheScreen) {
    openProbe();
    const auto shot = MacControl::screenshot();
    QImage image;
    ASSERT_TRUE(image.loadFromData(shot.jpeg, "JPEG"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(image.size(), screen);
    EXPECT_EQ(shot.description, QString("Main display, %1×%2 points; click x/y use these coordinates. Frontmost app: Pellora Probe.")
                                    .arg(screen.width())
                                    .arg(screen.height()));
}

// A Wayland session's X connection reaches only X programs: the services say so rather than act on
// part of the desktop.
TEST(DesktopServicesTest, UnderWaylandTheyAreUnavailable) {
    const ScopedEnv wayland("WAYLAND_DISPLAY", QByteArray("wayland-0"));
    platform::linux_backend::XTestInput input;
    platform::linux_backend::EwmhRunningApps apps;
    platform::linux_backend::QtScreenCapture capture;
    platform::linux_backend::X11Pointer pointer;
    EXPECT_EQ(input.unavailableReason(),
              "Synthetic input isn't available on this system (Wayland doesn't let apps send input to others).");
    EXPECT_EQ(apps.unavailableReason(),
              "Running apps aren't available on this system (Wayland doesn't list other apps' windows).");
    EXPECT_TRUE(apps.regularApps().empty());
    EXPECT_FALSE(apps.frontmost());
    EXPECT_TRUE(capture.unavailableReason().startsWith("Screenshots aren't available on this system"));
    EXPECT_FALSE(input.moveMouse(QPointF(1, 1)));
    EXPECT_EQ(pointer.unavailableReason(),
              "The pointer position isn't available on this system (Wayland shows it to no app).");
    EXPECT_FALSE(pointer.state());
}

}  // namespace
}  // namespace pellora::testing
