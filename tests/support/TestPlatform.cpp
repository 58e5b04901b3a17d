/*
 * Gives each test fresh platform services, backed by fakes and a defaults file in a temporary
 * folder, and clears the program's shared objects around it. SetUp installs the services and then
 * resets; TearDown lets image downloads finish, resets and installs an empty set. A test can
 * reopen its defaults midway, and waitUntil runs the event loop while it waits for a condition.
 */
#include "support/TestPlatform.h"

#include "assistant/Memory.h"
#include "assistant/MemoryNotes.h"
#include "core/Settings.h"
#include "core/Updates.h"
#include "dashboard/Favorites.h"
#include "dashboard/ImageDownload.h"
#include "dashboard/Notes.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/Shelf.h"
#include "launcher/AppLookup.h"
#include "launcher/ChatWindow.h"
#include "launcher/LauncherPanel.h"
#include "launcher/PromptHistory.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/LinuxPlatform.h"
#include "tasks/Approvals.h"
#include "tasks/MacControl.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskRun.h"
#include "tasks/TaskToolServer.h"
#include "tasks/TaskTools.h"
#include "tasks/TaskWindow.h"
#include "ui/Toast.h"
#include "wheels/WheelStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace pellora::testing {

// Shared objects outlive a single test within the process, so a new one needs its reset here or
// its state leaks into the next test.
void resetSharedInstances() {
    Settings::resetShared();
    Updates::resetShared();
    Memory::resetShared();
    MemoryNotes::resetShared();
    Approvals::resetShared();
    MacControl::reset();
    TaskToolServer::resetShared();
    task_tools::installDispatcher({});
    TaskWindow::resetShared();
    TaskRun::resetCurrent();
    ChatWindow::resetShared();
    Toast::resetShared();
    WheelStore::resetShared();
    PromptHistory::resetShared();
    NowPlaying::resetShared();
    Favorites::resetShared();
    Shelf::resetShared();
    Notes::resetShared();
    AppLookup::reset();
    // The screen source is static too: a test that sets its own screens would otherwise leave them
    // to later tests.
    LauncherPanel::setScreenSource(nullptr);
    task_clock::reset();
}

void PlatformTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    m_secrets = std::make_shared<fakes::FakeSecretStore>();
    m_folders = std::make_shared<fakes::FakeFolders>(m_dir.path());
    // The file's path comes from the fake folders, which must therefore exist first.
    m_defaults = std::make_shared<platform::linux_backend::JsonFileDefaults>(defaultsFile());
    platform::Services services;
    services.defaults = m_defaults;
    services.secrets = m_secrets;
    services.folders = m_folders;
    platform::install(services);
    resetSharedInstances();
    // Records pasted in tests are filled in from a port where nothing answers, not the internet.
    m_defaults->set("spotifyOEmbedEndpoint", QStringLiteral("http://127.0.0.1:9/"));
    m_defaults->set("youtubeOEmbedEndpoint", QStringLiteral("http://127.0.0.1:9/"));
}

void PlatformTest::TearDown() {
    // A request still in flight when the process ends leaves the network thread's objects behind.
    waitUntil([] { return image_download::requestsInFlight() == 0; });
    resetSharedInstances();
    platform::install({});
}

QString PlatformTest::defaultsFile() const { return platform::linux_backend::defaultsPath(*m_folders); }

// Imitates a restart of the program: a new defaults object over the same file, with the shared
// objects reset.
void PlatformTest::reopenDefaults() {
    m_defaults = std::make_shared<platform::linux_backend::JsonFileDefaults>(defaultsFile());
    // The other services stay as the test installed them.
    auto services = platform::services();
    services.defaults = m_defaults;
    platform::install(services);
    resetSharedInstances();
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// time-out of 0. Events are processed on the calling thread, so timers and callbacks that the
// condition depends on can run here.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from using a whole core.
        QThread::msleep(1);
    }
    return true;
}

}  // namespace pellora::testing
