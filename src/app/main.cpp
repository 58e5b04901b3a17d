// The application, a library of its own that the process entry (src/main.cpp) loads unless it runs
// as the relay.
#include "app/AppDelegate.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "app/StateReport.h"
#include "core/Quitting.h"
#include "core/Updates.h"
#include "launcher/ChatWindow.h"
#include "platform/OwnFiles.h"
#include "platform/Platform.h"
#include "platform/Programs.h"
#include "platform/linux/LinuxPlatform.h"
#include "tasks/TaskRun.h"
#include "tasks/TaskWindow.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" [[gnu::visibility("default")]] int pellora_application_main(int& argc, char** argv) {
    using namespace pellora;
    // Whatever it starts, and whatever they start, finds programs only in absolute folders.
    platform::programs::keepAbsoluteSearchFolders();

    // An accessory application: no main window, running until "Quit".
    QApplication app(argc, argv);
    app.setApplicationName("Pellora");
    app.setOrganizationDomain("dev.corvane.pellora");
    app.setQuitOnLastWindowClosed(false);

    platform::install(platform::linux_backend::systemServices());
    // The update check fetches through this program's own short-lived "--update-feed".
    Updates::setFetcher(QCoreApplication::applicationFilePath());

    // One Pellora per user: a second start opens the running one's launcher and leaves.
    const QString runtime = platform::services().folders->temporary();
    SingleInstance instance(runtime);
    if (!runtime.isEmpty() && !instance.claim()) {
        if (instance.handOver()) {
            std::fputs("Pellora is already running; its launcher has been opened.\n", stderr);
            return 0;
        }
        std::fputs("Pellora is already running, but it doesn't answer.\n", stderr);
        return 1;
    }
    // Saves cut short by a kill left their scratch files; no other Pellora is writing now.
    if (!runtime.isEmpty()) {
        const auto& folders = *platform::services().folders;
        platform::own_files::removeLeftovers(folders.config() + "/Pellora");
        platform::own_files::removeLeftovers(folders.config() + "/autostart");
        platform::own_files::removeLeftovers(folders.applicationSupport() + "/Pellora", 1);
        platform::own_files::removeLeftovers(folders.caches() + "/dev.corvane.pellora", 1);
        // And the shelf's thumbnails being made, in the desktop's shared thumbnail cache.
        for (const char* size : {"/thumbnails/normal", "/thumbnails/large"})
            platform::own_files::removeLeftovers(folders.caches() + size, 0, platform::own_files::Leftover::picture);
    }

    int status = 0;
    {
        AppDelegate delegate;
        QObject::connect(&instance, &SingleInstance::activated, &delegate, &AppDelegate::openLauncher);
        const QuitSignals quitSignals([&delegate] { delegate.quit(); });
        QTimer::singleShot(0, &delegate, [&delegate] {
            delegate.applicationDidFinishLaunching();
            StateReport::startIfAsked(delegate);
        });
        status = app.exec();
        // A worker that hasn't ended still reads the stores and services: the process ends here,
        // with everything in place, rather than tear them down under it.
        if (!quitting::settled()) {
            std::fflush(nullptr);
            std::_Exit(status);
        }
        // Windows made on first use go before the application object does.
        ChatWindow::resetShared();
        TaskWindow::resetShared();
        // The last hold on a task: a Claude Code still running ends with it.
        TaskRun::resetCurrent();
        Toast::resetShared();
        // Its web client's connections end on the network's own thread, which needs the
        // application object still there.
        Updates::resetShared();
    }
    platform::install({});  // the services' own windows and notifiers too
    return status;
}
