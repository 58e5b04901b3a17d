// How fast the real program starts, each beside its floor in the same run (taking turns, so both
// meet the same load); an X server, a session bus and a tray host of the benchmark's own:
// - BM_StartToTray: from exec to the tray icon first drawn on the X server, Pellora against a bare
//   Qt widgets program with one tray icon. Medians of wall time and of the processor time used
//   by then, their ratios, and how many libraries each process had mapped by then; then the same
//   to the first idle (the start's work over: the moment after which the process and the
//   programs it ran and waited for use less than 1 ms of processor time in 300 ms); then, once the
//   process has settled (no processor time for 300 ms, after what it left for its idle moment),
//   its resident and proportional memory (RSS, PSS) and libraries, and their ratios; last, the
//   whole start's processor time: the process's own and that of the programs it ran and waited
//   for (the update check's fetch of a feed from a local site among them), deferred work
//   included, until 4 s after exec.
// - BM_FeedFetch: the update check's fetch, `pellora --update-feed`, of a feed from a local site,
//   against a bare Qt program fetching the same feed from the same server with Qt Network; exec to
//   exit, wall and processor time, and the libraries each maps while it waits for the answer.
// - BM_RelayStart: `pellora --mcp-bridge <socket>` relaying one request line to a listening
//   socket and ending with its input, against a bare Qt core program that makes its application
//   object and ends; exec to exit, wall and processor time. The libraries the relay maps are
//   counted while it is connected.
#include "AppRig.h"
#include "TrayHost.h"
#include "core/Updates.h"
#include "support/LocalHttpServer.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

using namespace pellora::bench;
using pellora::testing::HttpRequest;
using pellora::testing::HttpResponse;
using pellora::testing::LocalHttpServer;

// The update feed the site serves.
const QByteArray kFeed = R"({"version":"1.4.2","notes":"Fixes and small improvements."})";
constexpr auto kWholeStart = std::chrono::seconds(4);

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The shared libraries a process has mapped now.
int librariesMapped(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return 0;
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.contains(".so")) files.insert(line.mid(at));
    }
    return int(files.size());
}

// What a process holds in memory now: resident and proportional set sizes, in kB.
std::pair<double, double> memoryKb(pid_t pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) return {0, 0};
    double rss = 0, pss = 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2) continue;
        if (words[0] == "Rss:") rss = words[1].toDouble();
        else if (words[0] == "Pss:") pss = words[1].toDouble();
    }
    return {rss, pss};
}

// Waits until `pid` has used no processor time for 300 ms (at most 5 s): the start and what it
// set off right after the tray (the update check) are over, and what stays mapped is what the
// process keeps.
void settle(pid_t pid) {
    double last = cpuMs(pid);
    int quiet = 0;
    for (int i = 0; i < 50 && quiet < 3; ++i) {
        ::usleep(100000);
        const double now = cpuMs(pid);
        quiet = now - last < 0.5 ? quiet + 1 : 0;
        last = now;
    }
}

// The processor time of the children `pid` has waited for (the programs it ran), in ms: the
// kernel keeps it in clock ticks.
double reapedChildrenCpuMs(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which may itself hold blanks and parentheses: the state
    // first, the children's user and system time the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    static const double msPerTick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    return (fields.value(13).toDouble() + fields.value(14).toDouble()) * msPerTick;
}

// From now until the process and its reaped children have used less than 1 ms of processor time
// in 300 ms (at most 30 s): when that quiet time began, and the processor time used by then
// (`watch`'s process since it was made, with its children).
std::pair<Clock::time_point, double> firstIdle(pid_t pid, CpuWatch& watch) {
    constexpr auto kQuiet = std::chrono::milliseconds(300);
    std::vector<std::pair<Clock::time_point, double>> samples;
    const auto until = Clock::now() + std::chrono::seconds(30);
    size_t from = 0;  // the oldest sample within the quiet time
    for (;;) {
        watch.sample();
        const auto now = Clock::now();
        samples.emplace_back(now, watch.ms() + reapedChildrenCpuMs(pid));
        while (from + 1 < samples.size() && now - samples[from + 1].first >= kQuiet) ++from;
        if ((now - samples[from].first >= kQuiet && samples.back().second - samples[from].second < 1.0) || now >= until)
            return samples[from];
        ::usleep(5000);
    }
}

struct StartFigure {
    std::vector<double> wall, cpu, idleWall, idleCpu, rss, pss, wholeCpu;
    int libraries = 0;
    int settledLibraries = 0;
    int wholeLate = 0;  // starts whose figures above took past kWholeStart: their whole is longer
};

