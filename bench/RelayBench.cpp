// JSON-RPC round trips through `pellora --mcp-bridge` to the task tool server, as Claude Code
// makes them: one request written to the relay's standard input, its reply read from standard
// output. Time per iteration is the round-trip latency; items per second the rate. The direct
// socket figures show what the relay process adds.
#include "tasks/TaskToolServer.h"
#include "tasks/TaskTools.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using pellora::json::Json;

// Line I/O over a pair of descriptors (the relay's pipes, or a socket twice).
class Channel {
public:
    Channel(int in, int out) : m_in(in), m_out(out) {}
    bool write(const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_out, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool readLine(std::string& line) {
        for (;;) {
            if (auto nl = m_buffer.find('\n', m_start); nl != std::string::npos) {
                line.assign(m_buffer, m_start, nl - m_start);
                m_start = nl + 1;
                if (m_start == m_buffer.size()) m_buffer.clear(), m_start = 0;
                return true;
            }
            char chunk[65536];
            const ssize_t n = ::read(m_in, chunk, sizeof chunk);
            if (n <= 0) return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int m_in, m_out;
    std::string m_buffer;
    size_t m_start = 0;
};

// One tool server, one relay process and one direct client for the whole run.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<pellora::TaskToolServer> server;
    pid_t relay = -1;
    int toRelay = -1, fromRelay = -1, direct = -1;
    std::unique_ptr<Channel> relayed, straight;

    Rig() {
        pellora::task_tools::installDispatcher(
            [](const QString& name, const Json&) { return pellora::task_tools::text("ok " + name); });
        server = std::make_unique<pellora::TaskToolServer>(dir.path() + "/bench.sock");
        server->start();
        const std::string path = server->path().toStdString();

        const char* binary = std::getenv("PELLORA_BINARY");
        if (!binary || !*binary) binary = PELLORA_BINARY_PATH;
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string b = binary;
        std::string flag = "--mcp-bridge";
        char* argv[] = {b.data(), flag.data(), const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&relay, binary, &actions, nullptr, argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toRelay = in[1];
        fromRelay = out[0];
        relayed = std::make_unique<Channel>(fromRelay, toRelay);

        direct = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.data(), path.size());
        if (::connect(direct, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
        straight = std::make_unique<Channel>(direct, direct);
    }
    ~Rig() {
        ::close(toRelay);
        ::close(fromRelay);
        ::close(direct);
        int status;
        ::waitpid(relay, &status, 0);
        server.reset();
        pellora::task_tools::installDispatcher({});
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
const std::string kList = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n";
const std::string kCall =
    R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_apps","arguments":{}}})" "\n";

// One request at a time; reports the median and 99th-percentile round trip besides the mean.
// Every tools/call runs on a worker of the server's (a thread started for it, before the server
// kept a bounded set of workers), so its figures show what a call's hand-over costs.
void roundTrips(benchmark::State& state, Channel& channel, const std::string& request) {
    std::string line;
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!channel.write(request) || !channel.readLine(line)) {
            state.SkipWithError("the relay stopped answering");
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.size() + line.size() + 1));
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}

// `depth` requests in flight at once: the rate a pipelining client gets.
void pipelined(benchmark::State& state, Channel& channel, const std::string& request) {
    const int depth = static_cast<int>(state.range(0));
    std::string batch;
    for (int i = 0; i < depth; ++i) batch += request;
    std::string line;
    for (auto _ : state) {
        if (!channel.write(batch)) return state.SkipWithError("the relay stopped answering");
        for (int i = 0; i < depth; ++i)
            if (!channel.readLine(line)) return state.SkipWithError("the relay stopped answering");
    }
    state.SetItemsProcessed(state.iterations() * depth);
}

void BM_RelayPing(benchmark::State& s) { roundTrips(s, *rig().relayed, kPing); }
void BM_RelayToolsList(benchmark::State& s) { roundTrips(s, *rig().relayed, kList); }
void BM_RelayToolsCall(benchmark::State& s) { roundTrips(s, *rig().relayed, kCall); }
void BM_RelayPingPipelined(benchmark::State& s) { pipelined(s, *rig().relayed, kPing); }
void BM_RelayToolsListPipelined(benchmark::State& s) { pipelined(s, *rig().relayed, kList); }
void BM_RelayToolsCallPipelined(benchmark::State& s) { pipelined(s, *rig().relayed, kCall); }
void BM_DirectPing(benchmark::State& s) { roundTrips(s, *rig().straight, kPing); }
void BM_DirectToolsCall(benchmark::State& s) { roundTrips(s, *rig().straight, kCall); }
void BM_DirectToolsList(benchmark::State& s) { roundTrips(s, *rig().straight, kList); }

BENCHMARK(BM_RelayPing)->UseRealTime();
BENCHMARK(BM_RelayToolsList)->UseRealTime();
BENCHMARK(BM_RelayToolsCall)->UseRealTime();
BENCHMARK(BM_RelayPingPipelined)->Arg(32)->UseRealTime();
BENCHMARK(BM_RelayToolsListPipelined)->Arg(32)->UseRealTime();
// Eight calls in flight at once: within the bound of workers.
BENCHMARK(BM_RelayToolsCallPipelined)->Arg(8)->UseRealTime();
BENCHMARK(BM_DirectPing)->UseRealTime();
BENCHMARK(BM_DirectToolsCall)->UseRealTime();
BENCHMARK(BM_DirectToolsList)->UseRealTime();

}  // namespace
