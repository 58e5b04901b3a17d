#pragma once

#include "assistant/LauncherError.h"
#include "core/Settings.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeGlobalHotKey.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakePointer.h"
#include "fakes/ManualScheduler.h"
#include "launcher/AssistantServices.h"
#include "launcher/LauncherPanel.h"
#include "platform/Platform.h"
#include "support/TestPlatform.h"

#include <QPromise>

#include <memory>
#include <optional>
#include <variant>

namespace pellora::testing {

// Stands in for the AI, the executor and the task window: records what it is given and answers
// with what the test set, at once, or later when `hold` is set.
class FakeAssistant {
public:
    struct Asked {
        QString query;
        std::vector<Exchange> history;
        AssistantMode mode;
    };

    // The next answers: a reply or an error.
    std::variant<ModelReply, std::exception_ptr> reply = ModelReply{};
    std::variant<Executor::Outcome, std::exception_ptr> outcome = Executor::Outcome{"Opened x", ""};
    bool taskAccepted = true;
    // Keep asks unanswered until release().
    bool hold = false;

    std::vector<Asked> asked;
    std::vector<std::vector<Action>> ran;
    std::vector<std::pair<TaskPlan, QString>> tasks;

    AssistantServices services() {
        AssistantServices s;
        s.ask = [this](const QString& q, const std::vector<Exchange>& h, AssistantMode m) {
            asked.push_back({q, h, m});
            QPromise<ModelReply> p;
            auto f = p.future();
            p.start();
            if (hold) {
                m_held.push_back(std::move(p));
                return f;
            }
            settle(p, reply);
            return f;
        };
        s.run = [this](const std::vector<Action>& actions) {
            ran.push_back(actions);
            QPromise<Executor::Outcome> p;
            auto f = p.future();
            p.start();
            settle(p, outcome);
            return f;
        };
        s.showTask = [this](const TaskPlan& plan, const QString& request) {
            tasks.emplace_back(plan, request);
            return taskAccepted;
        };
        return s;
    }

    // Answers the held asks with the current reply.
    void release() {
        for (auto& p : m_held) settle(p, reply);
        m_held.clear();
    }

    static std::exception_ptr error(const LauncherError& e) { return std::make_exception_ptr(e); }

private:
    template <typename T>
    static void settle(QPromise<T>& p, const std::variant<T, std::exception_ptr>& answer) {
        if (const auto* value = std::get_if<T>(&answer)) p.addResult(*value);
        else p.setException(std::get<std::exception_ptr>(answer));
        p.finish();
    }

    std::vector<QPromise<ModelReply>> m_held;
};

// Platform services over a temporary folder with a fake hot key, pointer, dialogs and login item,
// a manual clock and one screen of 1440 × 900 at the origin.
class ShellTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        auto services = platform::services();
        services.pointer = pointer;
        services.hotKey = keys;
        services.dialogs = dialogs;
        services.loginItem = login;
        platform::install(services);
        pointer->location = QPoint(700, 400);
        LauncherPanel::setScreenSource([] {
            ScreenInfo s;
            s.frame = QRectF(0, 0, 1440, 900);
            s.visibleFrame = s.frame;
            s.isMain = true;
            return std::vector<ScreenInfo>{s};
        });
        // No update feed answers here.
        Settings::shared().d().set("updateSiteURL", QStringLiteral("http://127.0.0.1:9/"));
    }
    void TearDown() override {
        resetSharedInstances();
        m_scheduler.reset();
        PlatformTest::TearDown();
    }

    fakes::ManualScheduler& clock() { return **m_scheduler; }
    void advance(double s) { clock().advanceSeconds(s); }

    std::unique_ptr<fakes::ScopedManualScheduler> m_scheduler = std::make_unique<fakes::ScopedManualScheduler>();
    std::shared_ptr<fakes::FakePointer> pointer = std::make_shared<fakes::FakePointer>();
    std::shared_ptr<fakes::FakeGlobalHotKey> keys = std::make_shared<fakes::FakeGlobalHotKey>();
    std::shared_ptr<fakes::FakeDialogs> dialogs = std::make_shared<fakes::FakeDialogs>();
    std::shared_ptr<fakes::FakeLoginItem> login = std::make_shared<fakes::FakeLoginItem>();
    FakeAssistant assistant;
};

inline Action openURL(const QString& url) {
    Action a;
    a.type = Action::Kind::openURL;
    a.url = url;
    return a;
}

inline Action openApp(const QString& app) {
    Action a;
    a.type = Action::Kind::openApp;
    a.app = app;
    return a;
}

}  // namespace pellora::testing
