// The Option-hold trigger's state machine on a manual clock, with fake session input, key
// capture, pointer and file manager.
#include "WheelFixture.h"

#include "core/Settings.h"
#include "ui/Toast.h"
#include "wheels/WheelMetrics.h"
#include "wheels/WheelPanel.h"
#include "wheels/WheelTrigger.h"

#include <QThread>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

using Phase = WheelTrigger::Phase;
constexpr std::uint64_t kOption = platform::SyntheticInput::option;
constexpr std::uint64_t kCommand = platform::SyntheticInput::command;
constexpr double kTick = 1.0 / 60;

class WheelTriggerTest : public WheelFixture {
protected:
    void SetUp() override {
        WheelFixture::SetUp();
        WheelStore::shared().appChooser = [this] {
            ++m_chooses;
            return QStringList();
        };
        m_trigger = std::make_unique<WheelTrigger>();
        m_trigger->start();
    }
    void TearDown() override {
        m_trigger.reset();
        WheelFixture::TearDown();
    }

    WheelTrigger& trigger() { return *m_trigger; }
    WheelModel& model() { return m_trigger->model(); }
    bool panelShown() const { return m_trigger->panel() && m_trigger->panel()->isVisible(); }
    QStringList pageTitles() {
        QStringList out;
        for (const auto& p : model().pages()) out << p.title;
        return out;
    }

    // Holds Option alone until the wheel is open.
    void open() {
        m_input->pressOption();
        deliverSelection();
        advance(WheelTrigger::kHold);
        ASSERT_EQ(trigger().phase(), Phase::open);
    }
    // Holds Option alone with the file manager in front and these files picked in it.
    void openWithFiles(const QStringList& paths) {
        std::vector<QUrl> files;
        for (const QString& p : paths) files.push_back(QUrl::fromLocalFile(p));
        m_selection->frontmost = true;
        m_selection->setFiles(files);
        m_input->pressOption();
        deliverSelection();
        advance(WheelTrigger::kHold);
    }
    // Presses Option with the file manager in front and the file picked, its reading held back.
    void pressWithASlowSelection(const QString& path) {
        smart_wheel::install(fakeConversions());
        m_selection->frontmost = true;
        m_selection->setFiles({QUrl::fromLocalFile(path)});
        m_selection->holdReads = true;
        m_input->pressOption();
    }
    void releaseOption() {
        m_input->flags = 0;
        advance(kTick);
    }
    // Moves the pointer by (dx, dy) from where the wheel opened, y up, and lets a tick see it.
    void pointAt(double dx, double dy) {
        m_pointer->location = QPoint(700 + int(dx), 400 - int(dy));
        advance(kTick);
    }

    std::unique_ptr<WheelTrigger> m_trigger;
    int m_chooses = 0;
};

TEST_F(WheelTriggerTest, OpensAfterTheHoldAndPollsOnlyWhileOptionIsDown) {
    EXPECT_TRUE(trigger().started());
    EXPECT_FALSE(trigger().polling());
    advance(2);
    EXPECT_EQ(trigger().ticks(), 0);  // an idle session wakes nothing

    m_input->pressOption();
    EXPECT_TRUE(trigger().polling());
    EXPECT_EQ(trigger().phase(), Phase::waiting);
    deliverSelection();  // no file manager in front
    advance(0.17);
    EXPECT_EQ(trigger().phase(), Phase::waiting);
    EXPECT_FALSE(panelShown());
    advance(0.01);  // exactly the hold time
    EXPECT_EQ(trigger().phase(), Phase::open);
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(model().shown());
    EXPECT_EQ(trigger().frame(), QRectF(556, 356, 288, 288));  // centred on the pointer
    EXPECT_EQ(pageTitles(), QStringList{"Apps"});
    EXPECT_EQ(model().slotList().size(), 1u);  // no slices: the "Add an app" slot
    EXPECT_EQ(model().slotList().front().title, "Add an app");
    EXPECT_EQ(m_capture->starts, 1);

    releaseOption();
    EXPECT_EQ(trigger().phase(), Phase::idle);
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(model().shown());
    EXPECT_EQ(m_capture->stops, 1);
    EXPECT_EQ(m_chooses, 0);  // released in the dead zone: nothing ran
    m_clock->runDue();
    EXPECT_FALSE(trigger().polling());
    const int ticks = trigger().ticks();
    advance(1);
    EXPECT_EQ(trigger().ticks(), ticks);
}

