// The task tool dispatcher: the gate on a running task, each tool's arguments read by kind, its
// refusals, the service it reaches, and the result that goes back to Claude Code.
#include "tasks/ToolCallFixture.h"

#include <QImage>

namespace pellora::testing {
namespace {

using json::Json;
using Phase = TaskRun::Phase;

// Tests that use call() get the real dispatcher installed anew each time and the tool run on a
// second thread. A question without a prepared answer is declined and fails the test.
class ToolDispatchTest : public ToolCallTest {};

TEST_F(ToolDispatchTest, EveryToolNeedsARunningTask) {
    const Json refused = task_tools::error("No Pellora task is running.");
    // The empty optional stands for having no run at all, which must be refused in the same words
    // as a run in the wrong phase.
    const std::vector<std::optional<Phase>> phases{std::nullopt, Phase::review, Phase::done, Phase::failed, Phase::stopped};
    for (const auto& phase : phases) {
        // Drops the run of the previous round, so that the round without a phase really has none.
        TaskRun::resetCurrent();
        if (phase) TaskRun::create(TaskPlan{"T", {"S"}}, "t")->setPhaseForTesting(*phase);
        for (const char* name : {"task_step", "ask_user", "screenshot", "no_such_tool", ""}) {
            SCOPED_TRACE(std::string(name) + " in phase " + (phase ? std::to_string(int(*phase)) : "(no run)"));
            // The arguments would satisfy task_step and ask_user, so the refusal can only come
            // from the gate. Unknown and empty names get it too: the gate comes before the name is
            // looked up.
            EXPECT_EQ(call(name, {{"step", 1}, {"status", "done"}, {"question", "?"}}), refused);
        }
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(screen->captures, 0);
}

// One run serves the whole table. Names must match exactly, including case and spaces. An argument
// of the wrong kind counts as missing: a step of "2" is refused, and a scroll amount of "9" falls
// back to 5. An empty text can be typed, but an empty app name is refused. One modifier that isn't
// a string voids the whole list, so {"cmd", 2} presses a plain k.
TEST_F(ToolDispatchTest, ArgumentsRefusalsAndResults) {
    auto run = runningTask();
    struct Case {
        const char* name;
        Json arguments;
        Json result;
        // A scroll entry gives vertical lines, then horizontal ones; up and left are positive,
        // down and right negative. An empty list also proves that a refused call sent no input.
        QStringList events;  // synthetic input and pauses, in order
    };
    const auto text = [](const char* t) { return task_tools::text(t); };
    const auto error = [](const char* t) { return task_tools::error(t); };
    // Scroll amounts lose their fraction and are then bounded: 2.9 gives 2, 0 gives 1, and 1e300
    // gives 50 although it fits no integer type. An unknown direction scrolls down but is echoed
    // in the reply. The pointer moves first only when both x and y are usable; with x alone the
    // scroll happens where the pointer is.
    const std::vector<Case> cases{
        {"Task_step", Json::object(), error("Unknown tool Task_step"), {}},
        {"click ", Json::object(), error("Unknown tool click "), {}},
        {"task_step", {{"step", 2}, {"status", "done"}}, text("ok"), {}},
        {"task_step", {{"step", 2}, {"status", "finished"}}, text("ok"), {}},
        {"task_step", {{"status", "done"}}, error("step and status are required"), {}},
        {"task_step", {{"step", 2}}, error("step and status are required"), {}},
        {"task_step", {{"step", "2"}, {"status", "done"}}, error("step and status are required"), {}},
        {"task_step", {{"step", 2}, {"status", true}}, error("step and status are required"), {}},
        {"open_app", Json::object(), error("name is required"), {}},
        {"open_app", {{"name", ""}}, error("name is required"), {}},
        {"open_app", {{"name", 3}}, error("name is required"), {}},
        {"type_text", Json::object(), error("text is required"), {}},
        {"type_text", {{"text", 12}}, error("text is required"), {}},
        {"type_text", {{"text", ""}}, text("Typed 0 characters."), {}},
        {"press_key", Json::object(), error("key is required"), {}},
        {"press_key", {{"key", "k"}, {"modifiers", {"cmd", 2}}}, text("Pressed k."),
         {"key 40 down 0x0", "wait 15", "key 40 up 0x0", "wait 15"}},
        {"press_key", {{"key", "k"}, {"modifiers", {"cmd"}}}, text("Pressed k+cmd."),
         {"key 40 down 0x100000", "wait 15", "key 40 up 0x100000", "wait 15"}},
        {"press_key", {{"key", ""}}, error("Unknown key \"\""), {}},
        // Scrolling: the amount is held to 1 … 50 lines; the direction is named as received.
        {"scroll", {{"direction", "up"}, {"amount", 0}}, text("Scrolled up."), {"scroll 1 0"}},
        {"scroll", {{"direction", "up"}, {"amount", -3}}, text("Scrolled up."), {"scroll 1 0"}},
        {"scroll", {{"direction", "up"}, {"amount", 1}}, text("Scrolled up."), {"scroll 1 0"}},
        {"scroll", {{"direction", "up"}, {"amount", 51}}, text("Scrolled up."), {"scroll 50 0"}},
        {"scroll", {{"direction", "up"}, {"amount", 500}}, text("Scrolled up."), {"scroll 50 0"}},
        {"scroll", {{"direction", "up"}, {"amount", 2.9}}, text("Scrolled up."), {"scroll 2 0"}},
        {"scroll", {{"direction", "up"}, {"amount", 1e300}}, text("Scrolled up."), {"scroll 50 0"}},
        {"scroll", {{"direction", "down"}}, text("Scrolled down."), {"scroll -5 0"}},
        {"scroll", Json::object(), text("Scrolled down."), {"scroll -5 0"}},
        {"scroll", {{"direction", 7}, {"amount", "9"}}, text("Scrolled down."), {"scroll -5 0"}},
        {"scroll", {{"direction", "sideways"}}, text("Scrolled sideways."), {"scroll -5 0"}},
        {"scroll", {{"direction", "left"}, {"amount", 3}}, text("Scrolled left."), {"scroll 0 3"}},
        {"scroll", {{"direction", "right"}, {"amount", 3}}, text("Scrolled right."), {"scroll 0 -3"}},
        {"scroll", {{"direction", "down"}, {"x", 10}}, text("Scrolled down."), {"scroll -5 0"}},
        {"scroll", {{"direction", "down"}, {"x", 10}, {"y", 20.5}}, text("Scrolled down."),
         {"move 10,20.5", "wait 50", "scroll -5 0"}},
        // Coordinates: a point, or no usable point at all.
        {"click", {{"x", 10}, {"y", 20}, {"right", true}}, text("Clicked at 10,20."),
         {"move 10,20", "wait 40", "down right 1", "wait 25", "up right 1", "wait 25"}},
        {"click", {{"x", 10}, {"y", "20"}}, error("Give an element number, or x and y."), {}},
        {"click", {{"element", 9}}, error("No element 9; call ui_elements again."), {}},
        {"ui_elements", {{"app", "Nowhere"}}, error("No running app named \"Nowhere\"; use open_app first."), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.arguments.dump());
        // The log is shared by all cases, so without this each one would also see the events of
        // those before it.
        input->log->clear();
        EXPECT_EQ(call(c.name, c.arguments), c.result);
        EXPECT_EQ(input->events(), c.events);
    }
    EXPECT_TRUE(asked.empty());
    // The step reports reached the run: step 2 done, the unknown status changed nothing.
    EXPECT_EQ(run->steps()[1].state, TaskRun::StepState::done);
    EXPECT_TRUE(run->log().isEmpty());  // no open_app got as far as logging
}

TEST_F(ToolDispatchTest, StepReportsUpdateTheRun) {
    auto run = runningTask();
    // The fraction is cut off, not rounded: 1.7 reports on step 1.
    EXPECT_EQ(call("task_step", {{"step", 1.7}, {"status", "running"}, {"note", "Opening it"}}), task_tools::text("ok"));
    EXPECT_EQ(call("task_step", {{"step", 2}, {"status", "running"}, {"note", 5}}), task_tools::text("ok"));
    // Nobody reported step 1 as done; starting step 2 completed it, and its note stayed.
    EXPECT_EQ(run->steps()[0].state, TaskRun::StepState::done);
    EXPECT_EQ(run->steps()[0].note, QString("Opening it"));
    EXPECT_EQ(run->steps()[1].state, TaskRun::StepState::running);
    EXPECT_EQ(run->steps()[1].note, std::nullopt);
}

TEST_F(ToolDispatchTest, AskUserPutsTheQuestionInTheNotch) {
    runningTask();
    // No arguments are needed: a missing question gets a default wording. A refusal by the user is
    // an ordinary text result, not an error, so the task can carry on.
    EXPECT_EQ(call("ask_user", Json::object(), {false}),
              task_tools::text("The user declined. Don't do it; carry on without it or finish."));
    EXPECT_EQ(call("ask_user",
                   {{"question", " Post it? "}, {"detail", "  to #general \n"}, {"app", "   "}, {"recipient", 5},
                    {"message", " Ship it \n"}},
                   {true}),
              task_tools::text("The user approved. Go ahead."));
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].question, "Allow this?");
    EXPECT_EQ(asked[0].detail, "");
    EXPECT_EQ(asked[0].app, std::nullopt);
    EXPECT_EQ(asked[0].allow, "Allow");
    EXPECT_EQ(asked[0].context, "Reply to Ana");
    // The question is shown as sent, while detail and message are trimmed. An app of blanks only
    // and a recipient that isn't a string both count as not given.
    EXPECT_EQ(asked[1].question, " Post it? ");
    EXPECT_EQ(asked[1].detail, "to #general");
    EXPECT_EQ(asked[1].app, std::nullopt);
    EXPECT_EQ(asked[1].recipient, std::nullopt);
    EXPECT_EQ(asked[1].message, QString("Ship it"));
}

TEST_F(ToolDispatchTest, TheRunEndingDeclinesAWaitingQuestion) {
    auto run = runningTask();
    // Started directly rather than through call(), whose loop would answer the question itself and
    // leave nothing waiting for the run's end.
    auto future = std::async(std::launch::async, [] {
        task_tools::installDispatcher(task_tools::dispatch);
        return task_tools::call("ask_user", {{"question", "Delete it?"}});
    });
    // The question has to be up before the run stops; a call that arrives after the stop would
    // meet the gate instead of being declined.
    ASSERT_TRUE(waitUntil([] { return Approvals::shared().current() != nullptr; }));
    run->stop();
    // Polls with a zero wait, since get() on an unfinished call would block the main thread.
    ASSERT_TRUE(waitUntil([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(future.get(), task_tools::text("The user declined. Don't do it; carry on without it or finish."));
}

TEST_F(ToolDispatchTest, AppsAndScreenshot) {
    auto run = runningTask();
    setFrontApp(10, "Slack", "com.tinyspeck.slackmacgap");
    EXPECT_EQ(call("list_apps", Json::object()), task_tools::text("Running apps and their windows:\n- Slack (frontmost)"));

    // The returned string is the reason for the failure, and it ends up after the app's name in
    // the error.
    apps->onOpen = [](const QString&) { return std::optional<QString>("no app of that name was found"); };
    EXPECT_EQ(call("open_app", {{"name", "Ghost"}}),
              task_tools::error("Couldn't open Ghost: no app of that name was found"));
    // The line is logged although the app never opened.
    EXPECT_EQ(run->log(), QStringList{"Opening Ghost"});

    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // A display of 400×300 pixels but 200×150 points, so two pixels to a point. The picture sent
    // is reduced to the size in points, which lets a position read off it, such as 100,75, be used
    // directly as click coordinates.
    screen->capture = platform::DisplayCapture{picture, QSize(200, 150)};
    const Json shot = call("screenshot", Json::object());
    EXPECT_FALSE(shot.contains("isError"));
    ASSERT_EQ(shot["content"].size(), 2u);
    EXPECT_EQ(shot["content"][0]["type"], "image");
    EXPECT_EQ(shot["content"][0]["mimeType"], "image/jpeg");
    // JPEG loses detail, so only the decoded size is compared, not the colours.
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(
                                                QByteArray::fromStdString(shot["content"][0]["data"].get<std::string>())),
                                            "JPEG");
    EXPECT_EQ(decoded.size(), QSize(200, 150));
    EXPECT_EQ(shot["content"][1],
              (Json{{"type", "text"},
                    {"text", "Main display, 200×150 points; click x/y use these coordinates. Frontmost app: Slack."}}));

    // Without a capture the tool answers with an error result instead of an empty picture.
    screen->capture.reset();
    EXPECT_EQ(call("screenshot", Json::object()), task_tools::error("The screenshot failed."));
}

TEST_F(ToolDispatchTest, WithoutAccessibilityTheAppToolsSaySo) {
    runningTask();
    ax->trusted = false;
    const Json refused = task_tools::error(MacControl::accessibilityMessage());
    // The arguments are complete, so that a refusal can't be put down to a missing one.
    for (const auto& [name, arguments] : std::vector<std::pair<const char*, Json>>{
             {"scroll", {{"direction", "down"}, {"x", 1}, {"y", 2}}},
             {"click", {{"x", 1}, {"y", 2}}},
             {"type_text", {{"text", "hi"}}},
             {"press_key", {{"key", "return"}}},
             {"ui_elements", Json::object()},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(name, arguments), refused);
    }
    // Not even a part of a call went out: the scroll with a point didn't move the pointer first.
    EXPECT_TRUE(input->events().isEmpty());
}

}  // namespace
}  // namespace pellora::testing
