#include "assistant/Shell.h"

#include "assistant/ChildProcess.h"

#include "support/Processes.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <pwd.h>
#include <unistd.h>

namespace pellora {
namespace {

using testing::ScopedEnv;

class ShellTest : public testing::PlatformTest {
protected:
    Shell::Result run(const QString& line, double timeout = 20) {
        auto future = Shell::run(line, timeout);
        future.waitForFinished();
        return future.result();
    }

    LauncherError runFailure(const QString& line, double timeout) {
        auto future = Shell::run(line, timeout);
        try {
            future.waitForFinished();  // rethrows what the run threw
        } catch (const LauncherError& e) {
            return e;
        }
        ADD_FAILURE() << "no error for " << line.toStdString();
        return LauncherError::bad({});
    }

    // What the runs left in the temporary folder.
    QStringList leftovers() const { return QDir(m_folders->temporary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    QString scratch(const QString& name) const { return m_dir.filePath(name); }
};

// Dead, or a zombie waiting for whoever adopted it: either way it runs no more.
bool isGone(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

TEST_F(ShellTest, ReturnsStatusAndTrimmedOutputOfEveryExit) {
    struct Case {
        const char* line;
        int status;
        const char* out;
        const char* err;
    };
    const std::vector<Case> cases{
        {"echo '  hello  '; echo oops >&2", 0, "hello", "oops"},
        {"printf '\\n\\n  \\n'", 0, "", ""},
        {"cat; echo read-nothing", 0, "read-nothing", ""},     // standard input is at its end at once
        {"printf 'caf\\xc3\\xa9\\n'", 0, "café", ""},
        {"printf '\\xff\\xfe'; printf 'bad' >&2", 0, "", "bad"},  // not UTF-8: reads as empty
        {"exit 3", 3, "", ""},
        {"echo partial; exit 42", 42, "partial", ""},
        {"kill -9 $$", SIGKILL, "", ""},  // ended by a signal: its number
    };
    for (const auto& c : cases) {
        const Shell::Result r = run(QString::fromUtf8(c.line));
        EXPECT_EQ(r.status, c.status) << c.line;
        EXPECT_EQ(r.stdout, QString::fromUtf8(c.out)) << c.line;
        EXPECT_EQ(r.stderr, QString::fromUtf8(c.err)) << c.line;
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

TEST_F(ShellTest, MissingCommandIsAResultWithTheShellsMessage) {
    const Shell::Result r = run("no-such-command-pellora");
    EXPECT_EQ(r.status, 127);
    EXPECT_TRUE(r.stderr.contains("no-such-command-pellora")) << r.stderr.toStdString();
    EXPECT_EQ(Shell::failure(r).payload(), r.stderr);
}

// zsh, whose system profile keeps the PATH it is given (bash's and dash's set their own).
TEST_F(ShellTest, RunsInALoginShellInTheHomeFolderWithThePathPrefix) {
    child_process::setLoginShellForTesting("/bin/zsh");
    const auto reset = qScopeGuard([] { child_process::setLoginShellForTesting(std::nullopt); });
    const Shell::Result r = run("echo $PATH; pwd -P; [[ -o login ]] && echo login");
    const QStringList lines = r.stdout.split('\n');
    ASSERT_EQ(lines.size(), 3) << r.stdout.toStdString();
    EXPECT_EQ(lines[0], QDir::homePath() + "/.local/bin:/usr/local/bin:" + qEnvironmentVariable("PATH"));
    EXPECT_EQ(lines[1], QFileInfo(QDir::homePath()).canonicalFilePath());
    EXPECT_EQ(lines[2], "login");

    const ScopedEnv noPath("PATH", {});
    qunsetenv("PATH");
    EXPECT_TRUE(run("echo $PATH").stdout.startsWith(QDir::homePath() + "/.local/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"));
}

// The user's own login shell, as the password database names it, even where zsh is installed.
TEST_F(ShellTest, TheLoginShellIsTheUsersOwn) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user && user->pw_shell);
    ASSERT_TRUE(child_process::isExecutableFile(user->pw_shell)) << user->pw_shell;
    EXPECT_EQ(child_process::loginShell(), QByteArray(user->pw_shell));
    EXPECT_EQ(run("echo $0").stdout, QString::fromUtf8(user->pw_shell));
}

// Each kind of login shell reads its own login profile before the line, and a word quoted for it
// reaches the command as written (fish reads backslashes inside single quotes, POSIX shells don't).
// A shell of unknown manners leaves the line to a POSIX login shell.
TEST_F(ShellTest, EachLoginShellReadsItsProfileAndItsQuoting) {
    const QString home = scratch("home");
    ASSERT_TRUE(QDir().mkpath(home + "/.config/fish"));
    const ScopedEnv homeEnv("HOME", home.toUtf8());
    const ScopedEnv configEnv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());  // where fish looks
    const QString other = scratch("nush");
    ASSERT_TRUE(QFile::link("/bin/dash", other));
    const auto reset = qScopeGuard([] { child_process::setLoginShellForTesting(std::nullopt); });
    struct Case {
        QString shell;
        const char* profile;  // relative to the home folder
        const char* line;
        const char* read;  // what the profile set
    };
    const std::vector<Case> cases{
        {"/bin/bash", ".profile", "PELLORA_PROFILE=bash; export PELLORA_PROFILE\n", "bash"},
        {"/bin/dash", ".profile", "PELLORA_PROFILE=dash; export PELLORA_PROFILE\n", "dash"},
        {"/bin/zsh", ".zprofile", "export PELLORA_PROFILE=zsh\n", "zsh"},
        {"/usr/bin/fish", ".config/fish/config.fish", "set -gx PELLORA_PROFILE fish\n", "fish"},
        {other, ".profile", "PELLORA_PROFILE=sh; export PELLORA_PROFILE\n", "sh"},
    };
    const QString word = R"(it's a \ back\\slash "$HOME" \' \\')";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell.toStdString());
        ASSERT_TRUE(QFileInfo(c.shell).isExecutable());
        for (const char* profile : {".profile", ".zprofile", ".config/fish/config.fish"}) QFile::remove(home + "/" + profile);
        QFile f(home + "/" + c.profile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.line);
        f.close();
        child_process::setLoginShellForTesting(QFile::encodeName(c.shell));
        const auto kind = child_process::shellKind(child_process::loginShellCommand({}).first());
        const Shell::Result r = run("printf '%s|' \"$PELLORA_PROFILE\" " + child_process::quotedWord(kind, word));
        EXPECT_EQ(r.stdout, QString::fromLatin1(c.read) + "|" + word + "|") << r.stderr.toStdString();
    }
}

// A login profile's greeting (on either output, with or without a line break), a farewell as the
// shell ends and a job it leaves running are no part of a command's result, in each kind of shell:
// the command's own output, its status and each output's bound are what they'd be without them.
TEST_F(ShellTest, OnlyTheCommandsOwnOutputIsItsResultWhateverTheProfilePrints) {
    const QString home = scratch("home");
    ASSERT_TRUE(QDir().mkpath(home + "/.config/fish"));
    const ScopedEnv homeEnv("HOME", home.toUtf8());
    const ScopedEnv configEnv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    const QString other = scratch("nush");
    ASSERT_TRUE(QFile::link("/bin/dash", other));
    const auto reset = qScopeGuard([] {
        child_process::setLoginShellForTesting(std::nullopt);
        for (const qint64 pid : testing::processesNaming("876543")) ::kill(pid_t(pid), SIGKILL);
    });
    const QByteArray greeting = "echo 'Welcome to vm'\nprintf 'Last login: today'\necho 'stty: not a tty' >&2\n"
                                "printf 'no line break' >&2\nsleep 876543 &\n";
    const QByteArray posix = greeting + "trap 'echo Goodbye; echo Bye >&2' EXIT\n";
    const QByteArray fish = greeting + "function goodbye --on-event fish_exit; echo Goodbye; echo Bye >&2; end\n";
    struct Case {
        QString shell;
        const char* line;
        int status;
        QString out, err;
    };
    const QString megabyte(1 << 20, 'b');
    const std::vector<Case> cases{
        {"/bin/bash", "hostname; echo emptied >&2; false", 1, QSysInfo::machineHostName(), "emptied"},
        {"/bin/dash", "echo vm; printf 'emptied' >&2", 0, "vm", "emptied"},
        {"/bin/zsh", "echo vm; echo emptied >&2; exit 4", 4, "vm", "emptied"},  // an exit of its own
        {"/usr/bin/fish", "echo vm; echo emptied >&2; false", 1, "vm", "emptied"},
        {other, "printf vm; printf emptied >&2; exit 5", 5, "vm", "emptied"},
        {"/bin/bash", "head -c 1048576 /dev/zero | tr '\\0' b", 0, megabyte, ""},  // the bound is the command's own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell.toStdString() + ": " + c.line);
        for (const char* profile : {".profile", ".zprofile", ".config/fish/config.fish"}) {
            QFile f(home + "/" + profile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(profile).endsWith(".fish") ? fish : posix);
        }
        child_process::setLoginShellForTesting(QFile::encodeName(c.shell));
        const Shell::Result r = run(c.line);  // a job left running would run into the time-out
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.stdout == c.out) << r.stdout.left(200).toStdString();
        EXPECT_TRUE(r.stderr == c.err) << r.stderr.left(200).toStdString();
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ShellTest, CapturesIntoAPrivateFolderOfItsOwn) {
    const QString temp = m_folders->temporary();
    const Shell::Result r = run("cd " + temp + "/pellora-* && pwd && stat -c %a . && ls");
    const QStringList lines = r.stdout.split('\n');
    ASSERT_EQ(lines.size(), 4) << r.stdout.toStdString() << r.stderr.toStdString();
    const QFileInfo folder(lines[0]);
    EXPECT_EQ(folder.path(), temp);
    EXPECT_TRUE(QRegularExpression("^pellora-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(folder.fileName())
                    .hasMatch())
        << folder.fileName().toStdString();
    EXPECT_EQ(lines[1], "700");
    EXPECT_EQ(lines[2], "err");
    EXPECT_EQ(lines[3], "out");
    EXPECT_FALSE(folder.exists());
}

// A chatty command cannot fill the folder: each stream keeps its first megabyte, and says so.
TEST_F(ShellTest, KeepsTheFirstMegabyteOfEachStream) {
    const QString note = "\n[output cut: only its first 1 MB is kept]";
    const QString temp = m_folders->temporary();
    Shell::Result r = run("head -c 3000000 /dev/zero | tr '\\0' x; head -c 2000000 /dev/zero | tr '\\0' y >&2; sleep 0.3; "
                          "stat -c %s " + temp + "/pellora-*/out > " + scratch("size"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout, QString(1 << 20, 'x') + note);
    EXPECT_EQ(r.stderr, QString(1 << 20, 'y') + note);
    QFile size(scratch("size"));
    ASSERT_TRUE(size.open(QIODevice::ReadOnly));
    EXPECT_EQ(size.readAll().trimmed(), QByteArray::number(1 << 20));  // never more on disk

    // Cut inside a character: the partial character goes, the text stays UTF-8.
    r = run("head -c 1048575 /dev/zero | tr '\\0' a; printf '\\303\\251 more'");
    EXPECT_EQ(r.stdout, QString(1048575, 'a') + note);
    // Exactly the limit is not cut.
    EXPECT_EQ(run("head -c 1048576 /dev/zero | tr '\\0' b").stdout, QString(1 << 20, 'b'));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ShellTest, ABackgroundChildDoesNotHoldTheResultBack) {
    QElapsedTimer timer;
    timer.start();
    const Shell::Result r = run("(sleep 3; echo late) & echo now");
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(r.stdout, "now");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ShellTest, TimeOutStopsTheWholeProcessGroup) {
    // A pipeline in the background, a child that shrugs off SIGTERM, and the shell's own command.
    const QString pids = scratch("pids");
    const QString line = QString("sh -c 'echo $$ >> %1; exec sleep 37' | sh -c 'echo $$ >> %1; exec sleep 38' & "
                                 "sh -c 'trap \"\" TERM; echo $$ >> %1; while :; do sleep 1; done' & "
                                 "sleep 39")
                             .arg(pids);
    const LauncherError e = runFailure(line, 1.5);
    EXPECT_EQ(e.kind(), LauncherError::Kind::bad);
    EXPECT_EQ(e.payload(), "Command took longer than 1s and was stopped");

    QFile f(pids);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> started = f.readAll().trimmed().split('\n');
    ASSERT_EQ(started.size(), 3);
    for (const QByteArray& pid : started)
        EXPECT_TRUE(testing::waitUntil([&] { return isGone(pid.toLongLong()); }, 3000)) << "still running: " << pid.data();
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ShellTest, TimeOutMessageCutsTheFraction) {
    EXPECT_EQ(runFailure("sleep 20", 0.4).payload(), "Command took longer than 0s and was stopped");
    EXPECT_EQ(runFailure("echo early; sleep 20", 2.5).payload(), "Command took longer than 2s and was stopped");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ShellTest, FailuresToStartRemoveTheFolderAndSayWhy) {
    {
        const ScopedEnv home("HOME", QFile::encodeName(scratch("no-such-home")));
        const LauncherError e = runFailure("echo hi", 5);
        EXPECT_TRUE(e.payload().startsWith("Couldn't start ")) << e.payload().toStdString();
        EXPECT_TRUE(leftovers().isEmpty());
    }
    // The temporary folder itself cannot be made.
    ASSERT_TRUE(QDir(m_folders->temporary()).removeRecursively());
    QFile blocker(m_folders->temporary());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(runFailure("echo hi", 5).payload().startsWith("Couldn't make a temporary folder for the command"));
    EXPECT_TRUE(runFailure("echo hi", qInf()).payload().contains("time-out"));
}

TEST(ShellFailureTest, KnownCausesThenTheDetail) {
    struct Case {
        Shell::Result result;
        QString message;
    };
    const QString automation = "Allow Pellora in System Settings › Privacy & Security › Automation, then retry.";
    const QString accessibility = "Allow Pellora in System Settings › Privacy & Security › Accessibility, then retry.";
    const QString javascript = "Turn on View › Developer › Allow JavaScript from Apple Events in your browser, then retry.";
    const std::vector<Case> cases{
        {{1, "", "execution error: Not authorized to send Apple events to Finder. (-1743)"}, automation},
        {{1, "-1743", ""}, automation},  // standard output when standard error is empty
        {{1, "", "System Events got an error: osascript is not allowed assistive access. (-25211)"}, accessibility},
        {{1, "", "error -1719"}, accessibility},
        {{1, "", "Executing JavaScript through AppleScript is turned off."}, javascript},
        {{1, "", "enable Allow JavaScript from Apple Events"}, javascript},
        {{1, "", "not authorized to send apple events"}, "not authorized to send apple events"},  // case counts
        {{1, "out", "err"}, "err"},
        {{2, "just output", ""}, "just output"},
        {{3, "", ""}, "Command failed (exit 3)"},
        {{-7, "", ""}, "Command failed (exit -7)"},
    };
    for (const auto& c : cases) {
        const LauncherError e = Shell::failure(c.result);
        EXPECT_EQ(e.kind(), LauncherError::Kind::bad);
        EXPECT_EQ(e.payload(), c.message) << c.result.stderr.toStdString();
    }
    // Long details are cut at 300 user-visible characters.
    const QString accented = QString("e\u0301").repeated(400);
    EXPECT_EQ(Shell::failure({1, "", accented}).payload(), QString("e\u0301").repeated(300));
    EXPECT_EQ(Shell::failure({1, "", QString(300, 'x')}).payload(), QString(300, 'x'));
}

}  // namespace
}  // namespace pellora
