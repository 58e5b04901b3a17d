// The task window: a new run for each plan, none while one runs; where the panel opens, how it
// grows when the run ends, and what closing and Escape do to the run.
#include "tasks/Approvals.h"
#include "tasks/StepRow.h"
#include "tasks/TaskRun.h"
#include "tasks/TaskView.h"
#include "tasks/TaskWindow.h"
#include "ShellFixture.h"
#include "support/RenderToPng.h"
#include "support/ScopedEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

TaskPlan planOf(int steps) {
    TaskPlan plan{"Tidy the desktop", {}};
    for (int i = 1; i <= steps; ++i) plan.steps.push_back(QStringLiteral("Step %1").arg(i));
    return plan;
}

class TaskWindowTest : public testing::ShellTest {
protected:
    // Two screens side by side inside the display: the main one on the left.
    void useScreens(QRectF leftVisible = QRectF(0, 0, 720, 900), QRectF rightVisible = QRectF(720, 0, 720, 900)) {
        LauncherPanel::setScreenSource([=] {
            ScreenInfo left, right;
            left.frame = QRectF(0, 0, 720, 900);
            left.visibleFrame = leftVisible;
            left.isMain = true;
            right.frame = QRectF(720, 0, 720, 900);
            right.visibleFrame = rightVisible;
            return std::vector<ScreenInfo>{left, right};
        });
    }
    static bool settled(const QRect& want) {
        return testing::waitUntil([&] { return TaskWindow::shared().panel()->geometry() == want; }, 3000);
    }
};

TEST_F(TaskWindowTest, APlanBecomesARunInReviewUnlessOneIsRunning) {
    auto& window = TaskWindow::shared();
    ASSERT_TRUE(window.show(TaskPlan{"Tidy the desktop", {"List files", "Move screenshots"}}, "tidy my desktop"));
    const auto first = TaskRun::current();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->phase(), TaskRun::Phase::review);
    EXPECT_EQ(first->request(), "tidy my desktop");
    EXPECT_EQ(first->steps().size(), 2u);
    ASSERT_TRUE(window.panel());
    EXPECT_TRUE(window.panel()->isVisible());
    EXPECT_EQ(window.panel()->windowTitle(), "Pellora Task");
    EXPECT_EQ(window.panel()->height(), 2 * 44 + 210);
    ASSERT_TRUE(window.view());
    EXPECT_EQ(window.view()->run(), first);
    EXPECT_EQ(window.view()->rows().size(), 2u);

    // A run still in review is replaced, in the same panel.
    QWidget* const panel = window.panel();
    ASSERT_TRUE(window.show(TaskPlan{"Again", {"One"}}, "again"));
    EXPECT_NE(TaskRun::current(), first);
    EXPECT_EQ(window.panel(), panel);
    EXPECT_EQ(window.view()->titleLabel()->text(), "Again");
    EXPECT_EQ(panel->findChildren<TaskView*>().size(), 1);

    // While a run runs, another plan is refused and nothing of the running one changes.
    TaskRun::current()->setPhaseForTesting(TaskRun::Phase::running);
    const auto running = TaskRun::current();
    TaskView* const view = window.view();
    const QRect frame = panel->geometry();
    panel->hide();
    EXPECT_FALSE(window.show(planOf(6), "another"));
    EXPECT_EQ(TaskRun::current(), running);
    EXPECT_EQ(window.view(), view);
    EXPECT_EQ(panel->geometry(), frame);
    EXPECT_TRUE(panel->isVisible());  // brought to the front

    EXPECT_EQ(TaskWindow::height(1), 254);
    EXPECT_EQ(TaskWindow::height(3), 342);
    EXPECT_EQ(TaskWindow::height(8), 560);
    EXPECT_EQ(TaskWindow::height(10), 560);
}

