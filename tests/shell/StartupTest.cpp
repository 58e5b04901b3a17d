// Start-up wiring: the hot key and its failure, the recorder's callbacks and the menu's presets,
// the panel's callbacks and observers, the approvals hooks, the triggers and the setup guide.
#include "app/AppDelegate.h"
#include "app/AppNotifications.h"
#include "dashboard/DashboardHeader.h"
#include "dashboard/DashboardView.h"
#include "dashboard/NotchPeekRecord.h"
#include "launcher/ApprovalView.h"
#include "launcher/ChatWindow.h"
#include "launcher/PromptBlock.h"
#include "preferences/RecordButton.h"
#include "setup/SetupPages.h"
#include "support/RenderToPng.h"
#include "tasks/Approvals.h"
#include "tasks/SocketClient.h"
#include "tasks/TaskRun.h"
#include "tasks/TaskToolServer.h"
#include "tasks/TaskTools.h"
#include "ui/LineLimitedLabel.h"
#include "ui/Toast.h"
#include "ShellFixture.h"
#include "fakes/FakeDesktopNotifications.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Runs a whole AppDelegate on fake platform services and a manual clock, and checks what a user
// would meet after the start. launch() builds the application and runs the work that is due, after
// which the island and its model exist. The tests then press the fake hot key, call the model's
// callbacks or emit notifications, and compare windows, texts and what the fakes recorded. Delayed
// work, such as closing the island, is brought on with advance(). Settings and fakes outlive
// app.reset(), so a second launch() in one test is a restart that sees what the first one stored.
const HotKeyChoice kOption = HotKeyChoice::all()[0];
// The first two presets by position: in the texts expected below they read Alt+Space, the default,
// and Super+Space. Reordering the presets would break those texts.
const HotKeyChoice kCommand = HotKeyChoice::all()[1];

// Holds the application under test on top of the base fixture's fakes. Nothing is started in
// SetUp, so a test can first mark keys as taken or change settings and then call launch().
class StartupTest : public testing::ShellTest {
protected:
    void TearDown() override {
        // The application has to go first: the base TearDown resets the shared instances and the
        // manual scheduler, which the delegate works with while it lives.
        app.reset();
        ShellTest::TearDown();
    }
    // Not the first launch, unless asked: the setup guide stays shut.
    AppDelegate& launch(bool firstRun = false) {
        // Only the skipping case writes the flag. With firstRun the store is left as it is, so a
        // second launch(true) in the same test still finds the flag that the first one stored.
        if (!firstRun) Settings::shared().d().set("setupGuideShown", true);
        app = std::make_unique<AppDelegate>();
        // The fake assistant goes in before launching finishes, so that requests sent with
        // submit() end up in it.
        app->setAssistant(assistant.services());
        app->applicationDidFinishLaunching();
        // The island and the hot key are set up one turn after applicationDidFinishLaunching().
        // Without this run, panel() and keys->registered would not be ready for the caller.
        clock().runDue();
        return *app;
    }
    // Reaches through the island, so it is only of use after launch() and until app.reset().
    LauncherModel& model() { return app->panel().model(); }
    void deactivatePanel() {
        QEvent e(QEvent::WindowDeactivate);
        // sendEvent() delivers before it returns, so the loss of the keyboard doesn't depend on a
        // window manager really moving the focus.
        QCoreApplication::sendEvent(&app->panel(), &e);
    }
    // The pair the fake hot key records: key code and modifiers without the title, so two choices
    // that differ only in title compare equal here.
    std::pair<std::uint32_t, std::uint32_t> key(const HotKeyChoice& c) { return {c.keyCode, c.carbonModifiers}; }

    // Replacing it is how a test restarts Pellora; the old application must be reset before the
    // next launch so that two never run side by side.
    std::unique_ptr<AppDelegate> app;
};

