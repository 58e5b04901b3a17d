// The setup guide's pages: what each shows for the state it reads, and what its controls do.
#include "core/Keychain.h"
#include "core/Settings.h"
#include "preferences/RecordButton.h"
#include "setup/FolderAccess.h"
#include "WizardFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Consent = platform::Privacy::Consent;

class SetupPagesTest : public testing::WizardTest {};

TEST_F(SetupPagesTest, TheAccessibilityPageAsksUntilTheTrustIsThere) {
    open().go(SetupStep::accessibility);
    ASSERT_TRUE(testing::waitUntil([&] { return !view->permissions().checkingTrust(); }));
    auto& page = this->page<SetupAccessibilityPage>(SetupStep::accessibility);
    EXPECT_EQ(page.row->trailing(), "Not yet allowed");
    EXPECT_EQ(page.row->symbol().symbol(), "circle");
    ASSERT_TRUE(shown(page.allow));
    ASSERT_TRUE(shown(page.openSettings));

    privacy->paneReason = "There is no settings pane for this on this system.";
    page.openSettings->click();
    EXPECT_TRUE(shown(page.notice));
    EXPECT_EQ(page.notice->text(), *privacy->paneReason);
    EXPECT_EQ(privacy->panes, QStringList{"Privacy_Accessibility"});

    // Asking switches the trust on; the buttons go without waiting for the timer.
    page.allow->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !shown(page.actions); }));
    EXPECT_EQ(ax->trustRequests, 1);
    EXPECT_EQ(page.row->trailing(), "Allowed");
    EXPECT_EQ(page.row->symbol().symbol(), "checkmark.circle.fill");
}

TEST_F(SetupPagesTest, TheAutomationPageShowsEachTargetAndTheRunningPass) {
    privacy->installed = {"com.apple.systemevents", "com.apple.Terminal", "com.google.Chrome"};
    privacy->consents = {{"com.apple.systemevents", Consent::granted}, {"com.apple.Terminal", Consent::denied}};
    privacy->running = {"com.apple.Terminal", "com.google.Chrome"};  // nothing to launch
    open().go(SetupStep::automation);
    auto& page = this->page<SetupAutomationPage>(SetupStep::automation);
    ASSERT_EQ(page.rows.size(), 3u);
    // The refreshes (showing, then the step) are over.
    ASSERT_TRUE(testing::waitUntil([&] { return !view->permissions().probing(); }));
    ASSERT_TRUE(testing::waitUntil([&] { return page.rows[1]->trailing() == "Denied"; }));
    EXPECT_EQ(page.rows[0]->trailing(), "Allowed");
    EXPECT_EQ(page.rows[2]->trailing(), std::nullopt) << "no verdict yet";
    EXPECT_EQ(page.rows[2]->title(), "Google Chrome");
    EXPECT_TRUE(shown(page.allowAll));
    EXPECT_TRUE(shown(page.openSettings)) << "Terminal was refused";
    EXPECT_FALSE(shown(page.progressBox));
    EXPECT_FALSE(shown(page.reason));

    privacy->hold("com.apple.Terminal");
    page.allowAll->click();
    ASSERT_TRUE(testing::waitUntil([&] { return page.progress->text().startsWith("Waiting"); }));
    EXPECT_TRUE(shown(page.progressBox));
    EXPECT_FALSE(shown(page.allowAll));
    EXPECT_FALSE(shown(page.openSettings));
    page.stop->click();
    EXPECT_EQ(page.progress->text(), "Stopping…");
    privacy->release("com.apple.Terminal");
    ASSERT_TRUE(testing::waitUntil([&] { return !view->permissions().busy(); }));
    EXPECT_EQ(privacy->askedSoFar().filter("ask "), QStringList{"ask com.apple.Terminal"});
}

TEST_F(SetupPagesTest, WithoutAutomationConsentTheTargetsSayWhyAndNothingIsAsked) {
    privacy->reason = "Linux asks no consent for this; nothing needs allowing here";
    privacy->installed = {"com.apple.Terminal", "com.spotify.client"};
    open().go(SetupStep::automation);
    auto& page = this->page<SetupAutomationPage>(SetupStep::automation);
    ASSERT_EQ(page.rows.size(), 2u);
    for (auto* row : page.rows) {
        EXPECT_EQ(row->trailing(), "Needs no consent");
        EXPECT_EQ(row->symbol().symbol(), "checkmark.circle.fill");
    }
    EXPECT_TRUE(shown(page.reason));
    EXPECT_EQ(page.reason->text(), privacy->reason + ".");
    EXPECT_FALSE(shown(page.allowAll));
    EXPECT_TRUE(view->sidebarButton(SetupStep::automation).isDone());
}

