// The slices of apps: their store and persistence, adding apps, the "Apps" page, and opening a
// slice with its running apps' windows brought under the pointer.
#include "WheelFixture.h"

#include "core/Settings.h"
#include "ui/Toast.h"

#include <QFile>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

class WheelStoreTest : public WheelFixture {
protected:
    WheelStore& store() { return WheelStore::shared(); }

    static WheelSection slice(std::vector<WheelApp> apps) { return WheelSection{QUuid::createUuid(), std::move(apps)}; }
    QStringList titles(const WheelPage& page) {
        QStringList out;
        for (const auto& s : page.slotList) out << s.title;
        return out;
    }
};

TEST_F(WheelStoreTest, WithoutAppsThePageOffersToAddOne) {
    ASSERT_EQ(store().sections().size(), 6u);
    const WheelPage offered = store().appPage(true);
    EXPECT_EQ(offered.title, "Apps");
    EXPECT_FALSE(offered.list);
    ASSERT_EQ(offered.slotList.size(), 1u);
    EXPECT_EQ(offered.slotList[0].title, "Add an app");
    const auto* look = std::get_if<WheelSlot::Symbol>(&offered.slotList[0].look);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->name, "plus.circle.fill");
    EXPECT_EQ(look->label, "Add app");
    EXPECT_TRUE(store().appPage(false).slotList.empty());

    // Its slot asks for apps.
    int asked = 0;
    store().appChooser = [&] {
        ++asked;
        return QStringList{entry("files", "Files")};
    };
    offered.slotList[0].run();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(titles(store().appPage(true)), QStringList{"Files"});
}

TEST_F(WheelStoreTest, SliceTitles) {
    struct Case {
        std::vector<WheelApp> apps;
        const char* title;
    };
    const Case cases[] = {
        {{}, "Empty"},
        {{app("a")}, "A"},
        {{app("a"), app("b")}, "A + 1"},
        {{app("b"), app("a"), app("c")}, "B + 2"},
        {{WheelApp{"/nowhere/Old Editor.desktop", std::nullopt}}, "Old Editor"},  // named by its file
    };
    for (const auto& c : cases) EXPECT_EQ(WheelStore::title(slice(c.apps)), c.title);
}

TEST_F(WheelStoreTest, TheAppsPageSkipsEmptySlices) {
    store().setSections({slice({}), slice({app("b")}), slice({}), slice({app("a"), app("c")}), slice({})});
    const WheelPage page = store().appPage(true);
    EXPECT_EQ(titles(page), (QStringList{"B", "A + 1"}));
    const auto* look = std::get_if<WheelSlot::Apps>(&page.slotList[1].look);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->icons.size(), 2u);
    EXPECT_NE(page.slotList[0].id, store().appPage(true).slotList[0].id);  // every page makes new slots
}

TEST_F(WheelStoreTest, ThePickerFillsTheFirstEmptySlice) {
    QStringList chosen{entry("g")};
    store().appChooser = [&] { return chosen; };

    // An empty third slice takes the apps; a later empty one stays empty.
    store().setSections({slice({app("a")}), slice({app("b")}), slice({}), slice({app("c")}), slice({})});
    store().addFromPicker();
    EXPECT_EQ(store().sections()[2].apps, std::vector<WheelApp>{app("g")});
    EXPECT_TRUE(store().sections()[4].apps.empty());
    EXPECT_EQ(Toast::shared().model().text(), "Added to the wheel. Hold Alt to use it, or add more in Preferences.");

    // Five full slices: a sixth is made for them.
    store().setSections({slice({app("a")}), slice({app("b")}), slice({app("c")}), slice({app("d")}), slice({app("e")})});
    store().addFromPicker();
    ASSERT_EQ(store().sections().size(), 6u);
    EXPECT_EQ(store().sections()[5].apps, std::vector<WheelApp>{app("g")});

    // Six full slices: nothing changes and nothing is said.
    Toast::shared().model().set("", false, false);
    const auto full = store().sections();
    store().addFromPicker();
    EXPECT_EQ(store().sections(), full);
    EXPECT_EQ(Toast::shared().model().text(), "");

    // Cancelled, or nothing chosen was an app: no toast claims an app went in.
    store().setSections({slice({})});
    chosen = {};
    store().addFromPicker();
    chosen = {"/tmp/readme.txt"};
    store().addFromPicker();
    EXPECT_TRUE(store().sections()[0].apps.empty());
    EXPECT_EQ(Toast::shared().model().text(), "");
}

