// What a large paste costs the main thread: files pasted onto the shelf while its view is shown,
// the longest wait of a 1 ms timer (the longest main-thread event) until every file is listed, and
// the time until then; and, with a 100k-path list, the paste call and the main thread's longest
// hold until the paste's outcome is told. Needs a display (run under Xvfb).
#include "dashboard/Shelf.h"
#include "dashboard/ShelfView.h"
#include "platform/Platform.h"
#include "support/LongestEvent.h"
#include "support/TextUriList.h"
#include "BenchFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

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

// A clipboard list of 100,000 paths (none of which exists), our own (held as addresses) or another
// program's (text): the paste call, and the main thread's longest hold from the paste until its
// outcome (what wasn't added) is told, beside the reference: the most a user action may hold the
// main thread (50 ms).
void BM_ShelfPasteLongList(benchmark::State& state) {
    QTemporaryDir dir;
    Installed installed(dir.path() + "/caches");
    pellora::Shelf& shelf = pellora::Shelf::shared();
    QByteArray list;
    for (int i = 0; i < 100'000; ++i)
        list += QUrl::fromLocalFile(dir.path() + QString("/gone/file %1.txt").arg(i)).toEncoded() + "\r\n";
    const bool own = state.range(0) == 0;
    double callMs = 0, holdMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QMimeData> data;
        if (own) {
            data = std::make_unique<QMimeData>();
            data->setData("text/uri-list", list);
        } else {
            data = std::make_unique<pellora::testing::TextUriList>(list);
        }
        bool told = false;
        pellora::testing::LongestEvent longest;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        longest.start();
        (void)shelf.paste(*data, pellora::Shelf::Report::toCaller, [&told](const auto&) { told = true; });
        callMs = double(t.nsecsElapsed()) / 1e6;
        longest.mark();
        while (!told && t.elapsed() < 600'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        longest.stop();
        holdMs = longest.longestMs();
        state.PauseTiming();
        shelf.waitForPendingWork();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["paste_call_ms"] = callMs;
    state.counters["longest_main_thread_hold_ms"] = holdMs;
    state.counters["reference_ms"] = 50;
    state.counters["ratio"] = holdMs / 50;
}
BENCHMARK(BM_ShelfPasteLongList)->ArgName("another_program")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
