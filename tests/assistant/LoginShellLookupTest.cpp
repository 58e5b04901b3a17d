// Finding the AI tools through the user's login shell, whose profile may print what it likes.
#include "assistant/ChildProcess.h"
#include "assistant/ClaudeCLI.h"
#include "assistant/CodexCLI.h"
#include "assistant/CommandLineTool.h"

#include "FakeTool.h"
#include "support/Processes.h"
#include "support/ScopedEnv.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using testing::FakeTool;
using testing::ScopedEnv;

constexpr const char* kFish = "/usr/bin/fish";

// A lookup's result as the failure messages show it.
std::string found(const std::optional<QString>& path) { return path ? path->toStdString() : "(none)"; }

class LoginShellLookupTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        if (const QString tool = testing::installedTool(); !tool.isEmpty())
            SKIP_OR_FAIL_UNDER_CI() << tool.toStdString() << " is installed here, so the fakes would not be found first";
        for (const char* shell : {"/bin/bash", "/bin/dash", "/bin/zsh", kFish})
            if (!QFileInfo(shell).isExecutable()) SKIP_OR_FAIL_UNDER_CI() << shell << " isn't installed";
        m_homePath = m_dir.filePath("home");
        ASSERT_TRUE(QDir().mkpath(m_homePath + "/.config/fish"));
        m_home = std::make_unique<ScopedEnv>("HOME", m_homePath.toUtf8());
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (m_homePath + "/.config").toUtf8());  // fish's
    }
    void TearDown() override {
        child_process::setLoginShellForTesting(std::nullopt);
        m_config.reset();
        m_home.reset();
        PlatformTest::TearDown();
    }

    // An executable stand-in of `name` in ~/tools, a folder only the profile puts on PATH.
    QString installTool(const char* name) const {
        FakeTool tool(m_homePath + "/tools/" + name, m_dir.filePath(QString("rec-") + name));
        tool.install();
        return tool.path();
    }
    // The login profile of `shell`, every other one removed.
    void useShell(const QString& shell, const QByteArray& profile) const {
        for (const char* name : {".profile", ".bash_profile", ".zprofile", ".config/fish/config.fish"})
            QFile::remove(m_homePath + "/" + name);
        const QString name = shell == kFish                   ? ".config/fish/config.fish"
                             : shell.endsWith("/zsh")         ? ".zprofile"
                                                              : ".profile";
        QFile f(m_homePath + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(profile);
        child_process::setLoginShellForTesting(QFile::encodeName(shell));
    }

    QString m_homePath;
    std::unique_ptr<ScopedEnv> m_home, m_config;
};

// A profile that greets (with and without a line break), puts the tools on PATH and says goodbye as
// the shell ends: only the path counts, in each kind of shell. A shell of unknown manners leaves
// the question to a POSIX login shell.
TEST_F(LoginShellLookupTest, OnlyTheLookupsOwnAnswerCountsWhateverTheProfilePrints) {
    const QString codex = installTool("codex"), claude = installTool("claude");
    const QString other = m_dir.filePath("nush");
    ASSERT_TRUE(QFile::link("/bin/dash", other));
    const QByteArray posix = "echo 'Welcome to node4'\nprintf 'no line break'\n"
                             "PATH=\"$HOME/tools:$PATH\"; export PATH\ntrap 'echo Goodbye' EXIT\n";
    const QByteArray fish = "echo 'Welcome to node4'\nprintf 'no line break'\nset -gx PATH $HOME/tools $PATH\n"
                            "function goodbye --on-event fish_exit; echo Goodbye; end\n";
    for (const QString& shell : {QString("/bin/bash"), QString("/bin/dash"), QString("/bin/zsh"), QString(kFish), other}) {
        SCOPED_TRACE(shell.toStdString());
        useShell(shell, shell == kFish ? fish : posix);
        EXPECT_EQ(found(CodexCLI::findBinary()), codex.toStdString());
        EXPECT_EQ(found(ClaudeCLI::findBinary()), claude.toStdString());
    }
}

// The shell is asked once for both tools, whatever the number of questions; again only when a path
// it gave no longer runs, a login file changes, or the answers are dropped. A tool installed later in
// a folder of the PATH it had is found without asking.
TEST_F(LoginShellLookupTest, TheLoginShellIsAskedOnceUntilSomethingChanges) {
    const QString codex = installTool("codex"), claude = installTool("claude");
    const QByteArray profile = "echo login >> \"$HOME/logins\"\nPATH=\"$HOME/tools:$PATH\"; export PATH\n";
    const auto logins = [&] {
        QFile f(m_homePath + "/logins");
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
    };
    useShell("/bin/bash", profile);
    for (int question = 0; question < 3; ++question) {
        EXPECT_EQ(found(CodexCLI::findBinary()), codex.toStdString());
        EXPECT_EQ(found(ClaudeCLI::findBinary()), claude.toStdString());
    }
    EXPECT_EQ(logins(), 1);

    ASSERT_TRUE(QFile::remove(codex));
    EXPECT_EQ(found(CodexCLI::findBinary()), "(none)");
    EXPECT_EQ(logins(), 2);
    installTool("codex");
    EXPECT_EQ(found(CodexCLI::findBinary()), codex.toStdString());
    EXPECT_EQ(logins(), 2);

    useShell("/bin/bash", profile);  // written anew
    EXPECT_EQ(found(ClaudeCLI::findBinary()), claude.toStdString());
    EXPECT_EQ(logins(), 3);
    command_line_tool::forgetLoginShellAnswers();
    EXPECT_EQ(found(ClaudeCLI::findBinary()), claude.toStdString());
    EXPECT_EQ(logins(), 4);
}

