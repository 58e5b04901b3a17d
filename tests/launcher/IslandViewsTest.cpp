// The island in each mode, measured, laid out and rendered to PNG files in the build folder
// (review/island-*.png) for a reviewer to look at.
#include "dashboard/DashboardHeader.h"
#include "dashboard/NotchPeekRecord.h"
#include "dashboard/NowPlaying.h"
#include "launcher/AnswerCard.h"
#include "launcher/LauncherView.h"
#include "launcher/PromptBlock.h"
#include "platform/linux/X11WindowEffects.h"
#include "support/OnScreen.h"
#include "support/RenderToPng.h"
#include "tasks/Approvals.h"
#include "ui/LineLimitedLabel.h"
#include "ui/PlainButton.h"
#include "IslandFixture.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Drives a LauncherView through its LauncherModel, with no panel window around it, and checks the
// frames, text and focus that result. A test changes the model, lets the manual clock run what is
// due, then reads the geometry back from the view and the model. The view holds a reference to the
// model, and both sit on the platform services that the base fixture installs. Approvals and
// NowPlaying are shared objects reached through shared(), so the approval test answers every
// request it queues.
class IslandViewsTest : public testing::IslandTest {
protected:
    // The base comes first because it installs the platform services. The model must exist before
    // the view, whose constructor takes it by reference.
    void SetUp() override {
        IslandTest::SetUp();
        model = std::make_unique<LauncherModel>();
        model->setNotch(QSizeF(190, 32));
        view = std::make_unique<LauncherView>(*model);
        view->resize(820, 320);
    }
    // Reverse order of SetUp: the view goes while the model it refers to is still alive, and both
    // go before the base takes the platform down.
    void TearDown() override {
        view.reset();
        model.reset();
        IslandTest::TearDown();
    }
    // Some of the work of opening, such as moving the focus, is put off to the next turn of the
    // loop. runDue plays that turn, so callers see the settled state.
    void expand(NotchMode mode) {
        model->setMode(mode);
        model->setExpanded(true);
        clock().runDue();
    }
    // Renders the island into review/island-<name>.png; the rendering is not empty.
    void render(const QString& name) {
        // Measures again so that the picture shows the model's latest state. A test that reads
        // contentHeight without rendering first may have to call remeasure itself.
        view->remeasure();
        const QString path = testing::renderToPng(*view, "island-" + name);
        EXPECT_FALSE(path.isEmpty());
    }

    std::unique_ptr<LauncherModel> model;
    std::unique_ptr<LauncherView> view;
};

TEST_F(IslandViewsTest, CollapsedIslandIsTwelveWiderThanTheNotchAndGrowsLeftForThePeek) {
    // The 190-wide notch plus 12 gives 202, centred in the 820-wide view: the left edge is at (820
    // - 202) / 2 = 309 and the right edge at 511.
    EXPECT_EQ(view->islandFrame(), QRectF((820 - 202) / 2.0, 0, 202, 32));
    render("collapsed");
    const double right = view->islandFrame().right();
    NowPlaying::shared().setTrack(testing::song(true));
    model->setPeek(true);
    // The wing for the record adds 38, so the width goes from 202 to 240. With the right edge held
    // at 511, the left edge moves from 309 to 271.
    EXPECT_EQ(view->islandFrame().width(), 12 + 190 + 38);
    EXPECT_DOUBLE_EQ(view->islandFrame().right(), right);
    // The view is never shown in this test, so isVisible would be false for every child. isHidden
    // reads the child's own flag and works without a window.
    EXPECT_FALSE(view->peekRecord()->isHidden());
    EXPECT_EQ(view->peekRecord()->width(), 24);
    render("peek");
    // The peek flag stays set here; expanding alone is enough to hide the record.
    model->setExpanded(true);
    EXPECT_TRUE(view->peekRecord()->isHidden());
}