TEST_F(StartupTest, TheStoredHotKeyTogglesTheLauncher) {
    launch();
    ASSERT_EQ(keys->registered, key(kOption));
    EXPECT_EQ(app->statusToolTip(), "");

    ASSERT_TRUE(keys->press());
    clock().runDue();
    EXPECT_TRUE(app->panel().isVisible());
    EXPECT_EQ(model().mode(), NotchMode::launcher);
    EXPECT_TRUE(model().expanded());

    keys->press();
    // Closing isn't over when the press returns. Half a second on the manual clock lets it finish
    // before visibility is checked.
    advance(0.5);
    EXPECT_FALSE(app->panel().isVisible());

    // On the dashboard the hot key switches to the launcher instead of closing.
    app->openDashboard();
    clock().runDue();
    keys->press();
    EXPECT_TRUE(app->panel().isVisible());
    EXPECT_EQ(model().mode(), NotchMode::launcher);
}

// The status item is made first and alone; the island after it, on the next turn of the event
// loop, and each of the island's views when it first shows.
TEST_F(StartupTest, TheStatusItemComesFirstTheIslandAfterItAndItsViewsOnFirstUse) {
    Settings::shared().d().set("setupGuideShown", true);
    app = std::make_unique<AppDelegate>();
    app->setAssistant(assistant.services());
    // Counts islands among the application's top-level widgets, since panel() can't be asked
    // before the island is made.
    const auto islands = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<LauncherPanel*>(w) != nullptr;
        return n;
    };
    app->applicationDidFinishLaunching();
    ASSERT_TRUE(app->statusItem());
    // Nothing has turned the clock yet, so both the island and the registration of the hot key
    // must still be outstanding.
    EXPECT_EQ(islands(), 0);
    EXPECT_FALSE(keys->registered);

    clock().runDue();
    EXPECT_EQ(islands(), 1);
    EXPECT_EQ(keys->registered, key(kOption));
    EXPECT_TRUE(app->wheel().started());
    ASSERT_NE(app->hover(), nullptr);
    // One flag for each lazily made view, in the order prompt, dashboard header, dashboard,
    // approval, peek record. It looks for child widgets and so doesn't create what it asks about.
    const auto made = [&] {
        const auto& p = app->panel();
        return std::vector<bool>{p.findChild<PromptBlock*>() != nullptr, p.findChild<DashboardHeader*>() != nullptr,
                                 p.findChild<DashboardView*>() != nullptr, p.findChild<ApprovalView*>() != nullptr,
                                 p.findChild<NotchPeekRecord*>() != nullptr};
    };
    EXPECT_EQ(made(), (std::vector<bool>{false, false, false, false, false}));

    app->openDashboard();
    clock().runDue();
    EXPECT_EQ(made(), (std::vector<bool>{false, true, true, false, false}));
    EXPECT_GT(model().contentHeight, 100) << "the dashboard was measured when it showed";
    app->openLauncher();
    clock().runDue();
    // The dashboard's two flags stay true: a view is kept once made, and switching to the launcher
    // only adds the prompt.
    EXPECT_EQ(made(), (std::vector<bool>{true, true, true, false, false}));
}

// The menu's entries are made in aboutToShow, not at the start. That is why a hot key changed
// through Settings alone shows up at the next opening, with no one telling the menu.
TEST_F(StartupTest, TheStatusItemsMenuIsFilledEachTimeItOpens) {
    launch();
    ASSERT_TRUE(app->statusItem());
    QMenu* menu = app->statusMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().isEmpty());
    emit menu->aboutToShow();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), "Open launcher (Alt+Space)");
    Settings::shared().setHotKey(HotKeyChoice::all()[1]);
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().front()->text(), "Open launcher (Super+Space)");
}

