// The road of a launcher request: from the prompt field through the assistant and back into the
// notch.
#include "app/AppDelegate.h"

#include "assistant/Memory.h"
#include "core/PrivateFiles.h"
#include "core/Text.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <array>

namespace pellora {

namespace {

// The web searches of Google, Bing, DuckDuckGo, Yahoo and Ecosia: an action opening one of them
// is a search for this one phrase, not something to learn.
constexpr std::array<const char*, 5> kSearchHosts{"www.google.", "bing.com", "duckduckgo.com", "search.yahoo.",
                                                  "ecosia.org"};

bool opensSearchPage(const Action& action) {
    if (!action.url) return false;
    const QUrl url(*action.url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString host = url.host().toLower();
    for (const char* fragment : kSearchHosts)
        if (host.contains(QLatin1String(fragment))) return true;
    return false;
}

QString prefixMessage(AssistantMode mode) {
    switch (mode) {
    case AssistantMode::open: return QStringLiteral("Type what to open after the command.");
    case AssistantMode::search: return QStringLiteral("Type what to search for after the command.");
    case AssistantMode::execute: return QStringLiteral("Type what to do after the command.");
    case AssistantMode::answer: break;
    }
    return {};
}

QString progressText(AssistantMode mode) {
    switch (mode) {
    case AssistantMode::search: return QStringLiteral("Searching\u2026");
    case AssistantMode::execute: return QStringLiteral("Planning\u2026");
    default: return QStringLiteral("Thinking\u2026");
    }
}

}  // namespace

void AppDelegate::submit(const QString& text) {
    const auto [mode, rest] = assistant_mode::parse(text);
    auto& m = panel().model();
    if (rest.isEmpty()) {
        if (mode == AssistantMode::answer) return;
        m.setIsError(true);
        m.setStatus(prefixMessage(mode));
        return;
    }

    // A phrase learned earlier replays its actions without asking the AI, in a fresh launcher.
    if (mode == AssistantMode::open && m.thread().empty()) {
        if (auto entry = Memory::shared().exact(rest); entry && entry->actions) {
            m.setBusy(true);
            const QString phrase = entry->phrase;
            m_assistant.run(*entry->actions).then(this, [this, phrase](QFuture<Executor::Outcome> f) {
                std::exception_ptr error;
                if (const auto outcome = resultOf(f, error)) {
                    Memory::shared().upsert(phrase, std::nullopt, std::nullopt);
                    finish(outcome->summary, outcome->output);
                } else {
                    fail(error);
                }
                done();
            });
            return;
        }
    }

    m.setBusy(true);
    m.setIsError(false);
    m.setStatus(progressText(mode));
    askAndFinish(mode, rest);
}

void AppDelegate::done() { panel().model().setBusy(false); }

void AppDelegate::askAndFinish(AssistantMode mode, const QString& rest) {
    // The conversation as it is when the request starts.
    const std::vector<Exchange> history = panel().model().thread();
    if (mode == AssistantMode::search) return search(rest, history);
    m_assistant.ask(rest, history, mode).then(this, [this, mode, rest, history](QFuture<ModelReply> f) {
        std::exception_ptr error;
        const auto reply = resultOf(f, error);
        if (!reply) {
            fail(error);
            return done();
        }
        handleReply(mode, rest, history, *reply);
    });
}

void AppDelegate::search(const QString& rest, const std::vector<Exchange>& history) {
    m_assistant.ask(rest, history, AssistantMode::search).then(this, [this, rest](QFuture<ModelReply> f) {
        std::exception_ptr dropped;  // a failed request still searches the web
        const auto reply = resultOf(f, dropped);
        const auto urls = reply ? openURLActions(*reply) : std::vector<Action>{};
        const Action first = urls.empty() ? assistant_mode::searchAction(rest) : urls.front();
        m_assistant.run({first}).then(this, [this, rest](QFuture<Executor::Outcome> ran) {
            std::exception_ptr error;
            if (resultOf(ran, error)) finish(QStringLiteral("Searching for ") + rest, QString());
            else fail(error);
            done();
        });
    });
}

void AppDelegate::handleReply(AssistantMode mode, const QString& rest, const std::vector<Exchange>& history,
                              const ModelReply& reply) {
    if (reply.remember)
        for (const auto& r : *reply.remember) Memory::shared().upsert(r.phrase, r.note, std::nullopt);
    auto& m = panel().model();

    switch (mode) {
    case AssistantMode::answer: showAnswer(reply.say.value_or(QStringLiteral("No answer.")), rest); break;
    case AssistantMode::open:
        if (reply.actions && !reply.actions->empty()) {
            const auto actions = *reply.actions;
            const auto say = reply.say;
            const bool fresh = history.empty();
            m_assistant.run(actions).then(this, [this, actions, say, fresh, rest](QFuture<Executor::Outcome> f) {
                std::exception_ptr error;
                const auto outcome = resultOf(f, error);
                if (!outcome) {
                    fail(error);
                    return done();
                }
                if (fresh && std::none_of(actions.begin(), actions.end(), opensSearchPage))
                    Memory::shared().upsert(rest, std::nullopt, actions);
                finish(say.value_or(outcome->summary), outcome->output);
                done();
            });
            return;
        }
        if (reply.answer.value_or(false) && reply.say && !reply.say->isEmpty()) {
            showAnswer(*reply.say, rest);
        } else {
            m.setIsError(true);
            m.setStatus(reply.say.value_or(QStringLiteral("Nothing to open.")));
        }
        break;
    case AssistantMode::execute:
        if (reply.task && !reply.task->steps.empty()) {
            if (m_assistant.showTask(*reply.task, rest)) {
                m.setStatus(QString());
                panel().dismiss();
            } else {
                m.setIsError(true);
                m.setStatus(QStringLiteral("A task is still running. Stop it or wait for it to finish first."));
            }
        } else {
            m.setIsError(true);
            m.setStatus(reply.say.value_or(QStringLiteral("Couldn't plan that as a task.")));
        }
        break;
    case AssistantMode::search: break;  // carried out before asking
    }
    done();
}

void AppDelegate::finish(const QString& status, const QString& output) {
    noteFailure(std::nullopt);
    auto& m = panel().model();
    m.setIsError(false);
    if (output.isEmpty()) {
        m.setStatus(status);
        panel().dismiss();
        return;
    }
    m.setStatus(output);
    m.setText(QString());
    panel().showResult();
}

void AppDelegate::fail(const std::exception_ptr& error) {
    auto& m = panel().model();
    m.setIsError(true);
    m.setStatus(describeError(error));
    panel().showResult();  // the prompt stays, to be corrected and sent again
    // What the tool said goes where "Help" leads: the guide's assistant step.
    noteFailure(setupDetail(error));

    // One line, replaced on every failure; a log that cannot be written changes nothing else.
    private_files::write(errorLogPath(), errorLogLine(QDateTime::currentDateTimeUtc(), logDescription(error)).toUtf8());
}

void AppDelegate::noteFailure(std::optional<QString> detail) {
    m_lastFailure = std::move(detail);
    if (m_setup && m_setup->view()) m_setup->view()->showFailure(m_lastFailure);
}

void AppDelegate::showAnswer(const QString& answer, const QString& question) {
    noteFailure(std::nullopt);
    auto& m = panel().model();
    m.setStatus(QString());
    m.setIsError(false);
    m.appendExchange(Exchange{question, answer});
    m.setText(QString());
    panel().showResult();
}

QString AppDelegate::errorLogPath() {
    return QFileInfo(Memory::shared().url()).path() + QStringLiteral("/last-error.log");
}

QString AppDelegate::errorLogLine(const QDateTime& when, const QString& text) {
    // A tool's error output often ends in a line break, or has several: the log stays one line.
    QString oneLine = text::trimmed(text);
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    oneLine.replace(u'\n', u' ');
    oneLine.replace(u'\r', u' ');
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000: ") + oneLine + u'\n';
}

}  // namespace pellora