TEST_F(WheelTriggerTest, ASessionThatCantReportOptionIsPolledAllTheTime) {
    m_trigger.reset();
    m_input->reportsOption = false;
    m_trigger = std::make_unique<WheelTrigger>();
    m_trigger->start();
    advance(0.1);
    EXPECT_GE(trigger().ticks(), 5);
    m_input->flags = kOption;
    advance(kTick);
    deliverSelection();
    advance(0.2);
    EXPECT_EQ(trigger().phase(), Phase::open);
}

TEST_F(WheelTriggerTest, OnlyOptionHeldAloneLongEnoughOpensIt) {
    // Pressed and released within the hold time.
    m_input->pressOption();
    advance(0.1);
    releaseOption();
    advance(0.2);
    EXPECT_EQ(trigger().phase(), Phase::idle);
    EXPECT_EQ(trigger().panel(), nullptr);

    // Command held with Option: never.
    m_input->flags = kCommand;
    m_input->pressOption();
    advance(1);
    EXPECT_EQ(trigger().phase(), Phase::idle);

    // Command let go while Option stays down: a new hold starts then.
    m_input->flags = kOption;
    advance(kTick);
    EXPECT_EQ(trigger().phase(), Phase::waiting);
    // Command added during the hold: back to idle without opening.
    advance(0.1);
    m_input->flags = kOption | kCommand;
    advance(0.2);
    EXPECT_EQ(trigger().phase(), Phase::idle);
    EXPECT_EQ(trigger().panel(), nullptr);

    // A mouse button held keeps a hold from starting.
    m_input->flags = 0;
    advance(kTick);
    m_input->buttonDown = true;
    m_input->pressOption();
    advance(0.3);
    EXPECT_EQ(trigger().phase(), Phase::idle);

    // Switched off: no openings.
    m_input->flags = 0;
    m_input->buttonDown = false;
    advance(kTick);
    Settings::shared().d().set("wheelEnabled", false);
    m_input->pressOption();
    advance(0.5);
    EXPECT_EQ(trigger().phase(), Phase::idle);
}

TEST_F(WheelTriggerTest, AKeyOrClickDuringTheHoldCancelsUntilEveryModifierIsUp) {
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "click" : "key");
        m_input->pressOption();
        advance(0.05);
        (click ? m_input->clicks : m_input->keys) += 1;  // Option used for a shortcut or a click
        advance(kTick);
        EXPECT_EQ(trigger().phase(), Phase::cancelled);
        advance(1);
        EXPECT_EQ(trigger().phase(), Phase::cancelled);
        EXPECT_EQ(trigger().panel(), nullptr);
        m_input->flags = kCommand;  // Option up, another modifier still down
        advance(kTick);
        EXPECT_EQ(trigger().phase(), Phase::cancelled);
        releaseOption();
        EXPECT_EQ(trigger().phase(), Phase::idle);
    }
    open();
}

TEST_F(WheelTriggerTest, ThePointerPicksASliceAndReleasingRunsIt) {
    addSlices({"a", "b", "c", "d"});
    m_running->apps.push_back({42, "B", "b", entry("b"), true});
    open();
    EXPECT_EQ(model().slotList().size(), 4u);
    EXPECT_EQ(model().slotList()[1].title, "B");

    pointAt(0, 20);  // still in the dead zone
    EXPECT_EQ(model().selected(), std::nullopt);
    pointAt(0, 50);
    EXPECT_EQ(model().selected(), 0);
    pointAt(50, 0);
    EXPECT_EQ(model().selected(), 1);
    pointAt(10, 0);  // back near the centre: nothing, once the pointer has moved
    EXPECT_EQ(model().selected(), std::nullopt);
    pointAt(40, -5);
    releaseOption();
    EXPECT_EQ(trigger().phase(), Phase::idle);
    EXPECT_FALSE(panelShown());
    m_clock->runDue();
    EXPECT_EQ(m_running->openedEntries, QStringList{entry("b")});
}

TEST_F(WheelTriggerTest, ReleasingInTheDeadZoneRunsNothing) {
    addSlices({"a", "b"});
    open();
    pointAt(15, 15);
    releaseOption();
    m_clock->runDue();
    EXPECT_TRUE(m_running->openedEntries.isEmpty());
}

