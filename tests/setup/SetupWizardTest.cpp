// The setup guide's frame: the footer and the sidebar, and the done-checks that follow the
// consents, folders and tools live, on the manual clock.
#include "core/Settings.h"
#include "WizardFixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class SetupWizardTest : public testing::WizardTest {
protected:
    // What the footer offers: the visible buttons' texts and the step number.
    QStringList footer() {
        QStringList out;
        for (auto* b : {view->backButton(), view->skipButton(), view->continueButton()})
            if (shown(b)) out << b->text();
        out << view->stepText();
        return out;
    }
};

TEST_F(SetupWizardTest, TheFooterAndTheSidebarLeadThroughTheSteps) {
    tools.setClaude("/opt/claude");
    tools.setCodex("/opt/codex");
    open();
    EXPECT_EQ(view->step(), SetupStep::welcome);
    EXPECT_EQ(footer(), QStringList({"Get started", "Step 1 of 7"}));
    EXPECT_FALSE(view->isDone(SetupStep::welcome));

    // Return presses the default button.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->step(), SetupStep::accessibility);
    ASSERT_TRUE(settleRefresh());
    ASSERT_TRUE(testing::waitUntil([&] { return !view->permissions().checkingTrust(); }));
    EXPECT_EQ(footer(), QStringList({"Back", "Skip for now", "Continue", "Step 2 of 7"}));
    EXPECT_TRUE(view->sidebarButton(SetupStep::welcome).isDone());
    EXPECT_TRUE(view->sidebarButton(SetupStep::accessibility).isCurrent());

    // Granted elsewhere: within one refresh the step is done and "Skip for now" goes.
    ax->trusted = true;
    clock().advanceSeconds(SetupWizardView::kRefreshInterval);
    ASSERT_TRUE(testing::waitUntil([&] { return view->sidebarButton(SetupStep::accessibility).isDone(); }));
    EXPECT_EQ(footer(), QStringList({"Back", "Continue", "Step 2 of 7"}));

    view->skipButton()->click();  // hidden, but "Skip for now" and "Continue" do the same
    EXPECT_EQ(view->step(), SetupStep::automation);
    view->backButton()->click();
    EXPECT_EQ(view->step(), SetupStep::accessibility);

    // Any step at any time from the sidebar; the summary first marks the shortcuts done.
    EXPECT_FALSE(view->isDone(SetupStep::shortcuts));
    view->sidebarButton(SetupStep::done).click();
    EXPECT_EQ(view->step(), SetupStep::done);
    EXPECT_TRUE(view->isDone(SetupStep::shortcuts));
    EXPECT_EQ(footer(), QStringList({"Back", "Start using Pellora", "Step 7 of 7"}));
    EXPECT_EQ(view->visited(), (std::set<SetupStep>{SetupStep::welcome, SetupStep::accessibility,
                                                    SetupStep::automation, SetupStep::done}));
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view->step(), SetupStep::done);
}

TEST_F(SetupWizardTest, TheRefreshRunsEveryHalfSecondAndAHalfOnlyWhileTheGuideShows) {
    makeFolder("Desktop");
    makeFolder("Documents");
    open(false);
    EXPECT_FALSE(view->isDone(SetupStep::folders)) << "nothing read before the first refresh";
    EXPECT_TRUE(view->folders().isEmpty());
    view->show();
    EXPECT_EQ(view->folders().size(), 3);
    EXPECT_FALSE(view->isDone(SetupStep::folders));

    makeFolder("Downloads");
    clock().advanceSeconds(SetupWizardView::kRefreshInterval - 0.1);
    EXPECT_FALSE(view->isDone(SetupStep::folders));
    clock().advanceSeconds(0.1);
    EXPECT_TRUE(view->isDone(SetupStep::folders));
    EXPECT_TRUE(view->sidebarButton(SetupStep::folders).isDone());

    view->hide();
    QDir(home + "/Downloads").removeRecursively();
    clock().advanceSeconds(10);
    EXPECT_TRUE(view->isDone(SetupStep::folders)) << "no refresh while hidden";
    view->show();
    EXPECT_FALSE(view->isDone(SetupStep::folders));
}

