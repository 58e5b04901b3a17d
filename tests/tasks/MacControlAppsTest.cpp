/*
 * Checks how MacControl lists running apps, finds one by a loosely typed name and brings one to
 * the front. The tests fill a fake app list and fake accessibility elements, then compare the text
 * the calls return. Opening first resolves the name, hands the result to the opener and then polls
 * until that app is in front and can be found. Each pause is written to a shared log, so the
 * polling is checked without real delay.
 */
#include "tasks/MacControlFixture.h"

namespace pellora::testing {
namespace {

using fakes::fakeElement;
using platform::AXElementRef;

TEST_F(MacControlTest, ListsAppsWithTheirWindowTitlesWhenTrusted) {
    auto safari = addApp(1, "Safari", "com.apple.Safari");
    addWindow(safari, "Start Page");
    addWindow(safari, "Docs");
    // An empty window title is left out, so Terminal is listed by name alone and not with an empty
    // pair of quotes.
    addWindow(addApp(2, "Terminal"), "");
    apps->frontPid = 1;

    EXPECT_EQ(MacControl::listApps(),
              "Running apps and their windows:\n- Safari (frontmost): \"Start Page\", \"Docs\"\n- Terminal");
    EXPECT_EQ(safari->timeout, 1);
}

TEST_F(MacControlTest, ListingShowsSixTitlesAndFallsBackToTheFrontWindow) {
    auto editor = addApp(1, "Editor");
    // Eight windows against a limit of six: Doc 7 and Doc 8 are dropped with no mark that the list
    // was cut.
    for (int i = 1; i <= 8; ++i) addWindow(editor, QString("Doc %1").arg(i));
    auto viewer = addApp(2, "Viewer");
    viewer->values["AXFocusedWindow"] = AXElementRef(fakeElement("AXWindow", "Only"));

    EXPECT_EQ(MacControl::listApps(),
              "Running apps and their windows:\n"
              "- Editor: \"Doc 1\", \"Doc 2\", \"Doc 3\", \"Doc 4\", \"Doc 5\", \"Doc 6\"\n"
              "- Viewer: \"Only\"");
}

// Window titles need the accessibility consent, app names don't. A missing name falls back to the
// bundle identifier and then to "?".
TEST_F(MacControlTest, ListingWithoutConsentNamesAppsOnly) {
    addWindow(addApp(1, "Safari"), "Start Page");
    apps->apps.push_back({2, "", "org.example.nameless", {}, true});
    apps->apps.push_back({3, "", "", {}, true});
    apps->apps.push_back({4, "Helper", "", {}, false});  // not regular: never listed
    ax->trusted = false;

    EXPECT_EQ(MacControl::listApps(), "Running apps:\n- Safari\n- org.example.nameless\n- ?");
}

TEST_F(MacControlTest, RunningAppMatchesLooselyTypedNames) {
    apps->apps = {
        {1, "Safari", "com.apple.Safari", {}, true},
        {2, "Google Chrome", "com.google.Chrome", {}, true},
        {3, "Notes Pro", "", {}, true},
        {4, "Notes", "", {}, true},
        {5, "Chromium Helper", "", {}, false},
    };
    // A missing name, or one of only spaces and tabs, stands for the front app, hence pid 2 in the
    // first three cases.
    apps->frontPid = 2;
    struct Case {
        std::optional<QString> name;
        std::optional<qint64> pid;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 2},
        {QString("   "), 2},
        {QString("\t"), 2},
        {QString("SAFARI"), 1},
        {QString("COM.APPLE.safari"), 1},
        {QString(" safari\t"), 1},
        {QString("chrome"), 2},                // contained in Google Chrome; the helper isn't regular
        {QString("notes"), 4},                 // an exact name beats an earlier partial one
        {QString("safari\n"), std::nullopt},  // newlines aren't trimmed
        {QString("opera"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto app = MacControl::runningApp(c.name);
        EXPECT_EQ(app ? std::optional<qint64>(app->pid) : std::nullopt, c.pid) << c.name.value_or("<none>").toStdString();
    }
}

TEST_F(MacControlTest, OpenAppUsesTheRunningAppsNameAndWaitsForItInFront) {
    apps->apps = {{1, "Finder", "", {}, true}, {2, "Google Chrome", "", {}, true}};
    apps->frontPid = 1;
    int checks = 0;
    apps->onOpen = [&](const QString&) {
        checks = 0;
        return std::nullopt;
    };
    MacControl::setPause([&](int ms) {
        log->append(QString("wait %1").arg(ms));
        if (++checks == 3) apps->setFront(2);  // comes forward after a few checks
    });

    EXPECT_EQ(MacControl::openApp("chrome"), "Google Chrome is now frontmost.");
    EXPECT_EQ(apps->opened, QStringList{"Google Chrome"});
    // The third pause puts Chrome in front, so polling ends after 3 × 150 ms. The 400 ms wait
    // comes once, after that success.
    EXPECT_EQ(*log, (QStringList{"wait 150", "wait 150", "wait 150", "wait 400"}));
}

TEST_F(MacControlTest, OpenAppOfAShorterNameWaitsForTheInstalledAppsOwnName) {
    apps->apps = {{1, "Finder", "", {}, true}};
    apps->frontPid = 1;
    // The typed name differs from the installed one. The resolved name has to serve for the
    // opening, the polling and the answer, since the app that appears is called "Firefox ESR".
    apps->installedNames = {{"Firefox", "Firefox ESR"}};
    apps->onOpen = [&](const QString&) {
        apps->apps.push_back({3, "Firefox ESR", "firefox-esr", {}, true});
        apps->frontPid = 3;
        return std::nullopt;
    };
    EXPECT_EQ(MacControl::openApp("Firefox"), "Firefox ESR is now frontmost.");
    EXPECT_EQ(apps->opened, QStringList{"Firefox ESR"});
}

// A splash or helper window can be in front, under the app's name, before the app has a window
// the listing shows: the answer waits until the app it names can be found.
TEST_F(MacControlTest, OpenAppAnswersOnceTheFrontAppIsListed) {
    apps->apps = {{1, "Finder", "", {}, true}, {5, "Thunderbird", "thunderbird", {}, false}};
    apps->frontPid = 5;
    int checks = 0;
    MacControl::setPause([&](int ms) {
        log->append(QString("wait %1").arg(ms));
        // Index 1 is Thunderbird. Being regular is what lets runningApp find it, so this third
        // pause ends the polling.
        if (++checks == 3) apps->apps[1].regular = true;
    });
    EXPECT_EQ(MacControl::openApp("Thunderbird"), "Thunderbird is now frontmost.");
    EXPECT_EQ(*log, (QStringList{"wait 150", "wait 150", "wait 150", "wait 400"}));
    ASSERT_TRUE(MacControl::runningApp("Thunderbird"));
}

TEST_F(MacControlTest, OpenAppReportsAnAppThatStaysBehind) {
    apps->apps = {{1, "Finder", "", {}, true}};
    apps->frontPid = 1;
    EXPECT_EQ(MacControl::openApp("Slack"), "Opened Slack, but it didn't come to the front; check with list_apps.");
    // Thirty waits of 150 ms make 4.5 seconds before giving up. The 400 ms wait is missing because
    // the app didn't come forward, and the outcome is an ordinary answer, not an error.
    EXPECT_EQ(log->size(), 30);
    EXPECT_EQ(log->count("wait 150"), 30);
}

TEST_F(MacControlTest, OpenAppOfBlankNameBringsTheFrontAppForward) {
    apps->apps = {{1, "Finder", "", {}, true}};
    apps->frontPid = 1;
    EXPECT_EQ(MacControl::openApp("   "), "Finder is now frontmost.");
    EXPECT_EQ(apps->opened, QStringList{"Finder"});
}

TEST_F(MacControlTest, OpenAppFailuresQuoteTheReason) {
    // A string from the opener is the reason for a failure, nullopt means success. The newline at
    // its end must not show up in the error.
    apps->onOpen = [](const QString& name) { return QString("Unable to find application named '%1'\n").arg(name); };
    EXPECT_EQ(errorOf([] { MacControl::openApp("Nope"); }), "Couldn't open Nope: Unable to find application named 'Nope'");

    apps->reason = "Running apps aren't available on this system (no X display).";
    EXPECT_EQ(errorOf([] { MacControl::openApp("Nope"); }),
              "Couldn't open Nope: Running apps aren't available on this system (no X display).");
    // Only the first attempt reached the opener: when the app list itself is unavailable, openApp
    // stops before trying to open anything.
    EXPECT_EQ(apps->opened.size(), 1);
}

}  // namespace
}  // namespace pellora::testing
