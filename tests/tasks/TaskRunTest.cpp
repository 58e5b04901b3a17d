/*
 * Exercises the bookkeeping of a task run without launching anything: each run is created from a
 * plan and stays in review unless a test fails it. The tests call update() and fail() directly, as
 * the tool server and the launch would, and read the steps, notes, times and summary back. A step
 * is addressed by its number from 1 and its state by a lower-case word, and input outside those is
 * ignored rather than reported. Creating a run also makes it the current one for the whole
 * process, so the first test needs to begin with none.
 */
#include "support/TestPlatform.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskRun.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using State = TaskRun::StepState;

class TaskRunTest : public testing::PlatformTest {
protected:
    // Three steps give a test a neighbour on each side of step 2, to show that an update leaves
    // the others alone.
    std::shared_ptr<TaskRun> threeSteps() {
        return TaskRun::create(TaskPlan{"Send the report", {"Open Mail", "Write it", "Send it"}}, "send the report");
    }
    // Flattens the steps so that one comparison covers them all and a failure shows the whole
    // plan.
    static std::vector<State> states(const TaskRun& run) {
        std::vector<State> out;
        for (const auto& s : run.steps()) out.push_back(s.state);
        return out;
    }
};

TEST_F(TaskRunTest, CreationNumbersStepsAndBecomesCurrent) {
    EXPECT_EQ(TaskRun::current(), nullptr);
    auto first = threeSteps();
    EXPECT_EQ(TaskRun::current(), first);
    EXPECT_EQ(first->phase(), TaskRun::Phase::review);
    EXPECT_EQ(first->title(), "Send the report");
    EXPECT_EQ(first->request(), "send the report");
    ASSERT_EQ(first->steps().size(), 3u);
    // Ids count from 1 while the vector counts from 0, so the step at index 0 has id 1. update()
    // takes the id.
    for (int i = 0; i < 3; ++i) {
        const auto& s = first->steps()[i];
        EXPECT_EQ(s.id, i + 1);
        EXPECT_EQ(s.state, State::pending);
        EXPECT_FALSE(s.note);
        EXPECT_TRUE(s.comment.isEmpty());
    }
    EXPECT_EQ(first->steps()[1].text, "Write it");
    EXPECT_TRUE(first->log().isEmpty());
    // All three are optional and unset until something happens, which is what tells a run in
    // review from one that has ended.
    EXPECT_FALSE(first->summary() || first->started() || first->finished());

    // A second run replaces the current one; the first keeps its own fields.
    first->update(1, "running", QString("on it"));
    // A plan without steps is accepted. The first run lives on because this test still holds a
    // pointer to it.
    auto second = TaskRun::create(TaskPlan{"Other", {}}, "other");
    EXPECT_EQ(TaskRun::current(), second);
    EXPECT_TRUE(second->steps().empty());
    EXPECT_EQ(first->steps()[0].state, State::running);
    EXPECT_EQ(first->title(), "Send the report");
}

