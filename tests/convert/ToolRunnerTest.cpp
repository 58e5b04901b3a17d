// Running outside tools: success, the sentence a failure becomes, tools that can't start, tools
// that flood standard error, the FFmpeg encoder probe and Ghostscript's output names.

#include "ConvertFixture.h"

#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include "platform/SystemError.h"

#include "support/ScopedEnv.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace pellora::testing {
namespace {

using FileConverter::Failure;

// The message of the Failure the tool's run ends with; empty when it succeeds.
QString failureOf(const QString& tool, const QStringList& arguments = {}, const QString& folder = {}) {
    try {
        FileConverter::run(tool, arguments, folder).waitForFinished();
    } catch (const Failure& failure) {
        return failure.errorDescription();
    }
    return {};
}

using ToolRunnerTest = ConvertTest;

TEST_F(ToolRunnerTest, StatusZeroSucceedsInTheGivenFolderWithArgumentsUntouched) {
    const QString work = folder("work dir");
    const QString echo = tool("echo-args", R"(for a in "$@"; do printf '%s\n' "$a"; done > args.txt; exit 0)");
    EXPECT_EQ(failureOf(echo, {"-x", "two words", "$HOME", "*", "$(touch made)"}, work), "");
    QFile args(work + "/args.txt");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "-x\ntwo words\n$HOME\n*\n$(touch made)\n");
    EXPECT_EQ(names(work), QStringList{"args.txt"});
}

TEST_F(ToolRunnerTest, ExtraSettingsReplaceTheInheritedOnesOfTheirName) {
    const ScopedEnv flags("PELLORA_TEST_FLAGS", "inherited");
    const QString work = folder("work");
    const QString show = tool("show-env", R"(printf '%s|%s' "$PELLORA_TEST_FLAGS" "$PELLORA_TEST_FLAGSX" > env.txt)");
    FileConverter::sync::run(show, {}, work, FileConverter::Messages::standardError,
                             {"PELLORA_TEST_FLAGS=--given", "PELLORA_TEST_FLAGSX=x"});
    EXPECT_EQ(contents(work + "/env.txt"), "--given|x");
    FileConverter::sync::run(show, {}, work);
    EXPECT_EQ(contents(work + "/env.txt"), "inherited|");
}

TEST_F(ToolRunnerTest, AFailureIsTheTrimmedTailOfStandardErrorOrTheToolsName) {
    struct Case {
        const char* name;
        QByteArray script;
        QString message;
    };
    const QString a700(700, 'a'), b300(300, 'b');
    const QString thumbs = QString("👍🏽").repeated(300);
    const std::vector<Case> cases{
        {"short", "echo '  disk full  ' >&2; exit 1", "disk full"},
        {"long", "printf '%s' '" + a700.toUtf8() + b300.toUtf8() + "' >&2; printf '\\n\\n' >&2; exit 4", b300},
        // Characters as the user sees them, not bytes or code units.
        {"graphemes", "printf 'x%s' '" + thumbs.toUtf8() + "' >&2; exit 1", thumbs},
        {"silent", "exit 1", "silent failed"},
        {"blank", "printf ' \\n\\t \\n' >&2; exit 2", "blank failed"},
        {"not-utf8", "printf 'bad \\377 bytes' >&2; exit 1", "not-utf8 failed"},
        {"killed", "echo 'going down' >&2; kill -9 $$", "going down"},
        // Standard output is not the message.
        {"chatty", "echo 'progress 100%'; exit 3", "chatty failed"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(tool(c.name, c.script)), c.message) << c.name;
    EXPECT_EQ(failureOf("/bin/false"), "false failed");

    // A tool that complains on standard output, read when asked to.
    const QString zipLike = tool("zip-like", "echo 'zip error: Nothing to do' ; echo 'I/O' >&2; exit 12");
    try {
        FileConverter::sync::run(zipLike, {}, {}, FileConverter::Messages::bothOutputs);
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.errorDescription(), "zip error: Nothing to do\nI/O");
    }
}

TEST_F(ToolRunnerTest, AToolFloodingStandardErrorNeitherBlocksNorBloatsTheMessage) {
    // Far more than a pipe holds, written before the tool can end.
    const QString flood = tool("flood", "head -c 8000000 /dev/zero | tr '\\0' 'e' >&2; echo ' last words' >&2; exit 1");
    const QString message = failureOf(flood);
    EXPECT_EQ(message.size(), 300);
    EXPECT_TRUE(message.endsWith("e last words")) << message.right(40).toStdString();

    // Success too: nothing is read after the end, so a flood must not stall a run that succeeds.
    EXPECT_EQ(failureOf(tool("noisy", "head -c 8000000 /dev/zero >&2; exit 0")), "");
}

TEST_F(ToolRunnerTest, AToolThatCantStartThrowsTheSystemsError) {
    const QString plain = write("plain", "not a program");
    const QString ok = tool("ok");
    const std::vector<std::pair<QString, QString>> cases{
        {path("missing"), {}}, {plain, {}}, {ok, path("no such folder")}};
    for (const auto& [program, folderPath] : cases) {
        try {
            FileConverter::run(program, {}, folderPath).waitForFinished();
            ADD_FAILURE() << program.toStdString() << " started";
        } catch (const platform::SystemError& error) {
            EXPECT_TRUE(error.description().startsWith("Couldn't start " + program)) << error.what();
        }
    }
}

