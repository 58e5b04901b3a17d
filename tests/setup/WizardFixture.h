#pragma once

#include "preferences/ShortcutRecorder.h"
#include "setup/SetupPages.h"
#include "setup/SetupStepButton.h"
#include "setup/SetupWizardView.h"
#include "SetupFixture.h"

#include <QPushButton>

#include <condition_variable>
#include <mutex>

namespace pellora::testing {

// Where the command-line tools are, as the test says; a look-up can be held until released. A
// found tool answers that it is ready, unless the test asks it for real (`check`).
class FakeTools {
public:
    SetupLookups lookups() {
        return {[this] { return find(m_claude); }, [this] { return find(m_codex); },
                [this](Provider tool, const QString& path) {
                    return check ? check(tool, path) : command_line_tool::Readiness{true, {}, {}};
                },
                nullptr};  // the fakes keep nothing
    }
    // Set before the guide is made; called off the main thread.
    SetupLookups::Check check;
    void setClaude(std::optional<QString> path) { set(m_claude, std::move(path)); }
    void setCodex(std::optional<QString> path) { set(m_codex, std::move(path)); }
    void hold(bool on) {
        std::lock_guard lock(m_mutex);
        m_held = on;
        m_changed.notify_all();
    }
    int lookupsSoFar() {
        std::lock_guard lock(m_mutex);
        return m_lookups;
    }
    int running() {
        std::lock_guard lock(m_mutex);
        return m_running;
    }

private:
    std::optional<QString> find(const std::optional<QString>& slot) {
        std::unique_lock lock(m_mutex);
        ++m_lookups;
        ++m_running;
        m_changed.wait(lock, [&] { return !m_held; });
        --m_running;
        return slot;
    }
    void set(std::optional<QString>& slot, std::optional<QString> path) {
        std::lock_guard lock(m_mutex);
        slot = std::move(path);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QString> m_claude, m_codex;
    bool m_held = false;
    int m_lookups = 0;
    int m_running = 0;
};

// A setup guide over fake consents and tools, shown without reaching the screen, on the manual
// clock.
class WizardTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        recorder = std::make_unique<ShortcutRecorder>();
        recorder->apply = [this](const HotKeyChoice& c) {
            applied.push_back(c);
            return true;
        };
    }
    void TearDown() override {
        tools.hold(false);
        waitUntil([&] { return tools.running() == 0; });
        view.reset();
        recorder.reset();
        SetupTest::TearDown();
    }
    SetupWizardView& open(bool show = true) {
        view = std::make_unique<SetupWizardView>(*recorder, [this] { ++finished; }, tools.lookups(), wheel);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        if (show) view->show();
        return *view;
    }
    // The background answers of a refresh (tools, the key, the consents) have come in.
    bool settleRefresh() {
        const bool answered = waitUntil([&] {
            return !view->lookingFor(Provider::claude) && !view->lookingFor(Provider::codex) &&
                   view->geminiSaved().has_value();
        });
        settle();
        return answered;
    }
    static bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()); }
    template <typename Page>
    Page& page(SetupStep step) {
        return static_cast<Page&>(view->page(step));
    }

    FakeTools tools;
    QStringList chosenApps;  // what the application picker returns
    SetupWheel wheel = SetupWheel::store([this] { return chosenApps; });
    std::unique_ptr<ShortcutRecorder> recorder;
    std::unique_ptr<SetupWizardView> view;
    std::vector<HotKeyChoice> applied;
    int finished = 0;
};

}  // namespace pellora::testing
