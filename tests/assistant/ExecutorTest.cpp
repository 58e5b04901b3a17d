/*
 * Exercises the executor's web, app, folder and command actions, mostly as tables of an action,
 * the expected summary and the expected tool calls. Settings and policy are set before each run,
 * since they decide the browser, the profile and whether the user is asked. Actions run in order
 * and the first failure ends the run, so several tests put a later action behind a failing one and
 * check that it left no trace. Commands really run, in a home folder of the test's own, while
 * opening goes to a recording workspace.
 */
#include "ExecutorFixture.h"

#include "platform/linux/XdgWorkspace.h"
#include "support/ScopedEnv.h"

namespace pellora {
namespace {

using testing::open;
using testing::osascript;
using Kind = Action::Kind;

// TEST_F builds class names from its first argument, so it needs a plain identifier; the qualified
// base name can't be used there.
class ExecutorTest : public testing::ExecutorTest {};

TEST_F(ExecutorTest, WebPagesGoToTheChosenBrowser) {
    struct Case {
        std::optional<QString> browser;  // the "browser" setting
        Action action;
        std::vector<Call> calls;
        QString summary;
    };
    const QString page = "https://example.com/a?b=1";
    // Only these are installed; any other stored browser gives way to the system's default.
    m_workspace->browsers = {"Firefox", "Google Chrome"};
    // Rows without calls go to the system's default browser, recorded in browserOpens. Only the
    // stored browser is checked against the installed ones: an action naming Brave Browser gets it
    // passed on regardless, and an empty name falls back to the setting. "SAFARI" is corrected to
    // "Safari", but "system default" in an action is taken as an app name. The summary lower-cases
    // the host while the address is handed over as written.
    const std::vector<Case> cases{
        {std::nullopt, url(page), {}, "Opened example.com"},
        {QString("Firefox"), url(page), {{open(), {"-a", "Firefox", page}}}, "Opened example.com"},
        {QString("Firefox"), url(page, QString("Brave Browser")), {{open(), {"-a", "Brave Browser", page}}}, "Opened example.com"},
        {QString("Firefox"), url(page, QString("")), {{open(), {"-a", "Firefox", page}}}, "Opened example.com"},
        {QString("Safari"), url(page), {}, "Opened example.com"},
        {QString("Opera"), url(page), {}, "Opened example.com"},
        {std::nullopt, url(page, QString("SAFARI")), {{open(), {"-a", "Safari", page}}}, "Opened example.com"},
        {std::nullopt, url(page, QString("system default")), {{open(), {"-a", "system default", page}}}, "Opened example.com"},
        {QString("Google Chrome"), url("HTTP://Example.com/x"), {{open(), {"-a", "Google Chrome", "HTTP://Example.com/x"}}}, "Opened example.com"},
        {QString("System default"), url(page), {}, "Opened example.com"},
    };
    for (const auto& c : cases) {
        m_workspace->calls.clear();
        // A row without a browser has to remove the key, or the setting of the row before would
        // still apply.
        if (c.browser) m_defaults->set("browser", *c.browser);
        else m_defaults->remove("browser");
        EXPECT_EQ(summary({c.action}), c.summary) << c.action.app.value_or("-").toStdString();
        EXPECT_EQ(m_workspace->calls, c.calls) << c.action.app.value_or("-").toStdString();
    }
    // Four rows expect no call: no setting, Safari, Opera and "System default". browserOpens is
    // not cleared in the loop, so it holds all four.
    EXPECT_EQ(m_workspace->browserOpens, std::vector<QUrl>(4, QUrl(page)));

    // A default browser that could not be reached fails the run in the opener's words.
    m_defaults->set("browser", QString("System default"));
    m_workspace->browserFailure = "xdg-open isn't available on this system (it comes with xdg-utils).";
    // Slack comes second so that the empty call list below shows the run stopped at the first
    // action.
    EXPECT_EQ(summary({url(page), app("Slack")}),
              "error: xdg-open isn't available on this system (it comes with xdg-utils).");
    EXPECT_TRUE(m_workspace->calls.empty());
}

TEST_F(ExecutorTest, OnlyWebAddressesWithAHostAreOpened) {
    struct Case {
        std::optional<QString> address;
        QString error;
    };
    const std::vector<Case> cases{
        {std::nullopt, "error: refused URL: nil"},
        {QString("ftp://example.com/file"), "error: refused URL: ftp://example.com/file"},
        {QString("https:///path"), "error: refused URL: https:///path"},
        {QString("https:example.com"), "error: refused URL: https:example.com"},
        {QString("example.com"), "error: refused URL: example.com"},
        {QString("javascript:alert(1)"), "error: refused URL: javascript:alert(1)"},
        {QString("https://exa mple.com"), "error: refused URL: https://exa mple.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(summary({url(c.address)}), c.error);
    // Opening a new window is a separate action kind, and its address has to pass the same check
    // before the app is started.
    Action window = make(Kind::newWindow);
    window.app = "Firefox";
    window.url = "file:///etc/passwd";
    EXPECT_EQ(summary({window}), "error: refused URL: file:///etc/passwd");
    EXPECT_TRUE(m_workspace->calls.empty());
}

TEST_F(ExecutorTest, AppsAndNewWindows) {
    const auto window = [](const QString& app, const std::optional<QString>& address) {
        Action a = make(Kind::newWindow);
        a.app = app;
        a.url = address;
        return a;
    };
    const QString page = "https://example.com";
    struct Case {
        Action action;
        QStringList arguments;
        QString summary;
    };
    // Chromium browsers take the window request as their own flag after --args; the rest get -n
    // for a new instance. With an address, Safari is opened without -n, the page being handed to
    // it directly. An empty address counts as none, as the Firefox row shows.
    const std::vector<Case> cases{
        {app("Slack"), {"-a", "Slack"}, "Opened Slack"},
        {window("Google Chrome", page), {"-na", "Google Chrome", "--args", "--new-window", page}, "Opened new Google Chrome window"},
        {window("Brave Browser", std::nullopt), {"-na", "Brave Browser", "--args", "--new-window"}, "Opened new Brave Browser window"},
        {window("Safari", std::nullopt), {"-n", "-a", "Safari"}, "Opened new Safari window"},
        {window("Safari", page), {"-a", "Safari", page}, "Opened new Safari window"},
        {window("Firefox", QString("")), {"-n", "-a", "Firefox"}, "Opened new Firefox window"},
        // Any name with a marker in it counts as Chromium, also inside a longer word.
        {window("Searchlight", std::nullopt), {"-na", "Searchlight", "--args", "--new-window"}, "Opened new Searchlight window"},
    };
    for (const auto& c : cases) {
        m_workspace->calls.clear();
        EXPECT_EQ(summary({c.action}), c.summary);
        // Comparing the whole list also proves that each action makes exactly one call.
        EXPECT_EQ(m_workspace->calls, (std::vector<Call>{{open(), c.arguments}}));
    }
    m_workspace->calls.clear();
    EXPECT_EQ(summary({make(Kind::openApp)}), "error: missing app");
    // An empty name is treated like an absent one, even when there is an address to open.
    EXPECT_EQ(summary({window("", page)}), "error: missing app");
    EXPECT_TRUE(m_workspace->calls.empty());
}

TEST_F(ExecutorTest, TheOpenToolsOwnFailureIsTheError) {
    // A tool that ran and exited with a failure has its error text trimmed and put behind "error:
    // ".
    m_workspace->respond = [](const Call&) {
        return platform::ToolResult{1, {}, "Unable to find application named 'Nope'\n"};
    };
    EXPECT_EQ(summary({app("Nope")}), "error: Unable to find application named 'Nope'");
    // The return type is spelled out because a lambda that only throws would deduce void. A tool
    // that couldn't be started at all arrives as an exception and is reported with "system error:
    // " instead.
    m_workspace->respond = [](const Call&) -> platform::ToolResult { throw platform::SystemError("Couldn't start it."); };
    EXPECT_EQ(summary({app("Slack")}), "system error: Couldn't start it.");
}

TEST_F(ExecutorTest, ProjectFoldersOpenInTheEditor) {
    const QString root = m_dir.filePath("projects");
    QDir().mkpath(root + "/api");
    // The folder reaches the editor with symlinks resolved, so the expected paths start from the
    // resolved root.
    const QString resolved = QFileInfo(root).canonicalFilePath();
    Action folder = make(Kind::openFolder);
    folder.path = "api";

    // No context: the Desktop is the root and nothing matches; without a Desktop, the home folder.
    const QString home = m_dir.filePath("Ana");
    // HOME points into the test's folder, so the Desktop lookup neither depends on nor touches the
    // real one.
    const testing::ScopedEnv homeEnv("HOME", home.toUtf8());
    QDir().mkpath(home + "/Desktop");
    EXPECT_EQ(summary({folder}), "error: No folder matching \"api\" in Desktop");
    // An action without a path is reported with an empty name; it doesn't open the root itself.
    EXPECT_EQ(summary({make(Kind::openFolder)}), "error: No folder matching \"\" in Desktop");
    // With the Desktop gone, the same request falls back to the home folder, and the error names
    // the last part of that path.
    QDir(home + "/Desktop").removeRecursively();
    EXPECT_EQ(summary({folder}), "error: No folder matching \"api\" in Ana");

    // From here the context supplies both the root and the editor. The first run uses its "Zed";
    // naming an app in the action then overrides it with "Cursor".
    writeContext("{\"projects_root\": \"" + root.toUtf8() + "\", \"editor\": \"Zed\"}");
    EXPECT_EQ(summary({folder}), "Opened api");
    folder.app = "Cursor";
    EXPECT_EQ(summary({folder}), "Opened api");
    // Nothing was cleared since the start, so this also shows that the failed lookups opened
    // nothing.
    EXPECT_EQ(m_workspace->calls, (std::vector<Call>{{open(), {"-a", "Zed", resolved + "/api"}},
                                                     {open(), {"-a", "Cursor", resolved + "/api"}}}));
    folder.path = "web";
    EXPECT_EQ(summary({folder}), "error: No folder matching \"web\" in projects");
}

TEST_F(ExecutorTest, AtMostEightActionsAndTheSummaryPrefix) {
    // Nine apps and a command make ten actions, of which the first eight run. The command is last,
    // so it lies beyond the limit, and the file it would create shows whether it ran.
    std::vector<Action> actions;
    for (int i = 1; i <= 9; ++i) actions.push_back(app(QString("App%1").arg(i)));
    actions.push_back(command("touch should-not-run"));
    // The prefix depends on the whole request: the tenth action is a command, so it reads "Done: "
    // although only apps were opened. Once the command is removed, the same eight apps read
    // "Opened ".
    EXPECT_EQ(summary(actions), "Done: App1, App2, App3, App4, App5, App6, App7, App8");
    EXPECT_EQ(m_workspace->calls.size(), 8u);
    EXPECT_FALSE(QFile::exists(m_homePath + "/should-not-run"));

    actions.pop_back();
    EXPECT_EQ(summary(actions), "Opened App1, App2, App3, App4, App5, App6, App7, App8");
    EXPECT_EQ(summary({}), "error: nothing to open");
}

TEST_F(ExecutorTest, CommandsRunTrimmedAndReportTheirOutput) {
    setPolicy("trust");
    // "echo " is 5 characters and the x's are 55, which makes exactly 60, the longest label shown
    // whole. One more character cuts the label to 60 plus an ellipsis, as the last but one command
    // shows.
    const QString sixty = "echo " + QString("x").repeated(55);
    const Result r = run({command("  \n echo one \n"), app("Slack"), command("true"), command("echo two"),
                          command(sixty), command(sixty + "y"), command("rm -rf build")});
    EXPECT_EQ(r.summary, "Done: echo one, Slack, true, echo two, " + sixty + ", " + sixty + "\u2026, rm -rf build");
    // Outputs are joined with one newline between them, and commands that print nothing, such as
    // "true", add no blank line. The 60-character cut applies to labels only; the full output is
    // kept.
    EXPECT_EQ(r.output, "one\ntwo\n" + QString("x").repeated(55) + "\n" + QString("x").repeated(55) + "y");
    EXPECT_TRUE(m_dialogs->asked.empty());
    // Trimming comes before the check, so a command of nothing but whitespace counts as missing.
    EXPECT_EQ(summary({command(" \n ")}), "error: missing command");
    EXPECT_EQ(summary({make(Kind::runCommand)}), "error: missing command");
}

TEST_F(ExecutorTest, TheCommandPolicyDecidesWhoIsAsked) {
    struct Case {
        std::optional<const char*> policy;
        Action action;
        bool answer;
        bool asked;
        QString summary;
    };
    // Under "risky" either the action's flag or the command itself can cause a question: "ls" asks
    // when flagged, "git push origin main" without any flag. With no policy, or with "Trust" in
    // the wrong case, a flagged command still asks. In the last row the dialog would refuse, so
    // "Done" proves that it wasn't consulted.
    const std::vector<Case> cases{
        {"off", command("echo hi"), true, false, "error: Running commands is turned off in Preferences \u203a Launcher"},
        {"ask", command("echo hi"), true, true, "Done: echo hi"},
        {"ask", command("echo hi"), false, true, "error: Cancelled"},
        {"risky", command("echo hi"), true, false, "Done: echo hi"},
        {"risky", command("ls", true), false, true, "error: Cancelled"},
        {"risky", command("ls", false), true, false, "Done: ls"},
        {"risky", command("git push origin main"), false, true, "error: Cancelled"},
        {std::nullopt, command("echo hi", true), false, true, "error: Cancelled"},
        {"Trust", command("echo hi", true), false, true, "error: Cancelled"},
        {"trust", command("echo hi", true), false, false, "Done: echo hi"},
    };
    for (const auto& c : cases) {
        // Removing the key tests the default; otherwise the policy of the previous row would carry
        // over.
        if (c.policy) setPolicy(*c.policy);
        else m_defaults->remove("commandPolicy");
        m_dialogs->asked.clear();
        m_dialogs->answer = c.answer;
        EXPECT_EQ(summary({c.action}), c.summary) << c.policy.value_or("none") << " " << c.action.command->toStdString();
        EXPECT_EQ(m_dialogs->asked.size(), c.asked ? 1u : 0u) << c.policy.value_or("none");
    }
    setPolicy("ask");
    m_dialogs->asked.clear();
    // Only the question matters here, so the summary is ignored. The user is shown the trimmed
    // command, the same form that is run.
    summary({command("  ls -la  ")});
    ASSERT_EQ(m_dialogs->asked.size(), 1u);
    EXPECT_EQ(m_dialogs->asked[0].detail, "ls -la");
}

TEST_F(ExecutorTest, AFailingActionEndsTheRunAndKeepsWhatWasDone) {
    setPolicy("trust");
    // The command's error output, trimmed, becomes the message; exit code 3 doesn't appear in it.
    // Mail comes after the failure and must not be opened.
    EXPECT_EQ(summary({app("Slack"), command("echo 'bad thing' >&2; exit 3"), app("Mail")}), "error: bad thing");
    EXPECT_EQ(m_workspace->calls, (std::vector<Call>{{open(), {"-a", "Slack"}}}));
    // There is no rollback: the file made by the first command stays after the refused address
    // ends the run, and the third command doesn't start.
    EXPECT_EQ(summary({command("touch first-ran"), url("nope"), command("touch third-ran")}), "error: refused URL: nope");
    EXPECT_TRUE(QFile::exists(m_homePath + "/first-ran"));
    EXPECT_FALSE(QFile::exists(m_homePath + "/third-ran"));
}

TEST_F(ExecutorTest, RunsOnTheMainThreadWhenAskedFromAnother) {
    std::optional<QFuture<Executor::Outcome>> future;
    // join() blocks the main thread until run() returns, so run() has to hand back its future
    // without waiting for the main thread. If it waited, neither thread could go on.
    std::thread([&] { future = Executor::run({app("Slack")}); }).join();
    ASSERT_TRUE(testing::waitUntil([&] { return future->isFinished(); }));
    EXPECT_EQ(future->result().summary, "Opened Slack");
}

// A profile, the action's or the chosen browser's stored one, opens in a new window of its browser
// through the workspace; where it can't, that is said and the run ends, never the profile dropped.
TEST_F(ExecutorTest, ProfilesOpenInTheirBrowser) {
    struct Case {
        std::optional<QString> browser;  // the "browser" setting
        std::optional<QString> stored;   // the stored profile
        Action action;
        std::vector<Call> calls;
        QString summary;
    };
    const QString page = "https://example.com/a";
    // Adds an asked-for profile to the page; without an app, the browser comes from the setting.
    const auto in = [&](const std::optional<QString>& app, const QString& profile) {
        Action a = url(page, app);
        a.profile = profile;
        return a;
    };
    // The workspace receives the browser, then the profile, then the address, in this order.
    const auto profileCall = [&](const QString& browser, const QString& profile) {
        return Call{open(), {"-a", browser, "--profile", profile, page}};
    };
    // GNOME Web is installed but has no profiles, which separates a stored profile that is quietly
    // left out from an asked-for one that is still passed on.
    m_workspace->browsers = {"Firefox ESR", "GNOME Web"};
    m_workspace->profiles = {{"Firefox ESR", {"default-esr", "Work"}}};
    // The asked-for name is passed on as spelled: "work" isn't corrected to the stored "Work". An
    // asked-for profile also wins over the stored one, as the "default-esr" row shows. With the
    // system's default there is no browser to give the profile to, so asking for one fails before
    // any call.
    const std::vector<Case> cases{
        {QString("Firefox ESR"), std::nullopt, in(std::nullopt, "work"), {profileCall("Firefox ESR", "work")}, "Opened example.com"},
        {QString("Firefox ESR"), QString("Work"), url(page), {profileCall("Firefox ESR", "Work")}, "Opened example.com"},
        {QString("Firefox ESR"), QString("Work"), in(std::nullopt, "default-esr"), {profileCall("Firefox ESR", "default-esr")}, "Opened example.com"},
        // The stored profile is the chosen browser's, and only while that browser has profiles.
        {QString("Firefox ESR"), QString("Work"), url(page, QString("GNOME Web")), {{open(), {"-a", "GNOME Web", page}}}, "Opened example.com"},
        {QString("GNOME Web"), QString("Work"), url(page), {{open(), {"-a", "GNOME Web", page}}}, "Opened example.com"},
        {QString("System default"), QString("Work"), url(page), {}, "Opened example.com"},
        // An asked-for profile always reaches the workspace, which says why it can't be opened.
        {QString("GNOME Web"), std::nullopt, in(std::nullopt, "Work"), {profileCall("GNOME Web", "Work")}, "Opened example.com"},
        {std::nullopt, std::nullopt, in(QString("Safari"), "Work"), {profileCall("Safari", "Work")}, "Opened example.com"},
        {QString("System default"), std::nullopt, in(std::nullopt, "Work"), {},
         "error: To open the profile \"Work\", choose a browser under Browser in Pellora's menu."},
    };
    for (const auto& c : cases) {
        m_workspace->calls.clear();
        if (c.browser) m_defaults->set("browser", *c.browser);
        else m_defaults->remove("browser");
        // One key holds the stored profile whichever browser is chosen: the Firefox ESR rows read
        // it too, despite its name.
        if (c.stored) m_defaults->set("safariProfile", *c.stored);
        else m_defaults->remove("safariProfile");
        const std::string trace = c.browser.value_or("-").toStdString() + " / " + c.action.profile.value_or("-").toStdString();
        EXPECT_EQ(summary({c.action}), c.summary) << trace;
        EXPECT_EQ(m_workspace->calls, c.calls) << trace;
    }

    m_defaults->set("browser", QString("Firefox ESR"));
    m_workspace->profileFailure = "No Firefox ESR profile named \"Home\". Found: default-esr, Work";
    m_workspace->calls.clear();
    // The workspace's own words are passed on behind "error: " without rewording. The one recorded
    // call is the profile attempt, so Slack wasn't opened.
    EXPECT_EQ(summary({in(std::nullopt, "Home"), app("Slack")}), "error: " + *m_workspace->profileFailure);
    EXPECT_EQ(m_workspace->calls.size(), 1u);  // the run ended there
}

// On this desktop there is no AppleScript: Safari's profile menu is no road, and a Safari profile
// ends like Safari itself does, missing. A platform that can't open anything fails the run.
TEST_F(ExecutorTest, WhatThisSystemCannotDoIsReportedAsAFailure) {
    // Works on a copy of the installed services with only the workspace replaced, so the other
    // test doubles stay in use.
    auto services = platform::services();
    services.workspace = std::make_shared<platform::linux_backend::XdgWorkspace>(nullptr);
    platform::install(services);
    m_defaults->set("browser", QString("Safari"));
    m_defaults->set("safariProfile", QString("Work"));
    Action safari = url("https://example.com", QString("Safari"));
    EXPECT_EQ(summary({safari, app("Slack")}), "error: Unable to find application named 'Safari'");
    // The earlier run left the profile to the setting; this one asks for it in the action. Both
    // end in the same error, with no mention of the profile.
    safari.profile = "Work";
    EXPECT_EQ(summary({safari, app("Slack")}), "error: Unable to find application named 'Safari'");

    // With no workspace at all, the failure is one of the platform and not of a tool, hence the
    // "system error: " prefix. The test checks only the prefix, leaving the wording after it free.
    services.workspace = nullptr;
    platform::install(services);
    EXPECT_TRUE(summary({app("Slack")}).startsWith("system error: ")) << summary({app("Slack")}).toStdString();
}

}  // namespace
}  // namespace pellora
