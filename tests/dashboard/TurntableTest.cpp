// The record views, the turntable's arm and the transport under it: sizes of the drawn disc, the
// record's angle on an injected clock, the arm's drag and what it toggles, the position bar
// extrapolated from the last poll, and turning frames shown from pictures the X server keeps.
// Renders go to review/record-*.png and review/turntable-*.png.
#include "dashboard/DashboardState.h"
#include "dashboard/DashboardView.h"
#include "dashboard/NotchPeekRecord.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/Phonograph.h"
#include "dashboard/DashboardButton.h"
#include "dashboard/Transport.h"
#include "dashboard/VinylRecord.h"
#include "fakes/ManualScheduler.h"
#include "platform/linux/X11WindowEffects.h"
#include "support/OnScreen.h"
#include "support/RenderToPng.h"
#include "support/TestPlatform.h"
#include "ui/LineLimitedLabel.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace pellora::testing {
namespace {

QImage cover() {
    QImage image(60, 40, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 60, 40);
    g.setColorAt(0, QColor(40, 120, 220));
    g.setColorAt(1, QColor(240, 200, 60));
    p.fillRect(image.rect(), g);
    return image;
}

Track track(bool playing, double position = 0, double duration = 0) {
    Track t;
    t.title = "Song";
    t.artist = "Artist";
    t.playing = playing;
    t.position = position;
    t.duration = duration;
    t.controllable = true;
    t.app.name = "Spotify";
    return t;
}

class TurntableTest : public PlatformTest {
protected:
    fakes::ManualScheduler& clock() { return *m_clock; }
    // The X server keeps pictures for the application's windows, as in the app.
    void keepPicturesOnTheDisplay() {
        platform::Services services = platform::services();
        services.windowEffects = std::make_shared<platform::linux_backend::X11WindowEffects>();
        platform::install(services);
    }
    fakes::ScopedManualScheduler m_clock;
};

TEST_F(TurntableTest, TheDiscsLinesHaveTheirFloors) {
    const struct {
        double size, groove, rim, hole;
    } cases[] = {{20, 0.4, 0.75, 2}, {120, 120.0 / 190, 4, 5.4}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(VinylRecord::grooveWidth(c.size), c.groove) << c.size;
        EXPECT_DOUBLE_EQ(VinylRecord::rimWidth(c.size), c.rim) << c.size;
        EXPECT_NEAR(VinylRecord::spindle(c.size), c.hole, 1e-9) << c.size;
    }
    EXPECT_EQ(kRecordDegreesPerSecond, 199.79999999999998);

    QImage image(260, 130, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(60, 64, 72));
    QPainter p(&image);
    VinylRecord{QImage(), 120, 0.38, false}.paint(p, QPointF(65, 65), 1.0);
    VinylRecord{cover(), 120, 0.6, true}.paint(p, QPointF(195, 65), 1.0);
    p.end();
    EXPECT_FALSE(savePng(image, "record-plain-and-cover").isEmpty());
    // The plain label's orange-red at the middle of its upper half.
    const QColor label = image.pixelColor(65, 65 - 14);
    EXPECT_GT(label.red(), 150);
    EXPECT_LT(label.green(), 100);
}

TEST_F(TurntableTest, ARecordKeepsItsAngleWhilePausedAndTurnsOnFromThere) {
    QWidget view;
    SpinningRecord spin(&view);
    spin.setShown(true);
    EXPECT_FALSE(spin.animating());  // made while not playing: no redraws
    clock().advanceSeconds(5);
    EXPECT_EQ(spin.angle(), 0);

    spin.setPlaying(true);
    EXPECT_TRUE(spin.animating());
    clock().advanceSeconds(2.5);
    spin.setPlaying(false);
    EXPECT_FALSE(spin.animating());
    EXPECT_NEAR(spin.angle(), 499.5, 1e-6);
    clock().advanceSeconds(10);
    EXPECT_NEAR(spin.angle(), 499.5, 1e-6);
    spin.setPlaying(true);
    clock().advanceSeconds(1);
    EXPECT_NEAR(spin.angle(), 499.5 + 199.8, 1e-6);

    spin.setShown(false);  // off screen: turning still counts, but nothing redraws
    EXPECT_FALSE(spin.animating());
    EXPECT_TRUE(spin.turning());
}

TEST_F(TurntableTest, ThePeekRecordTurnsOnlyWithAPlayingTrack) {
    NotchPeekRecord peek(NowPlaying::shared(), 24);
    EXPECT_FALSE(peek.spin().turning());
    // Its kept pictures show the record as drawn directly, corners clear.
    QImage direct(24, 24, QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    QPainter p(&direct);
    VinylRecord{NowPlaying::shared().artwork(), 24, 0.6, true}.paint(p, QPointF(12, 12), 1.0);
    p.end();
    EXPECT_EQ(renderWidget(peek), direct);
    NowPlaying::shared().setTrack(track(true));
    EXPECT_TRUE(peek.spin().turning());
    clock().advanceSeconds(0.3);
    NowPlaying::shared().setTrack(track(false));
    EXPECT_FALSE(peek.spin().turning());
    NowPlaying::shared().setTrack(std::nullopt);
    EXPECT_FALSE(peek.spin().turning());
    EXPECT_FALSE(peek.accessibleName().isEmpty());
}

// A pointer location at `degrees` about the pivot (0: straight right, 90: straight down).
QPointF around(double degrees, double radius = 60) {
    const double r = degrees * M_PI / 180;
    return Phonograph::kPivot + QPointF(std::cos(r), std::sin(r)) * radius;
}

TEST_F(TurntableTest, TheArmSetDownOnTheRecordPlaysAndLiftedOffPauses) {
    // The arm hangs straight down at 0°: its pointer angle is 90° plus the arm's angle.
    const struct {
        const char* what;
        bool playing;
        std::vector<double> moves;  // pointer angles
        bool toggles;
        double heldAt;  // the arm's angle before release
    } cases[] = {
        // Lowered counts only beyond 10 degrees.
        {"lowered just beyond 10 degrees", false, {90, 100.001}, true, 10.001},
        {"lowered to just under 10 degrees", false, {90, 99.999}, false, 9.999},
        {"lifted from a playing record to 10 or less", true, {90, 79.999}, true, 9.999},
        {"moved on the record, still on it", true, {90, 95}, false, 25},
        {"pulled far past the outer stop", false, {90, 170}, true, 32},
        {"pushed past the inner stop", false, {90, 40}, false, -4},
        // Across the line left of the pivot the angle jumps from 180 to -180: no jump of the arm.
        {"across the left of the pivot", false, {175, -179}, false, 6},
    };
    for (const auto& c : cases) {
        Phonograph deck;
        int toggles = 0;
        deck.setPlaying(c.playing);
        deck.onToggle = [&] { ++toggles; };
        for (double m : c.moves) deck.armDragChanged(around(m));
        ASSERT_TRUE(deck.dragAngle()) << c.what;
        EXPECT_NEAR(*deck.dragAngle(), c.heldAt, 1e-6) << c.what;
        deck.armDragEnded();
        EXPECT_EQ(toggles, c.toggles ? 1 : 0) << c.what;
        EXPECT_FALSE(deck.dragAngle()) << c.what;
        EXPECT_EQ(deck.armAngle(), deck.restAngle()) << c.what;
    }
}

TEST_F(TurntableTest, AToggleThatDoesNotTakeLeavesTheArmAtRestAndTheMouseDragsIt) {
    Phonograph deck;
    deck.show();
    int toggles = 0;
    deck.onToggle = [&] { ++toggles; };  // the track can't be controlled: nothing changes
    EXPECT_TRUE(deck.onArm(Phonograph::kPivot + QPointF(0, 40)));
    EXPECT_FALSE(deck.onArm(QPointF(40, 64)));  // the middle of the record
    const QPoint grip = (Phonograph::kPivot + QPointF(0, 40)).toPoint();
    QTest::mousePress(&deck, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&deck, grip + QPoint(1, 0));  // under 2 points: not yet a drag
    EXPECT_FALSE(deck.dragAngle());
    // The first move of the drag takes hold of the arm where the pointer is; the next turn it.
    QTest::mouseMove(&deck, grip + QPoint(-2, 0));
    ASSERT_TRUE(deck.dragAngle());
    QTest::mouseMove(&deck, grip + QPoint(-20, 0));
    EXPECT_GT(*deck.dragAngle(), 10);
    QTest::mouseRelease(&deck, Qt::LeftButton, {}, grip + QPoint(-20, 0));
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(deck.playing());
    EXPECT_EQ(deck.armAngle(), 0);
    EXPECT_EQ(deck.accessibleName(), "Turntable");
}

TEST_F(TurntableTest, TheBarExtrapolatesFromThePollAndStopsAtTheEnd) {
    const auto polled = clock().now();
    const struct {
        const char* what;
        Track track;
        double after;
        double shows;
    } cases[] = {
        {"half a second after the poll", track(true, 100, 200), 0.5, 100.5},
        {"long without a poll", track(true, 100, 200), 1000, 200},
        {"paused", track(false, 100, 200), 30, 100},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Transport::progress(c.track, polled, polled + seconds(c.after)), c.shows) << c.what;
}

TEST_F(TurntableTest, TheTransportDimsAndDisablesWithoutATrackAndShowsTheMessage) {
    Transport transport(NowPlaying::shared());
    transport.resize(150, 80);
    auto opacity = [](DashboardButton* b) { return b->opacity(); };
    EXPECT_FALSE(transport.playButton()->isEnabled());
    EXPECT_EQ(transport.playButton()->symbol(), "play.fill");
    EXPECT_DOUBLE_EQ(opacity(transport.nextButton()), 0.35);
    EXPECT_FALSE(transport.showsProgress());

    NowPlaying::shared().setTrack(track(true, 10, 0));
    EXPECT_FALSE(transport.showsProgress());  // no duration: no bar
    EXPECT_TRUE(transport.playButton()->isEnabled());
    EXPECT_EQ(transport.playButton()->symbol(), "pause.fill");
    EXPECT_DOUBLE_EQ(opacity(transport.nextButton()), 1.0);
    EXPECT_TRUE(transport.messageLabel()->isHidden());

    Track page = track(true, 10, 100);
    page.controllable = false;
    page.app.name = "Brave";
    NowPlaying::shared().setTrack(page);
    EXPECT_TRUE(transport.showsProgress());
    EXPECT_DOUBLE_EQ(opacity(transport.previousButton()), 0.35);
    EXPECT_TRUE(transport.playButton()->isEnabled());
    EXPECT_EQ(Transport::messageText(NowPlaying::shared()),
              "Play state and controls aren't available for Brave on this system");
}

TEST_F(TurntableTest, TheDeckDrawsItsLabelAtTheClocksAngleAndTheCurrentCover) {
    // The plain label's light bar lies 10 points from the centre: above it at 0 degrees.
    const QPointF centre = Phonograph::kDiscCentre;
    auto bar = [](const QImage& image, const QPointF& at) { return image.pixelColor(at.toPoint()).green() > 110; };
    Phonograph deck;
    const struct {
        const char* what;
        double turnTo;  // degrees from the start, through the clock
        QPointF barAt;
    } cases[] = {
        {"at rest", 0, {0, -10}},
        {"half a turn", 180, {0, 10}},
        {"a turn and a quarter more, clockwise", 450, {10, 0}},
    };
    double turned = 0;
    for (const auto& c : cases) {
        deck.setPlaying(true);
        clock().advanceSeconds((c.turnTo - turned) / kRecordDegreesPerSecond);
        turned = c.turnTo;
        deck.setPlaying(false);  // the angle holds while paused
        clock().advanceSeconds(3);
        const QImage image = renderWidget(deck);
        EXPECT_TRUE(bar(image, centre + c.barAt)) << c.what;
        EXPECT_FALSE(bar(image, centre - c.barAt)) << c.what;
    }
    // A new cover replaces every turned picture of the old label.
    deck.setArtwork(cover());
    const QColor middle = renderWidget(deck).pixelColor((centre + QPointF(0, -8)).toPoint());
    EXPECT_GT(middle.blue(), middle.red()) << "the cover's bluer left side, turned to the top";
}

TEST_F(TurntableTest, TheDeckAsksForFramesOnlyWhileShownAndPlaying) {
    Phonograph deck;
    deck.setPlaying(true);
    EXPECT_FALSE(deck.record().animating());
    deck.show();
    EXPECT_TRUE(deck.record().animating());
    deck.hide();
    EXPECT_FALSE(deck.record().animating());
    deck.show();
    deck.setPlaying(false);
    EXPECT_FALSE(deck.record().animating());
}

// While the record turns and nothing covers it, each frame is a copy the X server makes from the
// pictures it keeps: the label's square gets no paint events, and the window shows what Qt would
// have drawn at that angle, the headshell's corner included. Anything over the deck (a record
// being dragged) brings repaints back, and the dragged record stays on top.
TEST_F(TurntableTest, TheTurningLabelIsShownFromPicturesTheDisplayKeeps) {
    keepPicturesOnTheDisplay();
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "a window with an alpha channel" : "an opaque window");
        DashboardState state;
        DashboardView view(state, NowPlaying::shared());
        view.setAttribute(Qt::WA_TranslucentBackground, translucent);
        view.resize(720, view.heightForWidth(720));
        NowPlaying::shared().setTrack(track(true, 10, 240));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* deck = view.findChild<Phonograph*>();
        ASSERT_NE(deck, nullptr);
        ASSERT_TRUE(deck->record().animating());
        QWidget* label = deck->findChild<QWidget*>();
        ASSERT_NE(label, nullptr);
        PaintCount paints;
        label->installEventFilter(&paints);
        for (const double seconds : {0.4, 1.3, 2.0}) {
            clock().advanceSeconds(seconds);
            QTest::qWait(150);  // a few frames: the first at this angle hands the picture over
            paints.count = 0;
            QTest::qWait(250);
            EXPECT_EQ(paints.count, 0) << "after " << seconds << " s";
            int difference = 255;
            waitUntil([&] {
                difference = largestDifference(onScreen(*label), drawnOnBlack(*label));
                return difference <= 1;
            }, 30000);
            EXPECT_LE(difference, 1) << "after " << seconds << " s";
        }

        // A record dragged over the deck: the square repaints under it, the record stays on top.
        RecordDrag drag;
        drag.record.value = QStringLiteral("spotify:album:1");
        drag.point = view.deck().center();
        view.setDrag(drag);
        clock().advanceSeconds(0.5);
        paints.count = 0;
        EXPECT_TRUE(waitUntil([&] { return paints.count > 0; }, 30000));
        QWidget& whole = view;
        const QRect square(label->mapTo(&view, QPoint(0, 0)), label->size());
        // The repaint reaches the X server a moment after it is made; on a busy machine, many.
        int difference = 255;
        waitUntil([&] {
            difference = largestDifference(onScreen(whole).copy(square), drawnOnBlack(whole).copy(square));
            return difference <= 1;
        }, 30000);
        EXPECT_LE(difference, 1);
        view.setDrag(std::nullopt);
        NowPlaying::shared().setTrack(std::nullopt);
    }
}

