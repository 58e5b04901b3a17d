#include "app/Updates.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    using namespace pellora;

    QApplication app(argc, argv);
    app.setApplicationName("Pellora");
    app.setOrganizationDomain("dev.corvane.pellora");
    app.setQuitOnLastWindowClosed(false);

    platform::install(platform::linux_backend::systemServices());

    Updates::shared().check();
    QTimer updateTimer;
    QObject::connect(&updateTimer, &QTimer::timeout, [] { Updates::shared().check(); });
    updateTimer.start(43200 * 1000);

    return app.exec();
}
