/*
 * Measures LLM::userText against a desktop full of made-up data. The benchmark installs its own
 * services over a temporary folder, fills the shared memory, the context file and the notes
 * folder, and only then enters the timed loop, so the set-up stays out of the figure. Filler text
 * is derived from loop counters, not from chance, so two runs get the same input apart from the
 * temporary folder's path.
 */
#include "BenchFolders.h"
#include "assistant/LLM.h"
#include "assistant/Memory.h"
#include "assistant/MemoryNotes.h"
#include "assistant/PersonalContext.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace pellora;

// A desktop with many applications; nothing is opened.
class ManyApps final : public platform::Workspace {
public:
    platform::ToolResult open(const QStringList&) override { return {}; }
    platform::ToolResult runAppleScript(const QStringList&) override { return {}; }
    std::optional<QString> openInDefaultBrowser(const QUrl&) override { return std::nullopt; }
    // Drops the callback without calling it, so code that waits for the result would wait forever.
    void openLater(const QStringList&, std::function<void(platform::ToolResult)>) override {}
    void openInDefaultBrowserLater(const QUrl&, std::function<void(std::optional<QString>)>) override {}
    QStringList browserNames() override { return {}; }
    std::optional<QStringList> browserProfiles(const QString&) override { return std::nullopt; }
    std::optional<QString> openInBrowserProfile(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    // Builds the 300 names anew on each call, so a caller inside the timed loop pays for that too.
    QStringList applicationNames() override {
        QStringList names;
        for (int i = 0; i < 300; ++i) names << QString("Application %1").arg(i);
        return names;
    }
};

const QStringList kWords{"open", "github", "pull", "requests", "deploy", "staging", "server", "logs", "docs", "mail",
                         "calendar", "standup", "notes", "build", "release", "api", "gateway", "billing", "design",
                         "review", "tunnel", "gpu", "jupyter", "metrics", "dashboard", "invoice", "travel", "music"};

// Starts at seed * 7 and steps by 13 through the 28 words; 13 shares no factor with 28, so a word
// repeats only after 28 picks. The start has just four values, so the seed at the end is what
// keeps texts apart: words(1, 3) picks 7, 20 and 33 % 28 = 5, giving "logs tunnel staging 1".
QString words(int seed, int count) {
    QStringList out;
    for (int w = 0; w < count; ++w) out << kWords[(seed * 7 + w * 13) % kWords.size()];
    out << QString::number(seed);
    return out.join(' ');
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile doesn't create missing parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A context far larger than a hand-written one: 300 repositories, 200 shortcuts, 100 servers,
// 200 links, 200 project folders.
QByteArray largeContext(const QString& root) {
    // The JSON is joined by hand, with a comma before each entry but the first. Nothing is
    // escaped, so the words and the root path must hold no quotes or backslashes.
    QByteArray repos, shortcuts, servers, links;
    for (int i = 0; i < 300; ++i)
        repos += (i ? "," : "") + QString(R"({"name":"repo-%1","description":"%2"})").arg(i).arg(words(i, 8)).toUtf8();
    for (int i = 0; i < 200; ++i)
        shortcuts += (i ? "," : "") +
                     QString(R"({"name":"host%1","does":"%2","command":"ssh host%1","remote":true,"forward":%3})")
                         .arg(i)
                         .arg(words(i, 6))
                         .arg(i % 2 ? "true" : "false")
                         .toUtf8();
    for (int i = 0; i < 100; ++i)
        servers += (i ? "," : "") + QString(R"({"name":"srv%1","host":"srv%1.example.com","note":"%2"})").arg(i).arg(words(i, 5)).toUtf8();
    for (int i = 0; i < 200; ++i)
        links += (i ? "," : "") + QString(R"({"name":"link %1","url":"https://example.com/%1"})").arg(i).toUtf8();
    // These exist only on disk; the JSON names just their parent, as projects_root.
    for (int i = 0; i < 200; ++i) QDir().mkpath(root + "/project-" + QString::number(i));
    return R"({"github":{"org":"acme","user":"jo","url_patterns":{"prs":"https://github.com/acme/{repo}/pulls"},"repos":[)" +
           repos + R"(]},"projects_root":")" + root.toUtf8() + R"(","editor":"Zed","terminal_shortcuts":[)" + shortcuts +
           R"(],"servers":[)" + servers + R"(],"links":[)" + links + R"(],"safari_profiles":["Work","Personal"]})";
}

// One user text as an AI request builds it: the relevant aliases out of 5,000, the installed
// apps, a large personal context, 500 notes and eight exchanges.
void BM_PromptAssembly(benchmark::State& state) {
    QTemporaryDir dir;
    platform::Services services;
    services.folders = std::make_shared<bench::BenchFolders>(dir.path());
    services.workspace = std::make_shared<ManyApps>();
    platform::install(services);
    Memory::resetShared();

    std::vector<MemoryEntry> entries;
    for (int i = 0; i < 5000; ++i) {
        Action a;
        a.url = "https://example.com/" + QString::number(i);
        // Every third entry, from 0 on, has no second text, and the last field cycles through 0 to
        // 59.
        entries.push_back({words(i, 3), i % 3 ? std::optional<QString>(words(i + 1, 6)) : std::nullopt,
                           std::vector<Action>{a}, i % 60});
    }
    Memory::shared().setEntries(std::move(entries));
    writeFile(ContextStore::url(), largeContext(dir.path() + "/projects"));
    for (int i = 0; i < 500; ++i) {
        QStringList lines;
        for (int l = 0; l < 10; ++l) lines << words(i * 10 + l, 12);
        // The number ending each name keeps the 500 files apart; without it they would overwrite
        // each other down to four.
        writeFile(MemoryNotes::folder() + "/" + words(i, 2) + ".md", lines.join('\n').toUtf8());
    }
    std::vector<Exchange> history;
    for (int i = 0; i < 8; ++i) history.push_back({words(i, 8), words(i + 100, 20)});

    const QString query = QStringLiteral("open the GitHub pull requests for the API gateway, please");
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = LLM::userText(query, history, AssistantMode::open);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["chars"] = static_cast<double>(size);
    // The assembled text itself, for comparing two builds byte for byte.
    if (const QString dump = qEnvironmentVariable("PELLORA_PROMPT_DUMP"); !dump.isEmpty())
        writeFile(dump, LLM::userText(query, history, AssistantMode::open).toUtf8());
    // Runs while the services are installed and the temporary folder still exists, as dir is
    // removed on return.
    Memory::resetShared();
    platform::install({});
}
// The library picks the iteration count and may call the function several times to find it,
// repeating the whole set-up each time.
BENCHMARK(BM_PromptAssembly)->Unit(benchmark::kMillisecond);

}  // namespace
