/*
 * Checks how a stream of JSON lines becomes a task's log, success flag and summary. LineSplitter
 * collects bytes and hands over each complete line without its line feed; TaskRun::handle takes
 * one such line, where assistant messages add activity lines and a result sets the outcome. Both
 * keep state between calls, the splitter its unfinished line and the run its log and summary. The
 * splitter is tested with raw chunks, while the later tests pass whole lines straight to the run.
 */
#include "support/TestPlatform.h"
#include "tasks/MCPConnection.h"
#include "tasks/StreamJson.h"
#include "tasks/TaskRun.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using json::Json;

TEST(LineSplitterTest, CutsChunksIntoWholeLines) {
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> lines;
    };
    // Only a line feed ends a line, empty lines are skipped, and chunk borders have no meaning. In
    // "a\nb", "c", "\nd" the "b" waits for "c" and comes out as "bc", while "d" is still waiting
    // at the end.
    const std::vector<Case> cases{
        {"two objects in one chunk", {"{\"a\":1}\n{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}},
        {"an object split over two chunks", {"{\"type\":\"res", "ult\"}\n"}, {"{\"type\":\"result\"}"}},
        {"two newlines give nothing", {"\n\n"}, {}},
        {"a carriage return stays", {"x\r\n"}, {"x\r"}},
        {"bytes after the last newline wait", {"a\nb", "c", "\nd"}, {"a", "bc"}},
        {"byte by byte", {"h", "i", "\n"}, {"hi"}},
    };
    for (const auto& c : cases) {
        std::vector<QByteArray> lines;
        // A new splitter for each case, so bytes left waiting by one can't run into the next.
        LineSplitter splitter([&](const QByteArray& line) { lines.push_back(line); });
        for (const auto& chunk : c.chunks) splitter.feed(chunk);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

// An unfinished line may grow as long as a line on the tool socket; past that it is dropped, up to
// its line feed, and the lines around it come through.
TEST(LineSplitterTest, ALineLongerThanTheCapIsDropped) {
    const qsizetype cap = qsizetype(MCPConnection::kMaxPendingLine);
    std::vector<QByteArray> lines;
    LineSplitter splitter([&](const QByteArray& line) { lines.push_back(line); });
    // Half the cap is still allowed to wait. The next chunk takes the line about 10 bytes past the
    // cap, and it is dropped there.
    splitter.feed("first\n" + QByteArray(cap / 2, 'x'));
    splitter.feed(QByteArray(cap / 2 + 10, 'x'));
    // The y bytes still belong to the dropped line, so they must go too; normal reading resumes
    // after their line feed with "last". The z bytes then exceed the cap by one without any line
    // feed.
    splitter.feed(QByteArray(1000, 'y') + "\nlast\n" + QByteArray(cap + 1, 'z'));
    // Ending the stream must not deliver the oversized rest either.
    splitter.finish();
    EXPECT_EQ(lines, (std::vector<QByteArray>{"first", "last"}));

    // A line exactly as long as the cap is still a line.
    lines.clear();
    LineSplitter exact([&](const QByteArray& line) { lines.push_back(line); });
    // The line feed doesn't count towards the length: cap - 1 bytes plus "b" make exactly the cap.
    exact.feed(QByteArray(cap - 1, 'a'));
    exact.feed("b\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), cap);
}

class StreamJsonTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        run = TaskRun::create(TaskPlan{"Task", {"one"}}, "do it");
    }
    // dump() writes the object without line breaks, which gives handle the single line it expects.
    void feed(const Json& object) { run->handle(QByteArray::fromStdString(object.dump())); }
    // Wraps content items in the envelope in which handle looks for them: "message", then
    // "content".
    static Json assistant(Json content) {
        return Json{{"type", "assistant"}, {"message", {{"content", std::move(content)}}}};
    }
    static Json toolUse(const char* name, Json input) {
        return Json{{"type", "tool_use"}, {"name", name}, {"input", std::move(input)}};
    }
    std::shared_ptr<TaskRun> run;
};

TEST_F(StreamJsonTest, ActivityLines) {
    const QString long250 = QString(250, QChar('x'));
    struct Case {
        Json item;
        // Empty when the item should leave no trace in the log.
        std::optional<QString> line;
    };
    const std::vector<Case> cases{
        {Json{{"type", "text"}, {"text", "\n  Opening Mail now.\nThen more"}}, QString("Opening Mail now.")},
        {Json{{"type", "text"}, {"text", long250.toStdString()}}, QString(200, QChar('x'))},
        {Json{{"type", "text"}, {"text", " \n \n"}}, std::nullopt},
        {Json{{"type", "text"}, {"text", 5}}, std::nullopt},
        {toolUse("Bash", {{"command", "ls -la\npwd"}}), QString("$ ls -la pwd")},
        {toolUse("Bash", {{"command", std::string(150, 'a')}}), "$ " + QString(100, QChar('a'))},
        {toolUse("Read", {{"file_path", "/Users/me/Documents/notes.txt"}}), QString("Read notes.txt")},
        {toolUse("Write", {{"file_path", "/tmp/out/"}}), QString("Write out")},
        {toolUse("Grep", {{"pattern", "TODO"}}), QString("Search TODO")},
        {toolUse("WebFetch", {{"url", "https://example.org"}}), QString("Fetch https://example.org")},
        {toolUse("WebSearch", {{"query", "weather"}}), QString("Search the web: weather")},
        {toolUse("mcp__pellora__ask_user", {{"question", "Send it?"}}), QString("Asking you: Send it?")},
        {toolUse("mcp__pellora__list_apps", Json::object()), QString("Checking open apps")},
        {toolUse("mcp__pellora__click", {{"element", 12}}), QString("Click element 12")},
        {toolUse("mcp__pellora__click", {{"x", 10}, {"y", 20}}), QString("Click")},
        {toolUse("mcp__pellora__press_key", {{"modifiers", {"cmd", "shift"}}, {"key", "k"}}), QString("Press cmd+shift+k")},
        {toolUse("mcp__pellora__press_key", {{"key", "Return"}}), QString("Press Return")},
        {toolUse("mcp__pellora__press_key", {{"modifiers", {"cmd", 1}}, {"key", "k"}}), QString("Press k")},
        {toolUse("mcp__pellora__ui_elements", {{"query", "Send"}}), QString("Reading the front window for \"Send\"")},
        {toolUse("mcp__pellora__ui_elements", {{"app", "Slack"}}), QString("Reading Slack")},
        {toolUse("mcp__pellora__type_text", {{"text", "hi\nthere"}}), QString("Type \"hi there\"")},
        {toolUse("mcp__pellora__scroll", {{"direction", "up"}}), QString("Scroll up")},
        {toolUse("mcp__pellora__screenshot", Json::object()), QString("Look at the screen")},
        {toolUse("mcp__pellora__task_step", {{"step", 1}}), std::nullopt},
        {toolUse("mcp__pellora__open_app", {{"name", "Mail"}}), std::nullopt},
        {toolUse("mcp__pellora__approve", Json::object()), std::nullopt},
        {toolUse("TodoWrite", Json::object()), std::nullopt},
        {toolUse("NotebookEdit", Json::object()), QString("NotebookEdit")},
        {toolUse("mcp__calendar__create", Json::object()), QString("mcp__calendar__create")},
        {Json{{"type", "tool_use"}, {"name", "Bash"}, {"input", "not an object"}}, QString("$ ")},
        {Json{{"type", "thinking"}, {"thinking", "hmm"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // One run serves all cases, so each is judged by how much the log grew. The few dozen
        // lines stay well below the 400 at which trimming would hide the growth.
        const qsizetype before = run->log().size();
        feed(assistant(Json::array({c.item})));
        if (c.line) {
            // Has to stop the test on failure, since last() would otherwise read an earlier case's
            // line or an empty list.
            ASSERT_EQ(run->log().size(), before + 1) << c.item.dump();
            EXPECT_EQ(run->log().last(), *c.line) << c.item.dump();
        } else {
            EXPECT_EQ(run->log().size(), before) << c.item.dump();
        }
    }
}

TEST_F(StreamJsonTest, ItemsOfOneMessageAreLoggedInOrder) {
    feed(assistant(Json::array({Json{{"type", "text"}, {"text", "Looking."}}, toolUse("Bash", {{"command", "ls"}}),
                                Json{{"type", "text"}, {"text", "Done."}}})));
    EXPECT_EQ(run->log(), (QStringList{"Looking.", "$ ls", "Done."}));
}

TEST_F(StreamJsonTest, ResultObjects) {
    struct Case {
        Json result;
        bool succeeded;
        std::optional<QString> summary;
    };
    // The summary set before each result, expected back when a successful result brings no text.
    const std::optional<QString> unchanged = QString("earlier");
    // Success needs the subtype "success" and an is_error that isn't true; a missing is_error is
    // fine. The summary is the result text if there is any, and an empty one counts as none.
    // Without text a failure names its subtype, which is blank when it isn't a string, and
    // error_max_turns has a sentence of its own.
    const std::vector<Case> cases{
        {{{"is_error", true}, {"subtype", "error_max_turns"}}, false, QString("The task took too many steps and was stopped.")},
        {{{"is_error", false}, {"subtype", "success"}, {"result", "Sent the report."}}, true, QString("Sent the report.")},
        {{{"is_error", true}, {"subtype", "success"}}, false, QString("The task ended with an error (success).")},
        {{{"is_error", false}, {"subtype", "error_during_execution"}, {"result", ""}}, false,
         QString("The task ended with an error (error_during_execution).")},
        {{{"subtype", "success"}}, true, unchanged},
        {{{"is_error", "yes"}, {"subtype", 3}}, false, QString("The task ended with an error ().")},
        {{{"is_error", true}, {"result", "Couldn't finish."}}, false, QString("Couldn't finish.")},
    };
    for (const auto& c : cases) {
        run = TaskRun::create(TaskPlan{"Task", {}}, "r");
        // This also starts the run off as failed, so the successful cases show that a result
        // replaces the earlier outcome.
        run->fail("earlier");  // a summary to keep or replace
        Json line = c.result;
        line["type"] = "result";
        feed(line);
        EXPECT_EQ(run->succeeded(), c.succeeded) << line.dump();
        EXPECT_EQ(run->summary(), c.summary) << line.dump();
    }
}

// A tool input nested far too deep is ignored with its line, before anything copies it; one within
// the bound is read as usual.
TEST_F(StreamJsonTest, ADeeplyNestedLineIsIgnored) {
    // Puts the line together as plain bytes, so that no deeply nested Json value has to be built
    // or dumped by the test itself. `depth` counts only the arrays inside "x".
    const auto line = [](std::size_t depth) {
        return QByteArray(R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Bash","input":{"command":"ls","x":)") +
               QByteArray(qsizetype(depth), '[') + QByteArray(qsizetype(depth), ']') + "}}]}}";
    };
    run->appendLog("before");
    run->handle(line(200000));
    EXPECT_EQ(run->log(), QStringList{"before"});
    // The line's object, "message", "content", the item, "input" and 95 arrays: 100 levels.
    run->handle(line(95));
    EXPECT_EQ(run->log(), (QStringList{"before", "$ ls"}));
    // One array more makes 101 levels, and the whole line is ignored, including its readable
    // command.
    run->handle(line(96));
    EXPECT_EQ(run->log(), (QStringList{"before", "$ ls"}));
}

TEST_F(StreamJsonTest, TheLogKeepsItsLast400Lines) {
    for (int i = 0; i < 450; ++i) feed(assistant(Json::array({Json{{"type", "text"}, {"text", "line " + std::to_string(i)}}})));
    ASSERT_EQ(run->log().size(), 400);
    EXPECT_EQ(run->log().first(), "line 50");
    EXPECT_EQ(run->log().last(), "line 449");

    // Other writers append untrimmed; only an object line trims, whatever its type.
    run->appendLog("extra");
    // Neither malformed text nor a JSON array is an object, so neither trims: 400 + 1 lines
    // remain.
    run->handle("not json");
    run->handle("[1,2]");
    EXPECT_EQ(run->log().size(), 401);
    // This type logs nothing itself but still trims. The oldest line goes, and "extra" stays at
    // the end.
    run->handle("{\"type\":\"system\"}");
    EXPECT_EQ(run->log().size(), 400);
    EXPECT_EQ(run->log().last(), "extra");
    run->appendLog("more");
    // An object without any type trims as well.
    run->handle("{}");
    EXPECT_EQ(run->log().size(), 400);
}

}  // namespace
}  // namespace pellora
