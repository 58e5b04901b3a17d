#include "platform/linux/QtScreenCapture.h"

#include "platform/linux/DisplaySession.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pellora::platform::linux_backend {

namespace {

QGuiApplication* guiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

std::optional<DisplayCapture> grab() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const QPixmap pixmap = screen->grabWindow(0);
    if (pixmap.isNull()) return std::nullopt;
    return DisplayCapture{pixmap.toImage(), screen->geometry().size()};
}

}  // namespace

QString QtScreenCapture::unavailableReason() {
    QGuiApplication* app = guiApp();
    if (!app || !QGuiApplication::primaryScreen())
        return QStringLiteral("Screenshots aren't available on this system (no display).");
    if (isWaylandSession() || QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return QStringLiteral("Screenshots aren't available on this system (Wayland doesn't let apps capture the screen).");
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || QGuiApplication::platformName() == QLatin1String("minimal"))
        return QStringLiteral("Screenshots aren't available on this system (no display).");
    return {};
}

bool QtScreenCapture::hasConsent() { return true; }

void QtScreenCapture::requestConsent() {}

std::optional<DisplayCapture> QtScreenCapture::captureMainDisplay() {
    QGuiApplication* app = guiApp();
    if (!app) return std::nullopt;
    if (QThread::currentThread() == app->thread()) return grab();

    // Screens belong to the GUI thread: grab there, and wait a bounded time for it.
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<DisplayCapture> result;
    };
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        app,
        [pending] {
            auto shot = grab();
            std::lock_guard lock(pending->mutex);
            pending->result = std::move(shot);
            pending->finished = true;
            pending->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, std::chrono::seconds(10), [&] { return pending->finished; })) return std::nullopt;
    return std::move(pending->result);
}

}  // namespace pellora::platform::linux_backend
