// What a user types after "pellora" in a terminal: --help and --version print and end, and an option
// it doesn't know ends it with status 2, whether or not a Pellora runs already; nothing opens.
#include "EndToEndFixture.h"
#include "support/Processes.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace pellora::e2e {
namespace {

struct Typed {
    QStringList arguments;
    int exitCode;
    const char* out;  // the whole standard output, as a pattern
    const char* err;  // found in standard error
};

const Typed kTyped[] = {
    {{"--help"}, 0, R"(^Usage: pellora \[--help \| --version\]\n(.*\n)*  -h, --help .*\n      --version .*\n(.*\n)*$)", ""},
    {{"-h"}, 0, R"(^Usage: pellora .*\n(.*\n)*$)", ""},
    {{"--version"}, 0, R"(^Pellora \d+(\.\d+)*\n$)", ""},
    {{"--frobnicate"}, 2, "^$", R"(Pellora doesn't know the option "--frobnicate".)"},
    {{"--version", "--no-such"}, 2, "^$", R"(Pellora doesn't know the option "--no-such".)"},
    {{"-platform"}, 2, "^$", R"(The option "-platform" needs a value.)"},
    {{"tray"}, 2, "^$", R"(Pellora doesn't take the argument "tray".)"},
};

class CommandLineTest : public EndToEndTest {
protected:
    // Runs the program as typed, in the test's home, and checks how it answered.
    void expectAnswered(const Typed& typed, const QProcessEnvironment& env) {
        const std::string what = typed.arguments.join(' ').toStdString();
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(m_binary, typed.arguments);
        const bool ended = p.waitForFinished(kWaitMs);
        if (!ended) testing::stopProcess(p);
        ASSERT_TRUE(ended) << "pellora " << what << " didn't end";
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(p.exitCode(), typed.exitCode) << what << "\n" << err.toStdString();
        EXPECT_TRUE(QRegularExpression(typed.out).match(out).hasMatch()) << what << ":\n" << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(typed.err))) << what << ":\n" << err.toStdString();
    }
    QProcessEnvironment environment() const {
        return testing::inHome(QProcessEnvironment::systemEnvironment(), m_home.path());
    }
};

// Over ssh, say: no display is needed for an answer, and no Pellora starts.
TEST_F(CommandLineTest, WithoutARunningCopyTheCommandLineIsAnsweredAndNothingStarts) {
    QProcessEnvironment env = environment();
    env.remove("DISPLAY");
    for (const Typed& typed : kTyped) ASSERT_NO_FATAL_FAILURE(expectAnswered(typed, env));
    EXPECT_FALSE(QFile::exists(stateFile())) << "a Pellora started";
}

TEST_F(CommandLineTest, WithARunningCopyTheCommandLineIsAnsweredAndNoLauncherOpens) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    for (const Typed& typed : kTyped) ASSERT_NO_FATAL_FAILURE(expectAnswered(typed, environment()));
    EXPECT_FALSE(panel().value("visible", true)) << state().dump();

    // Qt's own options still reach the application: a start with one hands over as any start does.
    ASSERT_NO_FATAL_FAILURE(expectAnswered({{"-style", "Fusion"}, 0, "^$", "already running"}, environment()));
    EXPECT_TRUE(waitFor([](const json::Json& s) {
        return field(s, "panel").value("visible", false) && field(s, "panel").value("mode", "") == "launcher";
    })) << state().dump();
    EXPECT_EQ(m_processes.front()->state(), QProcess::Running);
}

}  // namespace
}  // namespace pellora::e2e
