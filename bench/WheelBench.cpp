// The wheel's cost and speed in the real program under an X display (run the benchmarks inside a
// session with Xvfb and a window manager, as scripts/test-session sets up):
// - BM_IdleCpuWithAndWithoutWheel: two Pellora processes side by side, the wheel on in one and
//   off in the other, left alone for 60 s; the CPU share of one core each used, and their ratio.
// - BM_HoldToWheelMapped: Alt held alone through XTEST, 20 times; the time from the hold time
//   running out (0.18 s after the press) to the wheel's window being mapped on the X server.
// - BM_FirstWheelMainThreadHold: the smart wheel on a copied photo in 5 fresh programs (the wheel
//   probe, bench/probes), 8 wheels each: the main thread's longest hold from the press of Alt
//   until the wheel shows all its pages, during the first wheel (the program's first Alt press:
//   the image plugins and ImageMagick's listings not yet learnt) beside the longest of the later
//   wheels; medians over the programs, the worst first wheel, and the machine's load.
// - BM_FirstAltPressMainThreadHold: the same probe with the program's own window in front and the
//   desktop asked whether a file manager is (its windows, and the entries of a desktop's 250
//   applications beside the system's), no file picked: the main thread's longest hold at the
//   program's first Alt press (until 120 ms after it, before the wheel shows) beside the longest
//   at the later presses.
#include "RunningApp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kHold = 0.18;

// One Pellora with the wheel on or off.
class App : public pellora::bench::RunningApp {
public:
    explicit App(bool wheel) : RunningApp(QByteArray(R"("wheelEnabled": )") + (wheel ? "true" : "false")) {}
};

void BM_IdleCpuWithAndWithoutWheel(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("needs an X display");
    const double seconds = double(state.range(0));
    for (auto _ : state) {
        App on(true), off(false);
        QThread::sleep(5);  // start-up settles
        if (!on.running() || !off.running()) return state.SkipWithError("Pellora didn't start");
        const double on0 = on.cpuSeconds(), off0 = off.cpuSeconds();
        const auto t0 = Clock::now();
        QThread::msleep(static_cast<unsigned long>(seconds * 1000));
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        const double onShare = (on.cpuSeconds() - on0) / elapsed * 100;
        const double offShare = (off.cpuSeconds() - off0) / elapsed * 100;
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent_wheel_on"] = onShare;
        state.counters["cpu_percent_wheel_off"] = offShare;
        state.counters["ratio_on_to_off"] = offShare > 0 ? onShare / offShare : (onShare > 0 ? 1e9 : 1.0);
    }
}
BENCHMARK(BM_IdleCpuWithAndWithoutWheel)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The override-redirect window of the wheel (288 x 288) being mapped, seen on the root window.
std::optional<Clock::time_point> awaitWheelMapped(Display* d, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != MapNotify || !e.xmap.override_redirect) continue;
            const auto seen = Clock::now();
            XWindowAttributes a;
            if (XGetWindowAttributes(d, e.xmap.window, &a) && a.width == 288 && a.height == 288) return seen;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&fd, 1, int(left));
    }
}

