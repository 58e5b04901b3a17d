// The approve tool's decisions: which permission questions of Claude Code are allowed, denied, or
// put to the user, by tool, command and command policy.
#include "tasks/ToolCallFixture.h"

#include "core/Settings.h"

namespace pellora::testing {
namespace {

using json::Json;

// The first two outcomes come without a question. The last two expect exactly one question and
// name the answer the user gives to it.
enum class Outcome { allow, denyPolicy, askAllowed, askDeclined };

// An allowing answer carries the whole input back as updatedInput. Most tests here compare it as
// text, so its formatting counts as well as its values.
QString allowAnswer(const Json& input) { return json::qs(Json{{"behavior", "allow"}, {"updatedInput", input}}.dump()); }
// This refusal comes from the policy without asking, and its wording differs from the user's own
// refusal below, so a test can tell which of the two happened.
const QString kPolicyDenied = R"({"behavior":"deny","message":"Running commands is turned off in Pellora's Preferences."})";
const QString kUserDeclined =
    R"({"behavior":"deny","message":"The user declined this command. Don't run it; carry on without it or finish."})";

class ApproveToolTest : public ToolCallTest {};

// Each row is one stored policy, tool name and input with the expected outcome. The rows under
// "off" with another tool, another spelling of "Bash" or no text command are allowed, which shows
// that the policy is applied only after those checks.
TEST_F(ApproveToolTest, DecisionTable) {
    const std::optional<QString> none;
    struct Case {
        std::optional<QString> policy;  // as stored; none: nothing stored
        QString tool;
        Json input;
        Outcome outcome;
    };
    // The harmless and the risky command recur under several policies, so that a difference
    // between such rows comes from the policy alone.
    const Json ls{{"command", "ls -la"}};
    const Json rm{{"command", "rm -rf build"}};
    const std::vector<Case> cases{
        // Only "Bash" with a text command is judged.
        {QString("off"), "Read", {{"file_path", "/tmp/notes.txt"}}, Outcome::allow},
        {QString("off"), "bash", rm, Outcome::allow},
        {QString("off"), "Bash", {{"description", "no command"}}, Outcome::allow},
        {QString("off"), "Bash", {{"command", 5}}, Outcome::allow},
        {QString("off"), "", Json::object(), Outcome::allow},
        // off: never runs, never asks.
        {QString("off"), "Bash", ls, Outcome::denyPolicy},
        {QString("off"), "Bash", rm, Outcome::denyPolicy},
        // ask: asks for everything.
        {QString("ask"), "Bash", ls, Outcome::askAllowed},
        {QString("ask"), "Bash", rm, Outcome::askDeclined},
        // risky, and a missing or unrecognised policy: asks for what matches.
        {QString("risky"), "Bash", rm, Outcome::askAllowed},
        {QString("risky"), "Bash", {{"command", "echo hi > notes.txt"}}, Outcome::askDeclined},
        {QString("risky"), "Bash",
         {{"command", "osascript -e 'tell application \"Messages\" to send \"On my way\" to buddy \"Ana\"'"}},
         Outcome::askDeclined},
        {QString("risky"), "Bash", {{"command", "OSASCRIPT -e 'tell app \"Mail\"\nSEND newMessage'"}}, Outcome::askDeclined},
        {QString("risky"), "Bash", {{"command", "osascript -e 'display dialog \"resend later\"'"}}, Outcome::allow},
        {QString("risky"), "Bash", ls, Outcome::allow},
        {QString("risky"), "Bash", {{"command", "make > /dev/null"}}, Outcome::allow},
        {none, "Bash", rm, Outcome::askDeclined},
        {none, "Bash", ls, Outcome::allow},
        {QString("Risky"), "Bash", {{"command", "git push origin main"}}, Outcome::askDeclined},
        {QString("Risky"), "Bash", ls, Outcome::allow},
        // trust: still asks for what matches, unlike the launcher.
        {QString("trust"), "Bash", {{"command", "git push origin main"}}, Outcome::askAllowed},
        {QString("trust"), "Bash", ls, Outcome::allow},
    };
    // All rows share one fixture, so the stored policy and the recorded questions are set afresh
    // for each of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy.value_or("(none)").toStdString() + " " + c.tool.toStdString() + " " + c.input.dump());
        // A row without a policy has to remove the stored value, or the one from the row before
        // would still apply.
        if (c.policy)
            Settings::shared().d().set("commandPolicy", *c.policy);
        else
            Settings::shared().d().remove("commandPolicy");
        asked.clear();

        // An answer is prepared only where a question is expected. For "ask" with "rm -rf build"
        // the outcome is askDeclined, so answers is {false}, the expected text is kUserDeclined
        // and one question must be recorded.
        const bool asks = c.outcome == Outcome::askAllowed || c.outcome == Outcome::askDeclined;
        std::vector<bool> answers;
        if (asks) answers.push_back(c.outcome == Outcome::askAllowed);
        const QString answer = answering([&] { return task_tools::permission(c.tool, c.input); }, answers);

        const QString expected = c.outcome == Outcome::denyPolicy    ? kPolicyDenied
                                 : c.outcome == Outcome::askDeclined ? kUserDeclined
                                                                     : allowAnswer(c.input);
        EXPECT_EQ(answer, expected);
        // The count has to be right before asked[0] is read, hence the assertion that stops the
        // test.
        ASSERT_EQ(asked.size(), asks ? 1u : 0u);
        if (asks) {
            EXPECT_EQ(asked[0].question, "Run this command?");
            // Every row that asks has a text command, so reading it as a string can't throw here.
            EXPECT_EQ(asked[0].detail, json::qs(c.input["command"].get<std::string>()).trimmed());
            EXPECT_EQ(asked[0].app, QString("Terminal"));
            EXPECT_EQ(asked[0].recipient, std::nullopt);
            EXPECT_EQ(asked[0].message, std::nullopt);
            EXPECT_EQ(asked[0].allow, "Run");
            EXPECT_EQ(asked[0].context, "Task");  // no run
        }
    }
}

// The desktop's own senders ask where the shell runs them as a command; the same words as arguments,
// in other names or in harmless tools don't.
TEST_F(ApproveToolTest, CommandsThatSendMessagesAsk) {
    // Under "risky" the command itself decides. "off" would refuse all of these and "ask" would
    // ask about all of them, so neither could tell the two groups apart.
    Settings::shared().d().set("commandPolicy", QString("risky"));
    // The asking commands include ones behind a pipe, a variable assignment, a wrapper such as
    // nohup or timeout, a command substitution and a nested shell. For signal-cli and
    // kdeconnect-cli the program name isn't enough: "send" asks and "receive" doesn't, "--share"
    // asks and "--list-devices" doesn't.
    const std::vector<std::pair<QString, bool>> cases{
        {"mail -s 'Report' ana@example.com < report.txt", true},
        {"cat notes.txt | mailx -s Notes ana@example.com", true},
        {"/usr/sbin/sendmail -t < message.eml", true},
        {"cd ~/drafts && mutt -s Hi ana@example.com", true},
        {"NEOMUTT -s Hi ana@example.com", true},
        {"msmtp -a work ana@example.com < message.eml", true},
        {"swaks --to ana@example.com --body hi", true},
        {"LANG=C mail -s Hi ana@example.com", true},
        {"env LANG=C nohup mail -s Hi ana@example.com", true},
        {"timeout 10 msmtp ana@example.com < m.eml", true},
        {"echo hi; s-nail -s Hi ana@example.com", true},
        {"x=$(mail -s Hi ana@example.com < m.txt)", true},
        {"bash -lc 'mail -s Hi ana@example.com'", true},
        {"signal-cli -a +15550100 send -m 'On my way' +15550101", true},
        {"kdeconnect-cli -n Phone --share ~/report.pdf", true},
        {"kdeconnect-cli -d abc123 --ping-msg 'Call me'", true},
        {"kdeconnect-cli --send-sms 'hi' --destination +15550101 -n Phone", true},
        {"grep mail notes.txt", false},
        {"grep -c sendmail /var/log/syslog", false},
        {"email-validator ana@example.com", false},
        {"echo sendmail", false},
        {"ls ~/mail ~/Mail/mutt", false},
        {"mail-parser message.eml", false},
        {"./mailer --dry-run", false},
        {"notify-send 'Mail sent'", false},
        {"signal-cli -a +15550100 receive", false},
        {"kdeconnect-cli --list-devices", false},
        {"python3 -m smtpd_test --help", false},
    };
    for (const auto& [command, asks] : cases) {
        SCOPED_TRACE(command.toStdString());
        asked.clear();
        const Json input{{"command", json::str(command)}};
        // Each expected question is declined, so a command that asks differs from one that doesn't
        // in the answer as well as in the number of questions.
        const QString answer = answering([&] { return task_tools::permission("Bash", input); },
                                         asks ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_EQ(answer, asks ? kUserDeclined : allowAnswer(input));
        EXPECT_EQ(asked.size(), asks ? 1u : 0u);
    }
}

TEST_F(ApproveToolTest, AnAllowedCommandGoesBackUnchangedWithEveryMember) {
    // With "ask" the question comes whatever the command is, so this test doesn't depend on which
    // commands count as risky.
    Settings::shared().d().set("commandPolicy", QString("ask"));
    // The title of this run is what the question later shows as its context.
    runningTask("Clean up");
    // The outer white space, the nested object and the mix of integer, fraction and text are there
    // to show up any trimming, loss or conversion on the way back.
    const Json input{{"command", "\n\n  rm old.log\n"}, {"description", "Remove the log"}, {"timeout", 5000},
                     {"nested", {{"keep", true}, {"list", {1, 2.5, "x"}}}}};
    const QString answer = answering([&] { return task_tools::permission("Bash", input); }, {true});

    // The answer is parsed before comparing, so this test is about the values and not about how
    // the text is laid out.
    const auto decoded = json::parse(answer.toUtf8());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (Json{{"behavior", "allow"}, {"updatedInput", input}}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].detail, "rm old.log");  // shown trimmed, answered untrimmed
    EXPECT_EQ(asked[0].context, "Clean up");
    // An allowed command counts as the last allowed answer.
    EXPECT_GT(Approvals::shared().lastAllowed(), Approvals::distantPast());
}

// The approve tool is called by name here, with raw arguments, instead of through permission as in
// the tests above.
TEST_F(ApproveToolTest, TheDispatcherPassesNameAndInputByKind) {
    runningTask();
    // Under "off" the answer shows what was passed on: only the name "Bash" with a text command is
    // denied. With tool_name 7 and the command "rm x" the call is allowed, so the number was not
    // taken for "Bash".
    Settings::shared().d().set("commandPolicy", QString("off"));
    struct Case {
        Json arguments;
        QString text;
    };
    // Where input is text instead of an object, the allowing answer holds an empty object, not the
    // text that was sent.
    const std::vector<Case> cases{
        {Json::object(), allowAnswer(Json::object())},
        {{{"tool_name", "Bash"}, {"input", "rm -rf /"}}, allowAnswer(Json::object())},  // input not an object
        {{{"tool_name", 7}, {"input", {{"command", "rm x"}}}}, allowAnswer(Json{{"command", "rm x"}})},
        {{{"tool_name", "Bash"}, {"input", {{"command", "ls"}}}, {"tool_use_id", "toolu_1"}}, kPolicyDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(call("approve", c.arguments), task_tools::text(c.text));
    }
    // No row may ask, since "off" settles each Bash command by itself and the other calls are
    // allowed outright.
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace pellora::testing
