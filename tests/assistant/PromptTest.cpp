/*
 * Checks both directions of the exchange with the model: the system and user texts that go out,
 * and the parsing of the answer that comes back. The texts depend on more than their arguments,
 * namely the command policy, the login shell, the terminal service, the context file and the notes
 * folder. The tests change these between calls and expect the next text to follow. Long texts are
 * compared with golden files, so a change of wording has to be made there too.
 */
#include "assistant/Prompt.h"

#include "Golden.h"
#include "assistant/ChildProcess.h"
#include "assistant/Commands.h"
#include "assistant/LauncherError.h"
#include "assistant/MemoryNotes.h"
#include "assistant/PersonalContext.h"
#include "core/Settings.h"
#include "fakes/FakeTerminal.h"
#include "fakes/FakeWorkspace.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using testing::ScopedEnv;

class PromptTest : public testing::PlatformTest {
protected:
    // HOME is redirected before a test runs, because the prompt looks for applications below the
    // home folder and must not find those of the real user.
    void SetUp() override {
        PlatformTest::SetUp();
        m_home = std::make_unique<ScopedEnv>("HOME", m_dir.filePath("home").toUtf8());
        QDir().mkpath(m_dir.filePath("home"));
        m_workspace = std::make_shared<fakes::FakeWorkspace>();
        m_terminal = std::make_shared<fakes::FakeTerminal>();
        auto services = platform::services();
        services.workspace = m_workspace;
        services.terminal = m_terminal;
        platform::install(services);
    }
    // Undoes the set-up in reverse: the base fixture is taken down while HOME still points into
    // the test's folder, and then the old value comes back.
    void TearDown() override {
        PlatformTest::TearDown();
        m_home.reset();
    }

    // Creates missing parent folders, since the notes and context folders do not exist in a fresh
    // test.
    void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Held by pointer so that the variable can be set in SetUp and restored in TearDown, at a
    // chosen moment.
    std::unique_ptr<ScopedEnv> m_home;
    std::shared_ptr<fakes::FakeWorkspace> m_workspace;
    // The installed services share this object, so a test can change what the terminal reports
    // halfway through.
    std::shared_ptr<fakes::FakeTerminal> m_terminal;
};

Action openURL(const QString& url) {
    Action a;
    a.url = url;
    return a;
}

// The commands' rules name the login shell they run in, so that the model writes its syntax.
TEST_F(PromptTest, SystemPromptFollowsThePolicyAtEveryRead) {
    // The override lasts beyond this test, so the guard clears it even when an exception or a
    // failed assertion ends the test early.
    const auto reset = qScopeGuard([] { child_process::setLoginShellForTesting(std::nullopt); });
    // The shell is given as a path, but the text names it by the last part, "fish".
    child_process::setLoginShellForTesting("/usr/bin/fish");
    EXPECT_TRUE(Prompt::system().contains("it runs in the background with fish -lc (the user's login shell"));
    // Fixes the shell for the golden texts, which would otherwise depend on the machine that runs
    // the test.
    child_process::setLoginShellForTesting("/bin/bash");
    testing::expectGolden("system-commands.txt", Prompt::system());
    Settings::shared().setCommandPolicy(CommandPolicy::off);
    testing::expectGolden("system-no-commands.txt", Prompt::system());
    // Any stored value but the exact "off" leaves commands available, including "Off" in capitals
    // and unknown words. They are written straight to the settings store because setCommandPolicy
    // takes only the enum.
    for (const char* other : {"ask", "risky", "trust", "Off", "whatever"}) {
        Settings::shared().d().set("commandPolicy", QString::fromLatin1(other));
        EXPECT_TRUE(Prompt::system().contains("- run_command: ")) << other;
    }
    // A policy that was never stored counts as commands allowed, so the text must end without the
    // remark that they are turned off.
    Settings::shared().d().remove("commandPolicy");
    EXPECT_TRUE(Prompt::system().endsWith("If the request is unclear or impossible, return no actions and explain in \"say\"."));
}