TEST_F(SetupPagesTest, TheFoldersPageAllowsUntilAllThreeCanBeRead) {
    open(false);
    auto& page = this->page<SetupFoldersPage>(SetupStep::folders);
    view->go(SetupStep::folders);  // the first refresh
    ASSERT_EQ(page.rows.size(), 3u);
    for (auto* row : page.rows) EXPECT_EQ(row->trailing(), "Missing");  // none of them exists yet
    EXPECT_TRUE(shown(page.allow));

    // "Allow folders" reads them and refreshes when done, without waiting for the timer.
    makeFolder("Desktop");
    makeFolder("Documents");
    makeFolder("Downloads");
    page.allow->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !shown(page.actions); }));
    for (auto* row : page.rows) EXPECT_EQ(row->trailing(), "Allowed");
}

// A folder that doesn't exist can't be allowed: the others are, and the page says which is missing.
TEST_F(SetupPagesTest, AllowFoldersSaysWhichFolderIsMissing) {
    open(false);
    auto& page = this->page<SetupFoldersPage>(SetupStep::folders);
    view->go(SetupStep::folders);
    makeFolder("Desktop");
    makeFolder("Downloads");
    EXPECT_FALSE(shown(page.notice));
    page.allow->click();
    ASSERT_TRUE(testing::waitUntil([&] { return shown(page.notice); }));
    EXPECT_EQ(page.rows[0]->trailing(), "Allowed");
    EXPECT_EQ(page.rows[1]->trailing(), "Missing");
    EXPECT_EQ(page.rows[2]->trailing(), "Allowed");
    EXPECT_TRUE(page.notice->text().startsWith("Documents doesn't exist (" + FolderAccess::path("Documents") + ")"))
        << page.notice->text().toStdString();
    EXPECT_FALSE(view->isDone(SetupStep::folders));

    makeFolder("Documents");
    view->refresh();
    EXPECT_FALSE(shown(page.actions));
    EXPECT_TRUE(view->isDone(SetupStep::folders));
}

// The pages name the key that works: a stand-in for a held default, with the note saying so, and
// where none works, that the key is taken.
TEST_F(SetupPagesTest, ThePagesNameTheKeyThatWorks) {
    recorder->standIn(HotKeyChoice::standIns().front());
    open().go(SetupStep::shortcuts);
    auto& shortcuts = this->page<SetupShortcutsPage>(SetupStep::shortcuts);
    EXPECT_EQ(shortcuts.record->text(), "Ctrl+Alt+Space");
    EXPECT_TRUE(shown(shortcuts.note));
    EXPECT_EQ(shortcuts.note->text(), recorder->note().value_or(""));
    EXPECT_FALSE(shortcuts.reset->isEnabled());
    EXPECT_EQ(shortcuts.hint->text(), "Try it after setup: press Ctrl+Alt+Space, or hold Alt for the wheel.");
    // The first page says which key stands in for the held one: a first start says it nowhere else.
    auto& welcome = this->page<SetupWelcomePage>(SetupStep::welcome);
    view->go(SetupStep::welcome);
    EXPECT_EQ(welcome.launcher->text(), "Alt+Space is held by the desktop, so press Ctrl+Alt+Space and type what you "
                                        "want to open, or ask a question.");

    recorder->setRegistered(false);
    EXPECT_TRUE(welcome.launcher->text().startsWith("Ctrl+Alt+Space is taken on this desktop"))
        << welcome.launcher->text().toStdString();
    EXPECT_FALSE(welcome.launcher->text().startsWith("Press "));
}

