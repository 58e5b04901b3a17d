/*
 * Binds the calls a request is carried out with to the real assistant, executor and task window,
 * and turns a caught exception into text. The error functions take the exception_ptr that resultOf
 * leaves behind and rethrow it to choose by type, so it must not be null: rethrowing a null one is
 * undefined.
 */
#include "launcher/AssistantServices.h"

#include "assistant/LLM.h"
#include "assistant/LauncherError.h"
#include "platform/SystemError.h"
#include "tasks/TaskWindow.h"

namespace pellora {

AssistantServices AssistantServices::system() {
    AssistantServices s;
    s.ask = [](const QString& query, const std::vector<Exchange>& history, AssistantMode mode) {
        return LLM::ask(query, history, mode);
    };
    s.run = [](const std::vector<Action>& actions) { return Executor::run(actions); };
    s.showTask = [](const TaskPlan& plan, const QString& request) { return TaskWindow::shared().show(plan, request); };
    return s;
}

std::vector<Action> openURLActions(const ModelReply& reply) {
    std::vector<Action> out;
    if (reply.actions)
        for (const Action& a : *reply.actions)
            if (a.type == Action::Kind::openURL) out.push_back(a);
    return out;
}

namespace {

// The specific types are caught ahead of std::exception, so their own text wins even where they
// derive from it. The callback is the one point where the user's text and the log's differ.
template <typename Describe>
QString describe(const std::exception_ptr& error, Describe launcherText) {
    try {
        std::rethrow_exception(error);
    } catch (const LauncherError& e) {
        return launcherText(e);
    } catch (const platform::SystemError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

}  // namespace

QString describeError(const std::exception_ptr& error) {
    return describe(error, [](const LauncherError& e) { return e.errorDescription(); });
}

QString logDescription(const std::exception_ptr& error) {
    return describe(error, [](const LauncherError& e) { return e.logDescription(); });
}

// A LauncherError of another kind drops out of the first handler, and other types are swallowed by
// the second; both end in nullopt.
std::optional<QString> setupDetail(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LauncherError& e) {
        if (e.kind() == LauncherError::Kind::setup) return e.payload();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace pellora
