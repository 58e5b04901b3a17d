// What the spinning record costs: the dashboard left open for 10 s with a playing record, against
// the same window with nothing playing, in processor time of this process (the X server's own
// drawing is not counted). Needs a display (run under Xvfb); reports the share of one core each
// and their difference. The turntable keeps the turned frames it drew, so the next 10 s of the
// same record are reported apart ("later"): what a long listen costs.
#include "dashboard/DashboardState.h"
#include "dashboard/DashboardView.h"
#include "dashboard/NowPlaying.h"
#include "platform/Platform.h"
#include "platform/linux/JsonFileDefaults.h"
#include "BenchFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The share of one core this process used in each of `windows` spans of `seconds` while the
// dashboard was shown.
std::vector<double> coreShares(bool playing, int seconds, int windows) {
    using namespace pellora;
    NowPlaying player;
    if (playing) {
        Track t;
        t.title = "Song";
        t.artist = "Artist";
        t.playing = true;
        t.duration = 240;
        t.controllable = true;
        player.setTrack(t);
    }
    DashboardState state;
    DashboardView view(state, player);
    view.resize(720, view.heightForWidth(720));
    view.show();
    QCoreApplication::processEvents();
    std::vector<double> shares;
    for (int i = 0; i < windows; ++i) {
        QElapsedTimer wall;
        const double before = processSeconds();
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        shares.push_back((processSeconds() - before) / (double(wall.elapsed()) / 1000));
    }
    return shares;
}

void BM_DashboardSpinningRecordCpu(benchmark::State& state) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs a display: run under Xvfb");
        return;
    }
    // The to-do list and the shelf read their files from a private folder.
    QTemporaryDir dir;
    pellora::platform::Services services;
    services.folders = std::make_shared<pellora::bench::BenchFolders>(dir.path());
    services.defaults = std::make_shared<pellora::platform::linux_backend::JsonFileDefaults>(dir.path() + "/defaults.json");
    pellora::platform::install(services);
    double idle = 0, spinning = 0, later = 0;
    for (auto _ : state) {
        idle = coreShares(false, 10, 1)[0];
        const auto playing = coreShares(true, 10, 2);
        spinning = playing[0];
        later = playing[1];
    }
    state.counters["idle_core_percent"] = idle * 100;
    state.counters["playing_core_percent"] = spinning * 100;
    state.counters["spin_cost_core_percent"] = (spinning - idle) * 100;
    state.counters["playing_to_idle_ratio"] = idle > 0 ? spinning / idle : 0;
    state.counters["later_playing_core_percent"] = later * 100;
    state.counters["later_spin_cost_core_percent"] = (later - idle) * 100;
    pellora::platform::install({});
}
BENCHMARK(BM_DashboardSpinningRecordCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