TEST_F(StartupTest, ATakenHotKeySetsTheTooltipAndSaysSoOnceWithTheWayOut) {
    keys->taken.insert(key(kOption));
    for (const auto& standIn : HotKeyChoice::standIns()) keys->taken.insert(key(standIn));
    launch();
    EXPECT_FALSE(keys->registered);
    EXPECT_EQ(app->statusToolTip(), "Hotkey Alt+Space is taken by another app");
    EXPECT_TRUE(dialogs->notices.empty());
    // Not every desktop shows a tray's tooltip: a toast says it too, once.
    ASSERT_TRUE(Toast::shared().isShown());
    EXPECT_EQ(Toast::shared().model().text(), "Alt+Space is taken by another app. Pick another hot key under "
                                               "Shortcut in Pellora's menu, or in Preferences.");
    EXPECT_TRUE(Toast::shared().model().error());
    // It fits the toast's two lines (review/toast-hotkey-taken.png).
    auto& view = *static_cast<ToastView*>(Toast::shared().panel());
    // The view's layout is run by hand so that the label has its final width; the line count on
    // the next line is worked out from that width.
    view.layout()->activate();
    EXPECT_LE(view.label()->lineCount(view.label()->width()), 2);
    testing::renderToPng(view, "toast-hotkey-taken");
    // Another text replaces the toast, then the failure is reported a second time. If the failure
    // were said again, it would overwrite "other news".
    Toast::shared().show("other news", false, false);
    app->notifyHotKeyFailed();
    EXPECT_EQ(Toast::shared().model().text(), "other news");
    // The status menu still opens the launcher.
    app->openLauncher();
    clock().runDue();
    EXPECT_TRUE(app->panel().isVisible());
}

// Takes a setup error from the assistant to the guide and back out again. The fake answers within
// submit(), so the status can be read on the next line without turning the event loop.
TEST_F(StartupTest, TheSetupErrorsHelpOpensTheGuideWhereTheToolsWordsAndTheFixShow) {
    launch();
    app->panel().present(NotchMode::launcher, false);
    clock().runDue();
    auto& model = app->panel().model();
    assistant.reply = testing::FakeAssistant::error(
        LauncherError::setup("codex failed: Reading prompt from stdin...\nnot logged in. Run `codex login`\n"));
    app->submit("hello");
    EXPECT_EQ(model.status(), "Error Processing Response : Help");
    ASSERT_TRUE(model.onHelp);
    model.onHelp();
    ASSERT_TRUE(app->setup().window());
    EXPECT_TRUE(app->setup().window()->isVisible());
    EXPECT_EQ(app->setup().view()->step(), SetupStep::assistant);
    auto& page = static_cast<SetupAssistantPage&>(app->setup().view()->page(SetupStep::assistant));
    EXPECT_TRUE(page.failure->isVisibleTo(app->setup().window()));
    // The page shows the tool's useful words only: from the error above, "codex failed: Reading
    // prompt from stdin..." is dropped and "not logged in. Run `codex login`" is kept, followed by
    // how to put it right.
    EXPECT_EQ(page.failure->text(), "The last request failed. Codex CLI: not logged in. Run `codex login`\n"
                                    "Sign in: run `codex login` in a terminal, then press Check again.");
    advance(0.5);
    EXPECT_FALSE(app->panel().isVisible()) << "the island makes way for the guide";

    // A request that then works takes the failure off the open guide, and leaves nothing to show
    // the next time.
    app->panel().present(NotchMode::launcher, false);
    clock().runDue();
    ModelReply answer;
    answer.say = "Hi.";
    assistant.reply = answer;
    app->submit("hello");
    EXPECT_FALSE(page.failure->isVisibleTo(app->setup().window()));
    app->setup().window()->close();
    app->openSetup();
    // isVisibleTo() asks about the label within its window, so a label that had merely vanished
    // with the closed window would be caught here when the guide opens again.
    EXPECT_FALSE(page.failure->isVisibleTo(app->setup().window()));
    app->setup().window()->close();
}

TEST_F(StartupTest, ATakenHotKeyIsShownAsTakenInPreferencesAndTheSetupGuideUntilAnotherWorks) {
    keys->taken.insert(key(kOption));
    for (const auto& standIn : HotKeyChoice::standIns()) keys->taken.insert(key(standIn));
    launch();
    const QString taken = "Alt+Space is taken by another app or the desktop, so it doesn't open the launcher. "
                          "Click it and press another shortcut.";
    // Tells whether a window shows the warning. The visibility check matters because a label may
    // keep its text while hidden, and such a label must not count.
    const auto says = [&](QWidget* window) {
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->text() == taken && label->isVisibleTo(window)) return true;
        return false;
    };
    app->openPreferences();
    EXPECT_TRUE(says(app->preferences().window()));
    app->openSetup();
    app->setup().view()->go(SetupStep::shortcuts);
    EXPECT_TRUE(says(app->setup().window()));
    const auto& page = static_cast<const SetupShortcutsPage&>(app->setup().view()->page(SetupStep::shortcuts));
    // While no key works the hint names only the wheel; it must not tell the user to press a key
    // that does nothing.
    EXPECT_EQ(page.hint->text(), "Try it after setup: hold Alt for the wheel.");

    // Both windows are still open, so this also checks that a successful pick updates them in
    // place rather than when they are next opened.
    app->pickHotKey(kCommand.title);
    EXPECT_FALSE(says(app->preferences().window()));
    EXPECT_FALSE(says(app->setup().window()));
    EXPECT_EQ(page.hint->text(), "Try it after setup: press Super+Space, or hold Alt for the wheel.");
    app->preferences().window()->close();
    app->setup().window()->close();
}

