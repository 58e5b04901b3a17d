// The setup window as the application keeps it, and PNG renders of every page of the guide and
// of the permissions window for review (build/test/review/).
#include "core/Settings.h"
#include "setup/PermissionsView.h"
#include "setup/SetupWindow.h"
#include "support/RenderToPng.h"
#include "WizardFixture.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Consent = platform::Privacy::Consent;

class SetupRenderTest : public testing::WizardTest {
protected:
    void render(QWidget& w, const QString& name) {
        EXPECT_FALSE(testing::renderToPng(w, name, w.palette().color(QPalette::Window)).isEmpty()) << name.toStdString();
    }
};

TEST_F(SetupRenderTest, TheWindowIsMadeOnceAndComesBackAsItWasLeft) {
    SetupWindow window(*recorder, tools.lookups());
    EXPECT_EQ(window.window(), nullptr);
    window.show();
    QWidget* made = window.window();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->windowTitle(), "Set up Pellora");
    EXPECT_EQ(made->size(), QSize(SetupWizardView::kWidth, SetupWizardView::kHeight));
    EXPECT_TRUE(made->isVisible());

    window.view()->go(SetupStep::done);
    QTest::keyClick(window.view(), Qt::Key_Return);  // "Start using Pellora"
    EXPECT_FALSE(made->isVisible());

    // Every show puts the stored hot key's title into the recorder.
    recorder->setTitle("something else");
    window.show();
    EXPECT_EQ(window.window(), made);
    EXPECT_EQ(recorder->title(), Settings::shared().hotKey().title);
    EXPECT_EQ(window.view()->step(), SetupStep::done);
    made->close();
}

TEST_F(SetupRenderTest, TheWindowsWheelRowCountsAndAddsThroughTheSharedStore) {
    WheelSection slice;
    slice.apps = {WheelApp{"/usr/share/applications/a.desktop", std::nullopt}};
    WheelStore::shared().setSections({slice});
    QDir().mkpath(home + "/apps");
    QFile entry(home + "/apps/editor.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    int asked = 0;
    WheelStore::shared().appChooser = [&] {
        ++asked;
        return QStringList{entry.fileName()};
    };

    SetupWindow window(*recorder, tools.lookups());
    window.show();
    window.view()->go(SetupStep::shortcuts);
    auto& page = static_cast<SetupShortcutsPage&>(window.view()->page(SetupStep::shortcuts));
    EXPECT_EQ(page.apps->text(), "1 added");
    page.addApps->click();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(WheelStore::shared().sections().size(), 2u);
    EXPECT_EQ(WheelStore::shared().sections()[1].apps.size(), 1u);
    EXPECT_EQ(page.apps->text(), "2 added");
    window.window()->close();
}

TEST_F(SetupRenderTest, EveryPageOfTheGuide) {
    privacy->reason = "Linux asks no consent for this; nothing needs allowing here";
    privacy->installed = {"com.apple.Terminal", "com.brave.Browser", "org.chromium.Chromium", "com.spotify.client"};
    makeFolder("Desktop");
    makeFolder("Documents");
    tools.setClaude("/usr/local/bin/claude");
    WheelSection slice;
    slice.apps = {WheelApp{"/usr/share/applications/firefox-esr.desktop", std::nullopt}, WheelApp{"/usr/share/applications/org.gnome.Nautilus.desktop", std::nullopt}};
    WheelStore::shared().setSections({slice});
    open();
    ASSERT_TRUE(settleRefresh());
    for (SetupStep step : allSetupSteps) {
        view->go(step);
        ASSERT_TRUE(settleRefresh());
        ASSERT_TRUE(testing::waitUntil([&] { return !view->permissions().checkingTrust(); }));
        render(*view, QStringLiteral("setup-%1-%2").arg(rawValue(step) + 1).arg(stepTitle(step).toLower().replace(' ', '-')));
    }
}

// Where the desktop holds Alt+Space and a home folder is missing: the pages that say so.
TEST_F(SetupRenderTest, ThePagesOfAFirstDayOnABareDesktop) {
    recorder->standIn(HotKeyChoice::standIns().front());
    makeFolder("Desktop");
    makeFolder("Downloads");
    open();
    ASSERT_TRUE(settleRefresh());
    view->go(SetupStep::welcome);
    render(*view, "setup-first-day-welcome");
    view->go(SetupStep::shortcuts);
    render(*view, "setup-first-day-shortcuts");
    view->go(SetupStep::folders);
    auto& folders = static_cast<SetupFoldersPage&>(view->page(SetupStep::folders));
    folders.allow->click();
    ASSERT_TRUE(testing::waitUntil([&] { return folders.notice->isVisibleTo(view.get()); }));
    render(*view, "setup-first-day-folders");
}

TEST_F(SetupRenderTest, TheSymbolsLarge) {
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    const QStringList names{"circle", "checkmark.circle.fill", "xmark.circle.fill", "exclamationmark.circle", "hand.wave",
                            "accessibility", "slider.horizontal.3", "folder", "keyboard", "sparkles", "checkmark.seal",
                            "circle.grid.3x3", "music.note", "magnifyingglass", "sparkle.magnifyingglass"};
    for (int i = 0; i < names.size(); ++i)
        grid->addWidget(new setup_blocks::Symbol(names[i], Qt::black, 48), i / 5, i % 5);
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    render(sheet, "setup-symbols");
}

TEST_F(SetupRenderTest, ThePermissionsWindow) {
    // As it stands here: no automation consent, Accessibility off.
    privacy->reason = "Linux asks no consent for this; nothing needs allowing here";
    privacy->installed = {"com.apple.Terminal", "com.brave.Browser", "org.chromium.Chromium", "com.spotify.client"};
    {
        PermissionsView view(Permissions::shared(), [] {});
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        ASSERT_TRUE(testing::waitUntil([&] { return !Permissions::shared().checkingTrust(); }));
        render(view, "permissions");
    }

    // Where the system keeps the consents: every state a row can show, during a pass.
    Permissions::resetShared();
    privacy->reason.clear();
    privacy->installed = {"com.apple.systemevents", "com.apple.Terminal", "com.brave.Browser", "com.google.Chrome",
                          "org.mozilla.firefox", "com.spotify.client"};
    privacy->running = {"org.mozilla.firefox"};
    privacy->consents = {{"com.apple.systemevents", Consent::granted}, {"com.apple.Terminal", Consent::granted},
                         {"com.brave.Browser", Consent::denied}, {"com.spotify.client", Consent::notAsked}};
    ax->trusted = true;
    PermissionsView view(Permissions::shared(), [] {});
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    auto& perms = Permissions::shared();
    ASSERT_TRUE(testing::waitUntil([&] { return !perms.probing() && perms.automation().size() == 6; }));
    // Chrome is left unanswered; Firefox is being asked.
    privacy->hold("com.google.Chrome");
    privacy->hold("org.mozilla.firefox");
    privacy->running.insert("com.brave.Browser");
    privacy->running.insert("com.google.Chrome");
    perms.requestAll();
    ASSERT_TRUE(testing::waitUntil([&] { return perms.progress().contains("Chrome") && privacy->waiting() == 1; }));
    advance(Permissions::kAskTimeout);
    ASSERT_TRUE(testing::waitUntil([&] { return perms.progress().contains("Firefox") && privacy->waiting() == 2; }));
    render(view, "permissions-during-a-pass");
    perms.stop();
    privacy->releaseAll();
    ASSERT_TRUE(testing::waitUntil([&] { return !perms.busy(); }));
}

}  // namespace
}  // namespace pellora
