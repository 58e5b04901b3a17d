// The notch panel's state machine on a manual clock: opening, closing and their races, modes,
// approvals, typing on the dashboard, paste, the peek and the scale.
#include "dashboard/DashboardHeader.h"
#include "dashboard/DashboardView.h"
#include "dashboard/Favorites.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/Phonograph.h"
#include "dashboard/Shelf.h"
#include "launcher/LauncherView.h"
#include "launcher/PromptBlock.h"
#include "launcher/PromptHistory.h"
#include "tasks/Approvals.h"
#include "fakes/FakeWindowEffects.h"
#include "support/OnScreen.h"
#include "support/RenderToPng.h"
#include "ui/Spinner.h"
#include "IslandFixture.h"
#include "LostPixels.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <cmath>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class LauncherPanelTest : public testing::IslandTest {
protected:
    void SetUp() override {
        IslandTest::SetUp();
        panel = std::make_unique<LauncherPanel>();
        m_pointer->location = QPoint(700, 400);
    }
    void TearDown() override {
        panel.reset();
        IslandTest::TearDown();
    }
    LauncherModel& model() { return panel->model(); }
    void open(NotchMode mode, bool byHover) {
        panel->present(mode, byHover);
        clock().runDue();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QGuiApplication::sendEvent(panel->windowHandle(), &press);
        QGuiApplication::sendEvent(panel->windowHandle(), &release);
    }
    QWidget* focused() { return panel->focusWidget(); }
    PromptField* field() { return panel->launcherView()->promptBlock()->field(); }
    // The approvals hooks the application shell installs.
    void wireApprovals() {
        Approvals::shared().onShow = [this] { panel->present(NotchMode::approval, true); };
        Approvals::shared().onEmpty = [this] {
            if (model().mode() == NotchMode::approval) panel->dismiss();
        };
    }

    std::unique_ptr<LauncherPanel> panel;
};

TEST_F(LauncherPanelTest, OpensFreshOnTheScreenUnderThePointerAndExpandsOnTheNextTurn) {
    ScreenInfo second;
    second.frame = QRectF(1440, 0, 1920, 1080);
    second.visibleFrame = second.frame.adjusted(0, 30, 0, 0);
    setScreens({mainScreen(), second});
    m_pointer->location = QPoint(2000, 500);
    model().setText("old");
    model().setStatus("old status");
    model().setIsError(true);
    model().setBusy(true);
    model().setLibrary(true);
    model().appendExchange({"q", "a"});
    model().setPeek(true);

    panel->present(NotchMode::launcher, false);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(model().expanded());  // not before the next turn
    EXPECT_EQ(model().text(), "");
    EXPECT_EQ(model().status(), "");
    EXPECT_FALSE(model().isError());
    EXPECT_FALSE(model().busy());
    EXPECT_FALSE(model().library());
    EXPECT_TRUE(model().thread().empty());
    EXPECT_TRUE(model().peek());  // kept
    EXPECT_FALSE(model().openedByHover);
    EXPECT_FALSE(panel->ignoresMouse());
    EXPECT_EQ(model().notch(), QSizeF(190, 30));
    // Below the screen's 30-point top panel, which stays uncovered.
    EXPECT_EQ(panel->geometry(), QRect(1440 + 960 - 410, 30, 820, 30 + 250 + 36));
    clock().runDue();
    EXPECT_TRUE(model().expanded());
    EXPECT_EQ(focused(), field());  // the launcher takes the keyboard

    // No screen holds the pointer: the main screen.
    panel->hide();
    model().setExpanded(false);
    m_pointer->location = QPoint(-5000, -5000);
    open(NotchMode::dashboard, true);
    EXPECT_EQ(panel->geometry().x(), 720 - 410);
    EXPECT_TRUE(model().openedByHover);
}

