// The smart wheel's file actions against the bare tool doing the same work, each pair timed back
// to back in one run (alternating which goes first): zip a 200 MB folder, merge 50 PDFs, shrink 20
// photos, Markdown to HTML and Word. The iteration time is the action's; the counters give the
// bare tool's time and the ratios (median of the per-iteration ratios, and total over total).
// Shrink runs in-process with Qt's image plugins, so its bare twin is the same reads and writes
// without the action around them; ImageMagick's time for the same photos is shown beside it for
// scale. A 12 MP HEIC to JPEG against bare heif-convert. Compress Video and MP3 from WAV against the
// bare FFmpeg command with the same arguments.
#include "convert/Archives.h"
#include "convert/Dispatcher.h"
#include "convert/FileActions.h"
#include "convert/MediaConverters.h"
#include "convert/MediaExport.h"
#include "convert/OutputNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

namespace {

using namespace pellora;

// xorshift: cheap bytes that don't compress.
void fillRandom(QByteArray& bytes, std::uint64_t seed) {
    auto* words = reinterpret_cast<std::uint64_t*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size() / 8; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        words[i] = seed;
    }
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("can't write %s", qPrintable(path));
}

// A photo-like picture: smooth colour with grain.
QImage photo(int width, int height, int seed) {
    QImage picture(width, height, QImage::Format_RGB32);
    std::uint32_t noise = 2463534242u + seed;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int grain = static_cast<int>(noise & 15) - 8;
            line[x] = qRgb(std::clamp(x * 255 / width + grain, 0, 255), std::clamp(y * 255 / height + grain, 0, 255),
                           std::clamp((x + y + seed * 40) % 256 + grain, 0, 255));
        }
    }
    return picture;
}

// Processor time of this process and of the tools it has waited for.
double processorSeconds() {
    const auto of = [](int who) {
        rusage use {};
        ::getrusage(who, &use);
        return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    };
    return of(RUSAGE_SELF) + of(RUSAGE_CHILDREN);
}

struct Spent {
    double wall = 0, processor = 0;
};

Spent spent(const std::function<void()>& work) {
    QElapsedTimer timer;
    const double before = processorSeconds();
    timer.start();
    work();
    return {timer.nsecsElapsed() / 1e9, processorSeconds() - before};
}

double seconds(const std::function<void()>& work) { return spent(work).wall; }

void bare(const QString& program, const QStringList& arguments, const QString& folder = {}) {
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(program, arguments);
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), tool.readAllStandardError().constData());
}