// The peek record lies on the island's black, so its frames are whole squares the X server keeps:
// while it turns it gets no paint events and the window shows it as Qt draws it.
TEST_F(IslandViewsTest, ThePeekRecordTurnsFromPicturesTheDisplayKeeps) {
    auto services = platform::services();
    services.windowEffects = std::make_shared<platform::linux_backend::X11WindowEffects>();
    platform::install(services);
    NowPlaying::shared().setTrack(testing::song(true));
    model->setPeek(true);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTest::qWait(400);  // the island grows to its peek
    NotchPeekRecord* record = view->peekRecord();
    ASSERT_TRUE(record->spin().animating());
    testing::PaintCount paints;
    record->installEventFilter(&paints);
    // The steps add up: the second look comes 1.7 s of manual time after the start. The qWait
    // calls pass real time, which the display needs, and do not move the manual clock.
    for (const double seconds : {0.4, 1.3}) {
        advance(seconds);
        QTest::qWait(150);
        // Paints caused by the clock step itself may arrive during the first wait, so the count
        // starts from zero only after it.
        paints.count = 0;
        QTest::qWait(250);
        EXPECT_EQ(paints.count, 0) << "after " << seconds << " s";
        EXPECT_LE(testing::largestDifference(testing::onScreen(*record), testing::drawnOnBlack(*record)), 1);
    }
}

TEST_F(IslandViewsTest, LauncherEmptyBusyErrorAndAnswer) {
    expand(NotchMode::launcher);
    auto* block = view->promptBlock();
    EXPECT_EQ(block->field()->placeholderText(), "Ask anything, or start with @open, @search or @execute");
    // The prompt block's 640 plus 28. That 28 does not grow with the scale: at 1.2 the block is
    // 768 and the island 796.
    EXPECT_EQ(view->islandFrame().width(), 668);
    EXPECT_DOUBLE_EQ(view->islandFrame().height(), 32 + model->contentHeight);
    EXPECT_EQ(block->width(), 640);
    render("launcher-empty");

    model->setText("@sea");
    render("launcher-completion");
    model->setText("what's the weather in Lisbon");
    model->setBusy(true);
    model->setStatus("Thinking…");
    EXPECT_FALSE(block->field()->isEnabled());
    render("launcher-busy");

    model->setBusy(false);
    model->setIsError(true);
    model->setStatus("Error Processing Response : Help");
    EXPECT_EQ(block->statusLabel()->textFormat(), Qt::RichText);
    EXPECT_TRUE(block->statusLabel()->text().contains("href="));
    EXPECT_EQ(block->statusLabel()->maxLines(), 3);
    render("launcher-error-help");
    // A click on "Help" asks the app for help; no browser opens.
    int helped = 0;
    model->onHelp = [&] { ++helped; };
    const QLabel& status = *block->statusLabel();
    const QFontMetricsF metrics(status.font());
    // The point lies after the prefix and half of the word "Help", at mid-height of the line, so
    // it hits the link whatever the font's widths are. The later click at x = 2 falls on the plain
    // prefix.
    const QPoint onHelp(int(metrics.horizontalAdvance("Error Processing Response : ") + metrics.horizontalAdvance("He")),
                        int(metrics.height() / 2));
    QTest::mouseClick(block->statusLabel(), Qt::LeftButton, {}, onHelp);
    EXPECT_EQ(helped, 1);
    QTest::mouseClick(block->statusLabel(), Qt::LeftButton, {}, QPoint(2, onHelp.y()));
    EXPECT_EQ(helped, 1) << "only the link";
    // The handler captures the local counter by reference, while the model lives on until
    // TearDown, so it is removed before the counter goes out of scope.
    model->onHelp = nullptr;
    // The error flag is still set, so this shows that the flag and the prefix are not enough: text
    // after "Help" keeps the status plain, and so does a status that carries its own markup.
    model->setStatus("Error Processing Response : Help me");
    EXPECT_EQ(block->statusLabel()->textFormat(), Qt::PlainText);
    model->setStatus("<b>Not bold</b>");
    EXPECT_EQ(block->statusLabel()->textFormat(), Qt::PlainText);

    model->setIsError(false);
    model->setStatus("");
    model->setText("");
    // The card shows the last exchange and counts the ones before it: three exchanges give "2
    // earlier questions".
    model->setThread({{"first", "one"}, {"second", "two"},
                      {"How far is the moon?", "About 384,400 km on average, a bit more than a light-second away."}});
    EXPECT_EQ(block->field()->placeholderText(), "Ask a follow-up…");
    EXPECT_FALSE(block->card()->isHidden());
    EXPECT_EQ(block->card()->earlierLabel()->text(), "2 earlier questions");
    const double withCard = model->contentHeight;
    render("launcher-answer");
    model->setThread({});
    EXPECT_LT(model->contentHeight, withCard);
}

