// The real program where the user's login profile greets: the tool it finds through the login
// shell is the tool, not the greeting.
#include "EndToEndFixture.h"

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

}  // namespace
}  // namespace pellora::e2e
