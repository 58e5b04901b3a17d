#pragma once

#include "assistant/Action.h"
#include "assistant/AssistantMode.h"
#include "assistant/Executor.h"

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace pellora {

// What a launcher request and a chat message are carried out with: the AI of the mode's role, the
// action executor and the task window. The system's own by default; tests put fakes in their
// place.
struct AssistantServices {
    using Ask = std::function<QFuture<ModelReply>(const QString& query, const std::vector<Exchange>& history,
                                                  AssistantMode mode)>;
    using Run = std::function<QFuture<Executor::Outcome>(const std::vector<Action>& actions)>;
    // Hands a plan and the request to the task window; false when it refused.
    using ShowTask = std::function<bool(const TaskPlan& plan, const QString& request)>;

    Ask ask;
    Run run;
    ShowTask showTask;

    // LLM::ask, Executor::run and TaskWindow::shared().show.
    static AssistantServices system();
};

// The actions of `reply` of type open_url, in order.
std::vector<Action> openURLActions(const ModelReply& reply);

// The error's text for the user: a LauncherError's own, a system error's description, else
// what the exception says.
QString describeError(const std::exception_ptr& error);
// The same error as the one-line error log writes it (a LauncherError adds its detail).
QString logDescription(const std::exception_ptr& error);

// The detail of a failed AI tool run (a setup error: "codex failed: …"); nullopt for any other.
std::optional<QString> setupDetail(const std::exception_ptr& error);

// The finished future's value, or nothing with its exception kept in `error`.
template <typename T>
std::optional<T> resultOf(QFuture<T>& future, std::exception_ptr& error) {
    try {
        return future.result();
    } catch (...) {
        error = std::current_exception();
        return std::nullopt;
    }
}

}  // namespace pellora
