// One poll of what is playing, as the dashboard runs it every second: ten MPRIS players on a
// private session bus (the Spotify application and nine browser media sessions, none playing, so
// every one of them is read). Reports the median and the 99th percentile of the poll's time.
#include "dashboard/NowPlayingPoll.h"
#include "platform/linux/MprisPlayers.h"

#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A dbus-daemon of its own and the players on it; both end with the object.
struct PrivateBus {
    QProcess daemon;
    QString address;
    std::vector<std::unique_ptr<QProcess>> players;

    PrivateBus() {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000)) std::abort();
        while (!daemon.canReadLine())
            if (!daemon.waitForReadyRead(5000)) std::abort();
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (auto& p : players) {
            p->closeWriteChannel();
            p->waitForFinished(3000);
        }
        daemon.terminate();
        daemon.waitForFinished(3000);
    }

    void start(const QString& name, const QJsonObject& settings) {
        auto p = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        p->setProcessEnvironment(env);
        p->start(FAKE_MPRIS_PLAYER, {name, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))});
        while (!p->canReadLine())
            if (!p->waitForReadyRead(10000)) std::abort();
        players.push_back(std::move(p));
    }
};

QJsonObject paused(const QString& identity, const QString& entry, const QString& title, const QString& url) {
    return {{"identity", identity},     {"desktopEntry", entry},  {"status", "Paused"},
            {"title", title},           {"artist", "Artist"},     {"album", "Album"},
            {"length", 215000000.0},    {"position", 42000000.0}, {"artUrl", "https://i.scdn.co/image/x"},
            {"url", url}};
}

void BM_PollOfTenMprisPlayers(benchmark::State& state) {
    PrivateBus bus;
    bus.start("spotify", paused("Spotify", "spotify", "Song", "https://open.spotify.com/track/abc"));
    for (int i = 1; i <= 9; ++i)
        bus.start(QString("chromium.instance%1").arg(i),
                  paused("Google Chrome", "google-chrome", QString("Tune %1").arg(i),
                         QString("https://music.youtube.com/watch?v=%1").arg(i)));
    pellora::platform::linux_backend::MprisPlayers players(QDBusConnection::connectToBus(bus.address, "bench"));

    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto track = pellora::now_playing::poll(players, nullptr);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!track || track->title != "Song") {
            state.SkipWithError("the poll didn't find the paused Spotify track");
            break;
        }
        benchmark::DoNotOptimize(track);
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_PollOfTenMprisPlayers)->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace
