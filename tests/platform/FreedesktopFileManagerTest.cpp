// The file manager service over the test session's D-Bus: a stand-in file manager that owns a bus
// name of its own, and the workspace fallback when nobody answers.
#include "platform/linux/FreedesktopFileManager.h"

#include "fakes/FakeWorkspace.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pellora::platform {

// What the bus delivered to the stand-in.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<std::pair<QString, QStringList>> calls;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { calls.append({"ShowItems", uris}); }
    Q_SCRIPTABLE void ShowFolders(const QStringList& uris, const QString&) { calls.append({"ShowFolders", uris}); }
};

namespace {

using linux_backend::FreedesktopFileManager;

class FreedesktopFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) SKIP_OR_FAIL_UNDER_CI() << "no session bus";
        m_workspace = std::make_shared<fakes::FakeWorkspace>();
    }

    // Runs until the service reported; its answer.
    std::optional<bool> wait(FileManager& fm, bool reveal, const QStringList& paths) {
        std::optional<bool> shown;
        auto done = [&](bool s) { shown = s; };
        if (reveal) fm.reveal(paths, done);
        else fm.showFolder(paths.first(), done);
        EXPECT_TRUE(testing::waitUntil([&] { return shown.has_value(); }, 15000));
        return shown;
    }

    std::shared_ptr<fakes::FakeWorkspace> m_workspace;
};

TEST_F(FreedesktopFileManagerTest, AFileManagerOnTheBusShowsTheItemsSelected) {
    const QString name = QStringLiteral("dev.corvane.pellora.test.FileManager%1").arg(QCoreApplication::applicationPid());
    // A connection of its own, as a file manager process would have.
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager-stand-in"));
    ASSERT_TRUE(bus.isConnected());
    FileManagerStandIn standIn;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &standIn, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(name));

    FreedesktopFileManager fm(m_workspace, name);
    EXPECT_EQ(wait(fm, true, {"/tmp/a b/Notes", "/tmp/a b/x#y.md"}), true);
    EXPECT_EQ(wait(fm, false, {"/tmp/Shelf"}), true);
    ASSERT_EQ(standIn.calls.size(), 2);
    EXPECT_EQ(standIn.calls[0].first, "ShowItems");
    EXPECT_EQ(standIn.calls[0].second, QStringList({"file:///tmp/a%20b/Notes", "file:///tmp/a%20b/x%23y.md"}));
    EXPECT_EQ(standIn.calls[1].first, "ShowFolders");
    EXPECT_EQ(standIn.calls[1].second, QStringList({"file:///tmp/Shelf"}));
    EXPECT_TRUE(m_workspace->calls.empty());

    bus.unregisterService(name);
    bus.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager-stand-in"));
}

TEST_F(FreedesktopFileManagerTest, WithoutAFileManagerTheFolderOpensThroughTheWorkspace) {
    FreedesktopFileManager fm(m_workspace, QStringLiteral("dev.corvane.pellora.test.NobodyOwnsThis"));
    EXPECT_EQ(wait(fm, true, {"/tmp/a b/Notes"}), true);
    EXPECT_EQ(wait(fm, false, {"/tmp/Shelf"}), true);
    const std::vector<fakes::FakeWorkspace::Call> expected{{fakes::FakeWorkspace::open_, {"/tmp/a b"}},
                                                           {fakes::FakeWorkspace::open_, {"/tmp/Shelf"}}};
    EXPECT_EQ(m_workspace->calls, expected);

    // A workspace that can't open it either: nothing showed it, and the caller hears so.
    m_workspace->respond = [](const auto&) { return ToolResult{1, {}, "no"}; };
    EXPECT_EQ(wait(fm, false, {"/tmp/Shelf"}), false);
}

// An X server with a window manager (openbox) and a session bus of their own, with a home folder:
// what runs there (a file manager's windows) troubles no other test on the shared display.
class PrivateDesktop {
public:
    ~PrivateDesktop() {
        // Closed while its server still runs: Xlib ends the process on a connection that breaks.
        if (m_display) XCloseDisplay(m_display);
        QDBusConnection::disconnectFromBus(QStringLiteral("private-desktop"));
        for (QProcess* p : {&m_app, &m_bus, &m_wm, &m_x}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

    bool start() {
        m_x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
        if (!testing::waitUntil([&] { return m_x.canReadLine(); }, 15000)) return false;
        m_displayName = QStringLiteral(":") + QString::fromLatin1(m_x.readLine()).trimmed();
        m_display = XOpenDisplay(m_displayName.toLatin1().constData());
        if (!m_display) return false;
        for (const char* sub : {".config", ".local/share", ".cache", "run"}) QDir(m_home.path()).mkpath(sub);
        QFile::setPermissions(m_home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_bus.setProcessEnvironment(environment());
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!testing::waitUntil([&] { return m_bus.canReadLine(); }, 15000)) return false;
        m_address = QString::fromLatin1(m_bus.readLine()).trimmed();
        m_wm.setProcessEnvironment(environment());
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!testing::waitUntil([&] { return !windowList("_NET_SUPPORTING_WM_CHECK").empty(); }, 15000)) return false;
        return bus().isConnected();
    }

    QDBusConnection bus() const {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("private-desktop"));
    }
    QByteArray displayName() const { return m_displayName.toLatin1(); }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        env.insert("DISPLAY", m_displayName);
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.insert("NO_AT_BRIDGE", "1");
        if (!m_address.isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        return env;
    }
    // Starts a program on this desktop (one at a time).
    void run(const QString& program, const QStringList& arguments) {
        m_app.setProcessEnvironment(environment());
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(program, arguments);
    }
    QString home() const { return m_home.path(); }