// One start of `argv` to its tray icon drawn; false when no icon was drawn within 60 s.
bool startToTray(TrayHost& tray, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 StartFigure& figure) {
    tray.expect();
    Child child(argv, env);
    const auto drawn = tray.awaitDrawn(std::chrono::seconds(60));
    if (!drawn) return false;
    CpuWatch watch(child.pid());
    const double atDrawn = cpuMs(child.pid());
    figure.cpu.push_back(atDrawn);
    figure.wall.push_back(msBetween(child.started, *drawn));
    figure.libraries = librariesMapped(child.pid());
    const auto [idleAt, idleCpu] = firstIdle(child.pid(), watch);
    figure.idleWall.push_back(msBetween(child.started, std::max(idleAt, *drawn)));
    figure.idleCpu.push_back(atDrawn + idleCpu);
    settle(child.pid());
    const auto [rss, pss] = memoryKb(child.pid());
    figure.rss.push_back(rss);
    figure.pss.push_back(pss);
    figure.settledLibraries = librariesMapped(child.pid());
    // Ended outright at 4 s, the process is accounted at once: the kernel's account of a process
    // reaped holds its own processor time and that of every child it reaped.
    if (Clock::now() > child.started + kWholeStart) ++figure.wholeLate;
    std::this_thread::sleep_until(child.started + kWholeStart);
    ::kill(child.pid(), SIGKILL);
    double whole = 0;
    child.wait(&whole);
    figure.wholeCpu.push_back(whole);
    return true;
}

void BM_StartToTray(benchmark::State& state) {
    const int rounds = int(state.range(0));
    PrivateX x;
    if (x.display().empty()) return state.SkipWithError("Xvfb didn't start");
    PrivateSessionBus bus;
    TrayHost tray(x.display());
    if (!tray.ready()) return state.SkipWithError("no tray host (the X server lacks DAMAGE?)");
    LocalHttpServer site([](const HttpRequest&) { return HttpResponse{200, "application/json", kFeed}; });
    const AppHome appHome({}, site.url("/").toEncoded()), floorHome;
    const std::vector<std::string> app{binaryPath("PELLORA_BINARY", PELLORA_BINARY_PATH)};
    const std::vector<std::string> floor{TRAY_FLOOR_PATH};
    const auto appEnv = appHome.environment(x.display(), bus.address());
    const auto floorEnv = floorHome.environment(x.display(), bus.address());
    const double load = loadAverage();
    for (auto _ : state) {
        StartFigure a, f, scratch;
        // One start of each first, not counted: caches warm, the homes written.
        if (!startToTray(tray, floor, floorEnv, scratch) || !startToTray(tray, app, appEnv, scratch))
            return state.SkipWithError("a tray icon was never drawn");
        for (int i = 0; i < rounds; ++i) {
            if (!startToTray(tray, floor, floorEnv, f) || !startToTray(tray, app, appEnv, a))
                return state.SkipWithError("a tray icon was never drawn");
        }
        state.SetIterationTime(median(a.wall) / 1000);
        // Each median beside the floor's: app_<unit>, floor_<unit> and <ratio>.
        const auto sideBySide = [&](const std::string& unit, const std::string& ratio, const std::vector<double>& app,
                                    const std::vector<double>& floor) {
            state.counters["app_" + unit] = median(app);
            state.counters["floor_" + unit] = median(floor);
            state.counters[ratio] = median(app) / median(floor);
        };
        sideBySide("ms", "ratio", a.wall, f.wall);
        sideBySide("cpu_ms", "cpu_ratio", a.cpu, f.cpu);
        sideBySide("idle_ms", "idle_ratio", a.idleWall, f.idleWall);
        sideBySide("idle_cpu_ms", "idle_cpu_ratio", a.idleCpu, f.idleCpu);
        state.counters["app_libraries"] = a.libraries;
        state.counters["floor_libraries"] = f.libraries;
        // Once settled: what the process keeps.
        state.counters["app_settled_libraries"] = a.settledLibraries;
        state.counters["floor_settled_libraries"] = f.settledLibraries;
        sideBySide("rss_kb", "rss_ratio", a.rss, f.rss);
        sideBySide("pss_kb", "pss_ratio", a.pss, f.pss);
        sideBySide("whole_cpu_ms", "whole_cpu_ratio", a.wholeCpu, f.wholeCpu);
        state.counters["whole_late"] = a.wholeLate + f.wholeLate;
    }
    state.counters["load_before"] = load;
    state.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_StartToTray)->Arg(15)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A listening socket that takes every connection and reads it to its end.
class Sink {
public:
    Sink() {
        m_path = m_dir.path().toStdString() + "/relay.sock";
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, m_path.c_str(), m_path.size());
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0) return;
        m_thread = std::thread([this] {
            for (;;) {
                const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer < 0) return;
                ++m_connections;
                char buffer[4096];
                while (::read(peer, buffer, sizeof buffer) > 0) {
                }
                ::close(peer);
            }
        });
    }
    ~Sink() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable()) m_thread.join();
    }
    const std::string& path() const { return m_path; }
    int connections() const { return m_connections; }

