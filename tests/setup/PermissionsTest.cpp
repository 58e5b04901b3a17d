// The permissions model over fake accessibility and automation consent: the target table, the
// refresh's probes and their time-out, the one-pass request with its launches, quits and Stop.
#include "setup/Permissions.h"
#include "setup/PermissionsPasses.h"
#include "SetupFixture.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using State = Permissions::State;
using Consent = platform::Privacy::Consent;

const QString kSystemEvents = QStringLiteral("com.apple.systemevents");
const QString kTerminal = QStringLiteral("com.apple.Terminal");
const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kSpotify = QStringLiteral("com.spotify.client");

class PermissionsTest : public testing::SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        perms = std::make_unique<Permissions>();
    }
    void TearDown() override {
        perms.reset();
        SetupTest::TearDown();
    }
    // Waits for the model to reach a condition that background answers bring.
    bool until(const std::function<bool()>& done) { return testing::waitUntil(done); }
    State stateOf(const QString& id) { return perms->state(id); }

    std::unique_ptr<Permissions> perms;
};

TEST_F(PermissionsTest, TheTargetsAreTheTableInOrderFilteredByWhatIsInstalled) {
    const auto& all = Permissions::automationTargets();
    QStringList names;
    for (const auto& t : all) names << t.name;
    // Arc and Safari don't exist here; Firefox and GNOME Web take Safari's place.
    EXPECT_EQ(names, QStringList({"System Events", "Terminal", "Google Chrome", "Brave Browser", "Microsoft Edge",
                                  "Vivaldi", "Chromium", "Firefox", "GNOME Web", "Spotify", "Music"}));
    EXPECT_EQ(all[7].bundleID, "org.mozilla.firefox");
    EXPECT_EQ(all[8].bundleID, "org.gnome.Epiphany");
    EXPECT_EQ(all[8].why, all[2].why);

    privacy->installed = {kSpotify, kTerminal, kChrome};
    QStringList installed;
    for (const auto& t : perms->installedTargets()) installed << t.bundleID;
    EXPECT_EQ(installed, QStringList({kTerminal, kChrome, kSpotify}));
}

TEST_F(PermissionsTest, ARefreshProbesWithoutAskingAndNeverLetsAVagueAnswerHideAVerdict) {
    privacy->installed = {kSystemEvents, kTerminal, kChrome};
    privacy->consents = {{kSystemEvents, Consent::granted}, {kTerminal, Consent::denied}};  // Chrome: unknown
    ax->trusted = true;
    perms->refresh();
    ASSERT_TRUE(until([&] { return perms->automation().size() == 3 && perms->accessibility(); }));
    EXPECT_EQ(stateOf(kSystemEvents), State::granted);
    EXPECT_EQ(stateOf(kTerminal), State::denied);
    EXPECT_EQ(stateOf(kChrome), State::unknown);
    EXPECT_EQ(privacy->askedSoFar(), QStringList({"probe " + kSystemEvents, "probe " + kTerminal, "probe " + kChrome}));

    // System Events no longer answers; Terminal was allowed meanwhile.
    privacy->consents = {{kTerminal, Consent::granted}, {kChrome, Consent::notAsked}};
    ax->trusted = false;
    perms->refresh();
    ASSERT_TRUE(until([&] { return stateOf(kChrome) == State::notAsked && !perms->accessibility(); }));
    EXPECT_EQ(stateOf(kSystemEvents), State::granted);
    EXPECT_EQ(stateOf(kTerminal), State::granted);
}

