/*
 * Runs the command line backends against fake tools, executables installed under a temporary home
 * that give set output and record how they were called. A test installs a fake, calls ClaudeCLI,
 * CodexCLI or LLM::ask, then reads the record or the error. Together the tests cover finding the
 * tool, starting it, feeding it the prompt, and reading its reply or failure. They depend on HOME
 * and PATH, which belong to the whole process, so HOME is set for each test and released
 * afterwards.
 */
#include "assistant/ClaudeCLI.h"
#include "assistant/ChildProcess.h"
#include "assistant/CodexCLI.h"
#include "assistant/LLM.h"

#include "FakeTool.h"
#include "assistant/LauncherError.h"
#include "assistant/Prompt.h"
#include "assistant/ToolAdvice.h"
#include "core/Settings.h"
#include "platform/SystemError.h"
#include "support/ScopedEnv.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace pellora {
namespace {

using testing::FakeTool;
using testing::ScopedEnv;

// Gives each test an empty home of its own, so the search for a tool finds just what the test puts
// there.
class CommandLineBackendTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        if (const QString tool = testing::installedTool(); !tool.isEmpty())
            SKIP_OR_FAIL_UNDER_CI() << tool.toStdString() << " is installed here, so the fakes would not be found first";
        // HOME has to point to the new folder before a test looks for a tool, since both the fixed
        // places and the login shell's profile are found through it.
        m_homePath = m_dir.filePath("home");
        QDir().mkpath(m_homePath);
        m_home = std::make_unique<ScopedEnv>("HOME", m_homePath.toUtf8());
    }
    void TearDown() override {
        // The base class is torn down while HOME still names the test's home; only then is the
        // override dropped. If SetUp stopped early, m_home is empty and the reset does nothing.
        PlatformTest::TearDown();
        m_home.reset();
    }

    // The first path is where the tool is searched for, relative to the home; the name is that of
    // its record, kept outside the home. Two fakes in one test need different names, or their
    // records would share one path.
    FakeTool tool(const QString& relativePath, const QString& name = "rec") const {
        return FakeTool(m_homePath + "/" + relativePath, m_dir.filePath(name));
    }
    // A login profile for zsh, bash and sh alike.
    void writeProfile(const QByteArray& text) const {
        for (const char* name : {".zprofile", ".profile", ".bash_profile"}) {
            QFile f(m_homePath + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
    }
    // Hands the exception back as a value, or null when nothing was thrown, so a test can put
    // process-wide state back before it judges the error.
    template <typename F>
    static std::exception_ptr failureOf(F&& call) {
        try {
            call();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    // Turns an outcome into text that EXPECT_EQ can compare. Just a setup error gives its bare
    // payload; another error, or none, comes in angle brackets, so it can't pass for an expected
    // detail and the failed comparison shows what came instead.
    static QString setupDetail(std::exception_ptr e) {
        try {
            if (e) std::rethrow_exception(e);
        } catch (const LauncherError& error) {
            if (error.kind() == LauncherError::Kind::setup) return error.payload();
            return "<other LauncherError: " + error.errorDescription() + ">";
        } catch (const std::exception& other) {
            return QString("<") + other.what() + ">";
        }
        return "<no error>";
    }

    // Canonical, because the folder a child reports as its own may have symbolic links resolved,
    // and the two are compared as text.
    QString tempFolder() const { return QFileInfo(m_folders->temporary()).canonicalFilePath(); }
    // The search path a tool should be given: two folders ahead of the one this process has. It
    // reads PATH when called, so it follows a change made during the test.
    QString toolPath() const { return m_homePath + "/.local/bin:/usr/local/bin:" + qEnvironmentVariable("PATH"); }

    QString m_homePath;
    std::unique_ptr<ScopedEnv> m_home;
};

// The system prompt goes as an argument and the user's text through a pipe. The reply comes back
// with its blank lines and indent, unlike that of CodexCLI, which is trimmed.
TEST_F(CommandLineBackendTest, ClaudeGetsItsArgumentsAndAnswersUnchanged) {
    FakeTool claude = tool(".local/bin/claude");
    claude.out = "\n\n  {\"say\":\"hi\"}\n";
    claude.install();

    EXPECT_EQ(ClaudeCLI::findBinary(), claude.path());
    EXPECT_EQ(ClaudeCLI::run("sonnet", "open my mail"), "\n\n  {\"say\":\"hi\"}\n");
    // The whole list is compared, order included, so a new or moved option has to be entered here.
    // The empty string after --tools is an argument in its own right and must not be dropped.
    EXPECT_EQ(claude.arguments(), QStringList({"-p", "--model", "sonnet", "--output-format", "text", "--system-prompt",
                                               Prompt::system(), "--tools", "", "--strict-mcp-config",
                                               "--disable-slash-commands", "--no-session-persistence"}));
    EXPECT_TRUE(claude.inputSource().startsWith("pipe:")) << claude.inputSource().toStdString();
    EXPECT_EQ(claude.input(), "open my mail");
    EXPECT_EQ(claude.pathVariable(), toolPath());
    EXPECT_EQ(claude.workingFolder(), tempFolder());
}

TEST_F(CommandLineBackendTest, ToolsWithoutAnInheritedPathGetTheDefaultOne) {
    FakeTool codex = tool(".local/bin/codex");
    codex.out = "ok";
    codex.install();
    // Unset, not empty: the two folders are then followed by /usr/bin:/bin instead of an inherited
    // value.
    ScopedEnv noPath("PATH", std::nullopt);
    EXPECT_EQ(CodexCLI::run("m", "u"), "ok");
    EXPECT_EQ(codex.pathVariable(), m_homePath + "/.local/bin:/usr/local/bin:/usr/bin:/bin");
}

// This tool gets one text: the system prompt, a blank line, then the user's words. The last
// argument, "-", stands where a prompt would and sends the tool to its standard input.
TEST_F(CommandLineBackendTest, CodexReadsThePromptFromItsInputAndIsTrimmed) {
    FakeTool codex = tool(".local/bin/codex");
    codex.out = "\n  {\"say\":\"hi\"}  \n\n";
    codex.install();

    EXPECT_EQ(CodexCLI::run("gpt-x", "caf\u00e9 please"), "{\"say\":\"hi\"}");
    EXPECT_EQ(codex.arguments(),
              QStringList({"exec", "--model", "gpt-x", "-c", "model_reasoning_effort=\"low\"", "--sandbox", "read-only",
                           "--ephemeral", "--skip-git-repo-check", "--ignore-user-config", "--ignore-rules", "--color",
                           "never", "-"}));
    // Compared as bytes, so the accented letter also proves that the input is written as UTF-8.
    EXPECT_EQ(codex.input(), (Prompt::system() + "\n\ncaf\u00e9 please").toUtf8());
    EXPECT_EQ(codex.pathVariable(), toolPath());
    EXPECT_EQ(codex.workingFolder(), tempFolder());
}

// The child writes a lot of error output before it reads anything: both pipes are served at once.
TEST_F(CommandLineBackendTest, LargePromptWhileTheToolWritesALotDoesNotStall) {
    FakeTool codex = tool(".local/bin/codex");
    // Writes 300000 letters to standard error, more than a pipe holds by default on Linux. The
    // tool is stuck here until the other end is read.
    codex.before = "head -c 300000 /dev/zero | tr '\\0' e >&2";
    codex.out = "done";
    codex.install();
    // Five million characters, also far beyond a pipe. If the backend wrote them all before
    // reading the error output, each side would wait for the other for good.
    const QString user = QString("word ").repeated(1'000'000);
    EXPECT_EQ(CodexCLI::run("m", user), "done");
    EXPECT_EQ(codex.input().size(), (Prompt::system() + "\n\n" + user).toUtf8().size());
}

// With eight million characters to send and a tool that reads none, the write meets a pipe without
// a reader. The default action of SIGPIPE would end this process, so getting as far as the check
// is half of the test. The tool's own words must come out as the error, not the failed write.
TEST_F(CommandLineBackendTest, ToolThatQuitsWithoutReadingDoesNotTakeTheAppDown) {
    FakeTool codex = tool(".local/bin/codex");
    codex.readsInput = false;
    codex.err = "no thanks";
    codex.status = 2;
    codex.install();
    // What an application that does not ignore SIGPIPE would get.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    const auto error = failureOf([] { CodexCLI::run("m", QString("x").repeated(8'000'000)); });
    // Put back before the check, so the rest of the test program runs with the handling it had.
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(setupDetail(error), "codex failed: no thanks");
}

// Exit status 0 without output is a failure too, and for codex blanks alone count as no output.
// Error output is quoted first, standard output when there is none. Claude's text keeps its line
// ends; that of codex is trimmed.
TEST_F(CommandLineBackendTest, FailuresQuoteTheStartForClaudeAndTheEndForCodex) {
    QByteArray longErr;
    // The letters repeat every 26, so the two ends can be told apart: the first 500 run from "a"
    // to "f" (499 % 26 is 5), the last 500 from "s" (1500 % 26 is 18) to "x".
    for (int i = 0; i < 2000; ++i) longErr += char('a' + i % 26);
    const QString longText = QString::fromLatin1(longErr);
    struct Case {
        const char* tool;
        QByteArray out, err;
        int status;
        QString detail;
    };
    // Each row gives the tool, its output, its error output, its exit status and the detail
    // expected of the setup error.
    const std::vector<Case> cases{
        {"claude", "", "", 0, "claude failed: "},
        {"claude", "", "boom\n", 0, "claude failed: boom\n"},
        {"claude", "partial", longErr, 1, "claude failed: " + longText.left(500)},
        {"claude", "only output", "", 3, "claude failed: only output"},
        {"claude", "x", "\xff\xfe", 1, "claude failed: x"},  // error output that is not UTF-8 counts as none
        {"codex", "  \n", "", 0, "codex failed: "},
        {"codex", "", longErr, 1, "codex failed: " + longText.right(500)},
        {"codex", "  tail of output \n", "", 1, "codex failed: tail of output"},
    };
    for (const auto& c : cases) {
        FakeTool fake = tool(QString(".local/bin/") + c.tool);
        fake.out = c.out;
        fake.err = c.err;
        fake.status = c.status;
        fake.install();
        const auto error = failureOf([&] {
            if (QString(c.tool) == "claude") ClaudeCLI::run("m", "u");
            else CodexCLI::run("m", "u");
        });
        EXPECT_EQ(setupDetail(error), c.detail) << c.tool << " " << c.out.constData();
        QFile::remove(fake.path());
    }
}

// Found is not ready: the tool is asked as the user would ask it whether it is signed in.
TEST_F(CommandLineBackendTest, TheStatusCommandSaysWhetherAFoundToolCanAnswer) {
    struct Case {
        const char* name;
        const char* tool;
        QByteArray out, err;
        int status;
        QByteArray before;
        bool ready;
        QString said;
    };
    // The answer to show is plain text from the tool with its line end cut off, except for
    // Claude's JSON, where the loggedIn value is turned into a sentence. A tool over its limit
    // gets a sentence with that limit in seconds: 500 ms reads as 0.5 s.
    const std::vector<Case> cases{
        {"codex signed out", "codex", "", "Error: not logged in. Run `codex login`\n", 1, "", false,
         "Error: not logged in. Run `codex login`"},
        {"codex signed in", "codex", "", "Logged in using ChatGPT\n", 0, "", true, "Logged in using ChatGPT"},
        {"claude logged out, in JSON", "claude", "{\n  \"loggedIn\": false,\n  \"authMethod\": \"none\"\n}\n", "", 1,
         "", false, "Not logged in."},
        {"claude logged in", "claude", "{\n  \"loggedIn\": true\n}\n", "", 0, "", true, "Logged in."},
        {"claude broken", "claude", "", "Error: something else\n\n", 2, "", false, "Error: something else"},
        {"a tool that hangs", "codex", "", "", 0, "exec sleep 30", false, "It didn't answer within 0.5 s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTool fake = tool(QString(".local/bin/") + c.tool);
        fake.out = c.out;
        fake.err = c.err;
        fake.status = c.status;
        fake.before = c.before;
        fake.readsInput = false;
        fake.install();
        // Only the tool that hangs gets a short limit: the others answer, however busy the machine.
        const bool hangs = !c.before.isEmpty();
        const std::chrono::milliseconds limit = hangs ? std::chrono::milliseconds(500) : command_line_tool::readinessLimit;
        const auto answer = QString(c.tool) == "claude" ? ClaudeCLI::checkReady(fake.path(), limit)
                                                        : CodexCLI::checkReady(fake.path(), limit);
        EXPECT_EQ(answer.ready, c.ready);
        EXPECT_EQ(answer.said, c.said);
        // The hanging tool is left out: its "exec sleep 30" puts sleep in the place of the script,
        // so what the script had left to do is not done.
        if (!hangs) {
            EXPECT_EQ(fake.arguments(), QString(c.tool) == "claude" ? QStringList({"auth", "status"})
                                                                    : QStringList({"login", "status"}));
        }
        QFile::remove(fake.path());
    }
    // A tool that can't be started is an answer of not ready with a reason, not an exception,
    // unlike in run.
    const auto missing = CodexCLI::checkReady(m_homePath + "/nowhere/codex");
    EXPECT_FALSE(missing.ready);
    EXPECT_FALSE(missing.said.isEmpty()) << "the system says why it couldn't start";
}

// Reads the details that the backends put in their setup errors. The prefix names the tool, and
// the last line with text is what it said: of "Reading prompt from stdin..." and "not logged in",
// the second is kept. A detail that names no tool gives no advice at all.
TEST_F(CommandLineBackendTest, AFailedRunIsReadAsTheToolsLastLineWithWhatFixesIt) {
    struct Case {
        QString detail;
        std::optional<Provider> tool;
        QString said, fix;
    };
    const QString signInCodex = "Sign in: run `codex login` in a terminal, then press Check again.";
    const std::vector<Case> cases{
        {"codex failed: Reading prompt from stdin...\nnot logged in. Run `codex login`\n", Provider::codex,
         "not logged in. Run `codex login`", signInCodex},
        {"claude failed: Invalid API key \u00b7 Please run /login", Provider::claude,
         "Invalid API key \u00b7 Please run /login", "Log in: run `claude` in a terminal and type /login, then press Check again."},
        {"codex failed: model gpt-9 does not exist\n\n", Provider::codex, "model gpt-9 does not exist",
         "Run `codex` in a terminal to see what it needs, then press Check again."},
        {"claude failed: ", Provider::claude, "It stopped without saying why.",
         "Run `claude` in a terminal to see what it needs, then press Check again."},
        {"Codex CLI not found", Provider::codex, "not found", "Install it in a terminal, run `codex` and sign in with ChatGPT."},
        {"Claude Code CLI not found", Provider::claude, "not found", "Install it in a terminal, run `claude` and log in."},
        {"Bad reply format: {", std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        const auto failure = tool_advice::read(c.detail);
        ASSERT_EQ(failure.has_value(), c.tool.has_value());
        // The check above has shown that both sides agree, so past this line the case has a tool
        // to compare with.
        if (!failure) continue;
        EXPECT_EQ(failure->tool, *c.tool);
        EXPECT_EQ(failure->said, c.said);
        // The fix is chosen from the cut-down text that read returned, not from the full detail,
        // so the two functions have to keep the same wording.
        EXPECT_EQ(tool_advice::fix(failure->tool, failure->said), c.fix);
    }
}

// The tool of the second place is installed first. When the other then wins, it is by its place in
// the order and not by being the only one or the older.
TEST_F(CommandLineBackendTest, FixedPlacesComeFirstInTheirOrder) {
    FakeTool local = tool(".local/bin/claude", "rec-local");
    FakeTool own = tool(".claude/local/claude", "rec-own");
    own.install();
    EXPECT_EQ(ClaudeCLI::findBinary(), own.path());
    local.install();
    EXPECT_EQ(ClaudeCLI::findBinary(), local.path());
    // Not executable: passed over.
    local.install(false);
    EXPECT_EQ(ClaudeCLI::findBinary(), own.path());
}

// The tools folder is none of the fixed places, so the tools can be found only through the PATH
// that a login shell sets up from the profile in the test's home.
TEST_F(CommandLineBackendTest, TheLoginShellFindsToolsOnTheUsersPath) {
    FakeTool claude = tool("tools/claude", "rec-claude");
    FakeTool codex = tool("tools/codex", "rec-codex");
    claude.out = "{}";
    codex.out = "{}";
    claude.install();
    codex.install();
    writeProfile("PATH=\"$HOME/tools:$PATH\"; export PATH\n");
    EXPECT_EQ(ClaudeCLI::findBinary(), claude.path());
    EXPECT_EQ(CodexCLI::findBinary(), codex.path());
    EXPECT_EQ(ClaudeCLI::run("m", "u"), "{}");
    EXPECT_TRUE(claude.ran());
}

// A tool that is found but can't be started (its interpreter is gone): the platform's own error.
TEST_F(CommandLineBackendTest, AToolThatCantStartGivesTheSystemsReason) {
    for (const char* name : {"claude", "codex"}) {
        const QString path = m_homePath + "/.local/bin/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/no/such/interpreter\n");
        f.close();
        // The execute bit lets the file pass the search. The missing interpreter shows only when
        // the system tries to start it, and is then reported as a missing file although the script
        // itself exists.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    for (const auto& run : std::vector<std::function<void()>>{[] { ClaudeCLI::run("m", "u"); },
                                                              [] { CodexCLI::run("m", "u"); }}) {
        // This is the platform's SystemError and not a LauncherError of kind setup: the tool was
        // found, so "not found" would mislead. The message has the path in front and the system's
        // reason at the end.
        try {
            run();
            ADD_FAILURE() << "started";
        } catch (const platform::SystemError& e) {
            EXPECT_TRUE(e.description().startsWith("Couldn't start " + m_homePath + "/.local/bin/")) << e.what();
            EXPECT_TRUE(e.description().endsWith(": No such file or directory.")) << e.what();
        }
    }
}

// Versions are compared as numbers: 2.0.10 is newer than 2.0.9, though as text it would sort
// before it. The folder of another publisher is ignored in spite of its higher version. A copy
// without the execute bit is passed over for the next older one, and with none left there is no
// result.
TEST_F(CommandLineBackendTest, NewestEditorExtensionCopyWithAnExecutable) {
    const QString extensions = ".vscode/extensions/";
    FakeTool older = tool(extensions + "anthropic.claude-code-2.0.9/resources/native-binary/claude", "rec-9");
    FakeTool newer = tool(extensions + "anthropic.claude-code-2.0.10/resources/native-binary/claude", "rec-10");
    FakeTool other = tool(extensions + "someone.claude-code-9.9.9/resources/native-binary/claude", "rec-other");
    older.install();
    newer.install();
    other.install();
    EXPECT_EQ(ClaudeCLI::findBinary(), newer.path());
    newer.install(false);
    EXPECT_EQ(ClaudeCLI::findBinary(), older.path());
    older.install(false);
    EXPECT_EQ(ClaudeCLI::findBinary(), std::nullopt);
}

// With an empty home the search fails before a process is started. tool_advice::read recognises
// these two texts, so they must stay the same in both places.
TEST_F(CommandLineBackendTest, MissingToolsAreSetupErrors) {
    EXPECT_EQ(setupDetail(failureOf([] { ClaudeCLI::run("m", "u"); })), "Claude Code CLI not found");
    EXPECT_EQ(setupDetail(failureOf([] { CodexCLI::run("m", "u"); })), "Codex CLI not found");
}

// The whole road without a window: the prompt is built, the role's provider and model are used,
// and the reply comes back to the main thread.
TEST_F(CommandLineBackendTest, AskUsesTheProviderOfTheModesRole) {
    FakeTool codex = tool(".local/bin/codex", "rec-codex");
    codex.out = "Sure: {\"say\":\"4\",\"answer\":true}";
    codex.install();
    FakeTool claude = tool(".local/bin/claude", "rec-claude");
    claude.out = "{\"actions\":[{\"type\":\"open_url\",\"url\":\"https://www.google.com/search?q=cats\"}]}";
    claude.install();
    // The mode picks a role, the role a provider, and the provider its model. The two roles get
    // different tools here, so the record of each fake shows which way a question went.
    Settings::shared().setProvider(Provider::codex, AssistantRole::chat);
    Settings::shared().setProvider(Provider::claude, AssistantRole::open);
    Settings::shared().setModel("gpt-test", Provider::codex);
    Settings::shared().setModel("opus", Provider::claude);

    std::optional<ModelReply> answer;
    bool onMainThread = false;
    // The continuation is bound to the application object, so it runs in that object's thread
    // through its event loop. The wait below has to keep that loop turning, or the reply would
    // never be delivered.
    LLM::ask("what is 2+2", {{"hi", "hello"}}, AssistantMode::answer)
        .then(QCoreApplication::instance(), [&](const ModelReply& r) {
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            answer = r;
        });
    ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }, 20000));
    EXPECT_TRUE(onMainThread);
    // The fake's reply has "Sure: " before the JSON, so this also shows that words around the
    // object are skipped.
    EXPECT_EQ(answer->say, QString("4"));
    // In both tools' argument lists the model is the third entry, after the first option or
    // command and --model.
    EXPECT_EQ(codex.arguments().at(2), "gpt-test");
    const QString input = QString::fromUtf8(codex.input());
    EXPECT_TRUE(input.contains("\nConversation so far (the new message may be a follow-up to it):\nUser: hi\nYou: hello\n"));
    EXPECT_TRUE(input.endsWith("\nUser typed: what is 2+2\n"));
    EXPECT_FALSE(claude.ran());

    // Search belongs to the open role, so this question goes to the other tool, and its reply
    // carries an action in place of an answer.
    auto search = LLM::ask("cats", {}, AssistantMode::search);
    ASSERT_TRUE(testing::waitUntil([&] { return search.isFinished(); }, 20000));
    EXPECT_EQ(search.result().actions->size(), 1u);
    EXPECT_EQ(claude.arguments().at(2), "opus");
}