TEST_F(WheelTriggerTest, ClicksAndOtherModifiersCloseAnOpenWheelWithoutRunning) {
    addSlices({"a"});
    for (const int way : {0, 1}) {
        SCOPED_TRACE(way);
        open();
        pointAt(0, 60);
        EXPECT_EQ(model().selected(), 0);
        if (way == 0) m_input->clicks += 1;
        else m_input->flags = kOption | platform::SyntheticInput::shift;
        advance(kTick);
        EXPECT_EQ(trigger().phase(), Phase::cancelled);
        EXPECT_FALSE(panelShown());
        EXPECT_EQ(model().selected(), std::nullopt);
        releaseOption();
        m_pointer->location = QPoint(700, 400);
    }
    m_clock->runDue();
    EXPECT_TRUE(m_running->openedEntries.isEmpty());
}

TEST_F(WheelTriggerTest, TheSelectionIsAwaitedAtMostSixTenthsOfASecond) {
    pressWithASlowSelection("/tmp/photo.jpg");
    advance(0.5);
    EXPECT_EQ(trigger().phase(), Phase::waiting);
    advance(0.1);
    EXPECT_EQ(trigger().phase(), Phase::open);
    EXPECT_EQ(pageTitles(), QStringList{"Apps"});
    EXPECT_EQ(model().subject(), std::nullopt);

    // The late answer is dropped.
    m_selection->release();
    deliverSelection();
    releaseOption();
    m_selection->frontmost = false;
    open();
    EXPECT_EQ(pageTitles(), QStringList{"Apps"});
}

TEST_F(WheelTriggerTest, ASelectionThatArrivesOpensTheSmartWheelAtTheNextTick) {
    pressWithASlowSelection("/tmp/photo.jpg");
    advance(0.25);
    m_selection->release();
    deliverSelection();
    EXPECT_EQ(trigger().phase(), Phase::waiting);
    advance(kTick);
    EXPECT_EQ(trigger().phase(), Phase::open);
    // No slice holds apps: the smart wheel's pages alone, about the one file.
    EXPECT_EQ(pageTitles(), (QStringList{"Convert", "Actions"}));
    EXPECT_EQ(model().subject(), "photo.jpg");
    releaseOption();

    // Two files and a slice: the apps first; an empty answer before the hold opens at the hold.
    addSlices({"a"});
    m_selection->holdReads = false;
    openWithFiles({"/tmp/a.jpg", "/tmp/b.pdf"});
    EXPECT_EQ(pageTitles(), (QStringList{"Apps", "Convert", "Actions"}));
    EXPECT_EQ(model().subject(), "2 files");
    releaseOption();

    openWithFiles({});
    EXPECT_EQ(trigger().phase(), Phase::open);
    EXPECT_EQ(pageTitles(), QStringList{"Apps"});
}

// The first wheel on a file may come before the formats are learnt: the trigger waits for them
// as long as for the selection, then shows a page in place of "Convert" that says so and the
// actions any file has, and fills both in where they are once the formats arrive. Option going
// down starts the learning; nothing waits for it.
TEST_F(WheelTriggerTest, FilePagesFillInWhenTheFormatsArriveAfterTheWheelOpened) {
    SmartWheelServices services = fakeConversions();
    bool learnt = false;
    int learnings = 0;
    std::vector<std::function<void()>> waiting;
    services.formatsReady = [&](QObject*, std::function<void()> then) {
        if (learnt) return true;
        ++learnings;
        if (then) waiting.push_back(std::move(then));
        return false;
    };
    smart_wheel::install(services);
    const auto slotTitles = [this](const QString& page) {
        QStringList out;
        for (const auto& p : model().pages())
            if (p.title == page)
                for (const auto& s : p.slotList) out << s.title;
        return out;
    };

    openWithFiles({"/tmp/photo.jpg"});
    EXPECT_GT(learnings, 0);
    EXPECT_EQ(trigger().phase(), Phase::waiting);
    advance(WheelTrigger::kSelectionWait - WheelTrigger::kHold);
    ASSERT_EQ(trigger().phase(), Phase::open);
    EXPECT_EQ(pageTitles(), (QStringList{"Formats", "Actions"}));
    EXPECT_EQ(slotTitles("Formats"), QStringList{"Looking up formats\u2026"});
    EXPECT_TRUE(model().pages().front().slotList.front().dimmed);
    EXPECT_EQ(slotTitles("Actions"), (QStringList{"Compress to ZIP", "Share", "Add to notch shelf", "Copy path"}));
    EXPECT_TRUE(m_capture->press(50, "`"));
    m_clock->runDue();
    ASSERT_EQ(model().page(), 1);

    learnt = true;
    ASSERT_FALSE(waiting.empty());
    for (const auto& then : waiting) then();
    EXPECT_EQ(pageTitles(), (QStringList{"Convert", "Actions"}));
    EXPECT_EQ(slotTitles("Convert"), (QStringList{"To PNG", "To TIFF"}));
    EXPECT_EQ(slotTitles("Actions"),
              (QStringList{"Compress to ZIP", "Half size", "Grayscale", "Share", "Add to notch shelf", "Copy path"}));
    EXPECT_EQ(model().page(), 1) << "still on the actions";
    EXPECT_TRUE(panelShown());
    releaseOption();

    // Left where the formats were being looked up, the wheel shows what it can convert to there.
    learnt = false;
    waiting.clear();
    openWithFiles({"/tmp/photo.jpg"});
    advance(WheelTrigger::kSelectionWait - WheelTrigger::kHold);
    ASSERT_EQ(pageTitles(), (QStringList{"Formats", "Actions"}));
    learnt = true;
    for (const auto& then : waiting) then();
    ASSERT_NE(model().currentPage(), nullptr);
    EXPECT_EQ(model().currentPage()->title, "Convert");
    releaseOption();

    // Known formats: the wheel opens at the hold, whole.
    waiting.clear();
    openWithFiles({"/tmp/photo.jpg"});
    EXPECT_EQ(trigger().phase(), Phase::open);
    EXPECT_EQ(slotTitles("Convert"), (QStringList{"To PNG", "To TIFF"}));
    EXPECT_TRUE(waiting.empty());
}