// Without a terminal, neither the system prompt nor the context block offers terminal shortcuts;
// everything else stays as it was.
TEST_F(PromptTest, WithoutATerminalNoShortcutsAreOffered) {
    write(ContextStore::url(), R"({"terminal_shortcuts": [{"name": "lab", "does": "ssh into the lab", "command": "ssh lab"}],
                                   "links": [{"name": "wiki", "url": "https://wiki.example.com"}]})");
    const QString withTerminal = Prompt::user("lab", {}, {}, {}, AssistantMode::open);
    EXPECT_TRUE(withTerminal.contains("Terminal shortcuts (run with run_shortcut by name")) << withTerminal.toStdString();

    // A text in this field makes the fake terminal report itself as unavailable, giving this
    // reason.
    m_terminal->missing = "Terminal shortcuts need a terminal, and none is installed.";
    // Cuts the section out of the earlier text instead of writing out a new one, so the comparison
    // proves that nothing else moved. If the wording of the section changes, the cut finds nothing
    // and the test fails.
    QString expected = withTerminal;
    expected.remove("Terminal shortcuts (run with run_shortcut by name; ones marked [no-run] are context only):\n  lab: ssh into the lab\n");
    EXPECT_EQ(Prompt::user("lab", {}, {}, {}, AssistantMode::open), expected);
    for (const char* policy : {"risky", "off"}) {
        Settings::shared().d().set("commandPolicy", QString::fromLatin1(policy));
        const QString text = Prompt::system();
        EXPECT_FALSE(text.contains("run_shortcut")) << policy;
        // Wider than the check before it: ordinary prose must not mention shortcuts either.
        EXPECT_FALSE(text.contains("shortcut")) << policy;
        EXPECT_TRUE(text.contains("- open_folder: ")) << policy;
        EXPECT_TRUE(text.endsWith("If the request is unclear or impossible, return no actions and explain in \"say\".") ||
                    text.endsWith("(running commands is turned off in Preferences)."))
            << policy;
    }
    // The policy is still "off" here, left by the last round of the loop.
    EXPECT_TRUE(Prompt::system().contains("You can ONLY open tabs, applications, windows and folders. Never write raw commands"));
    // Clearing the reason brings the offer back at once, so the terminal is asked again for every
    // text.
    m_terminal->missing.clear();
    EXPECT_TRUE(Prompt::system().contains("run the allowlisted terminal shortcuts above. Never write raw commands"));
}

// Every command the prompt teaches has to work on this system: none of the Mac's own tools, and
// admin rights through pkexec, which the risk test catches even when the model forgets the flag.
TEST_F(PromptTest, TheSystemPromptSpeaksOfThisSystem) {
    // Both policies are tried because each has its own wording, and a term could slip into just
    // one of them.
    for (const char* policy : {"risky", "off"}) {
        Settings::shared().d().set("commandPolicy", QString::fromLatin1(policy));
        const QString text = Prompt::system();
        // The search respects case, so "Mac" does not cover "macOS" and both are listed.
        for (const char* mac : {"macOS", "Mac", "osascript", "AppleScript", "pmset", "networksetup", "pbcopy",
                                "screencapture", "mdfind", "ipconfig", "administrator privileges"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(mac))) << policy << ": " << mac;
        EXPECT_TRUE(text.startsWith("You are the brain of a smart launcher on a Linux desktop.")) << policy;
    }
    Settings::shared().d().set("commandPolicy", QString("risky"));
    const QString text = Prompt::system();
    EXPECT_TRUE(text.contains("Never use sudo or anything interactive; for admin rights use pkexec"));
    // Joins the advice to the check behind it: the kind of command that the prompt recommends is
    // caught by its text alone, without a risky flag from the model.
    EXPECT_TRUE(matchesRiskPattern("pkexec apt-get install htop"));
}

