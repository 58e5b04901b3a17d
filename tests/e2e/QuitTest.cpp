// Quitting the real program, by the menu or a signal, whatever it is doing: it ends through its
// own quit path and takes what it started with it.
#include "EndToEndFixture.h"
#include "support/Processes.h"
#include "support/SkipOrFail.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace pellora::e2e {
namespace {

// Whatever the island shows, one "Quit" from the status menu (here on the island: no tray host
// runs in the test session) ends the program.
enum class Showing { launcher, answer, dashboard, chat };

class QuitTest : public EndToEndTest, public ::testing::WithParamInterface<Showing> {};

TEST_P(QuitTest, OneQuitEndsTheProgram) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    QProcess& app = *m_processes.front();
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    switch (GetParam()) {
    case Showing::launcher: break;
    case Showing::dashboard:
        ASSERT_NO_FATAL_FAILURE(openTheMenuOnTheIsland());
        ASSERT_NO_FATAL_FAILURE(pick("Open island dashboard"));
        ASSERT_TRUE(waitFor([](const json::Json& s) {
            return field(s, "panel").value("mode", "") == "dashboard" && !field(s, "menu").value("visible", true);
        })) << state().dump();
        break;
    case Showing::answer:
    case Showing::chat:
        ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
        ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").contains("openInWindow"); }))
            << state().dump();
        if (GetParam() == Showing::answer) break;
        ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
        click(panel()["openInWindow"][0].get<int>(), panel()["openInWindow"][1].get<int>());
        ASSERT_TRUE(waitFor([](const json::Json& s) {
            const auto chat = field(s, "chat");
            return chat.value("visible", false) && chat.value("active", false) && !field(s, "panel").value("visible", true);
        })) << state().dump();
        testing::waitUntil([] { return false; }, 300);
        ASSERT_NO_FATAL_FAILURE(openTheLauncher());
        break;
    }
    ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
    quitFromTheIsland(app);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, QuitTest,
                         ::testing::Values(Showing::launcher, Showing::answer, Showing::dashboard, Showing::chat),
                         [](const auto& info) {
                             switch (info.param) {
                             case Showing::launcher: return "Launcher";
                             case Showing::answer: return "Answer";
                             case Showing::dashboard: return "Dashboard";
                             case Showing::chat: return "ChatWindow";
                             }
                             return "";
                         });

// A running task asking for 16 approvals: one Quit, or the signal of a logout, `kill` or Ctrl+C,
// declines them all and ends the program, and Claude Code with it.
enum class Ending { menu, terminate, interrupt };

class QuitDuringATaskTest : public EndToEndTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(QuitDuringATaskTest, EndsTheProgramAndTheTask) {
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(installClaude());
    write(m_home.path() + "/asks", "16");
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    QProcess& app = *m_processes.front();
    ASSERT_NO_FATAL_FAILURE(startATask());
    ASSERT_TRUE(waitFor([](const json::Json& s) {
        const auto p = field(s, "panel");
        return p.value("visible", false) && p.value("expanded", false) && p.value("mode", "") == "approval";
    })) << state().dump();
    const qint64 claude = claudePid();
    ASSERT_GT(claude, 0);
    ASSERT_TRUE(alive(claude));
    ASSERT_NO_FATAL_FAILURE(waitForTheIsland());
    if (GetParam() == Ending::menu) {
        quitFromTheIsland(app);
    } else {
        ::kill(pid_t(app.processId()), GetParam() == Ending::terminate ? SIGTERM : SIGINT);
        ASSERT_TRUE(app.waitForFinished(kWaitMs)) << state().dump();
        // Ended by its own quit path, not by the signal.
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
    EXPECT_TRUE(testing::waitUntil([&] { return !alive(claude); }, 5000)) << "Claude Code still runs";
    if (alive(claude)) ::kill(pid_t(claude), SIGKILL);  // not left behind by a failed run
    // The task tools' socket went with it.
    EXPECT_EQ(QDir(m_home.path() + "/run").entryList({"pellora-*.sock"}, QDir::System), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, QuitDuringATaskTest,
                         ::testing::Values(Ending::menu, Ending::terminate, Ending::interrupt), [](const auto& info) {
                             switch (info.param) {
                             case Ending::menu: return "Quit";
                             case Ending::terminate: return "SIGTERM";
                             case Ending::interrupt: return "SIGINT";
                             }
                             return "";
                         });

// The smart wheel converting a clip copied in Thunar when the signal comes: FFmpeg, in a session
// of its own, ends with the program, and neither the reserved name nor the hidden staging file is
// left beside the clip.
TEST_F(EndToEndTest, QuitDuringAConversionEndsItsToolAndLeavesNothingBehind) {
    if (QStandardPaths::findExecutable("thunar").isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "needs Thunar";
    const QString videos = m_home.path() + "/Videos";
    ASSERT_TRUE(QDir().mkpath(videos));
    // Long enough that the conversion is still running when the signal comes.
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=60",
                                           "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", videos + "/clip.mp4"}),
              0);
    installCodex(kAnswering);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    QProcess& app = *m_processes.front();

