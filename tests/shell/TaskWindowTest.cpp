// The task window's part in the launcher road: a new run for each plan, none while one runs.
#include "tasks/TaskRun.h"
#include "tasks/TaskWindow.h"
#include "ShellFixture.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class TaskWindowTest : public testing::ShellTest {};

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

    // A run still in review is replaced.
    ASSERT_TRUE(window.show(TaskPlan{"Again", {"One"}}, "again"));
    EXPECT_NE(TaskRun::current(), first);

    TaskRun::current()->setPhaseForTesting(TaskRun::Phase::running);
    const auto running = TaskRun::current();
    EXPECT_FALSE(window.show(TaskPlan{"Another", {"Step"}}, "another"));
    EXPECT_EQ(TaskRun::current(), running);

    EXPECT_EQ(TaskWindow::height(1), 254);
    EXPECT_EQ(TaskWindow::height(8), 560);
    EXPECT_EQ(TaskWindow::height(20), 560);
}

}  // namespace
}  // namespace pellora