// Most desktops hold Alt+Space: the first free stand-in opens the launcher from the first start,
// and every text names it; the stored choice stays the default, tried again at the next start.
TEST_F(StartupTest, WhereTheDesktopHoldsTheDefaultTheFirstFreeStandInOpensTheLauncher) {
    const auto& standIns = HotKeyChoice::standIns();
    keys->taken.insert(key(kOption));
    keys->taken.insert(key(standIns[0]));
    launch();
    EXPECT_EQ(keys->registered, key(standIns[1]));
    ASSERT_TRUE(keys->press());
    clock().runDue();
    EXPECT_TRUE(app->panel().isVisible());
    EXPECT_EQ(Settings::shared().hotKey(), kOption);
    EXPECT_FALSE(Settings::shared().d().value("hotkey.title").has_value());
    EXPECT_EQ(app->statusToolTip(), "Pellora: Alt+Super+Space opens the launcher");
    EXPECT_EQ(Toast::shared().model().text(), "Alt+Space is held by the desktop, so Alt+Super+Space opens Pellora's "
                                               "launcher. Change it in Preferences or the setup guide.");

    QMenu menu;
    app->menuNeedsUpdate(menu);
    EXPECT_EQ(menu.actions().front()->text(), "Open launcher (Alt+Super+Space)");
    QMenu* shortcut = nullptr;
    for (QAction* a : menu.actions())
        if (a->text() == "Shortcut: Alt+Super+Space") shortcut = a->menu();
    ASSERT_TRUE(shortcut);
    QStringList titles;
    // Turns the submenu into plain strings with " [x]" after the checked entry, so one comparison
    // covers texts, order and the check mark.
    for (QAction* a : shortcut->actions())
        if (!a->isSeparator()) titles << a->text() + (a->isChecked() ? " [x]" : "");
    EXPECT_EQ(titles, QStringList({"Alt+Space (taken on this desktop)",
                                   "Super+Space (free it in the desktop's keyboard settings first)",
                                   "Alt+Super+Space (in place of Alt+Space)\u2026 [x]"}));

    // The guide's shortcuts page says which key stands in, and the step can be done with it.
    app->openSetup();
    auto& view = *app->setup().view();
    const auto& page = static_cast<const SetupShortcutsPage&>(view.page(SetupStep::shortcuts));
    view.go(SetupStep::shortcuts);
    EXPECT_EQ(page.record->text(), "Alt+Super+Space");
    EXPECT_EQ(page.note->text(), "Alt+Space is held by the desktop, so Alt+Super+Space opens the launcher. Click it "
                                 "and press another shortcut to change it.");
    view.go(SetupStep::done);
    EXPECT_TRUE(view.isDone(SetupStep::shortcuts));
    app->setup().window()->close();

    // Nothing works: the menus say the key is taken instead of naming it as if it worked.
    app.reset();
    for (const auto& standIn : standIns) keys->taken.insert(key(standIn));
    launch();
    QMenu dead;
    app->menuNeedsUpdate(dead);
    EXPECT_EQ(dead.actions().front()->text(), "Open launcher (Alt+Space is taken)");
}

