// Matching a profile name among a browser's profiles, as the launcher does before it opens a link:
// Chromium's Local State of 10,000 and 100,000 profiles and Firefox's profiles.ini of 10,000 and
// 20,000 (as many as its 1 MiB bound takes), each set beside matching among one profile in the
// same run. Then the peak memory of reading a hostile Local State (15 MB of "[", 16 MB of the
// smallest profiles there can be) beside the file's size: run those one case per process
// (--benchmark_filter) so that the peak is that case's own.
#include "platform/linux/BrowserProfiles.h"

#include "ProcessMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace pellora::platform::linux_backend;

using pellora::bench::peakMegabytes;
using pellora::bench::residentMegabytes;

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("can't write %s", qPrintable(path));
}

// A home of its own with Chromium and Firefox installed (entries that start nothing) and no other
// application folders to read.
class BrowserHome {
public:
    BrowserHome() {
        const QString home = m_dir.path();
        for (const auto& [name, value] : std::vector<std::pair<const char*, QString>>{
                 {"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}, {"XDG_DATA_HOME", home + "/data"},
                 {"XDG_DATA_DIRS", home + "/none"}}) {
            m_saved.emplace_back(name, qgetenv(name));
            qputenv(name, value.toUtf8());
        }
        for (const char* id : {"chromium", "firefox"})
            write(home + "/data/applications/" + id + ".desktop",
                  "[Desktop Entry]\nType=Application\nName=" + QByteArray(id) +
                      "\nExec=/bin/true %U\nCategories=Network;WebBrowser;\n");
    }
    ~BrowserHome() {
        for (const auto& [name, value] : m_saved) qputenv(name, value);
    }
    QString path() const { return m_dir.path(); }

    // Chromium's Local State of `count` profiles, each with a field besides its name (real entries
    // hold a few dozen; 100,000 of those would pass the file's 16 MiB bound).
    void chromium(int count) const {
        QByteArray cache, order;
        for (int i = 0; i < count; ++i) {
            const QByteArray n = QByteArray::number(i);
            cache += (i ? "," : "") + ("\"Profile " + n + "\":{\"avatar_icon\":\"chrome://theme/IDR_PROFILE_AVATAR_26\","
                                       "\"name\":\"Person " + n + "\"}");
            order += (i ? "," : "") + ("\"Profile " + n + "\"");
        }
        write(path() + "/config/chromium/Local State",
              "{\"browser\":{\"enabled_labs_experiments\":[]},\"profile\":{\"info_cache\":{" + cache +
                  "},\"last_used\":\"Profile 0\",\"profiles_order\":[" + order + "]}}");
    }
    void firefox(int count) const {
        QByteArray ini = "[General]\nStartWithLastProfile=1\nVersion=2\n";
        for (int i = 0; i < count; ++i) {
            const QByteArray n = QByteArray::number(i);
            ini += "[Profile" + n + "]\nName=Person " + n + "\nPath=p" + n + "\n";
        }
        write(path() + "/.mozilla/firefox/profiles.ini", ini);
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// One match of a name no profile has: every profile is read and compared, and named in the answer.
double matchSeconds(const char* browser) {
    QElapsedTimer timer;
    timer.start();
    const auto reason = openInBrowserProfile(browser, "Nobody", "https://example.com/");
    if (!reason || !reason->startsWith("No ")) qFatal("unexpected: %s", qPrintable(reason.value_or("opened")));
    return double(timer.nsecsElapsed()) / 1e9;
}

void match(benchmark::State& state, const char* browser, const std::function<void(const BrowserHome&, int)>& make) {
    const BrowserHome home;
    const int count = int(state.range(0));
    make(home, 1);
    double reference = 0;
    for (int i = 0; i < 5; ++i) reference += matchSeconds(browser) / 5;
    make(home, count);
    if (browserProfiles(*browserEntry(browser))->size() != std::size_t(count)) qFatal("not every profile was read");
    double seconds = 0;
    for (auto _ : state) seconds += matchSeconds(browser);
    const double each = seconds / double(state.iterations());
    state.counters["one profile ms"] = 1e3 * reference;
    state.counters["x one profile"] = each / reference;
    state.counters["us a profile"] = 1e6 * each / count;
}

void BM_ChromiumProfileMatch(benchmark::State& state) {
    match(state, "Chromium", [](const BrowserHome& h, int n) { h.chromium(n); });
}
void BM_FirefoxProfileMatch(benchmark::State& state) {
    match(state, "Firefox", [](const BrowserHome& h, int n) { h.firefox(n); });
}

// A hostile Local State: the peak memory of reading its profiles, beside its size.
void hostile(benchmark::State& state, const QByteArray& localState) {
    const BrowserHome home;
    write(home.path() + "/config/chromium/Local State", localState);
    const double before = residentMegabytes();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto entry = browserEntry("Chromium");
        if (!entry) qFatal("no browser entry");
        found = browserProfiles(*entry).value_or(std::vector<BrowserProfile>{}).size();
    }
    const double file = double(localState.size()) / 1e6;
    state.counters["file MB"] = file;
    state.counters["peak MB"] = peakMegabytes() - before;
    state.counters["peak/file"] = (peakMegabytes() - before) / file;
    state.counters["profiles"] = double(found);
}

void BM_LocalStateOfBrackets(benchmark::State& state) { hostile(state, QByteArray(15 << 20, '[')); }

void BM_LocalStateOfTinyProfiles(benchmark::State& state) {
    QByteArray cache = "{\"profile\":{\"info_cache\":{";
    for (int i = 0; cache.size() < (16 << 20) - 64; ++i)
        cache += (i ? ",\"" : "\"") + QByteArray::number(i, 36) + "\":{\"name\":\"" + QByteArray::number(i, 36) + "\"}";
    hostile(state, cache + "}}}");
}

BENCHMARK(BM_ChromiumProfileMatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirefoxProfileMatch)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LocalStateOfBrackets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LocalStateOfTinyProfiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
