// The task view and its step rows: the badge, the footer and the rows in each phase, the comment
// fields that steer the plan, and the activity log.
#include "launcher/PromptBlock.h"
#include "support/RenderToPng.h"
#include "tasks/Approvals.h"
#include "tasks/StepRow.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskGlyphs.h"
#include "tasks/TaskRun.h"
#include "tasks/TaskView.h"
#include "ui/Design.h"
#include "ui/LineLimitedLabel.h"
#include "ShellFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Drives a TaskView over a three-step TaskRun under a clock the tests set by hand, and checks what
// the view shows and what its controls do to the run. A test changes the run or the shared
// Approvals queue, then reads the badge, footer, rows or log back from the view. Phases are forced
// through enter(), which ends in sync(); log lines, step updates and approvals reach the view
// without it. The view keeps the run it was built with, so a test that replaces the run must also
// reset the view. kStart is the fixed moment that times are counted from.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'700'000'000);

class TaskViewTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The clock reads m_now at the moment of the call, so changing the member is enough to
        // move time for the view.
        task_clock::install([this] { return m_now; });
        run = TaskRun::create(TaskPlan{"Tidy the desktop",
                                       {"List the files on the Desktop", "Move screenshots into a folder",
                                        "Check the Desktop is tidy"}},
                              "tidy my desktop");
    }
    // The view goes first, while the fixture its close callback points into is still whole and
    // before the base class takes down its own set-up.
    void TearDown() override {
        m_view.reset();
        ShellTest::TearDown();
    }

    // Builds the view on first use, so a test can prepare or replace the run beforehand. After
    // that the same view comes back until m_view is reset, even if run points to another object by
    // then.
    TaskView& view() {
        if (!m_view) {
            // The callback stands in for the window: it counts close requests in closed and hides
            // nothing, so the view can still be examined after Close or Cancel.
            m_view = std::make_unique<TaskView>(run, Approvals::shared(), [this] { ++closed; });
            m_view->resize(380, 430);
            m_view->show();
        }
        return *m_view;
    }
    // Moves the run into a phase as the process would, with its times.
    void enter(TaskRun::Phase phase, std::optional<QDateTime> started = std::nullopt,
               std::optional<QDateTime> finished = std::nullopt) {
        // Phase and times are both set before sync(), so the badge is worked out from a matching
        // pair. Leaving out the times clears those of an earlier call.
        run->setPhaseForTesting(phase);
        run->setTimesForTesting(started, finished);
        view().sync();
    }
    void tick(int seconds) {
        // Time moves before advance(), so whatever that sets off reads the new moment. In the
        // other order a badge at 0:58 would still say 0:58 after tick(1).
        m_now = m_now.addSecs(seconds);
        advance(seconds);
    }
    // The view as it is drawn once its layouts have settled.
    void png(const QString& name) {
        // Waiting runs the event loop, which delivers the layout requests that are still queued; a
        // picture taken at once could show old sizes.
        QTest::qWait(50);
        testing::renderToPng(view(), name, view().palette().color(QPalette::Window));
    }
    // Returns the captions in sorted order, so expected lists must be alphabetical too, whatever
    // order the footer lays its buttons out in.
    std::vector<QString> visibleButtons() {
        std::vector<QString> out;
        // isVisibleTo() asks whether a button would show if the view did, so the answer depends on
        // the footer's own hiding and not on the state of the window. Qt writes a literal
        // ampersand as two, so "Approve && Run" is turned back into what the user reads.
        for (auto* b : view().findChildren<QPushButton*>())
            if (b->isVisibleTo(&view())) out.push_back(QString(b->text()).replace("&&", "&"));
        std::sort(out.begin(), out.end());
        return out;
    }

    // Read by the installed clock. Tests move it through tick(), so that timers and time stay in
    // step.
    QDateTime m_now = kStart;
    std::shared_ptr<TaskRun> run;
    std::unique_ptr<TaskView> m_view;
    int closed = 0;
};

