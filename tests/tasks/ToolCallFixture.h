#pragma once

#include "tasks/Approvals.h"
#include "tasks/MacControlFixture.h"
#include "tasks/TaskRun.h"
#include "tasks/TaskTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <future>
#include <vector>

namespace pellora::testing {

// What the notch was asked, without the reply.
struct Asked {
    QString context, question, detail;
    std::optional<QString> app, recipient, message;
    QString allow;
};

// The Mac-control fakes, and tool calls made the way the tool server makes them: on a thread of
// their own, while the main thread runs its events and answers the questions that reach the notch.
class ToolCallTest : public MacControlTest {
protected:
    // A current run in the running phase, without a process.
    std::shared_ptr<TaskRun> runningTask(const QString& title = QStringLiteral("Reply to Ana")) {
        auto run = TaskRun::create(TaskPlan{title, {"Open Messages", "Write", "Send"}}, "reply to ana");
        run->setPhaseForTesting(TaskRun::Phase::running);
        return run;
    }

    // Runs `work` on another thread; the questions asked meanwhile get `answers` in order (any
    // further question is declined and reported). The questions go to `asked`.
    template <typename F>
    auto answering(F work, std::vector<bool> answers = {}) {
        auto future = std::async(std::launch::async, std::move(work));
        std::size_t next = 0;
        QDeadlineTimer deadline(20000);
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (const auto* r = Approvals::shared().current()) {
                asked.push_back({r->context, r->question, r->detail, r->app, r->recipient, r->message, r->allow});
                if (next < answers.size()) {
                    Approvals::shared().answer(answers[next++]);
                } else {
                    ADD_FAILURE() << "unexpected question: " << r->question.toStdString();
                    Approvals::shared().answer(false);
                }
            }
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "the call didn't return";
                Approvals::shared().declineAll();
                deadline = QDeadlineTimer(20000);
            }
        }
        EXPECT_EQ(next, answers.size()) << "questions answered";
        return future.get();
    }

    // One tool call through the installed dispatcher, as "tools/call" makes it.
    json::Json call(const QString& name, const json::Json& arguments, std::vector<bool> answers = {}) {
        task_tools::installDispatcher(task_tools::dispatch);
        return answering([=] { return task_tools::call(name, arguments); }, std::move(answers));
    }

    void setFrontApp(qint64 pid, const QString& name, const QString& bundleID) {
        addApp(pid, name, bundleID);
        apps->setFront(pid);
    }
    // Lists an element under the number, as the last ui_elements listing would have.
    static void list(qint64 number, platform::AXElementRef element) {
        std::lock_guard lock(MacControl::lock());
        MacControl::elements()[number] = std::move(element);
    }

    std::vector<Asked> asked;
};

}  // namespace pellora::testing