void BM_HoldToWheelMapped(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("needs an X display");
    App app(true);
    QThread::sleep(3);
    Display* d = XOpenDisplay(nullptr);
    if (!d || !app.running()) return state.SkipWithError("no display or Pellora didn't start");
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    XTestFakeMotionEvent(d, -1, 700, 450, 0);
    XSync(d, False);
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            XSync(d, True);  // drop what came before
            const auto pressed = Clock::now();
            XTestFakeKeyEvent(d, alt, True, 0);
            XFlush(d);
            const auto mapped = awaitWheelMapped(d, 3000);
            XTestFakeKeyEvent(d, alt, False, 0);
            XSync(d, False);
            if (!mapped) return state.SkipWithError("the wheel didn't open");
            latencies.push_back(std::chrono::duration<double, std::milli>(*mapped - pressed).count() - kHold * 1000);
            QThread::msleep(300);
        }
        std::sort(latencies.begin(), latencies.end());
        const double median = (latencies[9] + latencies[10]) / 2;
        state.SetIterationTime(median / 1000);
        state.counters["median_ms"] = median;
        state.counters["p90_ms"] = latencies[17];
        state.counters["max_ms"] = latencies.back();
        state.counters["min_ms"] = latencies.front();
    }
    XCloseDisplay(d);
}
BENCHMARK(BM_HoldToWheelMapped)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The probe's lines: the longest hold of each wheel, in milliseconds. With `desktop`, the home
// holds a desktop's worth of applications.
std::vector<double> probeWheels(const std::string& photo, int wheels, bool desktop = false) {
    const pellora::bench::AppHome home;
    if (desktop) {
        const QString applications = home.path() + "/.local/share/applications/";
        QDir().mkpath(applications);
        for (int i = 0; i < 250; ++i) {
            QFile entry(applications + QStringLiteral("app-%1.desktop").arg(i));
            if (!entry.open(QIODevice::WriteOnly)) return {};
            entry.write("[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i) + "\nName[de]=Programm " +
                        QByteArray::number(i) + "\nGenericName=Tool\nComment=Does things\nExec=/bin/true %U\nIcon=app-" +
                        QByteArray::number(i) + "\nCategories=Utility;\nMimeType=text/plain;image/png;\n");
        }
    }
    int out[2];
    if (::pipe(out) != 0) return {};
    std::vector<std::string> argv{WHEEL_PROBE_PATH, photo, std::to_string(wheels)};
    if (desktop) argv.emplace_back("desktop");
    pellora::bench::Child probe(argv, home.environment(qgetenv("DISPLAY").toStdString()), -1, out[1], true);
    ::close(out[1]);
    std::string text;
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    pollfd fd{out[0], POLLIN, 0};
    char chunk[256];
    while (Clock::now() < deadline && ::poll(&fd, 1, 1000) >= 0) {
        if (!(fd.revents & (POLLIN | POLLHUP))) continue;
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        text.append(chunk, size_t(got));
    }
    ::close(out[0]);
    if (probe.wait() != 0) return {};
    std::vector<double> holds;
    for (const QByteArray& line : QByteArray::fromStdString(text).split('\n'))
        if (!line.isEmpty()) holds.push_back(line.toDouble());
    return holds;
}

// The first wheel's hold beside the later ones', over fresh programs; `what` names the counters
// ("wheel", or "press" for the holds at the presses of the desktop probe).
void firstWheelHold(benchmark::State& state, bool desktop, const std::string& what) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("needs an X display");
    constexpr int kPrograms = 5, kWheels = 8;
    QTemporaryDir files;
    const QString photo = files.filePath("photo.jpg");
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!picture.save(photo)) return state.SkipWithError("couldn't write the photo");
    for (auto _ : state) {
        std::vector<double> first, later;
        for (int run = 0; run < kPrograms; ++run) {
            const std::vector<double> holds = probeWheels(photo.toStdString(), kWheels, desktop);
            if (int(holds.size()) != kWheels) return state.SkipWithError("the wheel probe didn't show every wheel");
            first.push_back(holds.front());
            later.push_back(*std::max_element(holds.begin() + 1, holds.end()));
        }
        const double firstMs = median(first), laterMs = median(later);
        state.SetIterationTime(firstMs / 1000);
        state.counters["first_" + what + "_ms"] = firstMs;
        state.counters["first_" + what + "_worst_ms"] = *std::max_element(first.begin(), first.end());
        state.counters["later_" + what + "s_ms"] = laterMs;
        state.counters["ratio_first_to_later"] = laterMs > 0 ? firstMs / laterMs : 0;
        state.counters["load"] = pellora::bench::loadAverage();
    }
}
void BM_FirstWheelMainThreadHold(benchmark::State& state) { firstWheelHold(state, false, "wheel"); }
BENCHMARK(BM_FirstWheelMainThreadHold)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstAltPressMainThreadHold(benchmark::State& state) { firstWheelHold(state, true, "press"); }
BENCHMARK(BM_FirstAltPressMainThreadHold)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