TEST_F(PermissionsTest, AProbeThatTimesOutIsNoAnswerForANewTargetAndBlocksAnotherQueryUntilItReturns) {
    privacy->installed = {kSystemEvents, kTerminal};
    privacy->consents = {{kSystemEvents, Consent::granted}, {kTerminal, Consent::granted}};
    perms->refresh();
    ASSERT_TRUE(until([&] { return perms->automation().size() == 2; }));

    privacy->consents = {{kSystemEvents, Consent::denied}, {kTerminal, Consent::denied}};
    privacy->hold(kSystemEvents);
    perms->refresh();
    ASSERT_TRUE(privacy->waitForHeld(1));
    advance(Permissions::kProbeTimeout - 0.1);
    EXPECT_TRUE(privacy->askedSoFar().endsWith("probe " + kSystemEvents)) << "the pass waits for its first probe";
    advance(0.1);
    // System Events timed out and keeps its verdict; the pass went on to Terminal.
    ASSERT_TRUE(until([&] { return stateOf(kTerminal) == State::denied; }));
    EXPECT_EQ(stateOf(kSystemEvents), State::granted);
    EXPECT_TRUE(permissions_probe::inFlight(kSystemEvents));

    // While the first query still runs, a second one is no answer at once, without a query; a
    // target seen for the first time keeps that.
    Permissions other;
    privacy->installed = {kSystemEvents};
    const int asked = privacy->askedSoFar().size();
    other.refresh();
    ASSERT_TRUE(until([&] { return other.automation().count(kSystemEvents) > 0; }));
    EXPECT_EQ(other.state(kSystemEvents), State::noAnswer);
    EXPECT_EQ(privacy->askedSoFar().size(), asked);

    privacy->release(kSystemEvents);
    ASSERT_TRUE(until([&] { return !permissions_probe::inFlight(kSystemEvents); }));
    settle();
    EXPECT_EQ(stateOf(kSystemEvents), State::granted) << "a late answer is dropped";
}

TEST_F(PermissionsTest, APassAsksEveryPendingTargetLaunchingAndQuittingWhatWasntRunning) {
    privacy->installed = {kSystemEvents, kTerminal, kChrome, kSpotify};
    privacy->running = {kTerminal};
    privacy->consents = {{kSystemEvents, Consent::granted}};
    privacy->answers = {{kTerminal, Consent::granted}, {kChrome, Consent::denied}};  // Spotify: unknown
    perms->refresh();
    ASSERT_TRUE(until([&] { return perms->automation().size() == 4; }));

    QStringList progress{""};
    QObject::connect(perms.get(), &Permissions::changed, [&] {
        if (progress.last() != perms->progress()) progress << perms->progress();
    });
    perms->requestAll();
    EXPECT_TRUE(perms->busy());
    perms->requestAll();  // nothing while busy

    // Launches are awaited on the clock: the poll, then a second to settle.
    ASSERT_TRUE(runUntil([&] { return !perms->busy(); }));
    EXPECT_EQ(stateOf(kChrome), State::denied);
    EXPECT_EQ(stateOf(kSpotify), State::unknown);
    EXPECT_EQ(privacy->launchedSoFar(), QStringList({kChrome, kSpotify}));
    // Quitting isn't waited for.
    EXPECT_TRUE(until([&] { return privacy->quitSoFar().size() == 2; }));
    EXPECT_EQ(privacy->quitSoFar(), QStringList({kChrome, kSpotify})) << "Terminal ran already and is never quit";
    QStringList asked = privacy->askedSoFar().mid(4);
    EXPECT_EQ(asked, QStringList({"ask " + kTerminal, "ask " + kChrome, "ask " + kSpotify})) << "granted System Events is skipped";
    EXPECT_EQ(progress, QStringList({"", "Opening Terminal in the background…", "Waiting for you to answer about Terminal…",
                                     "Opening Google Chrome in the background…",
                                     "Waiting for you to answer about Google Chrome…",
                                     "Opening Spotify in the background…", "Waiting for you to answer about Spotify…",
                                     ""}));
    // The pass ends with the accessibility question.
    ASSERT_TRUE(until([&] { return perms->accessibility(); }));
    EXPECT_EQ(ax->trustRequests, 1);
}

TEST_F(PermissionsTest, StopEndsThePassBeforeTheNextTargetAndSkipsTheAccessibilityQuestion) {
    privacy->installed = {kSystemEvents, kTerminal, kChrome};
    privacy->running = {kSystemEvents, kTerminal, kChrome};
    privacy->answers = {{kSystemEvents, Consent::granted}};
    privacy->hold(kSystemEvents);
    perms->requestAll();
    ASSERT_TRUE(until([&] { return perms->progress().startsWith("Waiting"); }));
    ASSERT_TRUE(privacy->waitForHeld(1));

    perms->stop();
    EXPECT_EQ(perms->progress(), "Stopping…");
    EXPECT_TRUE(perms->busy()) << "the question under way runs to its end";
    privacy->release(kSystemEvents);
    ASSERT_TRUE(until([&] { return !perms->busy(); }));
    EXPECT_EQ(stateOf(kSystemEvents), State::granted);
    EXPECT_EQ(privacy->askedSoFar(), QStringList({"ask " + kSystemEvents}));
    EXPECT_EQ(perms->progress(), "");
    settle();
    EXPECT_EQ(ax->trustRequests, 0);
    EXPECT_FALSE(perms->accessibility());
}