// With a compositing manager the translucent panel shows the island's shadow and only the island
// takes clicks; without one the mask cuts out the island alone, as a window without translucency
// would otherwise show black around it. Both forms go to review/island-shadow-*.png.
TEST_F(LauncherPanelTest, TheShadowShowsWithACompositorAndTheMaskStaysWithoutOne) {
    auto effects = std::make_shared<fakes::FakeWindowEffects>();
    auto services = platform::services();
    services.windowEffects = effects;
    platform::install(services);
    for (const bool composited : {true, false}) {
        SCOPED_TRACE(composited ? "compositor" : "none");
        effects->composited = composited;
        open(NotchMode::launcher, false);
        model().setStatus("A status line below the prompt, to give the island some height.");
        panel->launcherView()->remeasure();
        panel->launcherView()->finishAnimation();
        EXPECT_EQ(panel->composited(), composited);
        EXPECT_EQ(panel->launcherView()->drawsShadow(), composited);

        const QRectF island = panel->launcherView()->displayedFrame();
        const QPoint inside(int(island.center().x()), int(island.top()) + 4);  // the band of the notch
        const QPoint below(int(island.center().x()), int(island.bottom()) + 8);
        // What the screen shows: the drawing, cut by the mask where there is one (rendering a
        // masked widget would otherwise move the mask's corner to the image's).
        QImage drawing(panel->size(), QImage::Format_ARGB32_Premultiplied);
        drawing.fill(Qt::transparent);
        QPainter d(&drawing);
        panel->render(&d, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::IgnoreMask);
        d.end();
        QImage screen(drawing.size(), QImage::Format_ARGB32_Premultiplied);
        screen.fill(QColor(60, 64, 72));
        QPainter p(&screen);
        if (!panel->mask().isEmpty()) p.setClipRegion(panel->mask());
        p.drawImage(0, 0, drawing);
        p.end();
        EXPECT_FALSE(testing::savePng(screen, composited ? "island-shadow-composited" : "island-shadow-masked").isEmpty());

        EXPECT_EQ(screen.pixelColor(inside), QColor(Qt::black));
        if (composited) {
            EXPECT_TRUE(panel->mask().isEmpty());
            EXPECT_LT(screen.pixelColor(below).value(), QColor(60, 64, 72).value());  // in the shadow
            ASSERT_TRUE(effects->inputRegion);
            EXPECT_TRUE(effects->inputRegion->contains(inside));
            EXPECT_FALSE(effects->inputRegion->contains(below));
        } else {
            EXPECT_TRUE(panel->mask().contains(inside));
            EXPECT_FALSE(panel->mask().contains(below));
            EXPECT_EQ(screen.pixelColor(below), QColor(60, 64, 72));
            EXPECT_FALSE(effects->inputRegion);
        }
        panel->dismiss();
        advance(0.4);
    }
}