// The markers are found wherever the output is cut into pieces, also where a piece ends inside one;
// a line that ended the shell before the closing marker keeps what it printed.
TEST(FrameReaderTest, TakesWhatLiesInsideTheFrameWhereverTheOutputIsCut) {
    const QByteArray marker = child_process::newFrameMarker();
    const QByteArray inside = "vm\n" + marker + "-en" + marker.left(5);  // parts of a marker are output
    const QByteArray framed = "Welcome to vm\nno line break" + marker + "-begin\n" + inside;
    for (const qsizetype piece : {1, 2, 7, 64, 100000}) {
        SCOPED_TRACE(piece);
        for (const bool closed : {true, false}) {
            const QByteArray output = closed ? framed + marker + "-end\nGoodbye\n" : framed;
            child_process::FrameReader frame(marker);
            QByteArray kept;
            for (qsizetype at = 0; at < output.size(); at += piece) kept += frame.take(output.mid(at, piece));
            EXPECT_EQ(frame.closed(), closed);
            kept += frame.finish();
            EXPECT_EQ(kept, inside);
        }
    }
}

// What "command -v" answers may be an alias, a function, a relative or hashed path, or text a
// profile made up; only one absolute path to an executable file is taken, else the tool is missing
// (never started under that name).
TEST_F(LoginShellLookupTest, AnAnswerThatIsNoExecutablePathIsPassedOver) {
    const QString codex = installTool("codex");
    QFile::setPermissions(codex, QFile::ReadOwner | QFile::WriteOwner);
    struct Case {
        const char* shell;
        const char* profile;
        const char* answer;  // what the shell says
    };
    const std::vector<Case> cases{
        {"/bin/zsh", "alias codex='echo hi'\n", "an alias's definition"},
        {"/bin/bash", "codex() { :; }\n", "a function's name"},
        {"/bin/bash", "hash -p tools/codex codex\n", "a relative path"},
        {"/bin/bash", "hash -p \"$HOME/tools/codex\" codex\n", "a file that isn't executable"},
        {"/bin/zsh", "hash codex=\"$HOME/tools\"\n", "a folder"},
        {"/bin/bash", "command() { printf '%s\\n' 'Welcome to node4' /usr/bin/ls; }\n", "two lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        useShell(c.shell, c.profile);
        EXPECT_EQ(found(CodexCLI::findBinary()), "(none)");
    }
    // The same profile with an executable tool: the lookup itself works.
    QFile::setPermissions(codex, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    useShell("/bin/bash", "hash -p \"$HOME/tools/codex\" codex\n");
    EXPECT_EQ(found(CodexCLI::findBinary()), codex.toStdString());
}

// Output is kept to the bound, exactly, on either stream; a child that writes more is stopped there
// with what it started, one that writes just the bound is read whole.
TEST_F(LoginShellLookupTest, OutputPastTheBoundStopsTheChild) {
    struct Case {
        const char* script;
        qsizetype out, err;
        bool cut;
    };
    const std::vector<Case> cases{
        {"sleep 987654 & yes", 100000, 0, true},
        {"sleep 987654 & yes >&2", 0, 100000, true},
        {"head -c 100000 /dev/zero", 100000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        child_process::Launch launch;
        launch.program = "/bin/sh";
        launch.arguments = {"-c", c.script};
        launch.outputLimit = 100000;
        const auto finished = child_process::run(launch);
        EXPECT_EQ(finished.standardOutput.size(), c.out);
        EXPECT_EQ(finished.standardError.size(), c.err);
        EXPECT_EQ(finished.cut, c.cut);
        EXPECT_FALSE(finished.timedOut);
        EXPECT_TRUE(testing::waitUntil([] { return testing::processesNaming("987654").isEmpty(); }, 60000));
    }
}

// A profile that prints without end before the answer gives none; one that does so after it (as
// the shell ends) still gives the answer. Either way the shell and what it started are stopped.
TEST_F(LoginShellLookupTest, AShellThatPrintsWithoutEndIsReadToABound) {
    const QString codex = installTool("codex");
    const QByteArray path = "PATH=\"$HOME/tools:$PATH\"; export PATH\n";
    useShell("/bin/bash", path + "trap 'sleep 987654 & yes' EXIT\n");
    EXPECT_EQ(found(CodexCLI::findBinary()), codex.toStdString());
    useShell("/bin/bash", "sleep 987654 &\nyes 'Welcome to node4'\n" + path);
    EXPECT_EQ(found(CodexCLI::findBinary()), "(none)");
    useShell(kFish, "set -gx PATH $HOME/tools $PATH\nfunction endless --on-event fish_exit; yes; end\n");
    EXPECT_EQ(found(CodexCLI::findBinary()), codex.toStdString());
    EXPECT_TRUE(testing::waitUntil([] { return testing::processesNaming("987654").isEmpty(); }, 60000));
}

}  // namespace
}  // namespace pellora
