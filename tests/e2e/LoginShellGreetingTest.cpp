// The real program where the user's login profile greets, starts an agent or leaves a job: the tool
// it finds through the login shell is the tool, not the greeting, and what the profile starts costs
// the questions nothing.
#include "EndToEndFixture.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

namespace pellora::e2e {
namespace {

// "codex" lies only on the PATH the profile sets, and the profile prints a banner first (with and
// without a line break) and a line as the shell ends; the question is still answered by it.
TEST_F(EndToEndTest, AGreetingOfTheLoginProfileIsNoPartOfTheToolsPath) {
    const QString home = m_home.path();
    ASSERT_TRUE(QDir(home).mkpath("tools"));
    ASSERT_TRUE(QDir(home).mkpath(".config/fish"));
    write(home + "/tools/codex", kAnswering);
    QFile::setPermissions(home + "/tools/codex", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Whichever shell the account names reads one of these.
    const QByteArray posix = "echo 'Welcome to node4'\nprintf 'Last login: today'\n"
                             "PATH=\"$HOME/tools:$PATH\"; export PATH\ntrap 'echo Goodbye' EXIT\n";
    for (const char* profile : {".profile", ".bash_profile", ".zprofile"}) write(home + "/" + profile, posix);
    write(home + "/.config/fish/config.fish", "echo 'Welcome to node4'\nprintf 'Last login: today'\n"
                                              "set -gx PATH $HOME/tools $PATH\n");

    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto p = field(s, "panel");
        const auto thread = p.value("thread", json::Json::array());
        return p.value("isError", false) || (!thread.empty() && thread.back().value("answer", "") == "4");
    })) << state().dump();
    ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
    screenshot("login-profile-greeting");
    EXPECT_FALSE(panel().value("isError", true)) << state().dump();
    EXPECT_TRUE(QFile::exists(home + "/codex-input.txt"));  // the tool itself answered
}

// A profile that starts an ssh-agent and leaves a job holding the shell's output, as many do, with
// codex found only through it: each question is answered about as fast as with a plain profile, and
// the agents don't pile up (the tool is looked up once, not at every question).
TEST_F(EndToEndTest, AnAgentAndAJobOfTheLoginProfileCostTheQuestionsNothing) {
    ASSERT_TRUE(QFileInfo("/usr/bin/ssh-agent").isExecutable()) << "this test needs ssh-agent (openssh-client)";
    const QString home = m_home.path();
    ASSERT_TRUE(QDir(home).mkpath("tools"));
    ASSERT_TRUE(QDir(home).mkpath(".config/fish"));
    write(home + "/tools/codex", kAnswering);
    QFile::setPermissions(home + "/tools/codex", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The ids the profile wrote down whose process still runs that program.
    const auto stillRunning = [&](const QString& program) {
        QList<qint64> out;
        for (const QString& line : read(home + "/started").split('\n')) {
            const qint64 pid = line.trimmed().toLongLong();
            if (pid > 0 && alive(pid) && read(QString("/proc/%1/cmdline").arg(pid)).contains(program)) out << pid;
        }
        return out;
    };
    // Whatever the profile starts is ended with the test.
    const auto cleanUp = qScopeGuard([&] {
        for (const char* program : {"ssh-agent", "sleep"})
            for (const qint64 pid : stillRunning(program)) ::kill(pid_t(pid), SIGTERM);
        EXPECT_TRUE(testing::waitUntil(
            [&] { return stillRunning("ssh-agent").isEmpty() && stillRunning("sleep").isEmpty(); }));
    });
    const auto useProfile = [&](bool agent) {
        QByteArray posix = "PATH=\"$HOME/tools:$PATH\"; export PATH\n";
        QByteArray fish = "set -gx PATH $HOME/tools $PATH\n";
        if (agent) {
            posix += "eval \"$(ssh-agent -s)\" >/dev/null\necho \"$SSH_AGENT_PID\" >> \"$HOME/started\"\n"
                     "sleep 300 &\necho $! >> \"$HOME/started\"\n";
            fish += "eval (ssh-agent -c) >/dev/null\necho $SSH_AGENT_PID >> $HOME/started\n"
                    "sleep 300 &\necho $last_pid >> $HOME/started\n";
        }
        for (const char* profile : {".profile", ".bash_profile", ".zprofile"}) write(home + "/" + profile, posix);
        write(home + "/.config/fish/config.fish", fish);
    };

    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    std::size_t asked = 0;
    // How long the question takes from Return to its answer, in ms.
    const auto timeQuestion = [&](const QString& question) -> qint64 {
        ask(question);
        if (HasFatalFailure()) return kWaitMs;
        QElapsedTimer timer;
        timer.start();
        const std::size_t n = ++asked;
        const bool answered = waitFor([n](const json::Json& s) {
            const auto p = field(s, "panel");
            const auto thread = p.value("thread", json::Json::array());
            return !p.value("busy", true) && thread.size() == n && thread.back().value("answer", "") == "4";
        });
        EXPECT_TRUE(answered) << state().dump();
        return answered ? timer.elapsed() : kWaitMs;
    };

    useProfile(false);
    qint64 plain = 0;
    for (const char* question : {"what is two plus two", "and again"}) plain = std::max(plain, timeQuestion(question));
    useProfile(true);
    for (const char* question : {"and once more", "and a fourth time", "and a fifth", "and a sixth", "and the last"}) {
        const qint64 took = timeQuestion(question);
        EXPECT_LT(took, plain + 1000) << question << ": " << took << " ms; with a plain profile " << plain << " ms";
    }
    EXPECT_FALSE(panel().value("isError", true)) << state().dump();
    // The agent profile was read (once), and what it started doesn't pile up.
    EXPECT_FALSE(stillRunning("ssh-agent").isEmpty());
    EXPECT_LE(stillRunning("ssh-agent").size(), 1) << read(home + "/started").toStdString();
}

}  // namespace
}  // namespace pellora::e2e