// The stand-in is said once for each key that stands in, not at every start; a first start's guide
// says it on its first page instead of a toast over it. The tooltip and the dashboard name the key
// in effect, and stop naming the stand-in once the user records a key.
TEST_F(StartupTest, TheStandInIsSaidOnceForEachKeyAndNamedWhereTheKeyIs) {
    const auto& standIns = HotKeyChoice::standIns();
    keys->taken.insert(key(kOption));
    const QString other = "other news";
    // Whether this start said which key stands in.
    const auto startSays = [&](bool firstRun = false) -> QString {
        app.reset();
        // A marker text goes into the toast before the start. If it is still there afterwards, the
        // start said nothing and an empty string is returned.
        Toast::shared().show(other, false, false);
        launch(firstRun);
        const QString text = Toast::shared().model().text();
        return text == other ? QString() : text;
    };
    // The empty answer means no toast on the first start; the welcome page, checked next, carries
    // the news instead.
    EXPECT_EQ(startSays(true), "");
    ASSERT_TRUE(app->setup().window() && app->setup().window()->isVisible());
    const auto& welcome = static_cast<const SetupWelcomePage&>(app->setup().view()->page(SetupStep::welcome));
    EXPECT_TRUE(welcome.launcher->text().startsWith("Alt+Space is held by the desktop, so press Ctrl+Alt+Space"))
        << welcome.launcher->text().toStdString();
    app->setup().window()->close();
    EXPECT_EQ(startSays(), "") << "nothing changed";

    EXPECT_EQ(app->statusToolTip(), "Pellora: Ctrl+Alt+Space opens the launcher");
    app->openDashboard();
    clock().runDue();
    const auto* header = app->panel().findChild<DashboardHeader*>();
    ASSERT_TRUE(header);
    QStringList tips;
    // The search button is found by its accessible name, and the list comparison also fails if
    // there is more than one.
    for (const auto* b : header->findChildren<QWidget*>())
        if (b->accessibleName() == "Search") tips << b->toolTip();
    EXPECT_EQ(tips, QStringList{"Search (Ctrl+Alt+Space)"});
    app->preferences().recorder().finish(kCommand);
    EXPECT_EQ(app->statusToolTip(), "");
    Settings::shared().setHotKey(kOption);

    // Another key stands in: said again, once.
    keys->taken.insert(key(standIns[0]));
    EXPECT_TRUE(startSays().contains("so Alt+Super+Space opens")) << Toast::shared().model().text().toStdString();
    EXPECT_EQ(startSays(), "");
    // Alt+Space itself works for a while: a stand-in after that is news again.
    keys->taken.erase(key(kOption));
    EXPECT_EQ(startSays(), "");
    keys->taken.insert(key(kOption));
    EXPECT_TRUE(startSays().contains("so Alt+Super+Space opens")) << Toast::shared().model().text().toStdString();
}

// Without a tray host nothing else shows that Pellora runs: one notification says how to reach it,
// only where no tray is there, not at every start, and again once the way changed.
TEST_F(StartupTest, WithoutATrayOneNotificationSaysHowToReachPellora) {
    auto notes = std::make_shared<fakes::FakeDesktopNotifications>();
    auto services = platform::services();
    services.notifications = notes;
    platform::install(services);
    // Whether there is a tray depends on the machine running the test, so only one of the two
    // branches below is checked in a run.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    const auto start = [&] {
        app.reset();
        launch();
        // The notice isn't sent during launch() itself, so the clock is moved on before its
        // outcome is read.
        advance(5);
    };
    start();
    if (tray) {
        EXPECT_EQ(app->trayNotice(), "not needed");
        EXPECT_TRUE(notes->notes.empty());
        return;
    }
    ASSERT_EQ(notes->notes.size(), 1u);
    EXPECT_EQ(notes->notes[0].first, "Pellora is running");
    EXPECT_EQ(notes->notes[0].second, "No tray shows its icon on this desktop. Press Alt+Space for the launcher, move "
                                      "the pointer to the top edge of the screen for the island, right-click the "
                                      "island for Pellora's menu.");
    start();
    EXPECT_EQ(app->trayNotice(), "already told");
    EXPECT_EQ(notes->notes.size(), 1u);

    // Where no server took it, it is tried again at the next start.
    Settings::shared().d().set("hoverToOpen", false);
    // Turning hover off has changed the way to reach Pellora, so a new notice is due, and the fake
    // now reports that it wasn't shown. The refusal must not be remembered as told.
    notes->shown = false;
    start();
    EXPECT_EQ(app->trayNotice(), "no server");
    notes->shown = true;
    start();
    // The fake records refused notes too: one from the first start, none from the second, one
    // refused, one sent, which makes three. Index 2 is the one that got through.
    ASSERT_EQ(notes->notes.size(), 3u);
    EXPECT_FALSE(notes->notes[2].second.contains("top edge"));
    EXPECT_EQ(app->trayNotice(), "sent");
}

