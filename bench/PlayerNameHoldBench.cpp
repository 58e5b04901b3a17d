// What a player that names itself with megabytes costs the main thread: the dashboard open for
// 6 s, showing what plays and polling every second as it does, with one MPRIS player on a private
// session bus, while the main thread asks the bus something every 50 ms, as the program's
// accessibility bridge and desktop services do; the main thread's longest hold (the longest gap
// between the beats of a 1 ms timer), a player whose Identity is 10 MB against the same player
// with its own short name, taking turns in the same run. The argument: the main thread's asking on
// a connection of its own (1, as the program does) or on the players' (0).
// Needs a display (run under Xvfb).
#include "dashboard/DashboardState.h"
#include "dashboard/DashboardView.h"
#include "dashboard/NowPlaying.h"
#include "platform/Platform.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/MprisPlayers.h"
#include "platform/linux/X11WindowEffects.h"
#include "support/LongestEvent.h"
#include "AppRig.h"
#include "BenchFolders.h"
#include "MprisBus.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace pellora;

// One opening of the dashboard beside a player whose Identity is `identity`: the longest hold of
// the main thread in ms, or a negative number when the player's song never showed.
double longestHold(const QString& identity, bool ownConnection) {
    QTemporaryDir dir;
    bench::PrivateBus bus;
    bus.start("vlc", {{"identity", "VLC"}, {"status", "Playing"}, {"title", "Song"}, {"artist", "Band"}, {"length", 215000000.0}});
    bench::Connection connection(bus.address);
    bench::Connection own(bus.address);
    QDBusConnection& asked = ownConnection ? own.bus : connection.bus;
    if (!connection.configure("org.mpris.MediaPlayer2.vlc", {{"identity", identity}})) return -1;
    platform::Services services;
    services.folders = std::make_shared<bench::BenchFolders>(dir.path());
    services.defaults = std::make_shared<platform::linux_backend::JsonFileDefaults>(dir.path() + "/defaults.json");
    services.windowEffects = std::make_shared<platform::linux_backend::X11WindowEffects>();
    services.musicPlayers = std::make_shared<platform::linux_backend::MprisPlayers>(connection.bus);
    platform::install(services);
    double held = -1;
    {
        NowPlaying player;
        DashboardState state;
        DashboardView view(state, player);
        view.resize(720, view.heightForWidth(720));
        view.show();
        QCoreApplication::processEvents();
        testing::LongestEvent longest;
        QTimer ask;
        ask.setInterval(50);
        QObject::connect(&ask, &QTimer::timeout, [&] {
            asked.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer", "Ping"),
                       QDBus::Block, 5000);
            longest.mark();
        });
        longest.start();
        ask.start();
        player.poll(1.0);
        QEventLoop loop;
        QTimer::singleShot(6000, &loop, &QEventLoop::quit);
        loop.exec();
        ask.stop();
        longest.mark();
        longest.stop();
        if (player.track() && player.track()->title == "Song") held = longest.longestMs();
        player.waitForPendingWork();
    }
    platform::install({});
    return held;
}

void BM_HugePlayerNameMainThreadHold(benchmark::State& state) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return state.SkipWithError("needs a display: run under Xvfb");
    const QString huge(10'000'000, u'n');
    const double load = bench::loadAverage();
    std::vector<double> normal, named;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            normal.push_back(longestHold("VLC", state.range(0)));
            named.push_back(longestHold(huge, state.range(0)));
            if (normal.back() < 0 || named.back() < 0) return state.SkipWithError("the player's song never showed");
        }
    }
    const auto most = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    state.counters["normal_longest_hold_ms"] = most(normal);
    state.counters["huge_name_longest_hold_ms"] = most(named);
    state.counters["ratio"] = most(named) / most(normal);
    state.counters["load_before"] = load;
    state.counters["load_after"] = bench::loadAverage();
}
BENCHMARK(BM_HugePlayerNameMainThreadHold)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
