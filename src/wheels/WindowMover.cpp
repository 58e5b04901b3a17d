#include "wheels/WindowMover.h"

#include "core/PointerLocation.h"
#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "ui/Screens.h"
#include "ui/Toast.h"
#include "wheels/WheelPanel.h"
#include "wheels/WheelStore.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace pellora {

namespace window_mover {

namespace {

constexpr double kRetryDelay = 0.15;

std::vector<Screen> screensNow() {
    std::vector<Screen> out;
    for (const auto& s : screens::all())
        out.push_back({wheel_space::fromWindowSystem(s.frame), wheel_space::fromWindowSystem(s.visibleFrame)});
    return out;
}

}  // namespace

std::optional<QPointF> placement(const QPointF& point, const QSizeF& size, const std::vector<Screen>& screens) {
    const auto screen = std::find_if(screens.begin(), screens.end(),
                                     [&](const Screen& s) { return wheel_space::contains(s.frame, point); });
    if (screen == screens.end()) return std::nullopt;
    const QRectF& v = screen->visible;
    const double w = size.width(), h = size.height();
    const double minX = v.x(), maxX = v.x() + v.width(), minY = v.y(), maxY = v.y() + v.height();
    double left = std::max(point.x() - w * 0.5, minX);
    left = std::min(std::max(minX, maxX - w), left);
    double top = std::min(point.y() + h * 0.5, maxY);
    top = std::max(top, std::min(minY + h, maxY));
    return QPointF(left, top);
}

void bringToCursor(const platform::RunningApp& app, const QPointF& point, int retries) {
    const auto running = platform::services().runningApps;
    if (!running) return;
    const auto window = running->frontWindow(app.pid);
    if (!window) {
        if (retries < 1) return;
        Scheduler::current().after(seconds(kRetryDelay), nullptr,
                                   [app, point, retries] { bringToCursor(app, point, retries - 1); });
        return;
    }
    if (window->fullScreen) return;
    if (window->minimized) running->restoreWindow(*window);
    if (!window->frame.size().isEmpty()) {
        if (const auto at = placement(point, window->frame.size(), screensNow())) {
            // Back to the window system, whose y grows downwards from the primary screen's top.
            const QRectF placed = wheel_space::toWindowSystem(QRectF(at->x(), at->y() - window->frame.height(),
                                                                     window->frame.width(), window->frame.height()));
            running->moveWindow(*window, placed.topLeft());
        }
    }
    running->raiseWindow(*window);
}

}  // namespace window_mover

namespace {

QString standardised(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Opens the last entry, and after it has reported back, the rest.
void openNext(QStringList entries, QPointF point, QSet<QString> runningBefore) {
    if (entries.isEmpty()) return;
    const QString entry = entries.takeLast();
    const bool wasRunning = runningBefore.contains(standardised(entry));
    const auto running = platform::services().runningApps;
    const platform::AppOpening opened = running ? running->openEntry(entry) : platform::AppOpening{};
    Scheduler::current().after(Scheduler::Duration(0), nullptr, [=] {
        // The rest still open; the reason is said, as an entry that can't start here (one that
        // runs in a terminal, a program since removed) would otherwise do nothing at all.
        if (!opened.error.isEmpty()) Toast::shared().show(opened.error, true, false);
        if (opened.running && wasRunning) window_mover::bringToCursor(*opened.running, point, 3);
        openNext(entries, point, runningBefore);
    });
}

}  // namespace

void WheelStore::open(const WheelSection& section) {
    QStringList entries;
    for (const WheelApp& app : section.apps)
        if (auto u = url(app)) entries << *u;
    const QPointF point = wheel_space::fromWindowSystem(QPointF(pointerLocation().value_or(QPoint())));
    QSet<QString> runningBefore;
    if (const auto running = platform::services().runningApps)
        for (const auto& app : running->regularApps())
            if (!app.bundlePath.isEmpty()) runningBefore.insert(standardised(app.bundlePath));
    openNext(entries, point, runningBefore);
}

}  // namespace pellora