// Here no key is taken; hot keys don't work on the desktop at all. The platform's own reason is
// then passed on unchanged to tooltip and toast, without a dialog.
TEST_F(StartupTest, ADesktopWithoutGlobalHotKeysSaysSoInTheTooltip) {
    keys->reason = "Global hot keys aren't available on this system (Wayland gives them to no app).";
    launch();
    EXPECT_FALSE(keys->registered);
    EXPECT_EQ(app->statusToolTip(), keys->reason);
    EXPECT_TRUE(dialogs->notices.empty());
    EXPECT_EQ(Toast::shared().model().text(), keys->reason);
}

// The recorder must give up the registered key while it listens, since a registered combination
// would open the launcher instead of being recorded. Whichever way recording ends, a key has to be
// registered again.
TEST_F(StartupTest, TheRecorderSuspendsAndReRegistersTheSameHotKey) {
    launch();
    auto& recorder = app->preferences().recorder();
    recorder.begin();
    EXPECT_FALSE(keys->registered);  // the old combination now reaches the recorder
    EXPECT_FALSE(keys->press());

    const HotKeyChoice ctrlK{"\u2303 K", 40, HotKeyChoice::controlMask};
    recorder.finish(ctrlK);
    EXPECT_EQ(keys->registered, key(ctrlK));
    EXPECT_EQ(Settings::shared().hotKey(), ctrlK);
    EXPECT_EQ(recorder.title(), "\u2303 K");

    // The second recording ends on a taken key. The recorder then keeps its title and the stored
    // choice, registers that choice again and shows the reason as its own error.
    keys->taken.insert(key(kCommand));
    recorder.begin();
    recorder.finish(kCommand);
    EXPECT_EQ(keys->registered, key(ctrlK));  // the stored one again
    EXPECT_EQ(recorder.error(), QString("Super+Space is used by another app or the desktop"));
    EXPECT_EQ(recorder.title(), "\u2303 K");
    EXPECT_EQ(app->statusToolTip(), "");  // the recorder leaves the tooltip alone
}

TEST_F(StartupTest, MenuPresetsRegisterOrFallBackWithAnAlert) {
    launch();
    const int before = keys->registrations;
    app->pickHotKey(kOption.title);  // the active one: registered again
    // Picking the active preset must not return early: the count shows a new registration, which
    // gives the user a way to retry the key.
    EXPECT_EQ(keys->registrations, before + 1);
    EXPECT_EQ(keys->registered, key(kOption));

    keys->taken.insert(key(kCommand));
    app->pickHotKey(kCommand.title);
    // The failed pick leaves both the registration and the stored choice as they were, so the user
    // isn't left without a working key.
    EXPECT_EQ(keys->registered, key(kOption));
    EXPECT_EQ(Settings::shared().hotKey(), kOption);
    ASSERT_EQ(dialogs->notices.size(), 1u);
    EXPECT_EQ(dialogs->notices[0].message, "Super+Space is already in use");
    EXPECT_EQ(dialogs->notices[0].detail, "For Super+Space, turn off the desktop's own shortcut for it (often the "
                                          "switch of input source) in its keyboard settings.");

    keys->taken.clear();
    // A wrong title is planted so that the check below proves that the pick itself refreshes the
    // recorder.
    app->preferences().recorder().setTitle("stale");
    app->pickHotKey(kCommand.title);
    EXPECT_EQ(keys->registered, key(kCommand));
    EXPECT_EQ(Settings::shared().hotKey(), kCommand);
    EXPECT_EQ(app->preferences().recorder().title(), "\u2318 Space");

    app->pickHotKey(QString("\u2303 Nope"));  // no such preset
    // A value that is no string, like a title that matches no preset, must leave the registered
    // key alone.
    app->pickHotKey(QVariant(7));
    EXPECT_EQ(keys->registered, key(kCommand));
}