// Ten thousand note titles are far more than the kernel takes in one argument.
TEST_F(CommandLineBackendTest, ClaudeGetsAPromptOfTenThousandNotesWhole) {
    FakeTool claude = tool(".local/bin/claude");
    claude.out = "{\"say\":\"ok\",\"answer\":true}";
    claude.install();
    Settings::shared().setProvider(Provider::claude, AssistantRole::chat);
    const QString notes = m_folders->applicationSupport() + "/Pellora/Notes";
    ASSERT_TRUE(QDir().mkpath(notes));
    constexpr int count = 10000;
    for (int i = 0; i < count; ++i) {
        // The number is padded to five digits, 00000 to 09999, so each note has a title of its own
        // and none is the beginning of another.
        QFile f(notes + QString("/How I write release notes for component %1.md").arg(i, 5, 10, QChar('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Short and plain.");
    }

    auto reply = LLM::ask("tell me a joke", {}, AssistantMode::answer);
    ASSERT_TRUE(testing::waitUntil([&] { return reply.isFinished(); }, 60000));
    EXPECT_EQ(reply.result().say, QString("ok"));
    const QByteArray input = claude.input();
    // 128 KiB is the longest single argument Linux takes with pages of 4 KiB. A larger input shows
    // that the prompt could only have come through the pipe.
    EXPECT_GT(input.size(), 128 * 1024);
    QSet<QByteArray> titles;
    // A note may appear as a list entry, "- title (...", or as a heading, "### title". Both are
    // cut down to the bare title, so a note that appears in both forms counts once in the set.
    for (const QByteArray& line : input.split('\n')) {
        if (line.startsWith("- How I write release notes")) titles.insert(line.mid(2, line.indexOf(" (") - 2));
        else if (line.startsWith("### How I write release notes")) titles.insert(line.mid(4));
    }
    EXPECT_EQ(titles.size(), count);
    EXPECT_TRUE(input.endsWith("User typed: tell me a joke\n")) << input.right(200).toStdString();
}

// The tool itself succeeds here, and it is the parser that finds no JSON. Its error has to travel
// through the future to the caller, with the reply quoted in it.
TEST_F(CommandLineBackendTest, AskPassesParserAndBackendErrorsOn) {
    FakeTool codex = tool(".local/bin/codex");
    codex.out = "I can't help with that.";
    codex.install();
    auto future = LLM::ask("q", {}, AssistantMode::answer);
    ASSERT_TRUE(testing::waitUntil([&] { return future.isFinished(); }, 20000));
    try {
        // The future has already finished, so this doesn't block; it throws the stored exception
        // again in this thread.
        future.waitForFinished();
        ADD_FAILURE() << "no error";
    } catch (const LauncherError& e) {
        EXPECT_EQ(e.errorDescription(), "No JSON in reply: I can't help with that.");
    }
}

}  // namespace
}  // namespace pellora
