// The file manager service over the test session's D-Bus: a stand-in file manager that owns a bus
// name of its own, and the workspace fallback when nobody answers.
#include "platform/linux/FreedesktopFileManager.h"

#include "fakes/FakeWorkspace.h"
#include "support/TestPlatform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

#include <gtest/gtest.h>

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
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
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

}  // namespace
}  // namespace pellora::platform

#include "FreedesktopFileManagerTest.moc"