TEST_F(SetupPagesTest, TheShortcutsPageRecordsResetsAndSwitchesAtOnce) {
    open().go(SetupStep::shortcuts);
    auto& page = this->page<SetupShortcutsPage>(SetupStep::shortcuts);
    EXPECT_EQ(page.record->text(), "Alt+Space");
    EXPECT_FALSE(page.reset->isEnabled());
    EXPECT_EQ(page.hint->text(), "Try it after setup: press Alt+Space, or hold Alt for the wheel.");

    page.record->click();
    EXPECT_TRUE(recorder->recording());
    EXPECT_EQ(page.record->text(), "Press a shortcut… (Esc cancels)");
    page.record->click();  // again: the stored hot key stays
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(page.record->text(), "Alt+Space");
    EXPECT_FALSE(shown(page.error));

    const HotKeyChoice command = HotKeyChoice::all()[1];
    recorder->finish(command);
    EXPECT_EQ(page.record->text(), "Super+Space");
    EXPECT_TRUE(page.reset->isEnabled());
    page.reset->click();
    EXPECT_EQ(Settings::shared().hotKey(), HotKeyChoice::all()[0]);
    EXPECT_FALSE(page.reset->isEnabled());

    recorder->apply = [](const HotKeyChoice&) { return false; };
    recorder->finish(command);
    EXPECT_TRUE(shown(page.error));
    EXPECT_EQ(page.error->text(), recorder->error().value_or(""));
    EXPECT_EQ(page.record->text(), "Alt+Space") << "the stored hot key stays";

    // The switches write at once.
    page.wheel->click();
    EXPECT_EQ(platform::boolValue(Settings::shared().d(), "wheelEnabled"), false);
    page.hover->click();
    EXPECT_EQ(platform::boolValue(Settings::shared().d(), "hoverToOpen"), false);
    page.wheel->click();
    EXPECT_TRUE(Settings::shared().wheelEnabled());
}

TEST_F(SetupPagesTest, TheWheelRowCountsTheAppsOfEverySliceAndAddsToTheFirstEmptyOne) {
    WheelStore::shared().setSections({WheelSection{}, WheelSection{}});
    open().go(SetupStep::shortcuts);
    auto& page = this->page<SetupShortcutsPage>(SetupStep::shortcuts);
    EXPECT_EQ(page.apps->text(), "None yet");
    EXPECT_EQ(page.addApps->text(), "Add apps…");

    WheelSection first;
    first.apps = {WheelApp{"/a.desktop", std::nullopt}, WheelApp{"/b.desktop", std::nullopt}};
    WheelStore::shared().setSections({first, WheelSection{}, WheelSection{}});
    view->refresh();
    EXPECT_EQ(page.apps->text(), "2 added");
    EXPECT_EQ(page.addApps->text(), "Add more…");

    page.addApps->click();  // the picker cancelled
    EXPECT_EQ(WheelStore::shared().sections()[1].apps.size(), 0u);

    QDir().mkpath(home + "/apps");
    for (const char* name : {"editor.desktop", "notes.txt"}) {
        QFile f(home + "/apps/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    chosenApps = {home + "/apps/editor.desktop", home + "/apps/notes.txt"};
    page.addApps->click();
    const auto& sections = WheelStore::shared().sections();
    ASSERT_EQ(sections.size(), 3u);
    ASSERT_EQ(sections[1].apps.size(), 1u) << "only applications, into the first empty slice";
    EXPECT_EQ(sections[1].apps[0].bundleID, "editor");
    EXPECT_TRUE(sections[2].apps.empty());
    EXPECT_EQ(page.apps->text(), "3 added");
}

TEST_F(SetupPagesTest, TheAssistantPageFollowsTheToolsInUse) {
    open().go(SetupStep::assistant);
    auto& page = this->page<SetupAssistantPage>(SetupStep::assistant);
    ASSERT_TRUE(settleRefresh());
    EXPECT_EQ(page.summary->text(), "Replies: Codex · Open & search: Codex · Execute: Claude. Change them in Preferences.");
    auto& claude = page.blocks[int(Provider::claude)];
    auto& codex = page.blocks[int(Provider::codex)];
    EXPECT_TRUE(shown(claude.box));
    EXPECT_TRUE(shown(codex.box));
    EXPECT_FALSE(shown(page.blocks[int(Provider::gemini)].box));
    EXPECT_EQ(claude.row->detail(), "Not found. Install it in a terminal, run `claude` and log in.");
    EXPECT_EQ(claude.row->trailing(), std::nullopt);

    // Installed while the guide is open: found by the next refresh, without "Check again".
    tools.setClaude("/home/me/.local/bin/claude");
    clock().advanceSeconds(SetupWizardView::kRefreshInterval);
    ASSERT_TRUE(testing::waitUntil([&] { return claude.row->trailing() == "Ready"; }));
    EXPECT_EQ(claude.row->detail(), "/home/me/.local/bin/claude");

    // Removed: still ready until "Check again" looks.
    tools.setClaude(std::nullopt);
    clock().advanceSeconds(SetupWizardView::kRefreshInterval);
    settleRefresh();
    EXPECT_EQ(claude.row->trailing(), "Ready");
    claude.checkAgain->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !claude.row->trailing(); }));

    // A look-up that hangs is given up after its time-out.
    tools.hold(true);
    codex.checkAgain->click();
    EXPECT_EQ(codex.row->detail(), "Looking for it…");
    clock().advanceSeconds(SetupWizardView::kLookupTimeout);
    EXPECT_EQ(codex.row->detail(), "Not found. Install it in a terminal, run `codex` and sign in with ChatGPT.");
    tools.hold(false);

    codex.instructions->click();
    ASSERT_EQ(workspace->browserOpens.size(), 1u);
    EXPECT_TRUE(workspace->browserOpens[0].path().endsWith("/help"));
    EXPECT_FALSE(shown(page.notice));

    // A page that couldn't be opened says why, until the next one opens.
    // The opener's answer comes later, off the main thread.
    workspace->browserFailure = "No web browser is set up on this system.";
    claude.instructions->click();
    ASSERT_TRUE(testing::waitUntil([&] { return shown(page.notice); }));
    EXPECT_EQ(page.notice->text(), "No web browser is set up on this system.");
    workspace->browserFailure.reset();
    codex.instructions->click();
    EXPECT_EQ(workspace->browserOpens.size(), 3u);
    EXPECT_TRUE(testing::waitUntil([&] { return !shown(page.notice); }));
}