TEST_F(PermissionsTest, StopDuringALaunchQuitsTheTargetWithoutAskingIt) {
    privacy->installed = {kTerminal, kChrome};
    perms->requestAll();
    ASSERT_TRUE(until([&] { return privacy->launchedSoFar().size() == 1; }));
    perms->stop();
    ASSERT_TRUE(runUntil([&] { return !perms->busy(); }));
    EXPECT_EQ(privacy->launchedSoFar(), QStringList{kTerminal});
    ASSERT_TRUE(until([&] { return privacy->quitSoFar() == QStringList{kTerminal}; }));
    EXPECT_EQ(privacy->askedSoFar(), QStringList());
    EXPECT_EQ(stateOf(kTerminal), State::unknown);
}

TEST_F(PermissionsTest, AQuestionNobodyAnswersIsNoAnswerAfterAMinuteAndTheTargetIsQuit) {
    privacy->installed = {kChrome};
    privacy->hold(kChrome);
    ax->trusted = true;
    perms->requestAll();
    ASSERT_TRUE(runUntil([&] { return privacy->waiting() == 1; }));
    advance(Permissions::kAskTimeout - 1);
    EXPECT_TRUE(perms->busy());
    advance(1);
    ASSERT_TRUE(until([&] { return !perms->busy(); }));
    EXPECT_EQ(stateOf(kChrome), State::noAnswer);
    ASSERT_TRUE(until([&] { return privacy->quitSoFar() == QStringList{kChrome}; }));
    settle();
    EXPECT_EQ(ax->trustRequests, 0) << "already trusted";
}

TEST_F(PermissionsTest, ALaunchThatNeverFinishesStillLeadsToTheQuestionAfterItsWait) {
    privacy->installed = {kChrome};
    privacy->answers = {{kChrome, Consent::granted}};
    privacy->launchStarts = false;
    const auto started = clock().now();
    perms->requestAll();
    ASSERT_TRUE(until([&] { return privacy->launchedSoFar().size() == 1; }));
    ASSERT_TRUE(runUntil([&] { return !privacy->askedSoFar().isEmpty(); }));
    EXPECT_GE(clock().now() - started, seconds(Permissions::kLaunchWait + Permissions::kLaunchSettle));
    ASSERT_TRUE(until([&] { return stateOf(kChrome) == State::granted; }));
    ASSERT_TRUE(until([&] { return privacy->quitSoFar() == QStringList{kChrome}; }));
}

TEST_F(PermissionsTest, WhereTheSystemKeepsNoAutomationConsentOnlyAccessibilityIsAsked) {
    privacy->reason = "Linux asks no consent for this; nothing needs allowing here";
    privacy->installed = {kTerminal, kChrome};
    ax->grantsTrust = true;
    EXPECT_FALSE(perms->everythingGranted());
    perms->requestAll();
    ASSERT_TRUE(until([&] { return !perms->busy() && perms->accessibility(); }));
    EXPECT_TRUE(privacy->launchedSoFar().isEmpty());
    EXPECT_EQ(privacy->askedSoFar(), QStringList());
    for (const auto& t : perms->installedTargets()) EXPECT_FALSE(perms->needsGrant(t)) << t.name.toStdString();
    EXPECT_TRUE(perms->everythingGranted());
}

TEST_F(PermissionsTest, SettingsPanesAreOpenedByAnchorOrSayWhyNot) {
    EXPECT_EQ(perms->openPrivacySettings("Privacy_Accessibility"), std::nullopt);
    privacy->paneReason = "There is no settings pane for this on this system.";
    EXPECT_EQ(perms->openPrivacySettings("Privacy_Automation"), privacy->paneReason);
    EXPECT_EQ(privacy->panes, QStringList({"Privacy_Accessibility", "Privacy_Automation"}));
}

}  // namespace
}  // namespace pellora
