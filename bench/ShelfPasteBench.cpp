// What a large paste costs the main thread: files pasted onto the shelf while its view is shown,
// the longest wait of a 1 ms timer (the longest main-thread event) until every file is listed, and
// the time until then; and the time the paste call itself takes with a 100k-path list. Needs a
// display (run under Xvfb).
#include "dashboard/Shelf.h"
#include "dashboard/ShelfView.h"
#include "platform/Platform.h"
#include "support/LongestEvent.h"
#include "BenchFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

struct Installed {
    explicit Installed(const QString& root) {
        pellora::platform::Services services;
        services.folders = std::make_shared<pellora::bench::BenchFolders>(root);
        pellora::platform::install(services);
    }
    ~Installed() {
        pellora::Shelf::resetShared();
        pellora::platform::install({});
    }
};

QList<QUrl> makeFiles(const QString& folder, int count) {
    QDir().mkpath(folder);
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QString("/file %1.txt").arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("some text\n");
        urls << QUrl::fromLocalFile(path);
    }
    return urls;
}

void BM_ShelfPasteFiles(benchmark::State& state) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs a display: run under Xvfb");
        return;
    }
    const int count = int(state.range(0));
    double longestMs = 0, totalS = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        Installed installed(dir.path() + "/caches");
        QMimeData data;
        data.setUrls(makeFiles(dir.path() + "/source", count));
        pellora::Shelf& shelf = pellora::Shelf::shared();
        pellora::ShelfView view(shelf);
        view.resize(view.sizeHint());
        view.show();
        QCoreApplication::processEvents();

        QElapsedTimer wall;
        pellora::testing::LongestEvent longest;
        wall.start();
        longest.start();
        (void)shelf.paste(data);
        longest.mark();
        while (int(shelf.items().size()) < count && wall.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        totalS = double(wall.nsecsElapsed()) / 1e9;
        longest.stop();
        longestMs = longest.longestMs();
    }
    state.counters["longest_main_thread_event_ms"] = longestMs;
    state.counters["until_listed_s"] = totalS;
}
BENCHMARK(BM_ShelfPasteFiles)->Arg(300)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

// The paste call alone, with a clipboard list of 100,000 paths (none of which exists).
void BM_ShelfPasteLongList(benchmark::State& state) {
    QTemporaryDir dir;
    Installed installed(dir.path() + "/caches");
    pellora::Shelf& shelf = pellora::Shelf::shared();
    QByteArray list;
    for (int i = 0; i < 100'000; ++i)
        list += QUrl::fromLocalFile(dir.path() + QString("/gone/file %1.txt").arg(i)).toEncoded() + "\r\n";
    double callMs = 0;
    for (auto _ : state) {
        QMimeData data;
        data.setData("text/uri-list", list);
        QElapsedTimer t;
        t.start();
        (void)shelf.paste(data);
        callMs = double(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        shelf.waitForPendingWork();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["paste_call_ms"] = callMs;
}
BENCHMARK(BM_ShelfPasteLongList)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