TEST_F(StartupTest, ThePanelClosesWhenItLosesTheKeyboardUnlessItMustStay) {
    launch();
    // Each row gives the mode, how the island was opened, whether a request is running, and
    // whether it survives losing the keyboard. Hover keeps the dashboard open but not the
    // launcher; the launcher stays only while busy.
    const struct {
        NotchMode mode;
        bool byHover, busy, stays;
    } cases[] = {
        {NotchMode::launcher, false, false, false},
        {NotchMode::launcher, true, false, false},
        {NotchMode::launcher, false, true, true},
        {NotchMode::dashboard, true, false, true},
        {NotchMode::dashboard, false, false, false},
    };
    for (const auto& c : cases) {
        app->panel().present(c.mode, c.byHover);
        clock().runDue();
        model().setBusy(c.busy);
        deactivatePanel();
        advance(0.5);
        EXPECT_EQ(app->panel().isVisible(), c.stays) << int(c.mode) << c.byHover << c.busy;
        // Busy is cleared and the island dismissed so that the next row starts from a closed, idle
        // island, even after a row in which it stayed.
        model().setBusy(false);
        app->panel().dismiss();
        advance(0.5);
    }
}

// An approval comes up unasked, so it opens as if by hover. It has to outlast a loss of the
// keyboard, because closing then would take the question away unanswered.
TEST_F(StartupTest, ApprovalsOpenTheIslandByHoverAndCloseItWhenAnswered) {
    launch();
    std::optional<bool> answer;
    Approvals::shared().ask("Send it?", "", std::nullopt, std::nullopt, std::nullopt, "Allow",
                            [&](bool a) { answer = a; });
    clock().runDue();
    EXPECT_TRUE(app->panel().isVisible());
    EXPECT_EQ(model().mode(), NotchMode::approval);
    EXPECT_TRUE(model().openedByHover);
    deactivatePanel();  // an approval stays
    Approvals::shared().answer(true);
    EXPECT_EQ(answer, true);
    advance(0.5);
    EXPECT_FALSE(app->panel().isVisible());
}

TEST_F(StartupTest, CallbacksOfTheIslandReachTheirWindows) {
    launch();
    app->panel().present(NotchMode::launcher, false);
    clock().runDue();
    model().appendExchange({"what is 2+2", "4"});
    model().onOpenChat();
    ASSERT_NE(ChatWindow::shared().window(), nullptr);
    EXPECT_TRUE(ChatWindow::shared().window()->isVisible());
    EXPECT_EQ(ChatWindow::shared().window()->windowTitle(), "Pellora Assistant");
    // The conversation moves along with the user: the chat window starts with the exchange made in
    // the island.
    EXPECT_EQ(ChatWindow::shared().session().thread(), (std::vector<Exchange>{{"what is 2+2", "4"}}));
    advance(0.5);
    EXPECT_FALSE(app->panel().isVisible());

    model().onSearch();
    clock().runDue();
    EXPECT_TRUE(app->panel().isVisible());
    model().onOpenSettings();
    ASSERT_NE(app->preferences().window(), nullptr);
    EXPECT_EQ(app->preferences().window()->windowTitle(), "Pellora Preferences");
    EXPECT_TRUE(app->preferences().window()->isVisible());
    advance(0.5);
    EXPECT_FALSE(app->panel().isVisible());

    app->openPermissions();
    EXPECT_EQ(app->permissions().window()->windowTitle(), "Pellora Permissions");
    EXPECT_TRUE(app->permissions().window()->isVisible());
}

