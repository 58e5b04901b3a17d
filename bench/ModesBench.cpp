#include "assistant/AssistantMode.h"

#include <benchmark/benchmark.h>

namespace {

// Parsing runs on every submitted request; it must stay negligible.
void BM_ParseMode(benchmark::State& state) {
    const QString text = QStringLiteral("  @search   how long to boil an egg  ");
    for (auto _ : state) benchmark::DoNotOptimize(pellora::assistant_mode::parse(text));
}
BENCHMARK(BM_ParseMode);

}  // namespace
