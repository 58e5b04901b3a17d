#include "app/Updates.h"
#include "platform/linux/LinuxPlatform.h"
#include "tasks/MCPBridge.h"

#include <QApplication>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv) {
    using namespace pellora;

    // The relay Claude Code starts as its MCP server: nothing of the application, no display.
    if (argc >= 3 && std::strcmp(argv[1], "--mcp-bridge") == 0) mcp_bridge::run(argv[2]);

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