TEST_F(LauncherPanelTest, DismissHidesAfterTheAnimationUnlessReopenedMeanwhile) {
    open(NotchMode::launcher, false);
    panel->dismiss();
    EXPECT_FALSE(model().expanded());
    EXPECT_TRUE(panel->isVisible());
    advance(0.34);
    EXPECT_TRUE(panel->isVisible());
    advance(0.02);
    EXPECT_FALSE(panel->isVisible());

    // dismiss, then present within 0.35 s: the pending hide loses.
    open(NotchMode::launcher, false);
    panel->dismiss();
    advance(0.2);
    panel->present(NotchMode::dashboard, true);
    clock().runDue();
    advance(0.5);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(model().expanded());
    EXPECT_EQ(model().mode(), NotchMode::dashboard);

    // Presented in the same turn of the loop as the hide falls due, before the island has opened
    // again: the panel stays and opens (it was left hidden with the island open).
    clock().after(std::chrono::milliseconds(350), panel.get(), [&] { panel->present(NotchMode::dashboard, true); });
    panel->dismiss();
    advance(0.35);
    advance(0.5);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(model().expanded());

    // A hidden panel ignores dismiss.
    panel->hide();
    panel->dismiss();
    EXPECT_TRUE(model().expanded());
    advance(1.0);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(LauncherPanelTest, PresentWhileOpenOnlySwitchesTheMode) {
    open(NotchMode::dashboard, true);
    EXPECT_EQ(NowPlaying::shared().pollInterval(), 1.0);
    model().setText("kept");
    const QRect frame = panel->geometry();
    setScreens({});  // a fresh opening would fail to place it; a switch does not look
    panel->present(NotchMode::launcher, false);
    EXPECT_EQ(model().mode(), NotchMode::launcher);
    EXPECT_EQ(model().text(), "kept");
    EXPECT_TRUE(model().openedByHover);  // stays as it was
    EXPECT_EQ(panel->geometry(), frame);
    EXPECT_EQ(NowPlaying::shared().pollInterval(), std::nullopt);  // idle, and no notch to peek beside
    clock().runDue();
    EXPECT_EQ(focused(), field());  // focused on the next turn

    Settings::shared().d().set("notchPeek", false);
    panel->present(NotchMode::approval, true);
    EXPECT_EQ(NowPlaying::shared().pollInterval(), std::nullopt);
}

TEST_F(LauncherPanelTest, EscapeOnAnApprovalDeclinesItAndKeepsTheIsland) {
    wireApprovals();
    QList<bool> replies;
    auto& approvals = Approvals::shared();
    approvals.ask("First?", "", {}, {}, {}, "Allow", [&](bool a) { replies << a; });
    approvals.ask("Second?", "", {}, {}, {}, "Allow", [&](bool a) { replies << a; });
    clock().runDue();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(model().mode(), NotchMode::approval);
    EXPECT_TRUE(model().openedByHover);

    key(Qt::Key_Escape);
    EXPECT_EQ(replies, QList<bool>{false});
    EXPECT_TRUE(model().expanded());
    advance(1.0);
    EXPECT_TRUE(panel->isVisible());

    // The last answer empties the queue, and onEmpty closes the island.
    panel->dismiss();
    EXPECT_EQ(replies, (QList<bool>{false, false}));
    EXPECT_FALSE(model().expanded());
    advance(0.35);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(LauncherPanelTest, PendingApprovalsReopenTheIslandWhenItCloses) {
    wireApprovals();
    open(NotchMode::launcher, false);
    Approvals::shared().onShow = nullptr;  // arrives while the launcher is busy
    Approvals::shared().ask("Waiting?", "", {}, {}, {}, "Allow", [](bool) {});
    panel->dismiss();
    advance(0.34);
    EXPECT_EQ(model().mode(), NotchMode::launcher);
    // Ordered out at 0.35 s, then reopened on the next turn.
    advance(0.01);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(model().mode(), NotchMode::approval);
    EXPECT_TRUE(model().openedByHover);
}

TEST_F(LauncherPanelTest, TypingOnTheDashboardOpensTheLauncherWithThatCharacter) {
    open(NotchMode::dashboard, false);
    advance(0.2);
    key(Qt::Key_Up);  // arrows, function keys and Control never start the launcher
    key(Qt::Key_F5);
    key(Qt::Key_H, Qt::ControlModifier, "\x08");
    key(Qt::Key_H, Qt::MetaModifier, "h");
    EXPECT_EQ(model().mode(), NotchMode::dashboard);

    key(Qt::Key_H, Qt::NoModifier, "h");
    EXPECT_EQ(model().mode(), NotchMode::launcher);
    EXPECT_EQ(model().text(), "h");
    clock().runDue();
    EXPECT_EQ(focused(), field());
    advance(0.05);
    EXPECT_EQ(field()->text(), "h");
    EXPECT_EQ(field()->cursorPosition(), 1);
    EXPECT_FALSE(field()->hasSelectedText());
    // Further keys go to the field itself.
    key(Qt::Key_I, Qt::NoModifier, "i");
    EXPECT_EQ(model().text(), "hi");
}

TEST_F(LauncherPanelTest, TypingInALauncherWhoseFieldLostTheFocusAppends) {
    open(NotchMode::launcher, false);
    model().setText("ab");
    panel->setFocus();
    key(Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_EQ(model().text(), "abc");
}

TEST_F(LauncherPanelTest, TabAndArrowsInTheLauncherField) {
    PromptHistory::shared().add("earlier prompt");
    open(NotchMode::launcher, false);
    QTest::keyClicks(field(), "@op");
    key(Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_EQ(model().text(), "@open ");
    key(Qt::Key_Up);
    EXPECT_EQ(model().text(), "earlier prompt");
    key(Qt::Key_Down);
    EXPECT_EQ(model().text(), "@open ");
}

TEST_F(LauncherPanelTest, ReturnSubmitsThroughTheHistoryAndEscapeDismisses) {
    QStringList submitted;
    int dismissed = 0;
    model().onSubmit = [&](const QString& t) { submitted << t; };
    model().onDismiss = [&] { ++dismissed; };
    open(NotchMode::launcher, false);
    QTest::keyClicks(field(), "  what time is it ");
    key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(submitted, QStringList{"  what time is it "});
    EXPECT_EQ(PromptHistory::shared().items(), QStringList{"what time is it"});
    key(Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    // While busy the field cannot be edited.
    model().setBusy(true);
    EXPECT_FALSE(field()->isEnabled());
    EXPECT_TRUE(panel->launcherView()->promptBlock()->spinner()->isVisibleTo(panel.get()));
}

// The menus show Ctrl+, for Preferences; it works from the launcher's field as well.
TEST_F(LauncherPanelTest, CtrlCommaInTheLauncherOpensPreferences) {
    int settings = 0;
    model().onOpenSettings = [&] { ++settings; };
    open(NotchMode::launcher, false);
    QTest::keyClicks(field(), "abc");
    key(Qt::Key_Comma, Qt::ControlModifier, ",");
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(model().text(), "abc");
}

TEST_F(LauncherPanelTest, PasteOnTheDashboardGoesToTheLibraryOrTheShelf) {
    open(NotchMode::dashboard, false);
    advance(0.2);
    auto* link = new QMimeData;
    link->setText("https://open.spotify.com/intl-de/playlist/37i9dQZF1DX?si=abc");
    QGuiApplication::clipboard()->setMimeData(link);
    key(Qt::Key_V, Qt::ControlModifier, "\x16");
    EXPECT_TRUE(model().library());
    ASSERT_EQ(Favorites::shared().items().size(), 1u);
    EXPECT_EQ(Favorites::shared().items()[0].value, "spotify:playlist:37i9dQZF1DX");
    EXPECT_EQ(Favorites::shared().items()[0].name, "Spotify playlist");

    model().setLibrary(false);
    auto* text = new QMimeData;
    text->setText("a note for later");
    QGuiApplication::clipboard()->setMimeData(text);
    key(Qt::Key_V, Qt::ControlModifier, "\x16");
    Shelf::shared().waitForPendingWork();
    ASSERT_EQ(Shelf::shared().items().size(), 1u);
    EXPECT_TRUE(Shelf::shared().items()[0].fileName().startsWith("Pasted text "));
    EXPECT_FALSE(model().library());
}

TEST_F(LauncherPanelTest, PeekShowsOnANotchedScreenAndHidesAfterADelay) {
    ScreenInfo notched = mainScreen();
    notched.topInset = 32;
    notched.leftArea = QRectF(0, 0, 625, 32);
    notched.rightArea = QRectF(815, 0, 625, 32);
    NowPlaying::shared().setTrack(testing::song(true));

    panel->updatePeek();  // no notched screen: nothing
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(model().peek());

    setScreens({notched});
    panel->updatePeek();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(model().peek());
    EXPECT_TRUE(panel->ignoresMouse());
    EXPECT_EQ(model().notch(), QSizeF(190, 32));
    EXPECT_EQ(panel->peekWing(), 38);

    // Nothing playing: hidden 0.4 s later.
    NowPlaying::shared().setTrack(testing::song(false));
    panel->updatePeek();
    EXPECT_FALSE(model().peek());
    advance(0.39);
    EXPECT_TRUE(panel->isVisible());
    advance(0.02);
    EXPECT_FALSE(panel->isVisible());

    // Opening fresh while peeking takes the mouse again and keeps the peek flag.
    NowPlaying::shared().setTrack(testing::song(true));
    panel->updatePeek();
    open(NotchMode::launcher, false);
    EXPECT_FALSE(panel->ignoresMouse());
    EXPECT_TRUE(model().peek());
    EXPECT_EQ(panel->peekWing(), 0);
    panel->updatePeek();  // open: nothing
    EXPECT_TRUE(model().expanded());

    // The peek setting off: a peeking panel hides after 0.4 s.
    panel->dismiss();
    advance(0.35);
    EXPECT_TRUE(panel->isVisible());  // the peek came back after the hide
    Settings::shared().d().set("notchPeek", false);
    panel->updatePeek();
    advance(0.4);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(LauncherPanelTest, ScaleChangesReframeAndPreviewOpensTheDashboard) {
    Settings::shared().d().set("notchScale", 1.4);
    panel->notchScaleChanged(false);
    EXPECT_EQ(model().scale(), 1.4);
    EXPECT_FALSE(panel->isVisible());

    open(NotchMode::launcher, false);
    Settings::shared().d().set("notchScale", 0.8);
    panel->notchScaleChanged(false);
    EXPECT_EQ(panel->geometry().size(), QSize(676, 24 + 200 + 36));
    EXPECT_EQ(model().mode(), NotchMode::launcher);
    panel->notchScaleChanged(true);
    EXPECT_EQ(model().mode(), NotchMode::dashboard);
    EXPECT_FALSE(model().openedByHover);
}

// At every island size from 80 % to 140 % the island hangs whole from the middle of its panel,
// whether the size changed while it was open or it was opened afresh
// (review/island-dashboard-<scale>.png).
TEST_F(LauncherPanelTest, TheIslandIsCentredAndWholeAtEveryScale) {
    open(NotchMode::dashboard, false);
    for (const double scale : {0.8, 1.0, 1.15, 1.35, 1.4}) {
        for (const bool reopened : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << (reopened ? ", opened afresh" : ", while open"));
            Settings::shared().d().set("notchScale", scale);
            if (reopened) {
                panel->dismiss();
                advance(0.35);
                open(NotchMode::dashboard, false);
            } else {
                panel->notchScaleChanged(true);
                clock().runDue();
            }
            auto* view = panel->launcherView();
            view->finishAnimation();
            const QRect frame = panel->rect();
            const QRectF island = view->displayedFrame().translated(view->mapTo(panel.get(), QPoint(0, 0)));
            EXPECT_NEAR(island.center().x(), frame.width() / 2.0, 1);
            EXPECT_GE(island.left(), 0);
            EXPECT_LE(island.right(), frame.width());
            EXPECT_LE(island.bottom(), frame.height());
            EXPECT_NEAR(island.width(), 720 * scale + 28, 1);
            // The deck and the header's buttons lie inside the island.
            for (QWidget* part : std::initializer_list<QWidget*>{view->dashboardView(), view->dashboardHeader()}) {
                const QRect at(part->mapTo(panel.get(), QPoint(0, 0)), part->size());
                EXPECT_TRUE(island.toAlignedRect().adjusted(-1, -1, 1, 1).contains(at))
                    << part->metaObject()->className();
            }
            if (!reopened)
                // The view that fills the panel: the panel's own rendering would start at its mask.
                testing::renderToPng(*view, QStringLiteral("island-dashboard-%1").arg(int(std::lround(scale * 100))),
                                     QColor(90, 98, 112));
        }
    }
}

// The deck's label, drawn on its own, shows whenever the deck is drawn anew around it: where the
// window's pixels under it were lost (the island's mask left it out at the first drawing, when it
// opened), the deck's next drawing brings it back.
TEST_F(LauncherPanelTest, TheDecksLabelIsDrawnWheneverTheDeckIs) {
    open(NotchMode::dashboard, false);
    panel->launcherView()->finishAnimation();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    auto* deck = panel->launcherView()->dashboardView()->phonograph();
    QWidget* label = deck->findChild<QWidget*>();
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());

    const auto drawn = [&](QImage& shown) {
        shown = testing::onScreen(*label);
        return testing::largestDifference(shown, testing::drawnOnBlack(*label)) <= 1;
    };
    QImage shown;
    ASSERT_TRUE(testing::waitUntil([&] { return drawn(shown); }, 30000)) << "the label's first drawing";

    testing::losePixels(*label);
    deck->update();
    // However long a busy machine takes to draw; without the label's own drawing it stays black.
    const bool back = testing::waitUntil([&] { return drawn(shown); }, 30000);
    testing::savePng(shown.scaled(shown.size() * 4), "island-deck-label-on-screen");
    EXPECT_TRUE(back);
}

TEST_F(LauncherPanelTest, IslandRectFollowsTheMeasuredContent) {
    open(NotchMode::launcher, false);
    const double h = model().contentHeight;
    EXPECT_GT(h, 30);
    EXPECT_EQ(panel->islandRect(), QRectF(720 - 334, 0, 668, h + 24));
    model().setStatus("Thinking…");
    EXPECT_GT(model().contentHeight, h);
    model().appendExchange({"question", "answer"});
    EXPECT_GT(model().contentHeight, h + 40);
    panel->present(NotchMode::dashboard, true);
    EXPECT_EQ(panel->islandRect().width(), 748);
}

}  // namespace
}  // namespace pellora