TEST_F(SetupWizardTest, TheAutomationStepIsDoneWhenNoInstalledTargetWaitsForAGrant) {
    open();
    EXPECT_TRUE(view->isDone(SetupStep::automation)) << "nothing installed";

    privacy->installed = {"com.apple.Terminal"};
    view->sync();
    EXPECT_FALSE(view->isDone(SetupStep::automation)) << "no probe result yet";
    privacy->consents = {{"com.apple.Terminal", platform::Privacy::Consent::granted}};
    view->refresh();
    ASSERT_TRUE(testing::waitUntil([&] { return view->isDone(SetupStep::automation); }));

    // Where the system keeps no such consent there is nothing to wait for.
    privacy->installed = {"com.apple.Terminal", "com.google.Chrome"};
    EXPECT_FALSE(view->isDone(SetupStep::automation));
    privacy->reason = "Linux asks no consent for this; nothing needs allowing here";
    EXPECT_TRUE(view->isDone(SetupStep::automation));
}

TEST_F(SetupWizardTest, TheAssistantStepIsDoneWhenEveryProviderInUseIsReady) {
    struct Case {
        const char* name;
        std::vector<Provider> providers;  // chat, open, execute
        std::optional<QString> claude, codex;
        bool key;
        bool done;
    };
    const std::vector<Case> cases{
        {"defaults, both tools", {Provider::codex, Provider::codex, Provider::claude}, "/c", "/x", false, true},
        {"defaults, no Codex", {Provider::codex, Provider::codex, Provider::claude}, "/c", std::nullopt, true, false},
        {"Gemini only, key from the environment", {Provider::gemini, Provider::gemini, Provider::gemini}, std::nullopt,
         std::nullopt, true, true},
        {"Gemini for one role, no key", {Provider::codex, Provider::gemini, Provider::claude}, "/c", "/x", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& settings = Settings::shared();
        for (std::size_t i = 0; i < allRoles.size(); ++i) settings.setProvider(c.providers[i], allRoles[i]);
        tools.setClaude(c.claude);
        tools.setCodex(c.codex);
        testing::ScopedEnv key("GEMINI_API_KEY", c.key ? std::optional<QByteArray>("env-key") : std::nullopt);
        open();
        ASSERT_TRUE(settleRefresh());
        EXPECT_EQ(view->isDone(SetupStep::assistant), c.done);
        view.reset();
    }
}

// A request that failed in a tool outweighs the tool's earlier "ready"; a check begun after it that
// finds the tool ready clears the failure, its banner and all.
TEST_F(SetupWizardTest, TheAssistantStepFollowsTheLastFailureUntilACheckFindsTheToolReady) {
    tools.setClaude("/c");
    tools.setCodex("/x");
    open().go(SetupStep::assistant);
    ASSERT_TRUE(settleRefresh());
    ASSERT_TRUE(view->isDone(SetupStep::assistant));
    int cleared = 0;
    QObject::connect(view.get(), &SetupWizardView::failureCleared, [&] { ++cleared; });

    view->showFailure("codex failed: not logged in. Run `codex login`\n");
    EXPECT_FALSE(view->isDone(SetupStep::assistant));
    EXPECT_FALSE(view->sidebarButton(SetupStep::assistant).isDone());
    EXPECT_FALSE(view->toolWorks(Provider::codex));
    EXPECT_TRUE(view->toolWorks(Provider::claude));

    view->checkAgain(Provider::codex);
    ASSERT_TRUE(testing::waitUntil([&] { return !view->lookingFor(Provider::codex); }));
    EXPECT_FALSE(view->lastFailure().has_value());
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(view->isDone(SetupStep::assistant));
    EXPECT_TRUE(view->sidebarButton(SetupStep::assistant).isDone());
}

// The shortcuts step isn't done while the launcher's key doesn't work, and is once one does.
TEST_F(SetupWizardTest, TheShortcutsStepIsNotDoneWithADeadKey) {
    recorder->setRegistered(false);
    open().go(SetupStep::done);
    EXPECT_FALSE(view->isDone(SetupStep::shortcuts));
    EXPECT_FALSE(view->sidebarButton(SetupStep::shortcuts).isDone());
    recorder->finish(HotKeyChoice::all()[1]);
    EXPECT_TRUE(recorder->registered());
    EXPECT_TRUE(view->isDone(SetupStep::shortcuts));
    EXPECT_TRUE(view->sidebarButton(SetupStep::shortcuts).isDone());
}

}  // namespace
}  // namespace pellora