TEST_F(TaskWindowTest, OpensInTheTopRightCornerOfTheScreenUnderThePointer) {
    useScreens(QRectF(0, 24, 720, 800), QRectF(720, 0, 720, 860));
    struct Case {
        const char* name;
        QPoint pointer;
        int steps;
        QRect frame;
    };
    const Case cases[] = {
        {"second screen, 3 steps", {900, 300}, 3, {720 + 720 - 380 - 16, 16, 380, 342}},
        {"main screen, 10 steps", {100, 500}, 10, {720 - 380 - 16, 24 + 16, 380, 560}},
        {"no screen: the main one", {5000, 5000}, 1, {720 - 380 - 16, 24 + 16, 380, 254}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pointer->location = c.pointer;
        ASSERT_TRUE(TaskWindow::shared().show(planOf(c.steps), "tidy"));
        EXPECT_EQ(TaskWindow::shared().panel()->geometry(), c.frame);
        EXPECT_TRUE(settled(c.frame)) << "the window manager moved it";
    }
}

TEST_F(TaskWindowTest, AnEndedRunGrowsThePanelDownOnceByTheRoomBelowAtMost130) {
    // 3 steps: the panel spans 16 … 358 of the visible area.
    struct Case {
        const char* name;
        double visibleBottom;
        int grown;
    };
    const Case cases[] = {
        {"50 points of room", 358 + 50, 50},
        {"300 points of room", 358 + 300, 130},
        {"touching the bottom", 358, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useScreens(QRectF(0, 0, 720, c.visibleBottom));
        pointer->location = QPoint(100, 100);
        ASSERT_TRUE(TaskWindow::shared().show(planOf(3), "tidy"));
        const QRect before(720 - 396, 16, 380, 342);
        ASSERT_TRUE(settled(before));
        TaskRun::current()->fail("Claude Code isn't installed.");
        const QRect after(before.x(), before.y(), before.width(), before.height() + c.grown);
        EXPECT_TRUE(settled(after)) << TaskWindow::shared().panel()->height();
        // The end is final: later changes of the run do not grow it again.
        TaskRun::current()->appendLog("late line");
        QTest::qWait(300);
        EXPECT_EQ(TaskWindow::shared().panel()->geometry(), after);
    }
    // The next plan sets the size again, undoing the growth.
    useScreens();
    ASSERT_TRUE(TaskWindow::shared().show(planOf(3), "tidy"));
    EXPECT_TRUE(settled(QRect(720 - 396, 16, 380, 342)));
}

TEST_F(TaskWindowTest, ClosingStopsARunningRunAndDeclinesItsApprovals) {
    auto& window = TaskWindow::shared();
    ASSERT_TRUE(window.show(planOf(2), "tidy"));
    auto run = TaskRun::current();
    run->setPhaseForTesting(TaskRun::Phase::running);
    run->update(1, "running", std::nullopt);
    std::optional<bool> answer;
    Approvals::shared().ask("Send it?", "", std::nullopt, std::nullopt, std::nullopt, "Send",
                            [&](bool allowed) { answer = allowed; });

    window.panel()->close();
    EXPECT_FALSE(window.panel()->isVisible());
    EXPECT_EQ(run->phase(), TaskRun::Phase::stopped);
    EXPECT_EQ(run->summary().value_or(""), "You stopped the task.");
    EXPECT_EQ(run->steps()[0].state, TaskRun::StepState::failed);
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_TRUE(Approvals::shared().queue().empty());

    // Closing during review (the view's Cancel) leaves the run in review.
    ASSERT_TRUE(window.show(planOf(2), "tidy"));
    window.view()->cancelButton()->click();
    EXPECT_FALSE(window.panel()->isVisible());
    EXPECT_EQ(TaskRun::current()->phase(), TaskRun::Phase::review);
}

TEST_F(TaskWindowTest, EscapeClosesOnlyAfterTheEnd) {
    struct Case {
        TaskRun::Phase phase;
        bool closes;
    };
    const Case cases[] = {
        {TaskRun::Phase::review, false}, {TaskRun::Phase::running, false}, {TaskRun::Phase::done, true},
        {TaskRun::Phase::failed, true},  {TaskRun::Phase::stopped, true},
    };
    auto& window = TaskWindow::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.phase));
        ASSERT_TRUE(window.show(planOf(2), "tidy"));
        auto run = TaskRun::current();
        QWidget* focused = nullptr;
        if (c.phase == TaskRun::Phase::review) {
            // Editing a comment: Escape only ends the editing.
            StepRow* row = window.view()->rows().front();
            row->commentButton()->click();
            ASSERT_TRUE(testing::waitUntil([&] { return row->commentField()->hasFocus(); }));
            focused = row->commentField();
        }
        run->setPhaseForTesting(c.phase);
        QTest::keyClick(focused ? focused : window.panel(), Qt::Key_Escape);
        EXPECT_EQ(window.panel()->isVisible(), !c.closes);
        EXPECT_EQ(run->phase(), c.phase);  // never stops a run
        if (focused) {
            EXPECT_FALSE(focused->hasFocus());
        }
        run->setPhaseForTesting(TaskRun::Phase::review);  // the next show may replace it
    }
}

// "Approve & Run" first looks for Claude Code off the main thread. Meanwhile the window says a start
// is under way, and a run cancelled, closed or replaced before the look-up ends never starts.
TEST_F(TaskWindowTest, ARunLeftWhileItStartsNeverStarts) {
    // A Claude Code that leaves a mark when it runs, where the look-up finds it at once.
    const QString home = m_dir.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(home + "/.local/bin"));
    ASSERT_TRUE(QDir().mkpath(home + "/Desktop"));
    QFile claude(home + "/.local/bin/claude");
    ASSERT_TRUE(claude.open(QIODevice::WriteOnly));
    claude.write("#!/bin/sh\ntouch \"$HOME/claude-ran\"\n");
    claude.close();
    claude.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testing::ScopedEnv homeEnv("HOME", home.toUtf8());

    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    auto& window = TaskWindow::shared();
    const Case cases[] = {
        {"Cancel", [&] { window.view()->cancelButton()->click(); }},
        {"the panel's close", [&] { window.panel()->close(); }},
        {"another plan", [&] { ASSERT_TRUE(window.show(planOf(1), "other")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window.show(planOf(2), "tidy"));
        const auto run = TaskRun::current();
        QPushButton* approve = window.view()->approveButton();
        approve->click();
        // Nothing has reached the main thread yet: the look-up's answer waits in its queue.
        EXPECT_FALSE(approve->isEnabled());
        EXPECT_EQ(approve->text(), "Starting…");
        if (&c == &cases[0])
            testing::renderToPng(*window.view(), "task-view-starting", window.view()->palette().color(QPalette::Window));
        c.leave();
        EXPECT_FALSE(testing::waitUntil(
            [&] { return run->phase() != TaskRun::Phase::review || run->process() || QFile::exists(home + "/claude-ran"); },
            1500));
        EXPECT_EQ(run->phase(), TaskRun::Phase::review);
        EXPECT_FALSE(QFile::exists(home + "/claude-ran"));
        if (window.view()->run() == run) {
            EXPECT_TRUE(approve->isEnabled());
            EXPECT_EQ(approve->text(), "Approve && Run");
        }
    }
}

}  // namespace
}  // namespace pellora
