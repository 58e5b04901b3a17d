/*
 * Checks what a client gets from task_tools: the tool definitions, the JSON shape of results, and
 * what calls do to the current run. The catalogue and result tests only read or build JSON, so
 * they use no fixture. The run tests need one, because a log line or step report counts only while
 * a TaskRun is current; they report from a second thread and read the run back after joining it.
 * The last test installs its own dispatcher to show that exceptions become error results.
 */
#include "assistant/LauncherError.h"
#include "support/TestPlatform.h"
#include "tasks/TaskRun.h"
#include "tasks/TaskTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace pellora {
namespace {

using json::Json;

TEST(ToolCatalogueTest, ElevenToolsInOrder) {
    const Json& tools = task_tools::definitions();
    std::vector<std::string> names;
    for (const auto& t : tools) names.push_back(t.at("name"));
    // The vectors compare element by element, so a tool that is added, renamed or moved fails here
    // until this list follows.
    EXPECT_EQ(names, (std::vector<std::string>{"task_step", "ask_user", "approve", "list_apps", "open_app", "ui_elements",
                                               "click", "type_text", "press_key", "scroll", "screenshot"}));
    for (const auto& t : tools) {
        // Exactly name, description and inputSchema; a further key fails the test too.
        EXPECT_EQ(t.size(), 3u) << t.dump();
        EXPECT_TRUE(t.at("description").is_string());
        const Json& schema = t.at("inputSchema");
        EXPECT_EQ(schema.at("type"), "object");
        EXPECT_TRUE(schema.at("properties").is_object());
        EXPECT_TRUE(schema.at("required").is_array());
    }
    // Compares addresses, not contents: both calls must hand out the same object.
    EXPECT_EQ(&task_tools::definitions(), &tools);  // built once
}

TEST(ToolCatalogueTest, SchemasAsClaudeCodeSeesThem) {
    std::map<std::string, Json> byName;
    for (const auto& t : task_tools::definitions()) byName[t.at("name")] = t;
    auto schema = [&](const char* tool) { return byName.at(tool).at("inputSchema"); };

    for (const char* tool : {"list_apps", "screenshot"}) {
        EXPECT_EQ(schema(tool).at("properties"), Json::object()) << tool;
        EXPECT_EQ(schema(tool).at("required"), Json::array()) << tool;
    }
    // Both take arguments yet require none in the schema. For click, either an element number or
    // an x and y pair will do, which a plain required list can't say, so the call itself refuses a
    // missing target.
    for (const char* tool : {"ui_elements", "click"}) {
        EXPECT_FALSE(schema(tool).at("properties").empty()) << tool;
        EXPECT_EQ(schema(tool).at("required"), Json::array()) << tool;
    }
    EXPECT_EQ(schema("approve").at("properties").at("input"), (Json{{"type", "object"}}));
    EXPECT_EQ(schema("click").at("properties").at("double"), (Json{{"type", "boolean"}}));
    EXPECT_EQ(schema("click").at("properties").at("right"), (Json{{"type", "boolean"}}));
    // A braced list of plain strings becomes a JSON array, while a list of pairs such as {{"type",
    // "object"}} becomes an object. The order inside the array counts in the comparison.
    EXPECT_EQ(schema("task_step").at("required"), (Json{"step", "status"}));
    EXPECT_EQ(schema("task_step").at("properties").at("status"),
              (Json{{"type", "string"}, {"enum", {"running", "done", "failed", "skipped"}}}));
    EXPECT_EQ(schema("press_key").at("properties").at("modifiers"),
              (Json{{"type", "array"}, {"items", {{"type", "string"}, {"enum", {"cmd", "shift", "option", "control"}}}}}));
    EXPECT_EQ(schema("scroll").at("properties").at("amount"), (Json{{"type", "integer"}, {"description", "Lines, default 5"}}));
    EXPECT_EQ(schema("approve").at("required"), (Json{"tool_name", "input"}));
    EXPECT_EQ(byName.at("ask_user").at("inputSchema").at("properties").at("detail").at("description"),
              "Anything else that matters and isn't in the fields above: the command, the files\u2026");
    EXPECT_EQ(byName.at("task_step").at("description"),
              "Report progress on a step of the approved plan. Call with \"running\" when you start a step and with "
              "\"done\", \"failed\" or \"skipped\" when it ends, with a short note of what you did or found.");
    EXPECT_EQ(schema("ask_user").at("properties").at("recipient").at("description"),
              "Who a message or email goes to, e.g. \"Tavi Renner (direct chat)\"");
}

TEST(ToolCatalogueTest, ResultShapes) {
    EXPECT_EQ(task_tools::error("name is required"),
              Json::parse(R"({"content":[{"type":"text","text":"name is required"}],"isError":true})"));
    // A success leaves isError out instead of setting it to false.
    EXPECT_EQ(task_tools::text("name is required"), Json::parse(R"({"content":[{"type":"text","text":"name is required"}]})"));
    EXPECT_EQ(task_tools::text(""), Json::parse(R"({"content":[{"type":"text","text":""}]})"));
    EXPECT_EQ(task_tools::text("  spaced\n"), Json::parse(R"({"content":[{"type":"text","text":"  spaced\n"}]})"));
    // The bytes ff d8 ff become the base64 text /9j/, and the image comes before its caption.
    EXPECT_EQ(task_tools::image(QByteArray("\xff\xd8\xff", 3), "1440 x 900 points"),
              Json::parse(R"({"content":[{"type":"image","data":"/9j/","mimeType":"image/jpeg"},)"
                          R"({"type":"text","text":"1440 x 900 points"}]})"));
}

class TaskToolsRunTest : public testing::PlatformTest {};

TEST_F(TaskToolsRunTest, LogAndStepReportReachTheCurrentRunFromAToolThread) {
    // Without a run both change nothing.
    std::atomic<bool> done{false};
    std::thread idle([&] {
        task_tools::log("Opening Mail");
        task_tools::reportStep(1, "running", Json::object());
        done = true;
    });
    EXPECT_TRUE(testing::waitUntil([&] { return done.load(); }));
    idle.join();

    auto run = TaskRun::create(TaskPlan{"Mail", {"Open Mail", "Send"}}, "mail");
    // Cleared before the second thread starts; otherwise the wait below would end at once on the
    // first thread's true.
    done = false;
    std::thread worker([&] {
        task_tools::log("Opening Mail");
        task_tools::reportStep(1, "running", Json{{"note", "Opening"}});
        // Steps count from 1, so step 2 is steps()[1]. A note that isn't a string is dropped, but
        // the status still applies.
        task_tools::reportStep(2, "done", Json{{"note", 5}});
        done = true;
    });
    EXPECT_TRUE(testing::waitUntil([&] { return done.load(); }));
    worker.join();
    // Only one line: what was logged before the run existed isn't kept for it.
    EXPECT_EQ(run->log(), QStringList{"Opening Mail"});
    EXPECT_EQ(run->steps()[0].state, TaskRun::StepState::running);
    EXPECT_EQ(run->steps()[0].note, QString("Opening"));
    EXPECT_EQ(run->steps()[1].state, TaskRun::StepState::done);
    EXPECT_FALSE(run->steps()[1].note);
}

TEST_F(TaskToolsRunTest, CallNeverThrows) {
    EXPECT_EQ(task_tools::call("task_step", Json::object()), task_tools::error("No Pellora task is running."));
    // A LauncherError and a plain standard exception both end as error results with their own
    // text, so neither reaches the caller.
    task_tools::installDispatcher([](const QString& name, const Json&) -> Json {
        if (name == "bad") throw LauncherError::bad("Couldn't open Nowhere.");
        if (name == "worse") throw std::runtime_error("disk on fire");
        return task_tools::text("ok " + name);
    });
    EXPECT_EQ(task_tools::call("x", Json::object()), task_tools::text("ok x"));
    EXPECT_EQ(task_tools::call("bad", Json::object()), task_tools::error("Couldn't open Nowhere."));
    EXPECT_EQ(task_tools::call("worse", Json::object()), task_tools::error("disk on fire"));
}

}  // namespace
}  // namespace pellora