void removeAll(const QStringList& paths) {
    for (const QString& p : paths) QFile::remove(p);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the pair once per iteration and reports the figures. On a busy machine wall times scatter;
// the processor time (this process and its tools) says most steadily what the action adds.
void compare(benchmark::State& state, const std::function<void()>& action, const std::function<void()>& tool,
             const std::function<void()>& cleanUp) {
    std::vector<double> actions, tools, ratios;
    double actionProcessor = 0, toolProcessor = 0;
    bool actionFirst = true;
    for (auto _ : state) {
        Spent a, t;
        if (actionFirst) {
            a = spent(action);
            t = spent(tool);
        } else {
            t = spent(tool);
            a = spent(action);
        }
        actionFirst = !actionFirst;
        cleanUp();
        state.SetIterationTime(a.wall);
        actions.push_back(a.wall);
        tools.push_back(t.wall);
        ratios.push_back(a.wall / t.wall);
        actionProcessor += a.processor;
        toolProcessor += t.processor;
    }
    state.counters["cpu_ratio"] = actionProcessor / toolProcessor;
    state.counters["action_cpu_s"] = actionProcessor / double(actions.size());
    state.counters["tool_cpu_s"] = toolProcessor / double(tools.size());
    const auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
    state.counters["tool_median_s"] = median(tools);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_best"] = *std::min_element(actions.begin(), actions.end()) /
                                   *std::min_element(tools.begin(), tools.end());
    state.counters["ratio_total"] = sum(actions) / sum(tools);
}

void BM_ZipFolder200MB(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Project";
    QDir().mkpath(folder + "/text");
    QDir().mkpath(folder + "/media");
    // Half that compresses (text), half that doesn't (media), 5 MB a file.
    QByteArray chunk(5 << 20, '\0');
    for (int i = 0; i < 20; ++i) {
        fillRandom(chunk, 88172645463325252ull + i);
        writeFile(folder + QString("/media/clip %1.bin").arg(i), chunk);
        writeFile(folder + QString("/text/log %1.txt").arg(i),
                  QByteArray("line of a log that repeats with small changes ").repeated(5 << 20 >> 6).left(5 << 20) +
                      QByteArray::number(i));
    }
    compare(
        state, [&] { FileConverter::zip({folder}).result(); },
        [&] { bare("/usr/bin/zip", {"-r", "-q", "-y", "-MM", "Bare.zip", "--", "Project"}, dir.path()); },
        [&] { removeAll({dir.path() + "/Project.zip", dir.path() + "/Bare.zip"}); });
    state.SetBytesProcessed(state.iterations() * 200ll * (1 << 20));
}
BENCHMARK(BM_ZipFolder200MB)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_Merge50Pdfs(benchmark::State& state) {
    QTemporaryDir dir;
    QStringList pdfs;
    for (int i = 0; i < 50; ++i) {
        const QString like = dir.path() + QString("/part %1.png").arg(i, 2, 10, QChar('0'));
        pdfs << FileConverter::pdf({photo(600, 800, i), photo(800, 600, i + 50)}, like);
    }
    compare(
        state, [&] { FileConverter::mergePDFs(pdfs); },
        [&] {
            bare("/usr/bin/qpdf",
                 QStringList{"--warning-exit-0", "--empty", "--pages"} + pdfs + QStringList{"--", dir.path() + "/Bare.pdf"});
        },
        [&] { removeAll({dir.path() + "/Merged.pdf", dir.path() + "/Bare.pdf"}); });
}
BENCHMARK(BM_Merge50Pdfs)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_Shrink20Photos(benchmark::State& state) {
    QTemporaryDir dir;
    QStringList photos;
    for (int i = 0; i < 20; ++i) {
        photos << dir.path() + QString("/IMG_%1.jpg").arg(1000 + i);
        QImageWriter writer(photos.back(), "jpeg");
        writer.setQuality(90);
        writer.write(photo(4000, 3000, i));
    }
    QStringList made;
    compare(
        state, [&] {
            for (const QString& p : photos) made << FileConverter::shrinkImage(p);
        },
        [&] {
            for (const QString& p : photos) {
                QImageReader reader(p);
                reader.setAutoTransform(true);
                reader.setScaledSize(reader.size() / 2);
                reader.setQuality(100);
                QImageWriter writer(p + ".bare.jpg", "jpeg");
                writer.setQuality(75);
                writer.write(reader.read());
                made << p + ".bare.jpg";
            }
        },
        [&] {
            removeAll(made);
            made.clear();
        });
    // For scale: ImageMagick doing the same, once.
    const double magick = seconds([&] {
        for (const QString& p : photos) bare("/usr/bin/convert", {p, "-resize", "50%", "-quality", "75", p + ".im.jpg"});
    });
    state.counters["imagemagick_s"] = magick;
}
BENCHMARK(BM_Shrink20Photos)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// A 12 MP phone photo (HEIC) to JPEG, as the dispatcher converts it, against bare heif-convert;
// ImageMagick's time for the same photo is shown beside it for scale.
void BM_HeicToJpeg12MP(benchmark::State& state) {
    QTemporaryDir dir;
    const QString jpeg = dir.path() + "/camera.jpg";
    QImageWriter writer(jpeg, "jpeg");
    writer.setQuality(92);
    writer.write(photo(4000, 3000, 7));
    const QString heic = dir.path() + "/IMG_0001.heic";
    bare("/usr/bin/heif-enc", {"-q", "80", jpeg, "-o", heic});
    const FileConverter::Format jpg{"jpg", "jpg", "JPEG", std::nullopt};
    // The first conversion of the process asks ImageMagick once for what it reads and writes.
    QStringList made = FileConverter::sync::convert(heic, jpg);
    removeAll(made);
    made.clear();
    compare(
        state, [&] { made << FileConverter::sync::convert(heic, jpg); },
        [&] { bare("/usr/bin/heif-convert", {"--quiet", heic, dir.path() + "/bare.jpg"}); },
        [&] {
            removeAll(made + QStringList{dir.path() + "/bare.jpg"});
            made.clear();
        });
    state.counters["imagemagick_s"] = seconds([&] {
        bare("/usr/bin/convert", {heic + "[0]", "-auto-orient", "JPEG:" + dir.path() + "/im.jpg"});
    });
}
BENCHMARK(BM_HeicToJpeg12MP)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Compress Video and one audio route against the bare FFmpeg command with the same arguments.
void makeClip(const QString& path, const QStringList& sources) {
    bare("/usr/bin/ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + sources + QStringList{path});
}

void BM_CompressVideo(benchmark::State& state) {
    QTemporaryDir dir;
    const QString source = dir.path() + "/clip.mkv";
    makeClip(source, {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=10", "-f", "lavfi", "-i",
                      "sine=duration=10", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-crf", "4", "-c:a", "aac"});
    const QStringList arguments{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", source, "-c:v", "libx264",
                                "-crf", "28", "-preset", "fast", "-c:a", "aac", "-b:a", "128k"};
    QStringList made;
    compare(
        state, [&] { made << FileConverter::compressVideo(source).result(); },
        [&] { bare("/usr/bin/ffmpeg", arguments + QStringList{dir.path() + "/bare.mp4"}); },
        [&] {
            removeAll(made + QStringList{dir.path() + "/bare.mp4"});
            made.clear();
        });
}
BENCHMARK(BM_CompressVideo)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_AudioToMp3(benchmark::State& state) {
    QTemporaryDir dir;
    const QString source = dir.path() + "/talk.wav";
    makeClip(source, {"-f", "lavfi", "-i", "sine=frequency=330:duration=120"});
    const QStringList arguments{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", source, "-vn",
                                "-c:a", "libmp3lame", "-q:a", "2"};
    const FileConverter::Format mp3{"mp3", "mp3", "MP3", std::nullopt};
    QStringList made;
    compare(
        state, [&] { made << FileConverter::ffmpegAudio(source, mp3).result(); },
        [&] { bare("/usr/bin/ffmpeg", arguments + QStringList{dir.path() + "/bare.mp3"}); },
        [&] {
            removeAll(made + QStringList{dir.path() + "/bare.mp3"});
            made.clear();
        });
}
BENCHMARK(BM_AudioToMp3)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Markdown as the smart wheel converts it (the output named and placed) against bare Pandoc
// writing the same document: a short note (first Arg 0) and a long report with pictures beside it
// (1); to HTML (second Arg 0: Pandoc alone, as HTML fetches nothing) and to Word (1: Pandoc
// through the reader that keeps the document to its folder). The machine's load is noted.
void BM_Markdown(benchmark::State& state) {
    QTemporaryDir dir;
    QByteArray text =
        "---\ntitle: Quarterly report\n---\n\n# Summary\n\nBoats at *dawn* and a [link](https://example.com).\n";
    if (state.range(0) == 1) {
        photo(64, 48, 1).save(dir.path() + "/chart.png");
        for (int section = 0; section < 60; ++section) {
            text += "\n## Section " + QByteArray::number(section) + "\n\n![Chart](chart.png)\n\n";
            for (int paragraph = 0; paragraph < 4; ++paragraph)
                text += QByteArray("The harbour boats leave at dawn, **bold** words, `code` and a footnote[^n] follow. ")
                            .repeated(5) + "\n\n";
            text += "- one\n- two\n- three\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
        }
        text += "\n[^n]: A note.\n";
    }
    const QString source = dir.path() + "/report.md";
    writeFile(source, text);
    const QString ext = state.range(1) == 1 ? QStringLiteral("docx") : QStringLiteral("html");
    const FileConverter::Format to{ext, ext, ext, std::nullopt};
    const QString bareOut = dir.path() + "/bare." + ext;
    QStringList made;
    compare(
        state, [&] { made << FileConverter::sync::convert(source, to); },
        [&] {
            bare("/usr/bin/pandoc",
                 {"-f", "markdown", source, "--resource-path=" + dir.path(), "-s", "-t", ext, "-o", bareOut});
        },
        [&] {
            removeAll(made + QStringList{bareOut});
            made.clear();
        });
    QFile load("/proc/loadavg");
    if (load.open(QIODevice::ReadOnly)) state.counters["load_1min"] = load.readAll().split(' ').value(0).toDouble();
    state.SetLabel(QString("%1 bytes to %2").arg(text.size()).arg(ext).toStdString());
}
BENCHMARK(BM_Markdown)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
