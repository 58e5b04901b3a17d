#include "assistant/LLM.h"

#include "assistant/ClaudeCLI.h"
#include "assistant/CodexCLI.h"
#include "assistant/Gemini.h"
#include "assistant/Memory.h"
#include "assistant/Prompt.h"
#include "core/Quitting.h"
#include "core/Settings.h"
#include "platform/SystemError.h"

#include <QPromise>
#include <QThread>

#include <memory>

namespace pellora::LLM {

namespace {
constexpr qsizetype kMemoryLimit = 40;
}

AssistantRole role(AssistantMode mode) {
    switch (mode) {
    case AssistantMode::answer: return AssistantRole::chat;
    case AssistantMode::open:
    case AssistantMode::search: return AssistantRole::open;
    case AssistantMode::execute: return AssistantRole::execute;
    }
    return AssistantRole::chat;
}

QString userText(const QString& query, const std::vector<Exchange>& history, AssistantMode mode) {
    // The memory keeps its own lock, so this read cannot race the main thread's changes.
    const auto entries = Memory::shared().relevant(query, kMemoryLimit);
    const QStringList apps = Prompt::installedApps();
    return Prompt::user(query, entries, apps, history, mode);
}

QString runBackend(Provider provider, const QString& model, const QString& user) {
    switch (provider) {
    case Provider::claude: return ClaudeCLI::run(model, user);
    case Provider::codex: return CodexCLI::run(model, user);
    case Provider::gemini: return Gemini::run(model, user);
    }
    return {};
}

QFuture<ModelReply> ask(const QString& query, const std::vector<Exchange>& history, AssistantMode mode) {
    // The shared stores are made here, on the main thread, before another thread can use them.
    Memory::shared();
    Settings::shared();

    auto promise = std::make_shared<QPromise<ModelReply>>();
    QFuture<ModelReply> future = promise->future();
    promise->start();
    QThread* worker = QThread::create([promise, query, history, mode] {
        // The stores and services it reads stay until it is done: a quit waits for it (and ends
        // the tool it waits on) before they go.
        const quitting::Hold hold;
        try {
            const QString user = hold ? userText(query, history, mode) : QString();
            // Nothing is asked once the quit has begun: it would only be cut short.
            if (quitting::begun()) throw platform::SystemError(QStringLiteral("Pellora is quitting."));
            const Provider provider = Settings::shared().provider(role(mode));
            const QString model = Settings::shared().model(provider);
            promise->addResult(Prompt::parse(runBackend(provider, model, user)));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return future;
}

}  // namespace pellora::LLM
