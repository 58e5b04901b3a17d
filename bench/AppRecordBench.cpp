// What the turning record costs in the running program, with an MPRIS player playing on a session
// bus of the benchmark's own and an X server of its own: Pellora's processor time (every thread)
// and the X server's beside it, as shares of one core over `seconds` each:
//   idle            nothing plays, nothing is open;
//   peek_playing    a song plays: the record turns beside the collapsed island;
//   open_playing    the same with the dashboard open (the pointer at the top edge): the deck's
//                   record turns and the player is read every second; the first seconds, while the
//                   turned frames are still being drawn;
//   open_later      the same 30 s later, every frame drawn and kept by the X server: a long listen;
//   open_paused     the dashboard open with the song paused: the reading without the turning.
// The figures above idle are what playing costs; the target is at most one point of a core. A
// figure is the share of one core over `seconds`; the machine's load average is reported beside.
#include "AppRig.h"
#include "TrayHost.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace pellora::bench;

// A fake Spotify on the bus, playing or paused, until the object goes.
class Player {
public:
    Player(const std::string& bus, bool playing) {
        const QJsonObject settings{{"identity", "Spotify"},
                                   {"desktopEntry", "spotify"},
                                   {"status", playing ? "Playing" : "Paused"},
                                   {"title", "Song"},
                                   {"artist", "Artist"},
                                   {"album", "Album"},
                                   {"length", 215000000.0},
                                   {"position", 42000000.0}};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env.emplace_back(*e);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        m_input = in[1];
        m_process.start({FAKE_MPRIS_PLAYER, "spotify",
                         QJsonDocument(settings).toJson(QJsonDocument::Compact).toStdString()},
                        env, in[0], out[1]);
        ::close(in[0]);
        ::close(out[1]);
        // "ready" once its name is on the bus.
        pollfd p{out[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 20000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
        }
        ::close(out[0]);
    }
    ~Player() {
        if (m_input >= 0) ::close(m_input);  // it quits when its input closes
        m_process.wait();
    }

private:
    Child m_process;
    int m_input = -1;
};

struct Share {
    double app = 0, server = 0;
};

// The shares of one core the program and the X server used over `seconds`.
Share measure(pid_t app, pid_t server, double seconds) {
    CpuWatch a(app), x(server);
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(100), end - Clock::now()));
        a.sample();
        x.sample();
    }
    const double wall = msBetween(t0, Clock::now());
    return {a.ms() / wall * 100, x.ms() / wall * 100};
}

void BM_RecordInApp(benchmark::State& state) {
    const double seconds = double(state.range(0));
    PrivateX x;
    if (x.display().empty()) return state.SkipWithError("Xvfb didn't start");
    PrivateSessionBus bus;
    TrayHost tray(x.display());
    const AppHome home;
    Display* d = XOpenDisplay(x.display().c_str());
    if (!d || !tray.ready()) return state.SkipWithError("no display or no tray host");
    const int width = DisplayWidth(d, DefaultScreen(d));
    const auto pointerAt = [&](int px, int py) {
        XTestFakeMotionEvent(d, -1, px, py, 0);
        XSync(d, False);
    };
    pointerAt(width / 2, 450);

    tray.expect();
    Child app({binaryPath("PELLORA_BINARY", PELLORA_BINARY_PATH)}, home.environment(x.display(), bus.address()));
    if (!tray.awaitDrawn(std::chrono::seconds(60))) return state.SkipWithError("Pellora didn't start");
    std::this_thread::sleep_for(std::chrono::seconds(5));  // start-up settles

    for (auto _ : state) {
        const Share idle = measure(app.pid(), x.pid(), seconds);
        Share peek, open, later, paused;
        {
            Player playing(bus.address(), true);
            std::this_thread::sleep_for(std::chrono::seconds(5));  // the idle poll (3 s) finds it
            peek = measure(app.pid(), x.pid(), seconds);
            pointerAt(width / 2, 0);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            open = measure(app.pid(), x.pid(), seconds);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            later = measure(app.pid(), x.pid(), seconds);
        }
        {
            Player stopped(bus.address(), false);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            paused = measure(app.pid(), x.pid(), seconds);
        }
        pointerAt(width / 2, 450);
        state.SetIterationTime(seconds * 5);
        state.counters["idle_app_pct"] = idle.app;
        state.counters["idle_x_pct"] = idle.server;
        state.counters["peek_playing_app_pct"] = peek.app;
        state.counters["peek_playing_x_pct"] = peek.server;
        state.counters["open_playing_app_pct"] = open.app;
        state.counters["open_playing_x_pct"] = open.server;
        state.counters["open_later_app_pct"] = later.app;
        state.counters["open_later_x_pct"] = later.server;
        state.counters["open_paused_app_pct"] = paused.app;
        state.counters["open_paused_x_pct"] = paused.server;
        state.counters["peek_above_idle_pct"] = peek.app - idle.app;
        state.counters["open_above_idle_pct"] = open.app - idle.app;
        state.counters["later_above_idle_pct"] = later.app - idle.app;
        state.counters["load"] = loadAverage();
    }
    XCloseDisplay(d);
}
BENCHMARK(BM_RecordInApp)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
