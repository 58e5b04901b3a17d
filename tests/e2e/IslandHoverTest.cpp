// The island opened by hovering, in the real program among real desktop programs: the pointer at
// a maximized Chromium's tabs opens nothing and at the screen's edge row it opens the dashboard;
// under tint2 along the top, the edge row over the panel opens it below the panel; on a desktop
// without a tray, the header's menu opened on a hover-opened dashboard stays as the pointer moves
// down into it, and its Preferences… and Quit are reached that way.
#include "EndToEndFixture.h"
#include "support/SkipOrFail.h"

#include <QStandardPaths>

#include <unistd.h>

namespace pellora {
namespace {

using e2e::EndToEndTest;

class IslandHoverTest : public EndToEndTest {
protected:
    QPoint screenCentreTop() const {
        return {DisplayWidth(m_x, DefaultScreen(m_x)) / 2, 0};
    }
    void moveTo(QPoint p) {
        XTestFakeMotionEvent(m_x, -1, p.x(), p.y(), 0);
        XSync(m_x, False);
    }
    // Long enough for the dwell (0.12 s) several times over: what hasn't opened by then won't.
    static void restAWhile() { testing::waitUntil([] { return false; }, 1000); }
    static bool hoverDashboard(const json::Json& s) {
        const auto p = field(s, "panel");
        return p.value("visible", false) && p.value("expanded", false) && p.value("mode", "") == "dashboard";
    }
    // The same, grown to its size.
    static bool settledDashboard(const json::Json& s) {
        return hoverDashboard(s) && field(s, "panel").value("settled", false);
    }
    // The managed window whose class is `name`, with its frame on the root.
    std::optional<QRect> managedWindow(const char* name) const {
        const auto windows = rootProperty("_NET_CLIENT_LIST", XA_WINDOW);
        std::optional<QRect> found;
        for (const ::Window w : windows) {
            if (found) break;
            XClassHint hint{};
            if (!XGetClassHint(m_x, w, &hint)) continue;
            if (hint.res_class && QByteArray(hint.res_class).compare(name, Qt::CaseInsensitive) == 0) {
                XWindowAttributes a{};
                ::Window child = 0;
                int x = 0, y = 0;
                if (XGetWindowAttributes(m_x, w, &a) && a.map_state == IsViewable &&
                    XTranslateCoordinates(m_x, w, DefaultRootWindow(m_x), 0, 0, &x, &y, &child))
                    found = QRect(x, y, a.width, a.height);
            }
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        return found;
    }

};

TEST_F(IslandHoverTest, AtAMaximizedBrowsersTabsNothingOpensAndAtTheEdgeRowTheDashboardDoes) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "needs chromium (scripts/packages-test.txt)";
    QStringList arguments = {"--user-data-dir=" + m_home.path() + "/chromium", "--no-first-run",
                             "--no-default-browser-check", "--password-store=basic", "--disable-gpu",
                             "--start-maximized", "about:blank"};
    if (::geteuid() == 0) arguments << "--no-sandbox";  // it refuses to run as root otherwise
    startProgram(chromium, arguments);
    const int width = DisplayWidth(m_x, DefaultScreen(m_x));
    // Maximized, its tab strip at the screen's top edge.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            const auto frame = managedWindow("chromium");
            return frame && frame->top() == 0 && frame->width() == width;
        },
        60000));
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());

    // Reaching for a tab in the middle of the strip.
    moveTo(screenCentreTop() + QPoint(0, 40));
    moveTo(screenCentreTop() + QPoint(0, 15));
    restAWhile();
    EXPECT_FALSE(panel().value("visible", true)) << state().dump();
    screenshot("e2e-browser-tabs");

    // Pushed to the edge row: the dashboard opens over the browser.
    moveTo(screenCentreTop());
    ASSERT_TRUE(waitFor(settledDashboard)) << state().dump();
    screenshot("e2e-browser-dashboard");
}

