// The permissions window: its rows follow the model, its bar offers what the state calls for, and
// the window is made once and kept.
#include "setup/PermissionsView.h"
#include "setup/PermissionsWindow.h"
#include "SetupFixture.h"
#include "ui/Spinner.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Consent = platform::Privacy::Consent;

class PermissionsViewTest : public testing::SetupTest {
protected:
    void TearDown() override {
        view.reset();
        SetupTest::TearDown();
    }
    PermissionsView& open() {
        view = std::make_unique<PermissionsView>(Permissions::shared(), [this] { ++doneCalls; });
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        return *view;
    }
    // The refresh's answers are in.
    bool settled(std::size_t targets) {
        auto& perms = Permissions::shared();
        return testing::waitUntil([&] {
            return !perms.checkingTrust() && !perms.probing() && perms.automation().size() == targets;
        });
    }
    QStringList bar() {
        QStringList out;
        for (auto* b : {view->openAutomation, view->openAccessibility, view->done, view->stop, view->grantAll})
            if (b->isVisibleTo(view.get())) out << b->text();
        return out;
    }

    std::unique_ptr<PermissionsView> view;
    int doneCalls = 0;
};

TEST_F(PermissionsViewTest, TheBarOffersWhatTheStateCallsFor) {
    struct Case {
        const char* name;
        bool trusted;
        std::map<QString, Consent> consents;
        QStringList bar;
    };
    const std::vector<Case> cases{
        {"everything granted", true, {{"com.apple.systemevents", Consent::granted}, {"com.apple.Terminal", Consent::granted}},
         {"Done"}},
        {"one target refused",
         true,
         {{"com.apple.systemevents", Consent::granted}, {"com.apple.Terminal", Consent::denied}},
         {"Open Automation Settings", "Later", "Grant All"}},
        {"no accessibility", false, {{"com.apple.systemevents", Consent::granted}, {"com.apple.Terminal", Consent::granted}},
         {"Open Accessibility Settings", "Later", "Grant All"}},
    };
    privacy->installed = {"com.apple.systemevents", "com.apple.Terminal"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Permissions::resetShared();
        ax->trusted = c.trusted;
        privacy->consents = c.consents;
        open();
        ASSERT_TRUE(settled(2));
        EXPECT_EQ(bar(), c.bar);
        view.reset();
    }
}

TEST_F(PermissionsViewTest, RowsShowEachStateWithItsSymbolAndText) {
    privacy->installed = {"com.apple.systemevents", "com.apple.Terminal", "com.google.Chrome", "com.spotify.client"};
    privacy->consents = {{"com.apple.systemevents", Consent::granted}, {"com.apple.Terminal", Consent::denied},
                         {"com.google.Chrome", Consent::notAsked}};
    open();
    ASSERT_TRUE(settled(4));
    ASSERT_EQ(view->targetRows.size(), 4u);
    QStringList rows;
    for (auto* row : view->targetRows) rows << row->symbol().symbol() + " " + row->trailing().value_or("");
    EXPECT_EQ(rows, QStringList({"checkmark.circle.fill Allowed", "xmark.circle.fill Denied — allow in Settings",
                                 "circle Not yet asked", "circle Not yet asked"}));
    EXPECT_EQ(view->accessibilityRow->trailing(), "Not yet asked");
    EXPECT_EQ(view->accessibilityRow->symbol().symbol(), "circle");
    const auto noAnswer = view->look(false, false, true);
    EXPECT_EQ(noAnswer.symbol, "exclamationmark.circle");
    EXPECT_EQ(noAnswer.text, "No answer — press Grant All again");
}

TEST_F(PermissionsViewTest, APassShowsItsProgressAndReturnDoesNothingMeanwhile) {
    privacy->installed = {"com.apple.systemevents"};
    privacy->running = {"com.apple.systemevents"};
    privacy->hold("com.apple.systemevents");
    open();
    // The refresh's probe is held as well: let the pass's question come after it.
    ASSERT_TRUE(privacy->waitForHeld(1));
    privacy->release("com.apple.systemevents");
    ASSERT_TRUE(settled(1));
    privacy->hold("com.apple.systemevents");

    QTest::keyClick(view.get(), Qt::Key_Return);  // "Grant All", the default
    auto& perms = Permissions::shared();
    ASSERT_TRUE(perms.busy());
    ASSERT_TRUE(testing::waitUntil([&] { return view->progress->text().startsWith("Waiting for you"); }));
    EXPECT_TRUE(view->spinner->isVisibleTo(view.get()));
    EXPECT_EQ(bar(), QStringList({"Open Accessibility Settings", "Later", "Stop"}));

    QTest::keyClick(view.get(), Qt::Key_Return);  // no default button now
    EXPECT_FALSE(perms.cancelled());
    view->stop->click();
    EXPECT_EQ(view->progress->text(), "Stopping…");

    // Closing doesn't stop the pass; "Later" only runs the callback.
    view->done->click();
    EXPECT_EQ(doneCalls, 1);
    EXPECT_TRUE(perms.busy());
    privacy->release("com.apple.systemevents");
    ASSERT_TRUE(testing::waitUntil([&] { return !perms.busy(); }));
    EXPECT_FALSE(view->spinner->isVisibleTo(view.get()));
}

TEST_F(PermissionsViewTest, WithoutAutomationConsentTheTargetsNeedNothingAndASettingsButtonSaysWhy) {
    privacy->reason = "Linux asks no consent for this; nothing needs allowing here";
    privacy->paneReason = "There is no settings pane for this on this system.";
    privacy->installed = {"com.apple.systemevents", "com.google.Chrome"};
    ax->trusted = true;
    open();
    ASSERT_TRUE(settled(2));
    // Nothing to grant reads as granted: a done mark with the reason, and no offer to grant.
    for (auto* row : view->targetRows) {
        EXPECT_EQ(row->trailing(), "Needs no consent");
        EXPECT_EQ(row->symbol().symbol(), "checkmark.circle.fill");
        EXPECT_TRUE(row->accessibleDescription().endsWith(privacy->reason));
    }
    EXPECT_FALSE(view->intro->text().contains("Grant everything")) << view->intro->text().toStdString();
    EXPECT_EQ(bar(), QStringList({"Done"}));

    ax->trusted = false;
    view->sync();
    Permissions::shared().refresh();
    ASSERT_TRUE(testing::waitUntil([&] { return view->openAccessibility->isVisibleTo(view.get()); }));
    view->openAccessibility->click();
    EXPECT_TRUE(view->notice->isVisibleTo(view.get()));
    EXPECT_EQ(view->notice->text(), *privacy->paneReason);
}

TEST_F(PermissionsViewTest, TheWindowIsMadeOnceAndKeptWhenClosed) {
    PermissionsWindow window;
    EXPECT_EQ(window.window(), nullptr);
    window.show();
    QWidget* made = window.window();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->windowTitle(), "Pellora Permissions");
    EXPECT_TRUE(made->isVisible());
    window.view()->done->click();
    EXPECT_FALSE(made->isVisible());
    window.show();
    EXPECT_EQ(window.window(), made);
    EXPECT_TRUE(made->isVisible());
}

}  // namespace
}  // namespace pellora