// An answer longer than the panel scrolls inside the card: the island stays within the panel,
// Copy and Open in window show inside it, the last line can be scrolled to, and a long URL wraps
// (review/island-launcher-long-answer*.png).
TEST_F(IslandViewsTest, ALongAnswerScrollsWithinThePanelAndKeepsItsButtons) {
    QString answer;
    for (int i = 1; i <= 40; ++i) answer += QString("Line %1 of an answer that goes on.\n").arg(i);
    // The run of 300 letters has no space to break at, so it fits the card's width only if the
    // text may wrap inside a word.
    answer += "See https://example.com/" + QString(300, u'a') + " for the rest. The end.";
    model->onOpenChat = [] {};
    view->show();
    for (const double scale : {1.0, 1.4}) {
        SCOPED_TRACE(scale);
        model->setScale(scale);
        // The view gets the size the panel would give it for a notch 32 high: 820 × 318 at scale
        // 1, where 318 is 32 + 250 + 36.
        view->resize(int(720 * scale + 100), int(32 + 250 * scale + 36));
        expand(NotchMode::launcher);
        model->setThread({{"Tell me everything", answer}});
        view->remeasure();
        // The layouts have run and the island has finished growing.
        testing::waitUntil([&] { return view->displayedFrame() == view->islandFrame(); }, 3000);
        // contentHeight is in unscaled units, so the same limit holds at both scales. The half
        // unit allows for rounding.
        EXPECT_LE(model->contentHeight, notch_geometry::kMaxContentHeight + 0.5);
        const QRectF island = view->islandFrame();
        AnswerCard* card = view->promptBlock()->card();
        for (PlainButton* button : {card->openButton(), card->copyButton()}) {
            EXPECT_TRUE(button->isVisible());
            // The button's corner is mapped into the view's coordinates, the ones islandFrame
            // uses, as the button sits several widgets deep.
            EXPECT_TRUE(island.contains(QRectF(QRect(button->mapTo(view.get(), QPoint(0, 0)), button->size()))))
                << qPrintable(button->accessibleName());
        }
        QTextEdit* text = card->answerView();
        EXPECT_LE(text->document()->size().width(), text->viewport()->width());  // nothing runs off the right
        QScrollBar* bar = text->verticalScrollBar();
        // Without overflow the scrolling checks below would pass without proving anything, so the
        // test stops here.
        ASSERT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), 0);  // the answer shows from its start
        render(scale == 1.0 ? QString("launcher-long-answer") : QString("launcher-long-answer-%1").arg(scale));
        bar->setValue(bar->maximum());
        QTextCursor end(text->document());
        end.movePosition(QTextCursor::End);
        // cursorRect is relative to the viewport, so it lies inside only when the last line has
        // really been scrolled into view.
        EXPECT_TRUE(text->viewport()->rect().contains(text->cursorRect(end)));
        render(scale == 1.0 ? QString("launcher-long-answer-end") : QString("launcher-long-answer-end-%1").arg(scale));

        // A short answer afterwards gets its whole height back.
        model->setThread({{"And briefly?", "Yes."}});
        view->remeasure();
        EXPECT_EQ(text->verticalScrollBar()->maximum(), 0);
        // QWIDGETSIZE_MAX is Qt's value for no maximum, so the cap set for the long answer has
        // been lifted and not just loosened.
        EXPECT_EQ(card->answerLimit(), QWIDGETSIZE_MAX);
        model->setThread({});
    }
}

