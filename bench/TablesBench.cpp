// CSV of 1,000,000 cells (100,000 rows of 10) converted to a workbook and to JSON: cells per
// second, and the process's peak memory above what it held before, beside the output's size. The
// workbook's time is set beside zip's alone on the same parts. Two larger tables go to JSON: a
// 20,000-column header over one-cell rows, and a CSV of about 500 MB. Run one case per process
// (--benchmark_filter) so the peak is that case's own.
// A dictionary of 2,000,000 keys goes from an XML property list to JSON and from JSON to a property
// list, set beside the same JSON read and written as JSON Lines (no property list in the way).
#include "convert/DataConversions.h"
#include "convert/TableConversions.h"

#include "ProcessMemory.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace pellora;

constexpr int kRows = 100000;
constexpr int kColumns = 10;

using bench::peakMegabytes;
using bench::residentMegabytes;

// Seconds zip takes alone to pack the parts of the workbook `xlsx` (its default level, as the
// writer once ran it).
double zipAlone(const QString& xlsx) {
    QTemporaryDir parts;
    const auto run = [](const QString& tool, const QStringList& args, const QString& in) {
        QProcess process;
        process.setWorkingDirectory(in);
        process.start(tool, args);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) qFatal("%s failed", qPrintable(tool));
    };
    run("/usr/bin/unzip", {"-q", xlsx}, parts.path());
    QElapsedTimer timer;
    timer.start();
    run("/usr/bin/zip", {"-X", "-r", "-q", parts.path() + ".zip", "."}, parts.path());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(parts.path() + ".zip");
    return seconds;
}

void convert(benchmark::State& state, const char* target, const std::function<QString(const QString&)>& make,
             double cells) {
    QTemporaryDir dir;
    const QString csv = make(dir.path());
    const double before = residentMegabytes();
    double outputMegabytes = 0;
    double seconds = 0, zipSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QString out = FileConverter::table(csv, target).result();
        seconds += double(timer.nsecsElapsed()) / 1e9;
        outputMegabytes = double(QFileInfo(out).size()) / 1e6;
        state.PauseTiming();
        if (QLatin1String(target) == "xlsx") zipSeconds += zipAlone(out);
        QFile::remove(out);
        state.ResumeTiming();
    }
    const double peak = peakMegabytes() - before;
    if (zipSeconds > 0) {
        state.counters["zip alone ms"] = 1e3 * zipSeconds / double(state.iterations());
        state.counters["x zip"] = seconds / zipSeconds;
    }
    state.counters["input MB"] = double(QFileInfo(csv).size()) / 1e6;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["output MB"] = outputMegabytes;
    state.counters["peak MB"] = peak;
    state.counters["peak/output"] = outputMegabytes > 0 ? peak / outputMegabytes : 0;
}

// Written a row at a time, so the bench itself holds little.
QString writeRows(const QString& path, const QByteArray& header, qint64 rows,
                  const std::function<QByteArray(qint64)>& row) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("can't write %s", qPrintable(path));
    QByteArray text = header;
    for (qint64 r = 0; r < rows; ++r) {
        text += '\n' + row(r);
        if (text.size() > (1 << 20)) {
            f.write(text);
            text.clear();
        }
    }
    f.write(text);
    return path;
}

// Numbers, words, quoted cells with commas: what a real export holds.
QString writeCsv(const QString& folder) {
    QByteArray header;
    for (int c = 0; c < kColumns; ++c) header += (c ? ",col" : "col") + QByteArray::number(c);
    return writeRows(folder + "/table.csv", header, kRows - 1, [](qint64 i) {
        const qint64 r = i + 1;
        QByteArray text;
        for (int c = 0; c < kColumns; ++c) {
            if (c) text += ',';
            switch (c % 4) {
            case 0: text += QByteArray::number(r * 7 + c); break;
            case 1: text += QByteArray::number(double(r) * 0.25 + c, 'f', 2); break;
            case 2: text += "item " + QByteArray::number(r % 997); break;
            default: text += "\"Street " + QByteArray::number(r % 311) + ", Town\""; break;
            }
        }
        return text;
    });
}

constexpr int kWideColumns = 20000;
constexpr int kWideRows = 1000;

QString writeWide(const QString& folder) {
    QByteArray header;
    for (int c = 0; c < kWideColumns; ++c) header += (c ? ",c" : "c") + QByteArray::number(c);
    return writeRows(folder + "/wide.csv", header, kWideRows, [](qint64 r) { return QByteArray::number(r); });
}

constexpr qint64 kLargeRows = 5000000;

// About 100 bytes a row.
QString writeLarge(const QString& folder) {
    return writeRows(folder + "/large.csv", "id,name,city,amount,note", kLargeRows, [](qint64 r) {
        return QByteArray::number(r) + ",Person " + QByteArray::number(r % 9973) + ",\"Street " +
               QByteArray::number(r % 311) + ", Town\"," + QByteArray::number(double(r) * 0.25, 'f', 2) +
               ",a note of some length for row " + QByteArray::number(r);
    });
}

void BM_CsvToXlsx(benchmark::State& state) { convert(state, "xlsx", writeCsv, double(kRows) * kColumns); }
void BM_CsvToJson(benchmark::State& state) { convert(state, "json", writeCsv, double(kRows) * kColumns); }
void BM_WideCsvToJson(benchmark::State& state) {
    convert(state, "json", writeWide, double(kWideRows) * kWideColumns);
}
void BM_LargeCsvToJson(benchmark::State& state) { convert(state, "json", writeLarge, double(kLargeRows) * 5); }

constexpr int kKeys = 2000000;

// Seconds one data conversion takes, its output removed.
double dataSeconds(const QString& source, const QString& target) {
    QElapsedTimer timer;
    timer.start();
    const QString out = FileConverter::data(source, target);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(out);
    return seconds;
}

// The dictionary `{"key0": 0, "key1": 1, …}`, as JSON and as the XML property list of it.
void writeDictionary(const QString& folder) {
    QByteArray json = "{", xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; i < kKeys; ++i) {
        const QByteArray n = QByteArray::number(i);
        json += (i ? ",\"key" : "\"key") + n + "\":" + n;
        xml += "\t<key>key" + n + "</key>\n\t<integer>" + n + "</integer>\n";
    }
    for (const auto& [name, bytes] : {std::pair{"/keys.json", json + "}"}, std::pair{"/keys.plist", xml + "</dict>\n</plist>\n"}}) {
        QFile f(folder + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("can't write %s", name);
    }
}

void dictionary(benchmark::State& state, const char* source, const char* target) {
    QTemporaryDir dir;
    writeDictionary(dir.path());
    double seconds = 0, reference = 0;
    for (auto _ : state) {
        seconds += dataSeconds(dir.path() + source, target);
        state.PauseTiming();
        reference += dataSeconds(dir.path() + "/keys.json", "jsonl");
        state.ResumeTiming();
    }
    state.counters["keys/s"] = benchmark::Counter(kKeys, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["JSON Lines ms"] = 1e3 * reference / double(state.iterations());
    state.counters["x JSON Lines"] = seconds / reference;
}

void BM_PlistDictionaryToJson(benchmark::State& state) { dictionary(state, "/keys.plist", "json"); }
void BM_JsonDictionaryToPlist(benchmark::State& state) { dictionary(state, "/keys.json", "plist"); }

BENCHMARK(BM_PlistDictionaryToJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_JsonDictionaryToPlist)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CsvToXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CsvToJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WideCsvToJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LargeCsvToJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
