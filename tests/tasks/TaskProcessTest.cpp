// Claude Code as the task's child process, with the stand-in script of TaskProcessFixture.h: the
// launch and its 25 arguments, tool calls through the real relay and tool server, the end of the
// process, stop and kill, and the failures before launch.
#include "TaskProcessFixture.h"
#include "support/ScopedEnv.h"

#include "assistant/MemoryNotes.h"
#include "assistant/PersonalContext.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "fakes/FakeFolders.h"
#include "tasks/TaskToolServer.h"
#include "tasks/TaskTools.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using json::Json;
using Phase = TaskRun::Phase;
using State = TaskRun::StepState;

// Builds the last line that Claude Code prints for a run. The one flag sets both subtype and
// is_error, so a scenario can't contradict itself. The text travels in "result" for errors too,
// which is how a failed run still gets a readable summary.
Json result(const QString& outcome, bool success = true) {
    return Json{{"type", "result"}, {"subtype", success ? "success" : "error_during_execution"},
                {"is_error", !success}, {"result", json::str(outcome)}};
}

// Gives the fixture a shorter suite name inside this anonymous namespace. Everything it does comes
// from the base class.
class TaskProcess : public testing::TaskProcessTest {};

TEST_F(TaskProcess, AWholeRunFromApprovalToDone) {
    writeScenario(Json::array({
        Json{{"print", {{"type", "assistant"}, {"message", {{"content", {{{"type", "text"}, {"text", "Opening Messages now."}}}}}}}}},
        Json{{"call", "task_step"}, {"arguments", {{"step", 1}, {"status", "running"}}}},
        Json{{"call", "ask_user"},
             {"arguments", {{"question", "Send this message to Ana?"}, {"app", "Messages"}, {"recipient", " Ana "},
                            {"message", "On my way"}}}},
        Json{{"call", "approve"}, {"arguments", {{"tool_name", "Bash"}, {"input", {{"command", "rm -rf build"}}}}}},
        Json{{"call", "approve"}, {"arguments", {{"tool_name", "Read"}, {"input", {{"file_path", "/tmp/notes.txt"}}}}}},
        Json{{"call", "Task_step"}, {"arguments", Json::object()}},
        Json{{"call", "task_step"}, {"arguments", {{"step", 1}, {"status", "done"}, {"note", "Opened it."}}}},
        Json{{"call", "task_step"}, {"arguments", {{"step", 2}, {"status", "running"}}}},
        Json{{"print", result("Replied to Ana.")}},
    }));

    // Created and started separately, unlike startRun, because the comment has to be in place
    // before the prompt goes out with the launch. Step numbers count from 1, so 2 is "Write the
    // reply".
    auto run = TaskRun::create(TaskPlan{"Reply to Ana", {"Open Messages", "Write the reply"}}, "reply to ana");
    run->setComment(2, "  keep it short \n");
    // The comment's outer spaces and line feed are trimmed, and it goes on an indented line
    // beneath its own step. Step 1 has no comment and so gets no such line.
    const QString expectedPrompt =
        "Task: Reply to Ana\n\nThe user asked: \"reply to ana\"\n\nThe plan the user approved:\n1. Open Messages\n"
        "2. Write the reply\n   User's comment on this step: keep it short\n\nCarry it out now, step by step.";
    run->start();

    // The pointer leads to the current request in Approvals, so its fields are checked before
    // answer() moves the queue on.
    const auto* ask = waitForRequest();
    ASSERT_NE(ask, nullptr) << run->summary().value_or("").toStdString();
    EXPECT_EQ(run->phase(), Phase::running);
    EXPECT_TRUE(run->started());
    EXPECT_EQ(ask->context, "Reply to Ana");
    EXPECT_EQ(ask->question, "Send this message to Ana?");
    EXPECT_EQ(ask->app, QString("Messages"));
    EXPECT_EQ(ask->recipient, QString("Ana"));
    EXPECT_EQ(ask->message, QString("On my way"));
    EXPECT_EQ(ask->allow, "Allow");
    Approvals::shared().answer(true);

    // The shell command is Claude Code's own permission question; the user declines it.
    testing::waitUntil([&] { return Approvals::shared().current() && Approvals::shared().current()->allow == "Run"; }, kWaitMs);
    // The result of the wait above isn't checked, so after a timeout there may be no request at
    // all. This assertion ends the test before the lines below dereference it.
    ASSERT_NE(Approvals::shared().current(), nullptr);
    EXPECT_EQ(Approvals::shared().current()->question, "Run this command?");
    // The detail is the "command" member of the tool's input. The app is "Terminal" although the
    // call names none.
    EXPECT_EQ(Approvals::shared().current()->detail, "rm -rf build");
    EXPECT_EQ(Approvals::shared().current()->app, QString("Terminal"));
    Approvals::shared().answer(false);

    // The "Read" permission that follows the declined command needs no answer from the test: if it
    // raised a question, nobody would answer it and the run wouldn't end here.
    ASSERT_TRUE(waitForEnd(run)) << "the run didn't end";
    EXPECT_EQ(run->phase(), Phase::done) << run->summary().value_or("").toStdString();
    EXPECT_EQ(run->summary(), QString("Replied to Ana."));
    EXPECT_TRUE(run->finished());
    ASSERT_EQ(run->steps().size(), 2u);
    EXPECT_EQ(run->steps()[0].state, State::done);
    EXPECT_EQ(run->steps()[0].note, QString("Opened it."));
    EXPECT_EQ(run->steps()[1].state, State::done);  // still running at the end
    ASSERT_FALSE(run->log().isEmpty());
    EXPECT_EQ(run->log().first(), "Started Claude Code (Sonnet) in Desktop");
    EXPECT_TRUE(run->log().contains("Opening Messages now."));
    EXPECT_TRUE(run->log().contains("Asking you: Send this message to Ana?"));

    // Read once the process has gone, so the record is complete. The presence of "args" is
    // asserted first because indexing a const Json requires the key to exist.
    const Json seen = record();
    ASSERT_TRUE(seen.contains("args")) << seen.dump();
    EXPECT_FALSE(seen.contains("failure")) << seen.dump();
    const Json& args = seen["args"];
    ASSERT_EQ(args.size(), 24u);
    // The prompt is recorded apart from the arguments; the test with ten thousand notes relies on
    // it not being one of them.
    EXPECT_EQ(seen["prompt"], json::str(expectedPrompt));
    EXPECT_EQ(args[2], "sonnet");
    EXPECT_EQ(args[7], json::str(TaskRun::standingInstruction()));
    // Compared as exact text, so the order of the keys counts: type, command, args. Dumping each
    // path as a Json string adds the quotes and escapes whatever a path may contain.
    const std::string config = R"({"mcpServers":{"pellora":{"type":"stdio","command":)" + Json(json::str(m_binary)).dump() +
                               R"(,"args":["--mcp-bridge",)" + Json(json::str(TaskToolServer::shared().path())).dump() +
                               "]}}}";
    EXPECT_EQ(args[9], config);
    // A process sees its working folder with symbolic links resolved, and the temporary folder may
    // lie behind one, so the expected path is made canonical.
    EXPECT_EQ(seen["cwd"], json::str(QFileInfo(m_home + "/Desktop").canonicalFilePath()));
    // Two folders are put in front of the PATH this test itself runs with, the user's own
    // ~/.local/bin first.
    EXPECT_EQ(seen["env"]["PATH"], m_home.toStdString() + "/.local/bin:/usr/local/bin:" + qgetenv("PATH").toStdString());
    EXPECT_EQ(seen["env"]["MCP_TOOL_TIMEOUT"], "1800000");
    EXPECT_EQ(seen["tools"], (Json{"task_step", "ask_user", "approve", "list_apps", "open_app", "ui_elements", "click",
                                   "type_text", "press_key", "scroll", "screenshot"}));

    // One entry for each of the seven calls, in scenario order; printed lines add none. A declined
    // command is still a normal text result, with the refusal inside its JSON, whereas "Task_step"
    // is an error because tool names match by exact case.
    const Json expected = Json::array({
        task_tools::text("ok"),
        task_tools::text("The user approved. Go ahead."),
        task_tools::text(R"({"behavior":"deny","message":"The user declined this command. Don't run it; carry on without it or finish."})"),
        task_tools::text(R"({"behavior":"allow","updatedInput":{"file_path":"/tmp/notes.txt"}})"),
        task_tools::error("Unknown tool Task_step"),
        task_tools::text("ok"),
        task_tools::text("ok"),
    });
    EXPECT_EQ(seen["results"], expected);
}

// Stops the run while its tool call is still waiting for the user, the moment when a question, a
// running step and a live process all have to be settled.
TEST_F(TaskProcess, StopDeclinesTheWaitingQuestionAndEndsTheProcess) {
    writeScenario(Json::array({
        Json{{"call", "task_step"}, {"arguments", {{"step", 1}, {"status", "running"}}}},
        Json{{"call", "ask_user"}, {"arguments", {{"question", "Delete the drafts?"}}}},
        Json{{"print", result("Deleted them.")}},
    }));
    auto run = startRun(TaskPlan{"Tidy drafts", {"Delete drafts", "Report"}}, "tidy drafts");
    ASSERT_NE(waitForRequest(), nullptr) << run->summary().value_or("").toStdString();

    // All that is checked up to the wait below must hold as soon as stop() returns, without
    // waiting for the process. The running step fails with a note, the step not yet begun stays
    // pending, and the question leaves the queue.
    run->stop();
    EXPECT_EQ(run->phase(), Phase::stopped);
    EXPECT_EQ(run->summary(), QString("You stopped the task."));
    EXPECT_EQ(run->steps()[0].state, State::failed);
    EXPECT_EQ(run->steps()[0].note, QString("Stopped"));
    EXPECT_EQ(run->steps()[1].state, State::pending);
    EXPECT_TRUE(Approvals::shared().queue().empty());
    // Kept so that the later checks can show that neither the exit of the process nor a second
    // stop() moves the end time.
    const auto finished = run->finished();
    ASSERT_TRUE(finished);

    // The phase has already left review, so this waits just for the process to go. Its exit must
    // not turn "stopped" into "failed" or replace the summary.
    ASSERT_TRUE(waitForEnd(run));
    EXPECT_EQ(run->phase(), Phase::stopped);
    EXPECT_EQ(run->summary(), QString("You stopped the task."));
    run->stop();  // a second stop does nothing
    EXPECT_EQ(run->finished(), finished);
    // Every tool refuses once the run has stopped.
    EXPECT_EQ(task_tools::call("task_step", Json{{"step", 2}, {"status", "running"}}),
              task_tools::error("No Pellora task is running."));
}

// A run is done only with a result that isn't an error and exit code 0. The summary is the
// result's text if there is one, otherwise the end of standard error, otherwise the exit code.
TEST_F(TaskProcess, HowTheProcessEndsDecidesTheOutcome) {
    // Trimming leaves 4500 e's and the 13 characters from the line feed to "words". The last 600
    // of those are 587 e's and that tail, so the summary shows the end of the output, where the
    // reason usually stands.
    const QString longErrors = QString(4500, 'e') + "\n  last words \n";
    // The scenario holds what follows the task_step call that the loop puts in front of every
    // case.
    struct Case {
        const char* name;
        Json scenario;
        Phase phase;
        QString summary;
    };
    // Some pairs differ in one point: "Done it." with exit 0 is done, with exit 1 it is failed
    // under the same summary. Standard error of nothing but blanks counts as none, so the killed
    // process reports 9, the number of SIGKILL. The result for too many turns is written by hand
    // because it has no text, which calls for a fixed sentence.
    const std::vector<Case> cases{
        {"success", Json::array({Json{{"print", result("Done it.")}}}), Phase::done, "Done it."},
        {"an error result, exit 0",
         Json::array({Json{{"print", result("Couldn't send.", false)}}}), Phase::failed, "Couldn't send."},
        {"a success result, exit 1",
         Json::array({Json{{"print", result("Done it.")}}, Json{{"exit", 1}}}), Phase::failed, "Done it."},
        {"no result, exit 0", Json::array(), Phase::failed, "Claude Code stopped (exit 0)."},
        {"no result, standard error", Json::array({Json{{"stderr", "  Invalid API key\n"}}, Json{{"exit", 1}}}),
         Phase::failed, "Invalid API key"},
        {"standard error longer than the summary takes",
         Json::array({Json{{"stderr", json::str(longErrors)}}, Json{{"exit", 4}}}), Phase::failed,
         text::lastCharacters(text::trimmed(longErrors), 600)},
        {"killed, standard error said why",
         Json::array({Json{{"stderr", "out of memory\n"}}, Json{{"kill", "SIGKILL"}}}), Phase::failed, "out of memory"},
        {"killed without a word", Json::array({Json{{"stderr", " \n "}}, Json{{"kill", "SIGKILL"}}}), Phase::failed,
         "Claude Code stopped (exit 9)."},
        {"too many turns",
         Json::array({Json{{"print", {{"type", "result"}, {"subtype", "error_max_turns"}, {"is_error", true}}}}}),
         Phase::failed, "The task took too many steps and was stopped."},
        // Output in flight when the process exits is read before the end is settled.
        {"a flood of output before the result",
         Json::array({Json{{"flood", 3000}}, Json{{"print", result("Read it all.")}}}), Phase::done, "Read it all."},
        {"a result line without a final line feed",
         Json::array({Json{{"raw", result("No newline.").dump()}}}), Phase::done, "No newline."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Step 1 is set running first, so that each ending has an open step to close: done for a
        // successful run, failed for the others. Step 2 is never begun and stays pending even when
        // the run succeeds.
        Json steps = Json::array({Json{{"call", "task_step"}, {"arguments", {{"step", 1}, {"status", "running"}}}}});
        for (const auto& s : c.scenario) steps.push_back(s);
        // Replaces the previous case's scenario in the same file, so the earlier run must have
        // ended before this.
        writeScenario(steps);

        auto run = startRun(TaskPlan{"Check mail", {"Open Mail", "Read"}}, "check mail");
        ASSERT_TRUE(waitForEnd(run)) << "the run didn't end";
        EXPECT_EQ(run->phase(), c.phase);
        EXPECT_EQ(run->summary(), c.summary);
        EXPECT_EQ(run->steps()[0].state, c.phase == Phase::done ? State::done : State::failed);
        EXPECT_EQ(run->steps()[1].state, State::pending);
        EXPECT_TRUE(run->finished());
        // The limit holds in each case, but it bites in the long one, whose 4515 characters are
        // cut.
        EXPECT_LE(text::characterCount(run->errorText()), 4000);
    }
}

// Two limits apply in turn. Of 6000 characters the run keeps the last 4000, which are 1000 a's and
// 3000 b's; the summary takes the last 600 of these, all b's.
TEST_F(TaskProcess, StandardErrorKeepsItsLastCharacters) {
    const QString errors = QString(3000, 'a') + QString(3000, 'b');
    writeScenario(Json::array({Json{{"stderr", json::str(errors)}}, Json{{"exit", 1}}}));
    auto run = startRun(TaskPlan{"T", {"S"}}, "t");
    ASSERT_TRUE(waitForEnd(run));
    EXPECT_EQ(run->errorText(), errors.right(4000));
    EXPECT_EQ(run->summary(), QString(600, 'b'));
}

// Covers the settings that shape a launch: the chosen model, the projects folder from the personal
// context, and a missing PATH.
TEST_F(TaskProcess, ModelWorkingFolderAndPath) {
    Settings::shared().d().set("taskModel", QString("claude opus"));
    QDir(m_dir.path()).mkpath("projects/code");
    // The context names the link, not the folder. The log's "in code" and the recorded folder show
    // that the run resolves it, as the unresolved name would be "work-link".
    ASSERT_TRUE(QFile::link(m_dir.path() + "/projects/code", m_dir.path() + "/work-link"));
    // Opening a file for writing doesn't create its parent folder.
    QDir().mkpath(QFileInfo(ContextStore::url()).path());
    QFile context(ContextStore::url());
    ASSERT_TRUE(context.open(QIODevice::WriteOnly));
    context.write(QByteArray::fromStdString(Json{{"projects_root", json::str(m_dir.path() + "/work-link")}}.dump()));
    context.close();

    writeScenario(Json::array({Json{{"print", result("ok")}}}));
    std::optional<QString> pathSeen;
    {
        // PATH is absent just within this block, so the run has to start and end inside it.
        testing::ScopedEnv noPath("PATH", std::nullopt);
        auto run = startRun(TaskPlan{"T", {"S"}}, "t");
        ASSERT_TRUE(waitForEnd(run));
        EXPECT_EQ(run->phase(), Phase::done) << run->summary().value_or("").toStdString();
        ASSERT_FALSE(run->log().isEmpty());
        EXPECT_EQ(run->log().first(), "Started Claude Code (Claude Opus) in code");
    }
    const Json seen = record();
    ASSERT_TRUE(seen.contains("args")) << seen.dump();
    // The model goes to Claude Code exactly as set; the capitals in the log line are for display.
    EXPECT_EQ(seen["args"][2], "claude opus");
    EXPECT_EQ(seen["cwd"], json::str(QFileInfo(m_dir.path() + "/projects/code").canonicalFilePath()));
    // With no PATH to extend, /usr/bin:/bin takes its place after the same two folders.
    EXPECT_EQ(seen["env"]["PATH"], m_home.toStdString() + "/.local/bin:/usr/local/bin:/usr/bin:/bin");
}

// An account without a desktop folder works in its home folder; the desktop is the one the XDG
// user folders name.
TEST_F(TaskProcess, TheDefaultWorkingFolderIsTheXdgDesktopElseHome) {
    const QString config = m_dir.path() + "/config";
    QDir().mkpath(config);
    // Declared for the whole test, so both runs look for user-dirs.dirs in this folder and not in
    // the configuration of whoever runs the tests.
    const testing::ScopedEnv configHome("XDG_CONFIG_HOME", config.toUtf8());
    // Uses EXPECT because ASSERT can't be used in a function that returns a value. If no folder
    // was recorded it returns an empty string, and the caller's comparison fails.
    const auto cwdOfARun = [&] {
        writeScenario(Json::array({Json{{"print", result("ok")}}}));
        auto run = startRun(TaskPlan{"T", {"S"}}, "t");
        EXPECT_TRUE(waitForEnd(run));
        EXPECT_EQ(run->phase(), Phase::done) << run->summary().value_or("").toStdString();
        return json::qs(record().value("cwd", std::string()));
    };
    // SetUp created this folder. With it gone and no user-dirs.dirs written yet, only the home
    // folder is left.
    ASSERT_TRUE(QDir(m_home + "/Desktop").removeRecursively());
    EXPECT_EQ(cwdOfARun(), QFileInfo(m_home).canonicalFilePath());

    QDir(m_home).mkpath("Schreibtisch");
    QFile dirs(config + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // $HOME is written literally and is for the reader to expand, here to the temporary home.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    EXPECT_EQ(cwdOfARun(), QFileInfo(m_home + "/Schreibtisch").canonicalFilePath());
}

TEST_F(TaskProcess, StartsOnlyFromReviewAndOnlyOnce) {
    writeScenario(Json::array({Json{{"print", result("ok")}}}));
    auto run = TaskRun::create(TaskPlan{"T", {"S"}}, "t");
    run->start();
    // The phase may still be review at this point, so the phase alone can't be what turns the
    // second call away. Two launches would leave two log entries.
    run->start();  // while the lookup is under way
    ASSERT_TRUE(waitForEnd(run));
    EXPECT_EQ(run->phase(), Phase::done);
    EXPECT_EQ(run->log().filter("Started Claude Code").size(), 1);

    const auto finished = run->finished();
    run->start();
    // The condition is never met, so this waits the full 300 ms and gives a wrongly repeated
    // launch time to show.
    testing::waitUntil([] { return false; }, 300);
    EXPECT_EQ(run->phase(), Phase::done);
    EXPECT_EQ(run->finished(), finished);
    EXPECT_EQ(run->log().filter("Started Claude Code").size(), 1);
}

// The blocks share one home and run in order. Each undoes what it broke, or the next one does, so
// that a run gets as far as the failure it is meant to meet.
TEST_F(TaskProcess, FailuresBeforeLaunch) {
    // Compares just the start of the summary, because some messages end in the system's own error
    // text. A run that fails here has an end time but no start time, its step stays pending and
    // its log is empty.
    const auto failsWith = [&](const QString& expected) {
        auto run = startRun(TaskPlan{"T", {"S"}}, "t");
        EXPECT_TRUE(waitForEnd(run));
        EXPECT_EQ(run->phase(), Phase::failed);
        EXPECT_TRUE(run->summary() && run->summary()->startsWith(expected))
            << run->summary().value_or("(none)").toStdString();
        EXPECT_FALSE(run->started());
        EXPECT_TRUE(run->finished());
        EXPECT_EQ(run->steps()[0].state, State::pending);
        EXPECT_TRUE(run->log().isEmpty());
    };
    writeScenario(Json::array());

    {
        SCOPED_TRACE("no executable of its own");
        TaskRun::setOwnExecutable(QString());
        failsWith("Couldn't find Pellora's own executable.");
        TaskRun::setOwnExecutable(m_binary);
    }
    {
        SCOPED_TRACE("Claude Code can't be started");
        // The file exists and is executable, so the lookup accepts it; the start itself then fails
        // because the interpreter on its first line is missing.
        installClaude(QByteArray("#!/nonexistent/interpreter\n"));
        failsWith("Couldn't start Claude Code: ");
    }
    {
        SCOPED_TRACE("Claude Code isn't installed");
        QFile::remove(claudePath());
        failsWith("Tasks are carried out by Claude Code, which isn't installed. The setup guide in Pellora's menu "
                  "shows how to install it.");
    }
    {
        SCOPED_TRACE("the working folder doesn't exist");
        // The block above removed the script, and without it the run would fail for that reason
        // before reaching the working folder.
        installClaude();
        QDir().mkpath(QFileInfo(ContextStore::url()).path());
        QFile context(ContextStore::url());
        ASSERT_TRUE(context.open(QIODevice::WriteOnly));
        context.write(R"({"projects_root": "/nonexistent/projects"})");
        context.close();
        failsWith("Couldn't start Claude Code: the working folder /nonexistent/projects doesn't exist.");
        QFile::remove(ContextStore::url());
    }
    {
        SCOPED_TRACE("the tool server can't listen");
        installClaude();
        // The two names and their slashes come to 122 characters, already more than the 108 bytes
        // Linux allows for a socket path, however short the temporary folder's own path is.
        const QString deep = m_dir.path() + "/" + QString(60, 'd') + "/" + QString(60, 'e');
        auto services = platform::services();
        services.folders = std::make_shared<fakes::FakeFolders>(deep);
        platform::install(services);
        // Drops the shared server after the new folders are installed, so that the next one takes
        // its socket path from them. This block comes last because nothing puts the folders back.
        TaskToolServer::resetShared();
        failsWith("Task tools socket path is too long");
    }
}

// Ten thousand note titles are far more than the kernel takes in one argument.
TEST_F(TaskProcess, APromptOfTenThousandNotesReachesClaudeCodeWhole) {
    QDir().mkpath(MemoryNotes::folder());
    for (int i = 0; i < 10000; ++i) {
        // The number is padded to five digits, as in 00042, so each title has 45 characters and
        // the titles alone come to 450,000 bytes.
        QFile note(MemoryNotes::folder() + QString("/How I write release notes for component %1.md").arg(i, 5, 10, QChar('0')));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("Short and plain.");
    }
    writeScenario(Json::array({Json{{"print", result("Done.")}}}));
    auto run = startRun(TaskPlan{"Write notes", {"Write"}}, "write the release notes");
    ASSERT_TRUE(waitForEnd(run));
    EXPECT_EQ(run->phase(), Phase::done) << run->summary().value_or("").toStdString();
    const Json seen = record();
    ASSERT_TRUE(seen.contains("prompt")) << seen.dump();
    const QString prompt = run->prompt();
    // Linux takes at most 128 KiB in a single argument. Without this check the test could pass
    // with a prompt that would have fitted.
    EXPECT_GT(prompt.toUtf8().size(), 128 * 1024);
    // A plain comparison inside EXPECT_TRUE, so that a failure doesn't print both huge prompts.
    EXPECT_TRUE(seen["prompt"] == json::str(prompt));
}

TEST_F(TaskProcess, ThePromptCarriesTheNotes) {
    QDir().mkpath(MemoryNotes::folder());
    QFile note(MemoryNotes::folder() + "/Messages style.md");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("Sign messages to Ana with a wave.");
    note.close();

    auto run = TaskRun::create(TaskPlan{"Reply to Ana", {"Open Messages", "Write"}}, "reply to ana");
    run->setComment(1, "   ");
    // The notes are looked up with the request, the title and the steps joined by spaces, in that
    // order. The blank comment set above adds nothing, here or in the prompt.
    const QString block = MemoryNotes::promptBlock("reply to ana Reply to Ana Open Messages Write", true);
    // An empty block would let the comparison below pass without a single note in the prompt.
    ASSERT_FALSE(block.isEmpty());
    EXPECT_EQ(run->prompt(), "Task: Reply to Ana\n\nThe user asked: \"reply to ana\"\n\nThe plan the user approved:\n"
                             "1. Open Messages\n2. Write\n" +
                                 block + "\nCarry it out now, step by step.");
}

}  // namespace
}  // namespace pellora