TEST_F(WheelTriggerTest, AnAnswerForAnEarlierPressIsIgnored) {
    pressWithASlowSelection("/tmp/old.jpg");
    advance(0.05);
    releaseOption();
    m_input->pressOption();  // a second read starts behind the first
    m_selection->release();  // the first answers now, for the old press
    QThread::msleep(20);
    QCoreApplication::processEvents();
    advance(0.3);
    EXPECT_EQ(trigger().phase(), Phase::waiting);  // still waiting for its own answer
    advance(0.3);
    EXPECT_EQ(pageTitles(), QStringList{"Apps"});
}

// Telling whether a file manager is in front may take reading every application's entry: it is
// asked with the files, off the main thread, and the wheel still opens at the hold, with or
// without the files' pages as the answer says.
TEST_F(WheelTriggerTest, WhetherAFileManagerIsInFrontIsAskedOffTheMainThread) {
    smart_wheel::install(fakeConversions());
    openWithFiles({"/tmp/photo.jpg"});
    EXPECT_EQ(trigger().phase(), Phase::open);
    EXPECT_EQ(pageTitles(), (QStringList{"Convert", "Actions"}));
    releaseOption();
    m_selection->frontmost = false;
    open();
    EXPECT_EQ(pageTitles(), QStringList{"Apps"});
    EXPECT_EQ(m_selection->frontChecksOnMainThread, 0);
}

TEST_F(WheelTriggerTest, NextPageKeysTurnPagesAroundThePointer) {
    smart_wheel::install(fakeConversions());
    addSlices({"a"});
    openWithFiles({"/tmp/photo.jpg"});
    ASSERT_EQ(pageTitles(), (QStringList{"Apps", "Convert", "Actions"}));

    m_pointer->location = QPoint(900, 300);
    EXPECT_TRUE(m_capture->press(50, "`"));
    m_clock->runDue();
    EXPECT_EQ(model().page(), 1);
    EXPECT_EQ(trigger().frame(), QRectF(756, 456, 288, 288));  // re-centred where the pointer is now
    EXPECT_TRUE(m_capture->press(50, "`", true));  // held: no further page
    EXPECT_TRUE(m_capture->release(50, "`"));
    m_clock->runDue();
    EXPECT_EQ(model().page(), 1);
    for (const int page : {2, 0}) {  // wrapping
        EXPECT_TRUE(m_capture->press(50));  // by position: whatever the layout types there
        m_clock->runDue();
        EXPECT_EQ(model().page(), page);
    }
    EXPECT_TRUE(m_capture->passed.empty());

    // Tab is the desktop's (Alt+Tab): it goes on and closes the wheel.
    EXPECT_FALSE(m_capture->press(48));
    m_clock->runDue();
    EXPECT_EQ(trigger().phase(), Phase::cancelled);
    EXPECT_EQ(m_capture->passed.size(), 1u);
    releaseOption();

    // One page: nothing to turn to.
    m_selection->frontmost = false;
    open();
    m_capture->press(50, "`");
    m_clock->runDue();
    EXPECT_EQ(model().page(), 0);
    EXPECT_EQ(trigger().phase(), Phase::open);
}

