/*
 * Times two lookups over generated data: choosing memory entries for a query, and choosing notes
 * for a request. Both fill their store from the same small vocabulary before the timed loop, so
 * only the lookup is measured. Each works in its own temporary directory, and the notes benchmark
 * reaches it through the globally installed platform services, which it replaces again at the end.
 */
#include "BenchFolders.h"
#include "assistant/Memory.h"
#include "assistant/MemoryNotes.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace pellora;

const QStringList kWords{"open", "github", "pull", "requests", "deploy", "staging", "server", "logs", "docs", "mail",
                         "calendar", "standup", "notes", "build", "release", "api", "gateway", "billing", "design",
                         "review", "tunnel", "gpu", "jupyter", "metrics", "dashboard", "invoice", "travel", "music"};

// Deterministic, so every run measures the same text. The 28 words are stepped through by 13,
// which shares no factor with 28, so a phrase of up to 28 words repeats none: phrase(1, 3) takes
// indexes 7, 20 and 5, giving "logs tunnel staging 1". The start, i * 7, has only four values
// modulo 28, so the trailing number is what keeps phrases distinct.
QString phrase(int i, int words) {
    QStringList out;
    for (int w = 0; w < words; ++w) out << kWords[(i * 7 + w * 13) % kWords.size()];
    out << QString::number(i);
    return out.join(' ');
}

// The selection of aliases for one AI request, over a memory far larger than a real one.
void BM_MemoryRelevant5000(benchmark::State& state) {
    QTemporaryDir dir;
    Memory memory(dir.path());
    std::vector<MemoryEntry> entries;
    for (int i = 0; i < 5000; ++i) {
        Action a;
        a.type = Action::Kind::openURL;
        a.url = "https://example.com/" + QString::number(i);
        // Every third entry, from 0 on, has no second phrase; the others take theirs from i + 1,
        // so its number differs from the first one's.
        entries.push_back({phrase(i, 3), i % 3 ? std::optional<QString>(phrase(i + 1, 6)) : std::nullopt,
                           std::vector<Action>{a}, i % 60});
    }
    memory.setEntries(std::move(entries));
    const QString query = QStringLiteral("open the GitHub pull requests for the API gateway, please");
    for (auto _ : state) benchmark::DoNotOptimize(memory.relevant(query, 40));
}
BENCHMARK(BM_MemoryRelevant5000)->Unit(benchmark::kMillisecond);

// The notes chosen for one request: the folder is read, every note scored, the budget filled.
void BM_NotesRelevant500(benchmark::State& state) {
    QTemporaryDir dir;
    platform::Services services;
    services.folders = std::make_shared<bench::BenchFolders>(dir.path());
    // Must come before the folder is asked for, so that the notes land in the temporary directory.
    platform::install(services);
    const QString folder = MemoryNotes::folder();
    for (int i = 0; i < 500; ++i) {
        QFile f(folder + "/" + phrase(i, 2) + ".md");
        if (!f.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write a note");
        QStringList lines;
        // Note i uses numbers i * 10 to i * 10 + 9, so no line occurs in two notes.
        for (int l = 0; l < 10; ++l) lines << phrase(i * 10 + l, 12);
        f.write(lines.join('\n').toUtf8());  // about 900 characters each
    }
    const QString request = QStringLiteral("write the release notes for the billing api deploy");
    for (auto _ : state) benchmark::DoNotOptimize(MemoryNotes::relevant(request));
    // Drops the services while the directory they point to still exists; it is deleted on return.
    platform::install({});
}
BENCHMARK(BM_NotesRelevant500)->Unit(benchmark::kMillisecond);

}  // namespace
