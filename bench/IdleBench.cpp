// What the running program costs while the user does nothing and nothing plays: Pellora as a user
// starts it (default settings, the setup guide already seen) beside the floor, a bare Qt widgets
// application with a tray icon, both under the same X display in the same run. After start-up
// settles (and the pointer has moved once, as it does when a user starts something), each is left
// alone for the given seconds; reported for each: wake-ups a second (times its threads were
// switched out, all threads and the main thread alone) and the share of one core it used, with
// the machine's load over the last minute. Run inside a session with Xvfb and a window manager
// (scripts/test-session sets one up; add a tray host such as tint2 for a desktop with one).
#include "RunningApp.h"

#include <QFile>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using pellora::bench::RunningApp;

double loadAverage() {
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : 0;
}

// The pointer wanders over the screen and comes to rest away from the top, as a user's does
// before leaving the machine alone.
void wanderAndRest() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    for (int i = 0; i <= 20; ++i) {
        XTestFakeMotionEvent(d, -1, w / 4 + i * w / 40, h / 2 + (i % 5) * 10, 0);
        XSync(d, False);
        QThread::msleep(10);
    }
    XCloseDisplay(d);
}

void BM_IdleBesideTheFloor(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("needs an X display");
    const double seconds = double(state.range(0));
    for (auto _ : state) {
        RunningApp app;
        RunningApp floor(TRAY_FLOOR_PATH, {});
        QThread::sleep(5);  // start-up settles
        if (!app.running() || !floor.running()) return state.SkipWithError("a program didn't start");
        wanderAndRest();
        QThread::sleep(1);

        const double load0 = loadAverage();
        const auto app0 = app.switches(), floor0 = floor.switches();
        const double ac0 = app.cpuSeconds(), fc0 = floor.cpuSeconds();
        const auto t0 = Clock::now();
        QThread::msleep(static_cast<unsigned long>(seconds * 1000));
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        const auto app1 = app.switches(), floor1 = floor.switches();
        auto mainThread = [&](const std::map<qint64, long long>& all) {
            const auto it = all.find(app.pid());
            return it == all.end() ? 0LL : it->second;
        };
        state.SetIterationTime(elapsed);
        state.counters["app_wakeups_per_s"] = double(RunningApp::switchesBetween(app0, app1)) / elapsed;
        state.counters["app_main_thread_wakeups_per_s"] = double(mainThread(app1) - mainThread(app0)) / elapsed;
        state.counters["floor_wakeups_per_s"] = double(RunningApp::switchesBetween(floor0, floor1)) / elapsed;
        state.counters["app_cpu_percent"] = (app.cpuSeconds() - ac0) / elapsed * 100;
        state.counters["floor_cpu_percent"] = (floor.cpuSeconds() - fc0) / elapsed * 100;
        state.counters["load_1min"] = (load0 + loadAverage()) / 2;
    }
}
BENCHMARK(BM_IdleBesideTheFloor)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