// The examples teach the model the reply format, so each must be a valid action.
TEST_F(PromptTest, EveryCommandExampleIsAValidAction) {
    const QString text = Prompt::system();
    // 11 is the length of the marker: nine characters in "Examples:" and a line break on either
    // side.
    const qsizetype from = text.indexOf("\nExamples:\n") + 11;
    const QStringList lines = text.mid(from).split('\n');
    // Ten examples and one closing line. The loop indexes the first ten directly, so a wrong count
    // has to stop the test here.
    ASSERT_EQ(lines.size(), 11);
    const QStringList risky{"close all my chrome tabs", "empty trash"};
    for (qsizetype i = 0; i < 10; ++i) {
        const qsizetype arrow = lines[i].indexOf(" -> ");
        // indexOf gives -1 when the arrow is missing and 0 when no phrase stands before it; both
        // fail.
        ASSERT_GT(arrow, 0) << lines[i].toStdString();
        const QString phrase = lines[i].left(arrow);
        const auto j = json::parse(lines[i].mid(arrow + 4).toUtf8());
        ASSERT_TRUE(j) << lines[i].toStdString();
        const Action a = Action::fromJson(*j);
        EXPECT_EQ(a.type, Action::Kind::runCommand);
        // The two destructive examples must carry the flag as true. The others must leave it out
        // altogether, since an explicit false is not equal to nullopt.
        EXPECT_EQ(a.risky, risky.contains(phrase) ? std::optional<bool>(true) : std::nullopt) << phrase.toStdString();
    }
}

// Shows which parts remain when there is nothing to fill them: the memory section says "(empty)"
// and the apps line keeps its label. No heading for past exchanges appears. The mode's instruction
// comes next, and the typed request closes the text.
TEST_F(PromptTest, UserTextWithNothingKnown) {
    const QString text = Prompt::user("what is 2+2", {}, {}, {}, AssistantMode::answer);
    EXPECT_EQ(text, "\nSaved memory (learned aliases):\n(empty)\n\nInstalled apps (sample): \n" +
                        assistant_mode::instruction(AssistantMode::answer) + "\n\nUser typed: what is 2+2\n");
}

TEST_F(PromptTest, UserTextWithEverything) {
    const QString root = m_dir.filePath("projects");
    for (const char* d : {"api", "web"}) QDir().mkpath(root + "/" + d);
    write(ContextStore::url(), R"({
      "projects_root": ")" + root.toUtf8() + R"(",
      "editor": "Zed",
      "terminal_shortcuts": [{"name": "lab", "does": "ssh into the lab", "command": "ssh lab", "remote": true},
                             {"name": "vpn", "does": "the office VPN"}],
      "safari_profiles": ["Work", "Personal"],
      "links": [{"name": "wiki", "url": "https://wiki.example.com"}]
    })");
    // The title of the first note shares words with the request below, and the second has nothing
    // to do with it. The golden text settles what becomes of each.
    write(MemoryNotes::folder() + "/PR descriptions.md", "Start with the why.\nKeep it short.");
    write(MemoryNotes::folder() + "/Recipes.md", "Nothing about code here.");

    // The four entries differ in what they hold: a note with actions, actions with ports but no
    // note, a bare phrase, and non-ASCII text with quotes that need care when written out.
    MemoryEntry gh{"gh", QString("GitHub org"), std::vector<Action>{openURL("https://github.com/acme")}, 4};
    Action lab;
    lab.type = Action::Kind::runShortcut;
    lab.shortcut = "lab";
    lab.ports = std::vector<std::int64_t>{8080, 3000};
    MemoryEntry tunnel{"lab tunnel", std::nullopt, std::vector<Action>{lab}, 2};
    MemoryEntry bare{"standup", std::nullopt, std::nullopt, 1};
    MemoryEntry cafe{"caf\u00e9 \u2615", QString("the \"corner\" place"), std::nullopt, 1};

    std::vector<Exchange> history;
    // Numbered exchanges make it visible in the golden text which of the ten are used and in what
    // order.
    for (int i = 1; i <= 10; ++i) history.push_back({QString("question %1").arg(i), QString("answer %1").arg(i)});

    const QString text = Prompt::user("write the PR descriptions for api", {gh, tunnel, bare, cafe},
                                      {"Calendar", "Safari", "Zed"}, history, AssistantMode::open);
    QString portable = text;
    // The temporary folder has another name in each run, so it is replaced by a fixed mark before
    // the comparison.
    portable.replace(root, "<ROOT>");
    testing::expectGolden("user-everything.txt", portable);
}