// A tool that is installed but not signed in is not "Ready": it is asked, as the launcher would
// run it, and what it says comes with what fixes it. Where "Help" leads, the failed request's own
// words show too.
TEST_F(SetupPagesTest, AFoundToolIsReadyOnlyWhenItAnswersAndTheLastFailureSaysWhatFixesIt) {
    // Stand-ins of the real tools: signed out, Codex says so and fails; Claude Code is logged in.
    const auto standIn = [&](const QString& name, const QByteArray& body) {
        const QString path = home + "/bin/" + name;
        QDir().mkpath(home + "/bin");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString codexPath = standIn("codex", "echo 'not logged in. Run `codex login`' >&2\nexit 1");
    const QString claudePath = standIn("claude", "echo '{\"loggedIn\": true}'");
    tools.check = SetupLookups::system().check;
    tools.setCodex(codexPath);
    tools.setClaude(claudePath);
    open().go(SetupStep::assistant);
    auto& page = this->page<SetupAssistantPage>(SetupStep::assistant);
    auto& codex = page.blocks[int(Provider::codex)];
    auto& claude = page.blocks[int(Provider::claude)];
    ASSERT_TRUE(settleRefresh());
    EXPECT_EQ(claude.row->trailing(), "Ready");
    EXPECT_EQ(codex.row->trailing(), std::nullopt);
    EXPECT_FALSE(codex.row->symbol().symbol() == "checkmark.circle.fill");
    EXPECT_EQ(codex.row->detail(), codexPath + "\nNot ready: not logged in. Run `codex login`\n"
                                               "Sign in: run `codex login` in a terminal, then press Check again.");
    EXPECT_FALSE(view->isDone(SetupStep::assistant));
    EXPECT_FALSE(shown(page.failure));

    // Shown for the launcher's failure: the tool's last line of errors, and the fix.
    view->showFailure("codex failed: Reading prompt from stdin...\nnot logged in. Run `codex login`\n");
    EXPECT_TRUE(shown(page.failure));
    EXPECT_EQ(page.failure->text(), "The last request failed. Codex CLI: not logged in. Run `codex login`\n"
                                    "Sign in: run `codex login` in a terminal, then press Check again.");

    // Signed in: "Check again" asks again, and the step is done.
    standIn("codex", "echo 'Logged in using ChatGPT' >&2");
    codex.checkAgain->click();
    ASSERT_TRUE(testing::waitUntil([&] { return codex.row->trailing() == "Ready"; }, 15000));
    EXPECT_EQ(codex.row->detail(), codexPath);
    EXPECT_TRUE(view->isDone(SetupStep::assistant));
    EXPECT_FALSE(shown(page.failure));  // the failure isn't true any more

    // Signed out again: showing the step asks again.
    standIn("codex", "echo 'Not logged in' >&2\nexit 1");
    view->go(SetupStep::done);
    view->go(SetupStep::assistant);
    ASSERT_TRUE(testing::waitUntil([&] { return !codex.row->trailing(); }, 15000));
    EXPECT_TRUE(codex.row->detail().contains("Not ready: Not logged in"));

    // Another kind of failure, or none, shows nothing.
    view->showFailure(std::nullopt);
    EXPECT_FALSE(shown(page.failure));
    view->showFailure("Bad reply format: {");
    EXPECT_FALSE(shown(page.failure));
}

TEST_F(SetupPagesTest, TheGeminiKeyIsSavedTrimmedAndAnEmptyOneDeletesIt) {
    Settings::shared().setProvider(Provider::gemini, AssistantRole::chat);
    open().go(SetupStep::assistant);
    auto& page = this->page<SetupAssistantPage>(SetupStep::assistant);
    auto& gemini = page.blocks[int(Provider::gemini)];
    ASSERT_TRUE(settleRefresh());
    ASSERT_TRUE(shown(gemini.box));
    EXPECT_EQ(gemini.row->detail(), "Paste a key from Google AI Studio");
    EXPECT_FALSE(page.save->isEnabled());

    QTest::keyClicks(page.key, "  AIza-key  ");
    ASSERT_TRUE(page.save->isEnabled());
    QTest::keyClick(page.key, Qt::Key_Return);  // the field's commit does nothing
    EXPECT_EQ(view->step(), SetupStep::assistant);
    page.save->click();
    EXPECT_EQ(page.key->text(), "");
    EXPECT_FALSE(page.save->isEnabled());
    ASSERT_TRUE(testing::waitUntil([&] { return gemini.row->detail() == "Saved in your keyring"; }));
    EXPECT_EQ(Keychain::get("geminiKey"), "AIza-key");
    EXPECT_TRUE(shown(page.key)) << "the key can be replaced";

    QTest::keyClicks(page.key, "   ");
    page.save->click();
    ASSERT_TRUE(testing::waitUntil([&] { return gemini.row->detail() == "Paste a key from Google AI Studio"; }));
    EXPECT_EQ(Keychain::get("geminiKey"), std::nullopt);
}

TEST_F(SetupPagesTest, TheSummaryLeadsBackToEachStep) {
    makeFolder("Desktop");
    makeFolder("Documents");
    makeFolder("Downloads");
    tools.setClaude("/c");
    tools.setCodex("/x");
    open().go(SetupStep::done);
    ASSERT_TRUE(settleRefresh());
    auto& page = this->page<SetupSummaryPage>(SetupStep::done);
    ASSERT_EQ(page.rows.size(), 5u);
    // The test display has no tray: the summary says where Pellora's menu is instead.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_FALSE(page.menuHint->isHidden());
    EXPECT_TRUE(page.menuHint->text().startsWith("No tray shows Pellora's icon on this desktop: right-click the island"));
    // It names the hot key that opens the island now, also after another one was recorded.
    recorder->finish(HotKeyChoice::all()[1]);
    EXPECT_TRUE(page.menuHint->text().contains("(Super+Space opens it)")) << page.menuHint->text().toStdString();
    QStringList rows;
    for (auto* row : page.rows) rows << row->row().title() + ": " + row->row().trailing().value_or("done");
    EXPECT_EQ(rows, QStringList({"Accessibility: Click to finish", "Control your apps: done", "Files and folders: done",
                                 "Your shortcuts: done", "AI assistant: done"}));

    const std::vector<SetupStep> steps{SetupStep::accessibility, SetupStep::automation, SetupStep::folders,
                                       SetupStep::shortcuts, SetupStep::assistant};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        view->go(SetupStep::done);
        page.rows[i]->click();
        EXPECT_EQ(view->step(), steps[i]);
        EXPECT_TRUE(view->visited().count(steps[i]));
    }

    // Granted meanwhile: the row loses "Click to finish".
    ASSERT_TRUE(testing::waitUntil([&] { return !view->permissions().checkingTrust(); }));
    ax->trusted = true;
    view->go(SetupStep::done);
    ASSERT_TRUE(testing::waitUntil([&] { return !page.rows[0]->row().trailing(); }));
}

}  // namespace
}  // namespace pellora