TEST_F(WheelTriggerTest, TypingFiltersAListAndPreselectsTheBestMatch) {
    smart_wheel::install(fakeConversions(8));  // seven targets: a list
    openWithFiles({"/tmp/photo.jpg"});
    ASSERT_TRUE(model().isList());
    EXPECT_EQ(trigger().frame(), QRectF(565, 500 + 36 - wheel_metrics::listHeight(7), 270, wheel_metrics::listHeight(7)));

    // Until the user turns to the wheel, a letter is the app's Alt+letter (its menu): it goes on,
    // the wheel closes and nothing runs.
    EXPECT_FALSE(m_capture->press(3, "f"));
    m_clock->runDue();
    EXPECT_EQ(trigger().phase(), Phase::cancelled);
    EXPECT_EQ(m_capture->passed.size(), 1u);
    releaseOption();
    m_clock->runDue();
    EXPECT_EQ(Toast::shared().model().text(), "");

    openWithFiles({"/tmp/photo.jpg"});
    const int chosen = m_capture->rechooses;
    pointAt(200, 0);  // out of the dead zone, beside the list
    EXPECT_EQ(m_capture->rechooses, chosen + 1);  // the letters are taken from now on
    EXPECT_TRUE(m_capture->press(35, "p"));
    EXPECT_TRUE(m_capture->release(35, "p"));
    m_clock->runDue();
    EXPECT_EQ(model().query(), "p");
    advance(kTick);
    EXPECT_EQ(model().selected(), 0);  // the best match, until the pointer points elsewhere
    EXPECT_EQ(model().slotList().front().title, "To PNG");
    // The panel keeps its header under the first point; only its height follows the matches.
    const double height = wheel_metrics::listHeight(int(model().slotList().size()));
    EXPECT_EQ(trigger().frame(), QRectF(565, 500 + 36 - height, 270, height));

    m_capture->press(51);  // Delete
    m_clock->runDue();
    EXPECT_EQ(model().query(), "");
    m_capture->press(51);
    m_clock->runDue();
    EXPECT_EQ(model().query(), "");
    for (const auto& [code, text] : std::vector<std::pair<int, QString>>{{17, "T"}, {31, "i"}, {3, "f"}}) {
        EXPECT_TRUE(m_capture->press(std::uint16_t(code), text));
        m_clock->runDue();
    }
    EXPECT_EQ(model().query(), "tif");  // Shift with T types t
    advance(kTick);
    releaseOption();
    m_clock->runDue();
    EXPECT_EQ(Toast::shared().model().text(), "Converting to TIFF isn't available yet.");

    // A comma is no typing: it closes the wheel and goes on to the app in front.
    openWithFiles({"/tmp/photo.jpg"});
    pointAt(200, 0);
    EXPECT_FALSE(m_capture->press(43, ","));
    m_clock->runDue();
    EXPECT_EQ(trigger().phase(), Phase::cancelled);
    EXPECT_EQ(m_capture->passed.size(), 2u);
}

TEST_F(WheelTriggerTest, TheLaunchersAltKeyIsLentToTheWheelWhileItShows) {
    smart_wheel::install(fakeConversions(8));
    int lent = 0, takenBack = 0;
    trigger().lendHotKey = [&]() -> std::optional<std::uint16_t> {
        ++lent;
        return 49;
    };
    trigger().takeBackHotKey = [&] { ++takenBack; };
    openWithFiles({"/tmp/photo.jpg"});
    EXPECT_EQ(lent, 1);
    EXPECT_EQ(takenBack, 0);
    pointAt(200, 0);
    for (const auto& [code, text] : std::vector<std::pair<int, QString>>{{35, "p"}, {49, " "}, {7, "x"}}) {
        EXPECT_TRUE(m_capture->press(std::uint16_t(code), text));
        m_clock->runDue();
    }
    EXPECT_EQ(model().query(), "p x");
    releaseOption();
    EXPECT_EQ(takenBack, 1);

    // Without a key capture nothing would take it: it is given back at once.
    m_capture->available = false;
    openWithFiles({"/tmp/photo.jpg"});
    EXPECT_EQ(lent, 2);
    EXPECT_EQ(takenBack, 2);
    releaseOption();
    EXPECT_EQ(takenBack, 2);
}