    // The folder in Thunar, in front, and the clip copied there.
    QProcess& thunar = startProgram("thunar", {videos});
    ASSERT_TRUE(testing::waitUntil([&] { return activeWindowPid() == thunar.processId(); }, kStartMs));
    auto* copied = new QMimeData;
    copied->setUrls({QUrl::fromLocalFile(videos + "/clip.mp4")});
    QGuiApplication::clipboard()->setMimeData(copied);

    // Alt held alone opens the wheel on the clip's formats; "webm" picks WebM; letting Alt go
    // converts. (On a busy machine the copied files may be read too late for one opening: the
    // wheel then shows the apps, and Alt is let go and held again.)
    bool converting = false;
    for (int attempt = 0; attempt < 5 && !converting; ++attempt) {
        key(XK_Alt_L, true);
        ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "wheel").value("visible", false); })) << state().dump();
        converting = field(state(), "wheel").value("page", "") == "Convert";
        if (converting) break;
        key(XK_Alt_L, false);
        ASSERT_TRUE(waitFor([](const json::Json& s) { return !field(s, "wheel").value("visible", true); })) << state().dump();
    }
    ASSERT_TRUE(converting) << state().dump();
    // Held as a finger holds it.
    const auto press = [this](KeySym sym) {
        key(sym, true);
        testing::waitUntil([] { return false; }, 120);
        key(sym, false);
    };
    // Letters filter the list once the user has turned to the wheel: round its pages with Alt+`.
    for (const char* page : {"Actions", "Convert"}) {
        press(XK_grave);
        ASSERT_TRUE(waitFor([page](const json::Json& s) { return field(s, "wheel").value("page", "") == page; })) << state().dump();
    }
    for (const KeySym letter : {XK_w, XK_e, XK_b, XK_m}) press(letter);
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "wheel").value("query", "") == "webm"; })) << state().dump();
    key(XK_Alt_L, false);
    // FFmpeg writes its hidden staging file.
    QString staging;
    ASSERT_TRUE(testing::waitUntil([&] {
        for (const QString& name : QDir(videos).entryList(QDir::Files | QDir::Hidden))
            if (name.startsWith('.') && name.endsWith(".webm")) staging = videos + "/" + name;
        return !staging.isEmpty() && !testing::processesNaming(staging).isEmpty();
    }, kWaitMs)) << QDir(videos).entryList(QDir::AllEntries | QDir::Hidden).join(", ").toStdString();

    EXPECT_EQ(field(state(), "toast").value("text", ""), "Converting to WEBM\u2026");
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(testing::waitUntil([&] { return testing::processesNaming(videos + "/clip.mp4").isEmpty(); }, 5000))
        << "FFmpeg still runs";
    for (const qint64 pid : testing::processesNaming(staging)) ::kill(pid_t(pid), SIGKILL);  // not left by a failed run
    EXPECT_EQ(QDir(videos).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"clip.mp4"}));
}

// A signal while the launcher builds a question's prompt (notes that take a while to read): the
// worker that reads the stores is given up or waited for before any store goes, so the program
// ends through its own quit path every time, never in a crash.
class QuitWhileAPromptIsBuiltTest : public EndToEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(QuitWhileAPromptIsBuiltTest, EndsCleanly) {
    installCodex(kAnswering);
    const QString notes = m_home.path() + "/.local/share/Pellora/Notes";
    ASSERT_TRUE(QDir().mkpath(notes));
    QByteArray words;
    for (int i = 0; words.size() < 64 * 1024; ++i) words += "word" + QByteArray::number(i) + ' ';
    for (int i = 0; i < 300; ++i) write(notes + QString("/note %1.md").arg(i), words);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheHotKey());
    QProcess& app = *m_processes.front();
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_NO_FATAL_FAILURE(ask("what is two plus two"));
    ASSERT_TRUE(waitFor([](const json::Json& s) { return field(s, "panel").value("busy", false); })) << state().dump();
    ::kill(pid_t(app.processId()), GetParam());
    ASSERT_TRUE(app.waitForFinished(20000)) << "the quit doesn't end";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // Nothing was asked once the quit had begun.
    EXPECT_FALSE(QFile::exists(m_home.path() + "/codex-input.txt"));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, QuitWhileAPromptIsBuiltTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
}  // namespace pellora::e2e