TEST_F(StartupTest, ControlWClosesEachWindowItOpens) {
    launch();
    // Each entry opens its window first and then returns it through the comma operator. The order
    // matters, as a window may not exist before it was opened.
    const std::vector<std::function<QWidget*()>> openers{
        [&] { return app->openPreferences(), app->preferences().window(); },
        [&] { return app->openSetup(), app->setup().window(); },
        [&] { return app->openPermissions(), app->permissions().window(); },
        [&] { return ChatWindow::shared().show({}), static_cast<QWidget*>(ChatWindow::shared().window()); },
    };
    for (const auto& open : openers) {
        QWidget* window = open();
        SCOPED_TRACE(window->windowTitle().toStdString());
        // Qt matches window shortcuts in the active window only, so the key is sent once the
        // window has become active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(StartupTest, TheSetupGuideOpensOnTheFirstLaunchOnly) {
    launch(true);
    ASSERT_NE(app->setup().window(), nullptr);
    EXPECT_EQ(app->setup().window()->windowTitle(), "Set up Pellora");
    EXPECT_TRUE(app->setup().window()->isVisible());
    EXPECT_EQ(platform::boolValue(Settings::shared().d(), "setupGuideShown"), true);
    // The guide and the preferences share one recorder object, so a key recorded in either is the
    // same state for both.
    EXPECT_EQ(&app->setup().recorder(), &app->preferences().recorder());

    app.reset();
    launch(true);
    EXPECT_EQ(app->setup().window(), nullptr);
}

TEST_F(StartupTest, TriggersStartAndTheScaleNotificationReadsItsObject) {
    launch();
    ASSERT_NE(app->hover(), nullptr);
    EXPECT_TRUE(app->wheel().started());
    advance(0.1);
    // At least five ticks within 0.1 s means the wheel polls no slower than about every 20 ms.
    EXPECT_GE(app->wheel().ticks(), 5);

    Settings::shared().d().set("notchScale", 1.2);
    // QVariant::toBool() would turn the text "yes" into true, so the receiver must check the type.
    // The scale still changes to 1.2, because it is read from the settings and not from the
    // notification.
    emit AppNotifications::center().notchScaleChanged(QVariant(QStringLiteral("yes")));  // not a Bool: no preview
    EXPECT_DOUBLE_EQ(model().scale(), 1.2);
    EXPECT_FALSE(app->panel().isVisible());
    emit AppNotifications::center().notchScaleChanged(QVariant(true));
    clock().runDue();
    EXPECT_TRUE(app->panel().isVisible());
    EXPECT_EQ(model().mode(), NotchMode::dashboard);
}

// Quitting while Claude Code waits for an answer in the notch: the question is declined, so the tool
// call returns and the tool server stops with the application instead of holding up its exit.
TEST_F(StartupTest, QuitDeclinesWaitingQuestionsAndStopsTheToolServer) {
    launch();
    // What the tool call returned, once it has.
    auto answered = std::make_shared<std::optional<json::Json>>();
    // Wraps the real dispatcher to keep its result. The result is held by a shared pointer
    // captured by value, so the dispatcher may outlive this test's locals.
    task_tools::installDispatcher([answered](const QString& name, const json::Json& arguments) {
        json::Json result = task_tools::dispatch(name, arguments);
        *answered = result;
        return result;
    });
    // The task is put into its running phase by hand, so the tool call arrives during a task
    // without one being carried out.
    TaskRun::create(TaskPlan{"Reply to Ana", {"Send it"}}, "reply to ana")->setPhaseForTesting(TaskRun::Phase::running);
    TaskToolServer::shared().start();
    testing::SocketClient client(TaskToolServer::shared().path());
    client.send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                 {"params", {{"name", "ask_user"}, {"arguments", {{"question", "Send it?"}}}}}});
    // Waits until the question is really pending. Quitting earlier would not test a tool call that
    // is blocked on an answer.
    ASSERT_TRUE(testing::waitUntil([] { return Approvals::shared().current() != nullptr; }));

    // The end of the event loop as "Quit" ends it once the windows are closed.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    // By the time the loop has ended the call has returned, declined, and the server is gone.
    EXPECT_EQ(*answered, task_tools::text("The user declined. Don't do it; carry on without it or finish."));
    // No question may stay behind in the shared queue, since its caller has already been given the
    // refusal.
    EXPECT_TRUE(Approvals::shared().queue().empty());
    EXPECT_TRUE(client.closedByPeer(2000)) << "the tool server still runs";
}

}  // namespace
}  // namespace pellora
