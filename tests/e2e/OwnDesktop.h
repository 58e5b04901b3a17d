#pragma once

// A desktop of the test's own, as a new user's session has it: an X server, a session bus that
// starts no services (only what the test runs on it), and a window manager as Debian ships it,
// with its stock settings. Pellora and the other programs a test starts run on it.
#include "EndToEndFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QSettings>

#include <X11/Xlib.h>

namespace pellora::e2e {

enum class WindowManager { openbox, xfwm4 };

inline const char* name(WindowManager wm) { return wm == WindowManager::openbox ? "openbox" : "xfwm4"; }

class OwnDesktopTest : public EndToEndTest {
protected:
    void TearDown() override {
        EndToEndTest::TearDown();  // the programs first, then their desktop
        if (m_bus) {
            m_bus->unregisterObject("/", QDBusConnection::UnregisterTree);  // what the test served on it
            const QString name = m_bus->name();
            m_bus.reset();
            QDBusConnection::disconnectFromBus(name);
        }
        for (auto it = m_desktop.rbegin(); it != m_desktop.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(5000)) {
                (*it)->kill();
                (*it)->waitForFinished(5000);
            }
        }
    }

    // The X server, the bus and `wm`, which has taken its keys once this returns.
    void startOwnDesktop(WindowManager wm) {
        const QString home = m_home.path();

        // An X server of its own, which writes its display number once it listens.
        const QString displayFile = home + "/display";
        startDesktop("/bin/sh", {"-c", "exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>\"$0\"", displayFile});
        ASSERT_TRUE(testing::waitUntil([&] { return QFileInfo(displayFile).size() > 0; }, kWaitMs));
        m_display = ":" + read(displayFile).trimmed();
        XCloseDisplay(m_x);
        m_x = XOpenDisplay(m_display.toLatin1().constData());
        ASSERT_NE(m_x, nullptr);
        paintTheDesktopGrey();

        write(home + "/bus.conf", QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>)").arg(home + "/run").toUtf8());
        const QString addressFile = home + "/bus-address";
        startDesktop("/bin/sh", {"-c", "exec dbus-daemon --config-file=\"$1\" --nofork --print-address=3 3>\"$0\"", addressFile,
                                 home + "/bus.conf"});
        ASSERT_TRUE(testing::waitUntil([&] { return read(addressFile).contains('\n'); }, kWaitMs));
        const QString address = read(addressFile).trimmed();
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "own-desktop-" + m_display));
        ASSERT_TRUE(m_bus->isConnected());
        m_environment = {{"DISPLAY", m_display}, {"DBUS_SESSION_BUS_ADDRESS", address}};

        if (wm == WindowManager::openbox) return startOpenbox();
        startXfwm4();
    }

    void startDesktop(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        ASSERT_TRUE(process->waitForStarted(kWaitMs)) << program.toStdString();
        m_desktop.push_back(std::move(process));
    }
    // A program of the desktop on its display, with the user's home.
    void startDesktopProgram(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it) env.insert(it.key(), it.value());
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        ASSERT_TRUE(process->waitForStarted(kWaitMs)) << program.toStdString();
        m_desktop.push_back(std::move(process));
    }

    // Ctrl+Alt+`sym`, each key held as a person holds it.
    void pressCtrlAlt(KeySym sym) {
        key(XK_Control_L, true);
        key(XK_Alt_L, true);
        tap(sym);
        key(XK_Alt_L, false);
        key(XK_Control_L, false);
        XSync(m_x, False);
    }
    // The launcher's key where the desktop holds Alt+Space, as both window managers do.
    void pressStandIn() { pressCtrlAlt(XK_space); }

    QString m_display;
    std::unique_ptr<QDBusConnection> m_bus;

private:
    // openbox with Debian's configuration. It runs its start-up command once it has taken its keys
    // and manages the screen: a sign of readiness that takes nothing from it (a grab of the test's
    // own, to see whether it holds a key, would make it lose the key for good if it asked for it
    // in that moment).
    void startOpenbox() {
        const char* const stock = "/etc/xdg/openbox/rc.xml";
        ASSERT_TRUE(QFileInfo::exists(stock)) << "openbox's stock configuration is missing";
        const QString ready = m_home.path() + "/openbox-ready";
        startDesktopProgram("openbox", {"--sm-disable", "--config-file", stock, "--startup", "/usr/bin/touch '" + ready + "'"});
        ASSERT_TRUE(testing::waitUntil([&] { return QFileInfo::exists(ready); }, kWaitMs)) << "openbox didn't start";
    }

    // xfwm4 with its stock settings, read from the settings daemon on the bus (started here, as the
    // bus starts no services). It names itself on the root window after it has taken its keys.
    void startXfwm4() {
        const QSettings service("/usr/share/dbus-1/services/org.xfce.Xfconf.service", QSettings::IniFormat);
        const QString xfconfd = service.value("D-BUS Service/Exec").toString();
        ASSERT_TRUE(QFileInfo(xfconfd).isExecutable()) << "xfconf's settings daemon is missing";
        startDesktopProgram(xfconfd, {});
        ASSERT_TRUE(testing::waitUntil([&] { return m_bus->interface()->isServiceRegistered("org.xfce.Xfconf"); }, kWaitMs))
            << "xfconfd didn't start";
        startDesktopProgram("xfwm4", {});
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                const auto check = rootProperty("_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
                return !check.empty() && text(::Window(check.front()), "_NET_WM_NAME") == "Xfwm4";
            },
            kWaitMs))
            << "xfwm4 didn't start";
    }

    std::vector<std::unique_ptr<QProcess>> m_desktop;
};

}  // namespace pellora::e2e
