// Finding the desktop's default application for a type (the browser for web addresses, asked on
// the main thread) through mimeapps.list lists that name what no folder holds, each beside a list
// of the one installed default in the same run: an id of 26 parts over two subfolders linked back
// to their own folder, and a line of ids that name nothing, as long as a list is read (1 MiB).
#include "platform/linux/InstalledApps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using pellora::platform::linux_backend::defaultApplication;

const QByteArray kType = "x-scheme-handler/https";

// Config and applications folders of their own, holding one browser, "web".
class Desktop {
public:
    Desktop() {
        const QString root = m_dir.path();
        for (const auto& [name, value] : std::vector<std::pair<const char*, QString>>{
                 {"XDG_CONFIG_HOME", root + "/config"}, {"XDG_CONFIG_DIRS", root + "/none"},
                 {"XDG_DATA_HOME", root + "/data"}, {"XDG_DATA_DIRS", root + "/none"}}) {
            m_saved.emplace_back(name, qgetenv(name));
            qputenv(name, value.toUtf8());
        }
        QDir().mkpath(root + "/config");
        QDir().mkpath(applications());
        write(applications() + "/web.desktop",
              "[Desktop Entry]\nType=Application\nName=Web\nExec=/bin/true %u\nMimeType=" + kType + ";\n");
    }
    ~Desktop() {
        for (const auto& [name, value] : m_saved) qputenv(name, value);
    }
    QString applications() const { return m_dir.path() + "/data/applications"; }
    void defaults(const QByteArray& ids) const {
        write(m_dir.path() + "/config/mimeapps.list", "[Default Applications]\n" + kType + "=" + ids + "\n");
    }

private:
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("can't write %s", qPrintable(path));
    }

    QTemporaryDir m_dir;
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

double findSeconds() {
    QElapsedTimer timer;
    timer.start();
    if (defaultApplication(QString::fromUtf8(kType)) != QLatin1String("web")) qFatal("the browser wasn't found");
    return double(timer.nsecsElapsed()) / 1e9;
}

void find(benchmark::State& state, const std::function<QByteArray(const Desktop&)>& lay) {
    const Desktop desktop;
    desktop.defaults("web.desktop");
    double reference = 0;
    for (int i = 0; i < 5; ++i) reference += findSeconds() / 5;
    desktop.defaults(lay(desktop) + ";web.desktop");
    double seconds = 0;
    for (auto _ : state) seconds += findSeconds();
    const double each = seconds / double(state.iterations());
    state.counters["one default ms"] = 1e3 * reference;
    state.counters["ms"] = 1e3 * each;
    state.counters["x one default"] = each / reference;
}

void BM_IdOverLinkedFolders(benchmark::State& state) {
    find(state, [](const Desktop& d) {
        for (const char* link : {"a", "a-a"}) QFile::link(".", d.applications() + "/" + link);
        QByteArray id;
        for (int i = 0; i < 25; ++i) id += "a-";
        return id + "missing.desktop";
    });
}

void BM_MegabyteOfIds(benchmark::State& state) {
    find(state, [](const Desktop&) {
        QByteArray ids;
        for (int i = 0; ids.size() < (1 << 20) - 128; ++i) ids += "x-" + QByteArray::number(i) + "-y.desktop;";
        ids.chop(1);
        return ids;
    });
}

BENCHMARK(BM_IdOverLinkedFolders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MegabyteOfIds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