// The design's texts were laid out for the design's type: with it, the long placeholder fits the
// prompt field whole at every notch size (review/island-launcher-empty*.png).
TEST_F(IslandViewsTest, ThePlaceholderFitsThePromptField) {
    for (const double scale : {1.0, 0.8, 1.4}) {
        SCOPED_TRACE(scale);
        model->setScale(scale);
        expand(NotchMode::launcher);
        render(scale == 1.0 ? QString("launcher-empty-fit") : QString("launcher-empty-%1").arg(scale));
        PromptField* field = view->promptBlock()->field();
        // The text inset is taken off twice, once for each side of the field.
        const double room = field->width() - 2.0 * field->textLeft();
        EXPECT_LE(QFontMetricsF(field->font()).horizontalAdvance(field->placeholderText()), room);
    }
}

TEST_F(IslandViewsTest, LongStatusesAreCutAtTheirLineLimits) {
    expand(NotchMode::launcher);
    QString longText;
    for (int i = 0; i < 200; ++i) longText += "word" + QString::number(i) + " ";
    auto* status = view->promptBlock()->statusLabel();
    const QFontMetrics fm(status->font());
    model->setStatus(longText);
    EXPECT_EQ(status->heightForWidth(596), 6 * fm.lineSpacing());
    // Only the flag changes, not the text: the limit drops from six lines to three for the status
    // already showing.
    model->setIsError(true);
    EXPECT_EQ(status->heightForWidth(596), 3 * fm.lineSpacing());
}

TEST_F(IslandViewsTest, ScaledContentIsLaidOutLargerAndTheIslandFollows) {
    model->setScale(1.2);
    expand(NotchMode::launcher);
    EXPECT_EQ(view->islandFrame().width(), 796);
    EXPECT_EQ(view->promptBlock()->width(), 768);
    EXPECT_EQ(view->promptBlock()->field()->font().pixelSize(), 26);
    // The notch's 32 is not scaled, only the content below it is. The tolerance of 1 covers
    // rounding to whole pixels.
    EXPECT_NEAR(view->islandFrame().height(), 32 + model->contentHeight * 1.2, 1.0);
    render("launcher-scale-1.2");
}

TEST_F(IslandViewsTest, DashboardAndApprovalCard) {
    expand(NotchMode::dashboard);
    // The dashboard is 720 wide and the approval card further down 600, each with the same 28
    // added as the launcher.
    EXPECT_EQ(view->islandFrame().width(), 748);
    EXPECT_FALSE(view->dashboardHeader()->isHidden());
    EXPECT_EQ(view->dashboardHeader()->height(), 32);
    render("dashboard");
    model->setLibrary(true);
    render("dashboard-library");

    // Both requests are queued before the island opens. The first has every detail filled in, the
    // second has no recipient or message, so the two pictures cover a full and a sparse card.
    Approvals::shared().ask("Send this message to Ada?", "osascript -e 'tell application \"Messages\" to send'",
                            QString("Messages"), QString("Ada Lovelace"),
                            QString("Running late, see the notes at https://example.com/notes"), "Send", [](bool) {});
    Approvals::shared().ask("Run this command?", "make test", QString("Terminal"), {}, {}, "Run", [](bool) {});
    expand(NotchMode::approval);
    EXPECT_EQ(view->islandFrame().width(), 628);
    EXPECT_GT(model->contentHeight, 150);
    render("approval");
    Approvals::shared().answer(true);
    render("approval-next");
    Approvals::shared().answer(true);
    // The second answer empties the queue. With no rendering after it, the view must be measured
    // here before the height can read 0.
    view->remeasure();
    EXPECT_EQ(model->contentHeight, 0);
}

TEST_F(IslandViewsTest, FocusFollowsExpansionAndModeChanges) {
    view->show();
    auto* field = view->promptBlock()->field();
    model->setMode(NotchMode::dashboard);
    model->setExpanded(true);
    // Plays the turn in which focus would move, so the check shows that the dashboard leaves the
    // field alone and not merely that nothing has run yet.
    clock().runDue();
    EXPECT_NE(view->focusWidget(), field);
    model->setMode(NotchMode::launcher);
    EXPECT_NE(view->focusWidget(), field);  // not before the next turn
    clock().runDue();
    EXPECT_EQ(view->focusWidget(), field);
    model->setExpanded(false);
    // Giving the focus up, unlike taking it, happens at once: no runDue is needed after the
    // collapse.
    EXPECT_NE(view->focusWidget(), field);
}

}  // namespace
}  // namespace pellora