private:
    QTemporaryDir m_dir;
    std::string m_path;
    int m_fd = -1;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// One run of `argv` to its end with `input` on its standard input; wall and processor time.
bool runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
              StartFigure& figure) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    Child child(argv, env, in[0]);
    ::close(in[0]);
    [[maybe_unused]] const auto n = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    double cpu = 0;
    const int status = child.wait(&cpu);
    figure.wall.push_back(msBetween(child.started, child.ended));
    figure.cpu.push_back(cpu);
    return status == 0;
}

// The libraries of a relay that is connected and waits for its input; `earlier` relays connected
// before it.
int relayLibraries(const std::vector<std::string>& argv, const std::vector<std::string>& env, const Sink& sink,
                   int earlier) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return 0;
    Child child(argv, env, in[0]);
    ::close(in[0]);
    for (int i = 0; i < 400 && sink.connections() <= earlier; ++i) ::usleep(25000);
    const int count = librariesMapped(child.pid());
    ::close(in[1]);
    child.wait();
    return count;
}

// `rounds` runs of `program` and of `floor` taking turns (one of each first, not counted), each to
// its end with `input`; the medians side by side as <name>_ms, floor_ms and ratio, and the same
// in processor time. False when a run failed.
bool runsSideBySide(benchmark::State& state, const std::string& name, const std::vector<std::string>& program,
                    const std::vector<std::string>& floor, const std::vector<std::string>& env,
                    const std::string& input, int rounds) {
    StartFigure p, f, scratch;
    if (!runToEnd(floor, env, input, scratch) || !runToEnd(program, env, input, scratch)) return false;
    for (int i = 0; i < rounds; ++i)
        if (!runToEnd(floor, env, input, f) || !runToEnd(program, env, input, p)) return false;
    state.SetIterationTime(median(p.wall) / 1000);
    state.counters[name + "_ms"] = median(p.wall);
    state.counters["floor_ms"] = median(f.wall);
    state.counters["ratio"] = median(p.wall) / median(f.wall);
    state.counters[name + "_cpu_ms"] = median(p.cpu);
    state.counters["floor_cpu_ms"] = median(f.cpu);
    state.counters["cpu_ratio"] = median(p.cpu) / median(f.cpu);
    return true;
}

void BM_RelayStart(benchmark::State& state) {
    const int rounds = int(state.range(0));
    Sink sink;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    const std::vector<std::string> relay{binaryPath("PELLORA_BINARY", PELLORA_BINARY_PATH), "--mcp-bridge", sink.path()};
    const std::vector<std::string> floor{CORE_FLOOR_PATH};
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
    const double load = loadAverage();
    for (auto _ : state) {
        if (!runsSideBySide(state, "relay", relay, floor, env, request, rounds))
            return state.SkipWithError("the relay or the floor failed");
        state.counters["relay_libraries"] = relayLibraries(relay, env, sink, rounds + 1);
    }
    state.counters["load_before"] = load;
    state.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_RelayStart)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The libraries of a fetch, counted once it is connected to `site` and waits there.
int fetchLibraries(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const LocalHttpServer& site) {
    Child child(argv, env);
    for (int i = 0; i < 400 && site.activeConnections() == 0; ++i) ::usleep(25000);
    const int count = librariesMapped(child.pid());
    child.wait();
    return count;
}

void BM_FeedFetch(benchmark::State& state) {
    const int rounds = int(state.range(0));
    // Answers under /slow/ wait a while: a fetch's libraries are counted as it waits.
    LocalHttpServer site([](const HttpRequest& request) {
        return HttpResponse{200, "application/json", kFeed, request.target.startsWith("/slow/") ? 1000 : 0};
    });
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // As the update check starts it.
    const auto fetch = [&](const char* path) {
        return std::vector<std::string>{binaryPath("PELLORA_BINARY", PELLORA_BINARY_PATH), "--update-feed",
                                        site.url(path).toString(QUrl::FullyEncoded).toStdString(),
                                        std::to_string(pellora::Updates::kFeedBytes), "15000", "60000"};
    };
    const auto floor = [&](const char* path) {
        return std::vector<std::string>{FEED_FLOOR_PATH, site.url(path).toString(QUrl::FullyEncoded).toStdString()};
    };
    const double load = loadAverage();
    for (auto _ : state) {
        if (!runsSideBySide(state, "fetch", fetch("/latest.json"), floor("/latest.json"), env, {}, rounds))
            return state.SkipWithError("the fetch or the floor failed");
        state.counters["fetch_libraries"] = fetchLibraries(fetch("/slow/latest.json"), env, site);
        state.counters["floor_libraries"] = fetchLibraries(floor("/slow/latest.json"), env, site);
    }
    state.counters["load_before"] = load;
    state.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_FeedFetch)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