TEST_F(PromptTest, OnlyTheFirst120AppsGoIn) {
    QStringList apps;
    // Padding to three digits keeps one name from being the start of another, so the search for
    // "App120" below cannot hit a different app.
    for (int i = 0; i < 200; ++i) apps << QString("App%1").arg(i, 3, 10, QChar('0'));
    const QString text = Prompt::user("x", {}, apps, {}, AssistantMode::open);
    // The line break straight after App119 shows that the list stops there, at exactly 120 names.
    EXPECT_TRUE(text.contains(apps.mid(0, 120).join(", ") + "\n"));
    EXPECT_FALSE(text.contains("App120"));
}

TEST_F(PromptTest, InstalledAppsFromTheFoldersAndTheDesktop) {
    const QString apps = QDir::homePath() + "/Applications";
    // A direct child counts when its name ends in ".app", in lower case, and it is listed without
    // the ending. "Upper.APP", "Readme" and the one nested in Utilities are therefore absent from
    // the result.
    for (const char* d : {"Zoom.app", "calendar.app", "Utilities/Inner.app", "Upper.APP", "Readme"}) QDir().mkpath(apps + "/" + d);
    write(apps + "/Tool.app", "a file counts too");
    // "Zoom" also lies in the folder above, so it appears twice in the merged list, once from each
    // source.
    m_workspace->names = {"Files", "Zoom", "\u00c9diteur"};
    // Code-point order: capitals first, "É" after every ASCII letter; duplicates kept.
    EXPECT_EQ(Prompt::installedApps(), QStringList({"Files", "Tool", "Zoom", "Zoom", "calendar", "\u00c9diteur"}));
}

TEST_F(PromptTest, ParsesTheObjectInsideTheAnswer) {
    // What gets decoded runs from the first "{" to the last "}", so the prose and the code fence
    // around it fall away.
    const ModelReply r = Prompt::parse("Sure! ```json\n{\"say\":\"Hi\",\"answer\":true}\n``` Bye");
    EXPECT_EQ(r.say, QString("Hi"));
    EXPECT_EQ(r.answer, true);
    // An empty object is a valid reply in which nothing is set.
    EXPECT_EQ(Prompt::parse("{}"), ModelReply{});
    // The unknown key "confidence" does not spoil the action.
    const ModelReply withAction = Prompt::parse(R"({"actions":[{"type":"open_app","app":"Zed","confidence":1}]})");
    ASSERT_TRUE(withAction.actions);
    EXPECT_EQ(withAction.actions->at(0).app, QString("Zed"));
}

TEST_F(PromptTest, UnreadableAnswersNameTheirStart) {
    const QString longProse = QString("x").repeated(300);
    struct Case {
        QString raw;
        QString message;
    };
    // There are two ways to fail. Without a "{" that has a "}" after it, no JSON was found, as in
    // "} backwards {". Otherwise the stretch from the first "{" to the last "}" has to decode: two
    // objects in a row form one stretch that is not valid JSON, and "open_tab" is no known type.
    // The quote is cut at 120 characters; for the emoji row that means 240 UTF-16 units, since
    // each takes two.
    const std::vector<Case> cases{
        {"no braces at all", "No JSON in reply: no braces at all"},
        {"} backwards {", "No JSON in reply: } backwards {"},
        {longProse, "No JSON in reply: " + longProse.left(120)},
        {"{\"say\":\"a\"} {\"say\":\"b\"}", "Bad reply format: {\"say\":\"a\"} {\"say\":\"b\"}"},
        {"{\"actions\":[{\"type\":\"open_tab\"}]}", "Bad reply format: {\"actions\":[{\"type\":\"open_tab\"}]}"},
        // The quoted start is of the whole answer, not of the object, and counts characters.
        {QString("\U0001F600").repeated(130) + "{\"answer\":1}", "Bad reply format: " + QString("\U0001F600").repeated(120)},
    };
    for (const auto& c : cases) {
        try {
            Prompt::parse(c.raw);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "parsed " << c.raw.toStdString();
        } catch (const LauncherError& e) {
            EXPECT_EQ(e.kind(), LauncherError::Kind::provider);
            EXPECT_EQ(e.errorDescription(), c.message);
        }
    }
}

}  // namespace
}  // namespace pellora
