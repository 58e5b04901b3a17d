// What the task window does with Claude Code's text on the main thread: cutting its output into
// lines, reading a line, and rendering the inline Markdown of a summary. The long inputs are the
// ones a hostile or runaway peer can send: one 64 MB line, and 60 KB of emphasis that never closes.
#include "tasks/InlineMarkdown.h"
#include "tasks/StreamJson.h"
#include "tasks/TaskRun.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pellora;

// A 64 MB line arriving as the pipe delivers it, in 64 KB chunks.
void BM_LineSplitterLongLine(benchmark::State& state) {
    const QByteArray chunk(64 * 1024, 'x');
    const int chunks = 64 * 1024 * 1024 / chunk.size();
    for (auto _ : state) {
        int lines = 0;
        LineSplitter splitter([&](const QByteArray&) { ++lines; });
        for (int i = 0; i < chunks; ++i) splitter.feed(chunk);
        splitter.feed("\n");
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * qint64(chunks) * chunk.size());
}
BENCHMARK(BM_LineSplitterLongLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// An ordinary line of the stream: an assistant message with a text and a tool use.
void BM_StreamLine(benchmark::State& state) {
    auto run = TaskRun::create(TaskPlan{"Task", {"one"}}, "r");
    const QByteArray line =
        R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"Opening Mail now, then the draft."},)"
        R"({"type":"tool_use","id":"t1","name":"mcp__pellora__click","input":{"element":12}}]}})";
    for (auto _ : state) run->handle(line);
    state.SetItemsProcessed(state.iterations());
    TaskRun::resetCurrent();
}
BENCHMARK(BM_StreamLine);

// 60 KB of openers that never close ("*a ", "_b ", "`` ` ") and a summary of the usual kind.
void BM_InlineMarkdownUnclosed(benchmark::State& state) {
    const QString markdown = QStringLiteral("*a ").repeated(7000) + QStringLiteral("_b ").repeated(7000) +
                             QStringLiteral("`` ` ").repeated(4000);
    for (auto _ : state) benchmark::DoNotOptimize(inline_markdown::toHtml(markdown));
    state.SetBytesProcessed(state.iterations() * markdown.size() * 2);
}
BENCHMARK(BM_InlineMarkdownUnclosed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InlineMarkdownSummary(benchmark::State& state) {
    const QString markdown = QStringLiteral(
        "Moved **12 screenshots** into `Desktop/Screenshots` and checked that only it and two documents are left. "
        "The _older_ ones from May went to [the archive](https://example.com/archive_(2024)) as you asked; "
        "~~nothing~~ else was touched.\n");
    for (auto _ : state) benchmark::DoNotOptimize(inline_markdown::toHtml(markdown));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InlineMarkdownSummary);

}  // namespace
