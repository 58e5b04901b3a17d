// CSV of 1,000,000 cells (100,000 rows of 10) converted to a workbook and to JSON: cells per
// second, and the process's peak memory above what it held before, beside the output's size. Run
// one case per process (--benchmark_filter) so the peak is that case's own.
#include "convert/TableConversions.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace pellora;

constexpr int kRows = 100000;
constexpr int kColumns = 10;

double residentMegabytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

double peakMegabytes() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return double(use.ru_maxrss) / 1e3;
}

// Numbers, words, quoted cells with commas: what a real export holds.
QString writeCsv(const QString& folder) {
    QByteArray text;
    for (int c = 0; c < kColumns; ++c) text += (c ? ",col" : "col") + QByteArray::number(c);
    text += '\n';
    for (int r = 1; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            if (c) text += ',';
            switch (c % 4) {
            case 0: text += QByteArray::number(r * 7 + c); break;
            case 1: text += QByteArray::number(r * 0.25 + c, 'f', 2); break;
            case 2: text += "item " + QByteArray::number(r % 997); break;
            default: text += "\"Street " + QByteArray::number(r % 311) + ", Town\""; break;
            }
        }
        text += '\n';
    }
    const QString path = folder + "/table.csv";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) qFatal("can't write %s", qPrintable(path));
    return path;
}

void convert(benchmark::State& state, const char* target) {
    QTemporaryDir dir;
    const QString csv = writeCsv(dir.path());
    const double before = residentMegabytes();
    double outputMegabytes = 0;
    for (auto _ : state) {
        const QString out = FileConverter::table(csv, target).result();
        outputMegabytes = double(QFileInfo(out).size()) / 1e6;
        QFile::remove(out);
    }
    const double peak = peakMegabytes() - before;
    state.counters["cells/s"] =
        benchmark::Counter(double(kRows) * kColumns, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["output MB"] = outputMegabytes;
    state.counters["peak MB"] = peak;
    state.counters["peak/output"] = outputMegabytes > 0 ? peak / outputMegabytes : 0;
}

void BM_CsvToXlsx(benchmark::State& state) { convert(state, "xlsx"); }
void BM_CsvToJson(benchmark::State& state) { convert(state, "json"); }

BENCHMARK(BM_CsvToXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CsvToJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
