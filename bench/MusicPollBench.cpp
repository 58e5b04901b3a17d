// One poll of what is playing, as the dashboard runs it every second: ten MPRIS players on a
// private session bus (the Spotify application and nine browser media sessions as Chromium-family
// browsers publish them, none playing, so every one of them is read). Reports the median and the
// 99th percentile of the poll's time. Each repetition has a bus, a connection and a backend of
// its own. The second figure has one of the ten never answering: the poll's time (the first one
// waits for the time-out) and how long a command to Spotify takes while that poll runs.
#include "dashboard/NowPlayingPoll.h"
#include "platform/linux/MprisPlayers.h"
#include "MprisBus.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace {

using pellora::bench::Connection;
using pellora::bench::PrivateBus;

QJsonObject paused(const QString& identity, const QString& title) {
    return {{"identity", identity},  {"status", "Paused"},     {"title", title},
            {"artist", "Artist"},    {"album", "Album"},       {"length", 215000000.0},
            {"position", 42000000.0}, {"artUrl", "file:///tmp/.org.chromium.Chromium.x/cover.png"}};
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, std::vector<double> ms, const char* median, const char* p99) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters[median] = ms[ms.size() / 2];
    state.counters[p99] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void startPlayers(PrivateBus& bus, int browsers) {
    bus.start("spotify", [] {
        QJsonObject s = paused("Spotify", "Song");
        s.insert("desktopEntry", "spotify");
        s.insert("url", "https://open.spotify.com/track/abc");
        return s;
    }());
    for (int i = 1; i <= browsers; ++i)
        bus.start(QString("chromium.instance{pid}"), paused("Google Chrome", QString("Tune %1").arg(i)));
}

void BM_PollOfTenMprisPlayers(benchmark::State& state) {
    PrivateBus bus;
    startPlayers(bus, 9);
    Connection connection(bus.address);
    pellora::platform::linux_backend::MprisPlayers players(connection.bus);

    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto track = pellora::now_playing::poll(players, nullptr);
        ms.push_back(msSince(start));
        if (!track || track->title != "Song") {
            state.SkipWithError("the poll didn't find the paused Spotify track");
            break;
        }
        benchmark::DoNotOptimize(track);
    }
    report(state, ms, "median_ms", "p99_ms");
}
BENCHMARK(BM_PollOfTenMprisPlayers)->Iterations(2000)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_PollWithOneHungPlayer(benchmark::State& state) {
    PrivateBus bus;
    startPlayers(bus, 8);
    bus.start("chromium.instance{pid}", {{"identity", "Chromium"}, {"silent", true}});
    Connection connection(bus.address);
    pellora::platform::linux_backend::MprisPlayers players(connection.bus);

    pellora::Track spotify;
    spotify.app = pellora::MusicApp::spotify();
    spotify.player = "org.mpris.MediaPlayer2.spotify";
    std::vector<double> polls, commands;
    double first = -1;
    for (auto _ : state) {
        // A command pressed while the poll runs, on a queue of its own as the dashboard sends it.
        const auto start = std::chrono::steady_clock::now();
        auto poll = std::async(std::launch::async, [&] { return pellora::now_playing::poll(players, nullptr); });
        const auto failure = pellora::now_playing::sendCommand(players, spotify, pellora::platform::PlayerCommand::next);
        commands.push_back(msSince(start));
        const auto track = poll.get();
        polls.push_back(msSince(start));
        if (first < 0) first = polls.back();
        if (failure || !track) {
            state.SkipWithError("the command or the poll failed");
            break;
        }
    }
    state.counters["first_poll_ms"] = first;
    report(state, polls, "poll_median_ms", "poll_p99_ms");
    report(state, commands, "command_median_ms", "command_p99_ms");
}
BENCHMARK(BM_PollWithOneHungPlayer)->Iterations(200)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