// The pictures are shown only where all of the widget shows and nothing lies over it.
TEST_F(TurntableTest, FramesAreCopiedOnlyIntoAWidgetNothingCovers) {
    QWidget window;
    window.resize(300, 200);
    auto* box = new QWidget(&window);
    box->setGeometry(10, 10, 200, 150);
    auto* spot = new QWidget(box);
    spot->setGeometry(20, 20, 40, 40);
    auto* beside = new QWidget(box);
    beside->setGeometry(100, 20, 40, 40);
    auto* over = new QWidget(&window);
    over->setGeometry(0, 0, 5, 5);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(DisplayFrames::uncovered(*spot)) << "a sibling beside it, another widget elsewhere";

    const struct {
        const char* what;
        std::function<void()> change, undo;
    } cases[] = {
        {"a later sibling over part of it", [&] { beside->move(50, 50); }, [&] { beside->move(100, 20); }},
        {"a widget stacked over its parent", [&] { over->resize(40, 40); }, [&] { over->resize(5, 5); }},
        {"its parent cuts it off", [&] { spot->move(180, 20); }, [&] { spot->move(20, 20); }},
        {"hidden", [&] { spot->hide(); }, [&] { spot->show(); }},
        {"a child of its own", [&] { (new QWidget(spot))->show(); }, [&] { qDeleteAll(spot->findChildren<QWidget*>()); }},
        {"an effect on its parent", [&] { box->setGraphicsEffect(new QGraphicsOpacityEffect); },
         [&] { box->setGraphicsEffect(nullptr); }},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_FALSE(DisplayFrames::uncovered(*spot)) << c.what;
        c.undo();
        EXPECT_TRUE(DisplayFrames::uncovered(*spot)) << "after " << c.what;
    }
    beside->stackUnder(spot);
    beside->move(50, 50);
    EXPECT_TRUE(DisplayFrames::uncovered(*spot)) << "a sibling under it";
}

TEST_F(TurntableTest, TurntablePlayingPausedAndHighlightedRender) {
    for (double scale : {1.0, 1.4}) {
        const QString suffix = scale == 1.0 ? "" : "-1.4";
        Phonograph deck;
        deck.setScale(scale);
        deck.setArtwork(cover());
        EXPECT_EQ(deck.size(), QSize(int(std::lround(150 * scale)), int(std::lround(128 * scale))));
        EXPECT_FALSE(renderToPng(deck, "turntable-paused" + suffix).isEmpty());
        deck.setPlaying(true);
        clock().advanceSeconds(0.4);
        EXPECT_FALSE(renderToPng(deck, "turntable-playing" + suffix).isEmpty());
        deck.setHighlighted(true);
        deck.show();
        QTest::qWait(200);  // the edge's short fade
        EXPECT_FALSE(renderToPng(deck, "turntable-highlighted" + suffix).isEmpty());
    }
}

}  // namespace
}  // namespace pellora::testing