TEST_F(WheelStoreTest, OpensLastToFirstAndMovesOnlyAppsThatWereRunning) {
    WheelStore::open(slice({app("a"), app("b"), app("c")}));
    m_clock->runDue();
    EXPECT_EQ(m_running->openedEntries, (QStringList{entry("c"), entry("b"), entry("a")}));
    EXPECT_TRUE(m_running->windowCalls.isEmpty());

    // b runs with a 400 x 300 window elsewhere: it comes centred under the pointer at (700, 400).
    m_running->openedEntries.clear();
    m_running->apps.push_back({7, "B", "b", entry("b"), true});
    m_running->windows[7] = platform::AppWindow{70, QRectF(1000, 600, 400, 300), false, false};
    WheelStore::open(slice({app("a"), app("b")}));
    m_clock->runDue();
    EXPECT_EQ(m_running->openedEntries, (QStringList{entry("b"), entry("a")}));
    EXPECT_EQ(m_running->windowCalls, (QStringList{"move 70 to 500,250", "raise 70"}));
}

TEST_F(WheelStoreTest, AnAppThatCantOpenIsSaidAndTheRestStillOpen) {
    Toast::shared().model().set("", false, false);
    m_running->openErrors[entry("b")] = "B runs in a terminal; open it from a terminal instead.";
    WheelStore::open(slice({app("a"), app("b"), app("c")}));
    m_clock->runDue();
    EXPECT_EQ(m_running->openedEntries, (QStringList{entry("c"), entry("b"), entry("a")}));
    EXPECT_EQ(Toast::shared().model().text(), "B runs in a terminal; open it from a terminal instead.");
    EXPECT_TRUE(Toast::shared().model().error());
}

TEST_F(WheelStoreTest, BringingAWindowToThePointer) {
    m_running->apps.push_back({7, "B", "b", entry("b"), true});
    struct Case {
        const char* what;
        std::optional<platform::AppWindow> window;
        QPoint pointer;
        QStringList calls;
    };
    const Case cases[] = {
        {"minimised: restored, then moved", platform::AppWindow{70, QRectF(0, 0, 400, 300), false, true}, {700, 400},
         {"restore 70", "move 70 to 500,250", "raise 70"}},
        {"full screen: left alone", platform::AppWindow{70, QRectF(0, 0, 1440, 900), true, false}, {700, 400}, {}},
        {"bottom right: against the edges", platform::AppWindow{70, QRectF(0, 0, 400, 300), false, false}, {1430, 890},
         {"move 70 to 1040,600", "raise 70"}},
        {"taller than the screen: at the top", platform::AppWindow{70, QRectF(0, 0, 400, 1000), false, false},
         {700, 400}, {"move 70 to 500,24", "raise 70"}},
        {"no window: looked for four times", std::nullopt, {700, 400}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_running->windowCalls.clear();
        m_running->windowLookups = 0;
        m_running->windows.clear();
        if (c.window) m_running->windows[7] = *c.window;
        m_pointer->location = c.pointer;
        WheelStore::open(slice({app("b")}));
        advance(1);
        EXPECT_EQ(m_running->windowCalls, c.calls);
        if (!c.window) {
            EXPECT_EQ(m_running->windowLookups, 4);
        }
    }
}

}  // namespace
}  // namespace pellora::testing