TEST_F(WheelTriggerTest, TheNextPageKeyTurnsPagesWhereTheDesktopHoldsIt) {
    smart_wheel::install(fakeConversions());
    m_capture->heldElsewhere = {50};
    openWithFiles({"/tmp/photo.jpg"});
    ASSERT_EQ(pageTitles(), (QStringList{"Convert", "Actions"}));
    EXPECT_FALSE(m_capture->press(50, "`"));  // went on to the desktop's shortcut
    m_clock->runDue();
    EXPECT_EQ(model().page(), 1);
    EXPECT_EQ(trigger().phase(), Phase::open);
    EXPECT_EQ(Toast::shared().model().text(), "Alt+` also reached the desktop, which has a shortcut of its own on it.");
    Toast::shared().model().set("seen", false, false);
    m_capture->press(50, "`", true);  // held
    m_capture->press(50, "`");
    m_clock->runDue();
    EXPECT_EQ(model().page(), 0);
    EXPECT_EQ(trigger().phase(), Phase::open);
    EXPECT_EQ(Toast::shared().model().text(), "seen");  // said once
}

TEST_F(WheelTriggerTest, TurningToAListPageTakesTheTypingKeysToo) {
    smart_wheel::install(fakeConversions(8));
    addSlices({"a"});
    openWithFiles({"/tmp/photo.jpg"});
    ASSERT_FALSE(model().isList());
    m_capture->press(50);
    m_clock->runDue();
    ASSERT_TRUE(model().isList());
    EXPECT_EQ(m_capture->rechooses, 1);  // the letters are chosen anew
    EXPECT_TRUE(m_capture->press(35, "p"));
    m_clock->runDue();
    EXPECT_EQ(model().query(), "p");
}

TEST_F(WheelTriggerTest, EscapeAndLettersOnARingCloseWithoutRunning) {
    addSlices({"a"});
    open();
    pointAt(0, 60);
    EXPECT_TRUE(m_capture->press(53));
    m_clock->runDue();
    EXPECT_EQ(trigger().phase(), Phase::cancelled);
    EXPECT_TRUE(m_capture->passed.empty());
    releaseOption();

    open();
    EXPECT_FALSE(m_capture->press(0, "a"));  // no typing on a ring
    EXPECT_FALSE(m_capture->press(51));      // nor deleting
    m_clock->runDue();
    EXPECT_EQ(trigger().phase(), Phase::cancelled);
    releaseOption();
    m_clock->runDue();
    EXPECT_TRUE(m_running->openedEntries.isEmpty());
}

TEST_F(WheelTriggerTest, WithoutKeyCaptureTheWatcherCountsNextPageKeys) {
    smart_wheel::install(fakeConversions());
    m_capture->available = false;
    m_input->graveDown = true;  // already held when the wheel opens: not a press
    openWithFiles({"/tmp/photo.jpg"});
    ASSERT_EQ(trigger().phase(), Phase::open);
    EXPECT_FALSE(trigger().keyCaptured());
    QThread::msleep(20);
    m_input->graveDown = false;
    QThread::msleep(20);

    // A press the watcher saw: the key counter moves, the next tick but one turns the page.
    const auto press = [&] {
        m_input->graveDown = true;
        QThread::msleep(20);
        m_input->keys += 1;
        advance(kTick);
        advance(kTick);
        m_input->graveDown = false;
        QThread::msleep(20);
    };
    press();
    EXPECT_EQ(model().page(), 1);
    EXPECT_EQ(Toast::shared().model().text(), "Alt+` also reached the app in front: the wheel couldn't take its keys.");
    EXPECT_TRUE(Toast::shared().model().error());
    Toast::shared().model().set("seen", false, false);
    press();
    EXPECT_EQ(model().page(), 0);
    EXPECT_EQ(Toast::shared().model().text(), "seen");  // warned once per run

    // Any other key closes the wheel.
    m_input->keys += 1;
    advance(kTick);
    advance(kTick);
    EXPECT_EQ(trigger().phase(), Phase::cancelled);
}

TEST_F(WheelTriggerTest, SwitchingTheWheelOffLeavesAnOpenWheelAlone) {
    addSlices({"a"});
    open();
    Settings::shared().d().set("wheelEnabled", false);
    pointAt(0, 60);
    EXPECT_EQ(model().selected(), 0);
    releaseOption();
    m_clock->runDue();
    EXPECT_EQ(m_running->openedEntries, QStringList{entry("a")});
}

}  // namespace
}  // namespace pellora::testing
