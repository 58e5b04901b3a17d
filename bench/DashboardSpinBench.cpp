// What the spinning records cost: the dashboard left open for 10 s with a playing record, against
// the same window with nothing playing, and the same for the small record beside the collapsed
// island; in processor time of this process (the X server's own drawing is not counted). Needs a
// display (run under Xvfb); reports the share of one core each and their difference. The records
// keep the turned frames they drew, so the next 10 s of the same record are reported apart
// ("later"): what a long listen costs.
#include "dashboard/DashboardState.h"
#include "dashboard/DashboardView.h"
#include "dashboard/NowPlaying.h"
#include "launcher/LauncherModel.h"
#include "launcher/LauncherView.h"
#include "platform/Platform.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/X11WindowEffects.h"
#include "BenchFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

pellora::Track playingTrack() {
    pellora::Track t;
    t.title = "Song";
    t.artist = "Artist";
    t.playing = true;
    t.duration = 240;
    t.controllable = true;
    return t;
}

// The share of one core this process used in each of `windows` spans of `seconds` while the
// widget `show` made was shown.
std::vector<double> coreShares(const std::function<std::unique_ptr<QObject>()>& show, int seconds, int windows) {
    const auto shown = show();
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

std::vector<double> dashboardShares(bool playing, int seconds, int windows) {
    using namespace pellora;
    NowPlaying player;
    if (playing) player.setTrack(playingTrack());
    DashboardState state;
    return coreShares(
        [&]() -> std::unique_ptr<QObject> {
            auto view = std::make_unique<DashboardView>(state, player);
            view->resize(720, view->heightForWidth(720));
            view->show();
            return view;
        },
        seconds, windows);
}

std::vector<double> peekShares(bool playing, int seconds, int windows) {
    using namespace pellora;
    NowPlaying::shared().setTrack(playing ? std::optional(playingTrack()) : std::nullopt);
    LauncherModel model;
    model.setNotch(QSizeF(190, 32));
    model.setPeek(true);
    const auto shares = coreShares(
        [&]() -> std::unique_ptr<QObject> {
            auto view = std::make_unique<LauncherView>(model);
            view->resize(820, 320);
            view->show();
            return view;
        },
        seconds, windows);
    NowPlaying::resetShared();
    return shares;
}

// Installs what both measures need: the to-do list and the shelf read their files from a private
// folder; the display keeps the turned frames, as in the app.
bool installServices(benchmark::State& state, const QTemporaryDir& dir) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs a display: run under Xvfb");
        return false;
    }
    pellora::platform::Services services;
    services.folders = std::make_shared<pellora::bench::BenchFolders>(dir.path());
    services.defaults = std::make_shared<pellora::platform::linux_backend::JsonFileDefaults>(dir.path() + "/defaults.json");
    services.windowEffects = std::make_shared<pellora::platform::linux_backend::X11WindowEffects>();
    pellora::platform::install(services);
    return true;
}

// Ten seconds of the view with nothing playing, then twenty with a playing record: the first ten
// (frames being drawn) and the next ten (what a long listen costs) reported apart.
void measureSpin(benchmark::State& state, const std::function<std::vector<double>(bool, int, int)>& shares) {
    QTemporaryDir dir;
    if (!installServices(state, dir)) return;
    double idle = 0, spinning = 0, later = 0;
    for (auto _ : state) {
        idle = shares(false, 10, 1)[0];
        const auto playing = shares(true, 10, 2);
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

void BM_DashboardSpinningRecordCpu(benchmark::State& state) { measureSpin(state, dashboardShares); }
BENCHMARK(BM_DashboardSpinningRecordCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PeekRecordSpinningCpu(benchmark::State& state) { measureSpin(state, peekShares); }
BENCHMARK(BM_PeekRecordSpinningCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