// Applies each case's updates in order to a fresh run and compares the states and notes left at
// the end.
TEST_F(TaskRunTest, StepUpdates) {
    struct Case {
        const char* name;
        // Step number, status word and note, in the order update() takes them. The number is
        // signed so that a case can pass -1.
        std::vector<std::tuple<qint64, QString, std::optional<QString>>> updates;
        std::vector<State> states;
        std::vector<std::optional<QString>> notes;
    };
    const std::optional<QString> none;
    // At most one step is running: starting step 2 turns a running step 1 into done, while skipped
    // and failed steps keep their state. A bad number or word drops the whole update, its note
    // included. An empty note counts as no note, so "started" survives the later "done", whereas
    // "b" replaces "a".
    const std::vector<Case> cases{
        {"plain update", {{2, "done", QString("sent")}}, {State::pending, State::done, State::pending}, {none, QString("sent"), none}},
        {"step 0 and step 4 are outside the plan",
         {{0, "done", QString("x")}, {4, "done", QString("x")}, {-1, "running", none}},
         {State::pending, State::pending, State::pending},
         {none, none, none}},
        {"another letter case changes nothing, not even the note",
         {{1, "Done", QString("note")}, {1, "finished", QString("note")}, {1, "", QString("note")}},
         {State::pending, State::pending, State::pending},
         {none, none, none}},
        {"running closes the earlier running step as done, keeping its note",
         {{1, "running", QString("first")}, {2, "running", none}},
         {State::done, State::running, State::pending},
         {QString("first"), none, none}},
        {"an empty note keeps the earlier one; a new one replaces it",
         {{1, "running", QString("started")}, {1, "done", QString("")}, {2, "failed", QString("a")}, {2, "failed", QString("b")}},
         {State::done, State::failed, State::pending},
         {QString("started"), QString("b"), none}},
        {"pending puts a step back",
         {{3, "skipped", none}, {3, "pending", none}},
         {State::pending, State::pending, State::pending},
         {none, none, none}},
        {"every word of the tool",
         {{1, "skipped", none}, {2, "failed", none}, {3, "running", none}},
         {State::skipped, State::failed, State::running},
         {none, none, none}},
    };
    for (const auto& c : cases) {
        auto run = threeSteps();
        for (const auto& [step, status, note] : c.updates) run->update(step, status, note);
        EXPECT_EQ(states(*run), c.states) << c.name;
        for (size_t i = 0; i < c.notes.size(); ++i) EXPECT_EQ(run->steps()[i].note, c.notes[i]) << c.name << " step " << i + 1;
    }
}

// Even a failed run takes step updates. Refusing them after the end is left to the tools, which
// answer that no task is running.
TEST_F(TaskRunTest, UpdateIgnoresThePhase) {
    auto run = threeSteps();
    run->fail("nope");
    run->update(1, "done", std::nullopt);
    EXPECT_EQ(run->steps()[0].state, State::done);
}

TEST_F(TaskRunTest, FailInReviewSettlesTheRun) {
    const QDateTime stamp(QDate(2025, 3, 4), QTime(10, 11, 12), Qt::UTC);
    // Installed before the run fails, so the end time can be compared exactly instead of within a
    // tolerance.
    task_clock::install([stamp] { return stamp; });
    auto run = threeSteps();
    int changes = 0;
    QObject::connect(run.get(), &TaskRun::changed, [&] { ++changes; });
    run->fail("Couldn't start Claude Code: no such file");
    EXPECT_EQ(run->phase(), TaskRun::Phase::failed);
    EXPECT_EQ(run->finished(), stamp);
    EXPECT_EQ(run->summary(), QString("Couldn't start Claude Code: no such file"));
    EXPECT_FALSE(run->started());
    // Failing before the launch leaves the steps alone, as none of them had begun.
    EXPECT_EQ(states(*run), (std::vector<State>{State::pending, State::pending, State::pending}));
    // Listeners must hear of the failure at least once; how many signals it takes is left open.
    EXPECT_GE(changes, 1);
}

TEST_F(TaskRunTest, TheStandingInstructionSpeaksOfThisSystem) {
    // The same text is handed to Claude Code as a launch argument, so wording for another system
    // would send it after tools that don't exist here.
    const QString& text = TaskRun::standingInstruction();
    EXPECT_TRUE(text.startsWith("You are carrying out a task on the user's Linux desktop for Pellora."));
    for (const char* mac : {"Mac", "osascript", "AppleScript", "Finder"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(mac))) << mac;
}

TEST_F(TaskRunTest, StateWordsRoundTrip) {
    for (State s : {State::pending, State::running, State::done, State::failed, State::skipped})
        EXPECT_EQ(TaskRun::stepState(TaskRun::rawValue(s)), s);
    // The round trip would also pass if both directions agreed on a different word, so one
    // spelling is pinned.
    EXPECT_EQ(TaskRun::rawValue(State::skipped), "skipped");
    // Neither case nor surrounding blanks are forgiven, which is why update() ignores "Done".
    EXPECT_FALSE(TaskRun::stepState("RUNNING"));
    EXPECT_FALSE(TaskRun::stepState(" done"));
}

}  // namespace
}  // namespace pellora