    // The titles of the windows the window manager lists whose class is `windowClass`.
    QStringList windows(const char* windowClass) const {
        QStringList titles;
        for (const ::Window w : windowList("_NET_CLIENT_LIST")) {
            XClassHint hint{};
            if (!XGetClassHint(m_display, w, &hint)) continue;
            if (hint.res_class && QByteArray(hint.res_class) == windowClass) titles << title(w);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        return titles;
    }
    // The title of the active window.
    QString activeTitle() const {
        const auto active = windowList("_NET_ACTIVE_WINDOW");
        return active.empty() || !active.front() ? QString() : title(active.front());
    }

private:
    // A list of windows on the root window.
    std::vector<::Window> windowList(const char* property) const {
        std::vector<::Window> out;
        XSync(m_display, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, property, False), 0, 1024,
                               False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const auto* windows = reinterpret_cast<const unsigned long*>(data);
            out.assign(windows, windows + count);
        }
        if (data) XFree(data);
        return out;
    }
    QString title(::Window w) const {
        char* name = nullptr;
        const QString out = XFetchName(m_display, w, &name) && name ? QString::fromUtf8(name) : QString();
        if (name) XFree(name);
        return out;
    }

    QTemporaryDir m_home;
    QProcess m_x, m_bus, m_wm, m_app;
    QString m_displayName, m_address;
    Display* m_display = nullptr;
};

// Thunar, started as the desktop starts it, answering for the file manager service.
bool startThunar(PrivateDesktop& desktop) {
    desktop.run(QStringLiteral("thunar"), {QStringLiteral("--daemon")});
    const QDBusConnection bus = desktop.bus();
    return testing::waitUntil(
        [&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")).value(); },
        30000);
}

// Debian's Thunar opens a window for every item of one ShowItems call: the results of a conversion
// (three files in one folder) show in one window of that folder.
TEST_F(FreedesktopFileManagerTest, ThunarShowsTheResultsOfOneFolderInOneWindow) {
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/thunar"))) SKIP_OR_FAIL_UNDER_CI() << "thunar is not installed";
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.start());
    const QString results = desktop.home() + "/Converted";
    QStringList paths;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        paths << results + "/" + name;
        ASSERT_TRUE(QDir().mkpath(results));
        QFile f(paths.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(startThunar(desktop));

    FreedesktopFileManager fm(m_workspace, QStringLiteral("org.freedesktop.FileManager1"), desktop.bus(),
                              desktop.displayName());
    EXPECT_EQ(wait(fm, true, paths), true);
    ASSERT_TRUE(testing::waitUntil([&] { return !desktop.windows("Thunar").isEmpty(); }, 15000));
    // Windows for the other items would have come with the first: the call has been answered.
    testing::waitUntil([] { return false; }, 1000);
    const QStringList windows = desktop.windows("Thunar");
    EXPECT_EQ(windows.size(), 1) << windows.join(", ").toStdString();
    EXPECT_TRUE(windows.value(0).startsWith("Converted")) << windows.value(0).toStdString();
    EXPECT_TRUE(m_workspace->calls.empty());
}

// Thunar opens one more window for every ShowItems call, also on a folder it shows: each of four
// conversions' results in a folder the user has open in Thunar shows in that window, brought
// forward, and no other window opens. A window of another folder by the same name is no window of it.
TEST_F(FreedesktopFileManagerTest, ThunarShowsEachResultInTheWindowOfItsFolder) {
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/thunar"))) SKIP_OR_FAIL_UNDER_CI() << "thunar is not installed";
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.start());
    ASSERT_TRUE(startThunar(desktop));
    const QString documents = desktop.home() + "/Documents", other = desktop.home() + "/Other",
                  backup = desktop.home() + "/Backup/Documents";
    for (const QString& folder : {documents, other, backup}) ASSERT_TRUE(QDir().mkpath(folder));
    const auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    const auto windowsOf = [&](const QString& title) { return desktop.windows("Thunar").count(title); };
    FreedesktopFileManager fm(m_workspace, QStringLiteral("org.freedesktop.FileManager1"), desktop.bus(),
                              desktop.displayName());

    // The user's windows: the folder, and another in front of it.
    EXPECT_EQ(wait(fm, false, {documents}), true);
    ASSERT_TRUE(testing::waitUntil([&] { return windowsOf("Documents - Thunar") == 1; }, 15000));
    EXPECT_EQ(wait(fm, false, {other}), true);
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.activeTitle() == "Other - Thunar"; }, 15000));
    // Thunar may present its new window once more as it settles.
    testing::waitUntil([] { return false; }, 1000);
    ASSERT_EQ(desktop.activeTitle(), "Other - Thunar");

    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const QString result = documents + QStringLiteral("/photo %1.png").arg(i);
        ASSERT_TRUE(touch(result));
        EXPECT_EQ(wait(fm, true, {result}), true);
        EXPECT_TRUE(testing::waitUntil([&] { return desktop.activeTitle() == "Documents - Thunar"; }, 15000));
        // A window for the result would have come with the answer.
        testing::waitUntil([] { return false; }, 1000);
        EXPECT_EQ(windowsOf("Documents - Thunar"), 1) << desktop.windows("Thunar").join(", ").toStdString();
    }
    EXPECT_EQ(desktop.windows("Thunar").size(), 2);

    // Backup/Documents isn't shown anywhere: its result gets a window of its own.
    ASSERT_TRUE(touch(backup + "/photo.png"));
    EXPECT_EQ(wait(fm, true, {backup + "/photo.png"}), true);
    EXPECT_TRUE(testing::waitUntil([&] { return windowsOf("Documents - Thunar") == 2; }, 15000));
    EXPECT_TRUE(m_workspace->calls.empty());
}

}  // namespace
}  // namespace pellora::platform

#include "FreedesktopFileManagerTest.moc"
