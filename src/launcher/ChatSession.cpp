/*
 * Carries one chat message at a time from the input to an entry in the thread. send() parses the
 * mode, raises busy and asks the assistant; a search goes on in runSearch, the other modes in
 * handleReply, and the message ends in answered() or failed(), which lower busy again.
 * Continuations take this object as their context, so they run in its thread and may touch the
 * members without a lock.
 */
#include "launcher/ChatSession.h"

#include "assistant/Memory.h"
#include "launcher/PromptHistory.h"

namespace pellora {

namespace {

const QString kStillRunning = QStringLiteral("A task is still running. Stop it or wait for it to finish first.");

}  // namespace

ChatSession::ChatSession(AssistantServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

void ChatSession::setThread(std::vector<Exchange> thread) {
    m_thread = std::move(thread);
    emit threadChanged();
}

void ChatSession::setInput(const QString& input) {
    // An unchanged text emits nothing, which ends the round trip with the view: the field writes
    // here, and inputChanged makes the view compare its field again.
    if (m_input == input) return;
    m_input = input;
    emit inputChanged();
}

void ChatSession::setError(std::optional<QString> error) {
    if (m_error == error) return;
    m_error = std::move(error);
    emit errorChanged();
}

void ChatSession::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    emit busyChanged();
}

void ChatSession::send() {
    const auto parsed = assistant_mode::parse(m_input);
    const AssistantMode mode = parsed.first;
    const QString rest = parsed.second;
    // Checked before anything is touched, so a refused send leaves the input, the prompt history
    // and the last error as they were.
    if (rest.isEmpty() || m_busy) return;
    const QString question = m_input;  // as typed, prefix and spaces included
    PromptHistory::shared().add(question);
    setInput(QString());
    setError(std::nullopt);
    // Raised before the services are called: a future that is already finished can run its
    // continuation at once, and the setBusy(false) in there must come last.
    setBusy(true);
    // Holds the earlier turns; the new question goes to the assistant separately, as the text
    // without its mode prefix.
    const std::vector<Exchange> history = m_thread;

    if (mode == AssistantMode::search) {
        runSearch(question, rest, history);
        return;
    }
    m_services.ask(rest, history, mode).then(this, [this, question, rest, mode](QFuture<ModelReply> f) {
        std::exception_ptr error;
        const auto reply = resultOf(f, error);
        if (!reply) return failed(question, error);
        handleReply(question, rest, mode, *reply);
    });
}

void ChatSession::runSearch(const QString& question, const QString& rest, const std::vector<Exchange>& history) {
    m_services.ask(rest, history, AssistantMode::search).then(this, [this, question, rest](QFuture<ModelReply> f) {
        std::exception_ptr dropped;  // a failed request still searches the web
        const auto reply = resultOf(f, dropped);
        const auto urls = reply ? openURLActions(*reply) : std::vector<Action>{};
        // One action is run even if the reply names several addresses. With none, or after a
        // failed request, a plain search for the typed words takes its place, so failed() is
        // reached here through the executor alone.
        const Action first = urls.empty() ? assistant_mode::searchAction(rest) : urls.front();
        m_services.run({first}).then(this, [this, question, rest](QFuture<Executor::Outcome> done) {
            std::exception_ptr error;
            if (!resultOf(done, error)) return failed(question, error);
            answered(question, QStringLiteral("Opened a web search for ") + rest + u'.');
        });
    });
}

void ChatSession::handleReply(const QString& question, const QString& rest, AssistantMode mode,
                              const ModelReply& reply) {
    // Notes are stored before the mode is looked at, so they are kept even if the actions then
    // fail or the task is refused.
    if (reply.remember)
        for (const auto& r : *reply.remember) Memory::shared().upsert(r.phrase, r.note, std::nullopt);

    switch (mode) {
    case AssistantMode::answer: return answered(question, reply.say.value_or(QStringLiteral("No answer.")));
    case AssistantMode::open:
        if (reply.actions && !reply.actions->empty()) {
            // Copied out because reply refers to a local of the calling continuation, which may be
            // gone when the executor finishes.
            const std::optional<QString> say = reply.say;
            m_services.run(*reply.actions).then(this, [this, question, say](QFuture<Executor::Outcome> done) {
                std::exception_ptr error;
                const auto outcome = resultOf(done, error);
                if (!outcome) return failed(question, error);
                answered(question, !outcome->output.isEmpty() ? outcome->output : say.value_or(outcome->summary));
            });
            return;
        }
        return answered(question, reply.say.value_or(QStringLiteral("Nothing to open.")));
    case AssistantMode::execute:
        if (reply.task && !reply.task->steps.empty()) {
            // A refused plan also becomes an answer in the thread, not an error, so the question
            // isn't put back in the input.
            const bool taken = m_services.showTask(*reply.task, rest);
            return answered(question, taken ? QStringLiteral("Planned a task: ") + reply.task->title +
                                                  QStringLiteral(". Approve it in the task window to start.")
                                            : kStillRunning);
        }
        return answered(question, reply.say.value_or(QStringLiteral("Couldn't plan that as a task.")));
    case AssistantMode::search: break;  // handled before asking
    }
}

void ChatSession::answered(const QString& question, const QString& answer) {
    // Added before busy drops, so whoever reacts to busyChanged finds the answer in the thread.
    m_thread.push_back(Exchange{question, answer});
    emit threadChanged();
    setBusy(false);
}

void ChatSession::failed(const QString& question, const std::exception_ptr& error) {
    // The question returns as typed, prefix included, ready to be sent again; the thread gets no
    // entry for it.
    setInput(question);
    setError(describeError(error));
    setBusy(false);
}

}  // namespace pellora