TEST_F(IslandHoverTest, UnderATopPanelTheEdgeRowOverThePanelOpensTheDashboardBelowIt) {
    const QString tint2 = QStandardPaths::findExecutable("tint2");
    if (tint2.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "needs tint2 (scripts/packages-test.txt)";
    // A dark panel 32 px high along the top that reserves its edge, with a clock and a tray.
    const QString config = m_home.path() + "/tint2rc";
    write(config, "panel_items = TSC\n"
                  "panel_position = top center horizontal\n"
                  "panel_size = 100% 32\n"
                  "panel_layer = top\n"
                  "strut_policy = follow_size\n"
                  "panel_background_id = 0\n"
                  "time1_format = %H:%M\n");
    startProgram(tint2, {"-c", config});
    ASSERT_TRUE(testing::waitUntil([&] { return workAreaTop() == 32; }, 30000)) << workAreaTop();
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());

    // Over the panel, as when reaching for its clock or a task: nothing opens.
    moveTo(screenCentreTop() + QPoint(0, 16));
    restAWhile();
    EXPECT_FALSE(panel().value("visible", true)) << state().dump();

    moveTo(screenCentreTop());
    ASSERT_TRUE(waitFor(settledDashboard)) << state().dump();
    const auto island = panel()["island"];
    EXPECT_EQ(island[1].get<int>(), 32) << state().dump();
    // Down across the panel into the island: it stays.
    moveTo(screenCentreTop() + QPoint(0, 16));
    moveTo(screenCentreTop() + QPoint(0, 32 + 60));
    restAWhile();
    EXPECT_TRUE(hoverDashboard(state())) << state().dump();
    screenshot("e2e-top-panel-dashboard");
}

// The test session runs no tray host: the status menu opens from the dashboard's header.
TEST_F(IslandHoverTest, TheHeaderMenuOfAHoverOpenedDashboardStaysAsThePointerMovesIntoIt) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    QProcess& app = *m_processes.front();
    QPoint button;
    // Opens the dashboard by hover, then the header's menu from its button, whose tooltip shows
    // without a click.
    auto openTheHeaderMenu = [&] {
        moveTo(screenCentreTop() + QPoint(0, 300));
        moveTo(screenCentreTop());
        ASSERT_TRUE(waitFor([](const json::Json& s) {
            return settledDashboard(s) &&
                   field(s, "panel").value("header", json::Json::object()).contains("Pellora menu");
        })) << state().dump();
        const auto at = panel()["header"]["Pellora menu"];
        button = QPoint(at[0].get<int>(), at[1].get<int>());
        moveTo(button - QPoint(2, 0));
        moveTo(button);
        EXPECT_TRUE(waitFor([](const json::Json& s) { return s.value("toolTip", "") == "Pellora menu"; }))
            << state().dump();
        click(button.x(), button.y());
        ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "menu").value("visible", false); }))
            << state().dump();
    };
    // Down into the menu to an item, as a hand moves, resting there past the island's grace.
    auto reach = [&](const char* item) {
        const auto at = field(state(), "menu")["items"][item];
        ASSERT_EQ(at.size(), 2u) << state().dump();
        const QPoint target(at[0].get<int>(), at[1].get<int>());
        for (int step = 1; step <= 4; ++step) moveTo(button + (target - button) * step / 4);
        restAWhile();
        const auto s = state();
        ASSERT_TRUE(field(s, "menu").value("visible", false)) << s.dump();
        ASSERT_TRUE(hoverDashboard(s)) << s.dump();
    };

    ASSERT_NO_FATAL_FAILURE(openTheHeaderMenu());
    ASSERT_NO_FATAL_FAILURE(reach("Preferences\u2026"));
    screenshot("e2e-header-menu");
    pick("Preferences\u2026");
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "preferences").value("visible", false); }))
        << state().dump();

    ASSERT_NO_FATAL_FAILURE(openTheHeaderMenu());
    ASSERT_NO_FATAL_FAILURE(reach("Quit"));
    pick("Quit");
    ASSERT_TRUE(app.waitForFinished(e2e::kWaitMs)) << state().dump();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

}  // namespace
}  // namespace pellora