TEST_F(ToolRunnerTest, AToolHasNoTerminalToAskOnAndFailsAtOnce) {
    // Like bsdtar on a zip with a password: it opens the terminal to ask. The timeout only bounds
    // a run that would otherwise wait for an answer nobody gives.
    const QString work = folder("work");
    const QString asks = tool("asks", "read -r pid _ _ _ _ sid tty _ < /proc/$$/stat\n"
                                      "echo \"$pid $sid $tty\" > where.txt\n"
                                      "timeout 20 head -c 1 /dev/tty || exit 7");
    QElapsedTimer clock;
    clock.start();
    EXPECT_NE(failureOf(asks, {}, work), "");
    EXPECT_LT(clock.elapsed(), 10'000);
    const QStringList where = QString::fromLatin1(contents(work + "/where.txt")).split(' ');
    ASSERT_EQ(where.size(), 3);
    EXPECT_EQ(where[1], where[0]) << "the tool leads a session of its own";
    EXPECT_EQ(where[2].trimmed(), "0") << "with no controlling terminal";
}

// Whether the process has ended (a zombie nobody reaps has too).
bool ended(const QString& pidFile) {
    const QByteArray pid = contents(pidFile).trimmed();
    if (pid.isEmpty()) return false;
    const QByteArray stat = contents("/proc/" + QString::fromLatin1(pid) + "/stat");
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

TEST_F(ToolRunnerTest, AToolPastItsTimeLimitIsEndedWithEverythingItStarted) {
    // Each stand-in notes its own process id and that of a child it starts, then never ends.
    const QByteArray start = "sleep 600 & echo $! > child\necho $$ > self\n";
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"busy", start + "wait"},
        // Its end can't be seen on its standard error, which it closed.
        {"quiet", "exec 2>&-\n" + start + "wait"},
        // It ignores the request to end (and so does its child).
        {"stubborn", "trap '' TERM\n" + start + "while :; do sleep 1; done"},
    };
    const FileConverter::TimeLimit limit{std::chrono::seconds(1), "Stand-in", "report.docx"};
    for (const auto& [name, script] : cases) {
        const QString work = folder(name);
        const QString stand = tool(QString(name) + "/tool", script);
        try {
            FileConverter::sync::run(stand, {}, work, FileConverter::Messages::standardError, {}, limit);
            ADD_FAILURE() << name << " ended";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.errorDescription(), "Stand-in took too long with report.docx and was stopped.") << name;
        }
        EXPECT_TRUE(ended(work + "/self")) << name;
        // The group is ended together; its last member may still be on its way out.
        for (int i = 0; i < 500 && !ended(work + "/child"); ++i) QThread::msleep(20);
        EXPECT_TRUE(ended(work + "/child")) << name;
    }
    // Within its limit a tool runs as without one.
    EXPECT_NO_THROW(FileConverter::sync::run(tool("quick", "echo fine >&2"), {}, {}, FileConverter::Messages::standardError,
                                             {}, FileConverter::TimeLimit{std::chrono::minutes(5), "Quick", "a.md"}));
}

TEST_F(ToolRunnerTest, ManyToolsRunAtOnce) {
    // Each run waits (for at most ten seconds) until all six have started.
    const QString work = folder("work");
    const QString meet = tool("meet", "touch started-$1\nfor i in $(seq 200); do\n"
                                      "  [ $(ls started-* | wc -l) -ge 6 ] && exit 0\n  sleep 0.05\ndone\nexit 1");
    QList<QFuture<void>> runs;
    for (int i = 0; i < 6; ++i) runs << FileConverter::run(meet, {QString::number(i)}, work);
    for (auto& run : runs) EXPECT_NO_THROW(run.waitForFinished());
}

TEST_F(ToolRunnerTest, TheEncoderListingIsAskedOnceFFmpegIsThere) {
    // Whatever an earlier test learned from the real FFmpeg is not this test's listing.
    FileConverter::forgetEncoders();
    const QString tools = folder("tools");
    ScopedToolFolders onlyThese({tools});
    EXPECT_FALSE(FileConverter::encoderAvailable("libx264"));

    // It is looked up again, asked once, and its answer kept.
    const QString asked = path("asked");
    tool("tools/ffmpeg", "echo asked >> '" + asked.toUtf8() +
                             "'\necho ' V....D libx264              H.264'\necho ' A....D aac   AAC' >&2");
    EXPECT_TRUE(FileConverter::encoderAvailable("libx264"));
    EXPECT_FALSE(FileConverter::encoderAvailable("aac")) << "standard error is not the listing";
    EXPECT_FALSE(FileConverter::encoderAvailable("libx26"));
    QFile::remove(tools + "/ffmpeg");
    EXPECT_TRUE(FileConverter::encoderAvailable("libx264"));
    QFile log(asked);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "asked\n");
    FileConverter::forgetEncoders();  // nor is the fake's listing a later test's
}

TEST_F(ToolRunnerTest, GhostscriptWritesToAnOutputNameWithAPercentSign) {
    EXPECT_EQ(FileConverter::ghostscriptOutputFile("/a/100% of %d.pdf"), "-sOutputFile=/a/100%% of %%d.pdf");

    const QString ps = write("page.ps", "%!PS\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (Hi) show "
                                        "showpage\n");
    const QString output = path("100% sure %d.pdf");
    EXPECT_EQ(failureOf("/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                        FileConverter::ghostscriptOutputFile(output), "--", ps}),
              "");
    EXPECT_GT(QFileInfo(output).size(), 0);
    EXPECT_EQ(names(), (QStringList{"100% sure %d.pdf", "page.ps"}));
}

}  // namespace
}  // namespace pellora::testing