TEST(TaskViewClock, ElapsedIsWholeMinutesAndSecondsWithoutHours) {
    struct Case {
        qint64 ms;
        const char* text;
    };
    // Part seconds are cut off, not rounded: 59,900 ms gives 0:59. Minutes run on past an hour:
    // 3,725 s is 62 × 60 + 5, so 62:05. Negative spans, even half a second, give 0:00 and no minus
    // sign.
    const Case cases[] = {{0, "0:00"},       {59'900, "0:59"}, {60'000, "1:00"},
                          {3'725'000, "62:05"}, {-5'000, "0:00"}, {-500, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(TaskView::elapsed(kStart, kStart.addMSecs(c.ms)), c.text) << c.ms;
}

TEST_F(TaskViewTest, TheBadgeAndTheFooterFollowThePhase) {
    struct Case {
        const char* name;
        TaskRun::Phase phase;
        std::optional<QDateTime> started, finished;
        QString chip;
        QColor color;
        std::vector<QString> buttons;
    };
    // The clock stands at kStart here, so a start 75 seconds earlier reads 1:15. A finished run
    // counts from start to end: 200 − 10 = 190 seconds, 3:10. Without an end the present moment
    // takes its place, and an end before the start gives 0:00. Failed and stopped runs show no
    // time.
    const Case cases[] = {
        {"review", TaskRun::Phase::review, {}, {}, "Waiting for approval", design::orange(), {"Approve & Run", "Cancel"}},
        {"running, not stamped yet", TaskRun::Phase::running, {}, {}, "Running · 0:00", design::accent(), {"Activity", "Stop"}},
        {"running", TaskRun::Phase::running, kStart.addSecs(-75), {}, "Running · 1:15", design::accent(), {"Activity", "Stop"}},
        {"done", TaskRun::Phase::done, kStart.addSecs(-200), kStart.addSecs(-10), "Done · 3:10", design::green(), {"Activity", "Close"}},
        {"done without an end", TaskRun::Phase::done, kStart.addSecs(-42), {}, "Done · 0:42", design::green(), {"Activity", "Close"}},
        {"done, ended before it started", TaskRun::Phase::done, kStart, kStart.addSecs(-3), "Done · 0:00", design::green(), {"Activity", "Close"}},
        {"failed", TaskRun::Phase::failed, {}, {}, "Failed", design::red(), {"Activity", "Close"}},
        {"stopped", TaskRun::Phase::stopped, {}, {}, "Stopped", task_glyphs::secondary(&view()), {"Activity", "Close"}},
    };
    // One view passes through the phases in turn, so a button or hint left over from the phase
    // before would fail the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enter(c.phase, c.started, c.finished);
        EXPECT_EQ(view().badge()->text(), c.chip);
        EXPECT_EQ(view().badge()->color(), c.color);
        EXPECT_EQ(visibleButtons(), c.buttons);
        EXPECT_EQ(view().hintLabel()->isVisibleTo(&view()), c.phase == TaskRun::Phase::review);
        // Steps can be edited only during review; from the approval on, the plan is fixed.
        for (StepRow* row : view().rows()) EXPECT_EQ(row->editable(), c.phase == TaskRun::Phase::review);
    }
}

TEST_F(TaskViewTest, TheRunningClockTicksEverySecondOnItsOwn) {
    // 58 seconds puts the two ticks across the minute, from 0:59 to 1:00. No sync() follows them,
    // so the badge has to refresh by itself.
    enter(TaskRun::Phase::running, kStart.addSecs(-58));
    EXPECT_EQ(view().badge()->text(), "Running · 0:58");
    tick(1);
    EXPECT_EQ(view().badge()->text(), "Running · 0:59");
    tick(1);
    EXPECT_EQ(view().badge()->text(), "Running · 1:00");
    // Stopped, the clock stops with it.
    enter(TaskRun::Phase::stopped, kStart.addSecs(-60), m_now);
    // Five more seconds must not bring a time back into the badge.
    tick(5);
    EXPECT_EQ(view().badge()->text(), "Stopped");
}

TEST_F(TaskViewTest, TheRunningFooterShowsTheLastLineOrTheWaitingApproval) {
    enter(TaskRun::Phase::running, kStart);
    // With an empty log there is no last line to show, so a general text fills the place and the
    // toggle has nothing to open.
    EXPECT_EQ(view().runningLine(), "Working…");
    EXPECT_FALSE(view().activityToggle()->isEnabled());
    run->appendLog("Started Claude Code (Sonnet) in Desktop");
    run->appendLog("Reading ~/Desktop");
    EXPECT_EQ(view().runningLine(), "Reading ~/Desktop");
    EXPECT_TRUE(view().activityToggle()->isEnabled());

    // A waiting approval takes precedence over the last log line. Once it is answered, the line
    // from before returns, because the log itself was not touched.
    Approvals::shared().ask("Delete 3 files?", "", std::nullopt, std::nullopt, std::nullopt, "Delete", [](bool) {});
    EXPECT_TRUE(view().waitingForApproval());
    EXPECT_EQ(view().runningLine(), "Waiting for your OK in the island");
    png("task-view-running-approval");
    Approvals::shared().answer(true);
    EXPECT_FALSE(view().waitingForApproval());
    EXPECT_EQ(view().runningLine(), "Reading ~/Desktop");

    // The queue means nothing outside the running phase.
    Approvals::shared().ask("Delete 3 files?", "", std::nullopt, std::nullopt, std::nullopt, "Delete", [](bool) {});
    // The second request is still unanswered here, so a false result comes from the phase and not
    // from an empty queue. It is declined before the run goes back to running, where it would
    // count again.
    enter(TaskRun::Phase::review);
    EXPECT_FALSE(view().waitingForApproval());
    enter(TaskRun::Phase::done, kStart, kStart);
    EXPECT_FALSE(view().waitingForApproval());

    // Stop in the footer stops the run.
    Approvals::shared().declineAll();
    enter(TaskRun::Phase::running, kStart);
    view().stopButton()->click();
    EXPECT_EQ(run->phase(), TaskRun::Phase::stopped);
    EXPECT_EQ(run->summary().value_or(""), "You stopped the task.");
}

TEST_F(TaskViewTest, TheActivityLogOpensOnDemandStaysOpenAndFollowsItsEnd) {
    enter(TaskRun::Phase::running, kStart);
    EXPECT_FALSE(view().activityLog()->isVisibleTo(&view()));
    view().activityToggle()->click();  // disabled while the log is empty
    EXPECT_FALSE(view().showActivity());

    // Twenty repeats make one entry far wider than the view, so it has to wrap and meet the
    // three-line limit.
    const QString longLine = QString("Ran a very long command ").repeated(20);
    run->appendLog(longLine);
    view().activityToggle()->click();
    EXPECT_TRUE(view().showActivity());
    EXPECT_TRUE(view().activityLog()->isVisibleTo(&view()));
    EXPECT_EQ(view().activityToggle()->text(), "Hide activity");
    EXPECT_EQ(view().activityScroll()->height(), 130);
    // The full text stays in the entry; the limit applies to what is drawn.
    ASSERT_EQ(view().activityLines(), QStringList{longLine});
    auto* first = view().activityScroll()->widget()->findChild<LineLimitedLabel*>();
    ASSERT_TRUE(first);
    // The label gets its final height from the layout, which runs on queued events.
    QApplication::processEvents();
    // The extra pixel leaves room for rounding.
    EXPECT_LE(first->height(), 3 * first->fontMetrics().lineSpacing() + 1) << "a long entry shows three lines";

    for (int i = 0; i < 30; ++i) run->appendLog(QStringLiteral("Line %1").arg(i));
    auto* bar = view().activityScroll()->verticalScrollBar();
    // The scroll range grows only after the new lines are laid out. Compared earlier, value and
    // maximum could both be 0 and the check would prove nothing.
    EXPECT_TRUE(testing::waitUntil([&] { return bar->maximum() > 0; }));
    EXPECT_EQ(bar->value(), bar->maximum()) << "scrolled to the last line";

    // The run ends: the log stays open, with its toggle in the final footer.
    run->setTimesForTesting(kStart, m_now);
    enter(TaskRun::Phase::done, kStart, m_now);
    EXPECT_TRUE(view().activityLog()->isVisibleTo(&view()));
    EXPECT_EQ(view().activityToggle()->text(), "Hide activity");
    png("task-view-done-activity");
    view().activityToggle()->click();
    EXPECT_FALSE(view().activityLog()->isVisibleTo(&view()));
    EXPECT_EQ(view().activityToggle()->text(), "Activity");
}

TEST_F(TaskViewTest, TheSummaryRendersInlineMarkdownAndReturnPressesClose) {
    enter(TaskRun::Phase::done, kStart, kStart);
    EXPECT_FALSE(view().summaryBox()->isVisibleTo(&view())) << "no summary, no box";
    EXPECT_FALSE(view().activityToggle()->isEnabled());
    // The key goes to the view itself, not to the button, so Return works without Close having the
    // focus.
    QTest::keyClick(&view(), Qt::Key_Return);
    EXPECT_EQ(closed, 1);

    // fail() is used here because it gives the run a summary; the text then goes from Markdown to
    // the rich text a QLabel can draw.
    run->fail("Moved **12 screenshots** into `Screenshots`; see [the folder](file:///tmp).");
    EXPECT_EQ(view().summaryLabel()->text(),
              "Moved <b>12 screenshots</b> into <code>Screenshots</code>; see <a href=\"file:///tmp\">the folder</a>.");
    EXPECT_TRUE(view().summaryBox()->isVisibleTo(&view()));
    // The box has a height limit, so a long summary cannot push the steps out of the view.
    EXPECT_LE(view().summaryBox()->height(), 110);

    // Return does nothing before the end.
    enter(TaskRun::Phase::review);
    // In review a stray Return must neither close the view nor count as a decision, so the counter
    // stays at 1.
    QTest::keyClick(&view(), Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    // Cancel uses the same callback as Close, which takes the counter to 2.
    view().cancelButton()->click();
    EXPECT_EQ(closed, 2);
}

TEST_F(TaskViewTest, ACommentTypedInAStepRowGoesIntoTheRun) {
    // Rows and steps() share zero-based positions, so this is the second step, "Move screenshots
    // into a folder".
    StepRow* row = view().rows()[1];
    EXPECT_TRUE(row->commentButton()->isVisibleTo(row));
    EXPECT_FALSE(row->commentField()->isVisibleTo(row));

    row->commentButton()->click();
    EXPECT_FALSE(row->commentButton()->isVisibleTo(row));
    EXPECT_TRUE(row->commentField()->isVisibleTo(row));
    ASSERT_TRUE(testing::waitUntil([&] { return row->commentField()->hasFocus(); })) << "focused on the next turn";
    QTest::keyClicks(row->commentField(), "Only the ones from May");
    // The run is up to date after the last key, with no need to leave the field first; the
    // approval can therefore take the text as it stands.
    EXPECT_EQ(run->steps()[1].comment, "Only the ones from May");
    EXPECT_EQ(run->steps()[0].comment, "");
    png("task-view-review-comment");
    // Return ends the editing and adds no line break to the comment.
    QTest::keyClick(row->commentField(), Qt::Key_Return);
    EXPECT_FALSE(row->commentField()->hasFocus());
    EXPECT_TRUE(row->commentField()->isVisibleTo(row)) << "a comment keeps its field";

    // Emptied, the field closes when it loses the focus and the button comes back.
    row->commentField()->setFocus();
    row->commentField()->selectAll();
    QTest::keyClick(row->commentField(), Qt::Key_Backspace);
    EXPECT_EQ(run->steps()[1].comment, "");
    // The now empty field gives up the focus through Return, and that is what closes it.
    QTest::keyClick(row->commentField(), Qt::Key_Return);
    EXPECT_FALSE(row->commentField()->isVisibleTo(row));
    EXPECT_TRUE(row->commentButton()->isVisibleTo(row));

    // Only spaces, or only line breaks, still count as a comment: the field stays.
    struct Case {
        const char* name;
        QString typed;
    };
    for (const Case& c : {Case{"spaces", "   "}, Case{"line breaks", "\n\n"}}) {
        SCOPED_TRACE(c.name);
        StepRow* r = view().rows()[2];
        r->commentButton()->click();
        ASSERT_TRUE(testing::waitUntil([&] { return r->commentField()->hasFocus(); }));
        // Set directly, because a typed Return would end the editing before the line breaks were
        // in.
        r->commentField()->setPlainText(c.typed);
        // The comment is stored untrimmed, exactly as entered.
        EXPECT_EQ(run->steps()[2].comment, c.typed);
        r->commentField()->clearFocus();
        EXPECT_TRUE(r->commentField()->isVisibleTo(r));
        EXPECT_FALSE(r->commentButton()->isVisibleTo(r));
        // Keeping the field open and commenting() are separate questions. Three spaces leave
        // nothing once spaces are removed, so it is false; two line breaks leave two characters,
        // so it is true.
        EXPECT_EQ(r->commenting(), QString(c.typed).remove(' ').size() > 0);
        // Puts the row back for the next case: an emptied field closes on losing the focus, so it
        // has to gain it first. Otherwise the comment button would stay hidden and could not be
        // clicked.
        r->commentField()->setPlainText("");
        r->commentField()->setFocus();
        r->commentField()->clearFocus();
    }

    // After the approval the comment is a label; a step without one shows none.
    row->commentButton()->click();
    ASSERT_TRUE(testing::waitUntil([&] { return row->commentField()->hasFocus(); }));
    QTest::keyClicks(row->commentField(), "Only the ones from May");
    // The phase changes while the field still has the focus, so this also covers an edit that was
    // not ended by hand.
    enter(TaskRun::Phase::running, kStart);
    EXPECT_FALSE(row->commentField()->isVisibleTo(row));
    EXPECT_FALSE(row->commentButton()->isVisibleTo(row));
    EXPECT_TRUE(row->commentLabel()->isVisibleTo(row));
    EXPECT_EQ(row->commentLabel()->text(), "Only the ones from May");
    EXPECT_FALSE(view().rows()[0]->commentLabel()->isVisibleTo(view().rows()[0]));
    // The comment has to reach the prompt too, indented by three spaces under its step.
    EXPECT_TRUE(run->prompt().contains("   User's comment on this step: Only the ones from May\n"));
}

TEST_F(TaskViewTest, StepRowsFollowTheirStepsStates) {
    enter(TaskRun::Phase::running, kStart.addSecs(-95));
    run->appendLog("Started Claude Code (Sonnet) in Desktop");
    // update() counts steps from 1 and rows() from 0: step 1 is rows[0].
    run->update(1, "done", QStringLiteral("Found **14** files, 12 of them screenshots."));
    run->update(2, "running", std::nullopt);
    run->update(3, "skipped", std::nullopt);
    const auto& rows = view().rows();
    EXPECT_EQ(rows[0]->icon()->shown(), "checkmark.circle.fill");
    EXPECT_EQ(rows[1]->icon()->shown(), "spinner");
    // Weight marks the step in progress; the finished one is back to normal.
    EXPECT_EQ(rows[1]->textLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(rows[0]->textLabel()->font().weight(), QFont::Normal);
    EXPECT_EQ(rows[2]->icon()->shown(), "minus.circle");
    EXPECT_TRUE(rows[2]->textLabel()->font().strikeOut());
    EXPECT_EQ(rows[0]->noteLabel()->text(), "Found <b>14</b> files, 12 of them screenshots.");
    EXPECT_FALSE(rows[1]->noteLabel()->isVisibleTo(rows[1]));
    png("task-view-running");

    // Taken while the note belongs to a finished step, as the colour to compare the failed note
    // with.
    const QColor secondaryNote = rows[0]->noteLabel()->palette().color(QPalette::WindowText);
    run->update(2, "failed", QStringLiteral("The folder [Screenshots](https://example.com/help) is read-only."));
    EXPECT_EQ(rows[1]->icon()->shown(), "xmark.circle.fill");
    EXPECT_EQ(rows[1]->noteLabel()->text(),
              "The folder <a href=\"https://example.com/help\">Screenshots</a> is read-only.");
    EXPECT_NE(rows[1]->noteLabel()->palette().color(QPalette::WindowText), secondaryNote) << "a failed note is red";
    // Without this a click on the link in the note would open nothing.
    EXPECT_TRUE(rows[1]->noteLabel()->openExternalLinks());

    run->fail("Couldn't move the screenshots: the folder is **read-only**.");
    png("task-view-failed");

    // A fresh run: pending steps show their numbers.
    run = TaskRun::create(TaskPlan{"Another", {"One", "Two", "Three"}}, "x");
    // The old view still holds the failed run, so it has to be rebuilt. The earlier rows must not
    // be used from here on.
    m_view.reset();
    EXPECT_EQ(view().rows()[2]->icon()->shown(), "3");
    png("task-view-review");
}

// The plan is approved as it reads: a step quoting a command, or the title, shows a direction
// override or an invisible character that joins nothing written out, never applied; joined emoji,
// a Persian word with its non-joiner and a soft hyphen inside a word read as written.
TEST_F(TaskViewTest, ThePlanUnderReviewShowsHiddenCharactersWrittenOut) {
    // U+202E reverses the direction of the text after it, so a file name can read as another one;
    // U+200B is a space of no width.
    const QChar rlo(0x202E), zwsp(0x200B);
    // Woman, joiner, laptop: here U+200D does join two emoji into one picture, so it must stay as
    // it is.
    const QString coder = QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB");
    const QString words = QString::fromUcs4(U"Tell Sara \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 co\u00ADoperate");
    // The last step has the same joiner between a letter and a space, where it joins nothing. So
    // the neighbours decide what is written out, not the character alone.
    run = TaskRun::create(TaskPlan{QString("Clean ") + rlo + "pu " + coder,
                                   {QString("Run rm -rf ~/") + rlo + "gnp.txt", QString("Run ") + zwsp + "ls", words,
                                    QString::fromUcs4(U"Pay\u200D pal")}},
                          "clean up");
    m_view.reset();
    // The expected text holds a backslash, the letter u and four digits as plain characters. The
    // override itself is gone, so the words after it keep their order.
    EXPECT_EQ(view().titleLabel()->text(), "Clean \\u202Epu " + coder);
    EXPECT_EQ(view().rows()[0]->textLabel()->text(), "Run rm -rf ~/\\u202Egnp.txt");
    EXPECT_EQ(view().rows()[1]->textLabel()->text(), "Run \\u200Bls");
    EXPECT_EQ(view().rows()[2]->textLabel()->text(), words);
    EXPECT_EQ(view().rows()[3]->textLabel()->text(), "Pay\\u200D pal");
    png("task-view-review-written-out");
}

TEST_F(TaskViewTest, RendersADoneRunWithItsSummary) {
    run->update(1, "done", QStringLiteral("14 files, 12 of them screenshots."));
    run->update(2, "done", QStringLiteral("Moved 12 screenshots into `Desktop/Screenshots`."));
    run->update(3, "done", QStringLiteral("Only the folder and 2 documents are left."));
    run->appendLog("Started Claude Code (Sonnet) in Desktop");
    run->setComment(2, "Only the ones from May");
    // Called for its summary; the phase it leaves is replaced by enter() below.
    run->fail("Moved **12 screenshots** into a new folder and checked that only it and two documents are left.");
    // 134 seconds, so the badge in the picture reads 2:14.
    enter(TaskRun::Phase::done, kStart.addSecs(-134), kStart);
    png("task-view-done");
    enter(TaskRun::Phase::stopped, kStart.addSecs(-134), kStart);
    png("task-view-stopped");
    // Nothing is compared here: the test passes if both pictures can be drawn, and they are there
    // to be looked at.
    SUCCEED();
}

}  // namespace
}  // namespace pellora
