// The send guard: which clicks and key presses look like sending a message, and when the user is
// asked about them.
#include "tasks/ToolCallFixture.h"

#include "tasks/SendGuard.h"
#include "tasks/TaskClock.h"

namespace pellora::testing {
namespace {

using fakes::FakeElement;
using json::Json;

// Tests sendRisk, which decides whether a click or key press needs a question, then allowSend,
// which asks it or skips it, and finally the dispatcher that joins the two in front of the real
// action.
class SendGuardTest : public ToolCallTest {
protected:
    // A button with the given labels. An absent label is left out of the attributes altogether
    // instead of being stored as empty text, so the guard also meets elements that lack the
    // attribute.
    static std::shared_ptr<FakeElement> element(std::optional<QString> title, std::optional<QString> description) {
        auto el = std::make_shared<FakeElement>();
        el->values["AXRole"] = QString("AXButton");
        if (title) el->values["AXTitle"] = *title;
        if (description) el->values["AXDescription"] = *description;
        return el;
    }
};

TEST_F(SendGuardTest, ClicksOnListedSendControlsInMessagingApps) {
    struct Front {
        QString name, bundleID;
    };
    // `front` is empty when no app is in front, `clicked` is the element number passed to click,
    // and `question` is empty when the click should go ahead unasked.
    struct Case {
        const char* name;
        std::optional<Front> front;
        std::optional<qint64> clicked;
        std::optional<QString> title, description;
        std::optional<QString> question;
    };
    const Front slack{"Slack", "com.tinyspeck.slackmacgap"};
    // A question needs three things at once: the front app's identifier is a listed one, the
    // number belongs to the last listing, and the title and description together contain "send".
    // The label is searched without regard to case and inside words, so "Resend" and "SEND now"
    // count. The identifier must match exactly: "com.apple.Mail" isn't "com.apple.mail". The app's
    // name plays no part in the decision and only fills in the question, where "this app" replaces
    // an empty one.
    const std::vector<Case> cases{
        {"a Send button in Slack", slack, 1, QString("Send"), std::nullopt, QString("Click Send in Slack?")},
        {"the description says Send message", Front{"Messages", "com.apple.MobileSMS"}, 1, std::nullopt,
         QString("Send message"), QString("Click Send in Messages?")},
        {"title and description joined", slack, 1, QString("Message"), QString("SEND now"), QString("Click Send in Slack?")},
        {"resend counts too", Front{"Mail", "com.apple.mail"}, 1, QString("Resend"), std::nullopt,
         QString("Click Send in Mail?")},
        {"Slack under its Linux desktop id", Front{"Slack", "com.slack.Slack"}, 1, QString("Send"), std::nullopt,
         QString("Click Send in Slack?")},
        {"Thunderbird from Debian", Front{"Thunderbird", "thunderbird"}, 1, QString("Send"), std::nullopt,
         QString("Click Send in Thunderbird?")},
        {"Geary", Front{"Geary", "org.gnome.Geary"}, 1, QString("Send"), std::nullopt, QString("Click Send in Geary?")},
        {"Signal from Flathub", Front{"Signal", "org.signal.Signal"}, 1, std::nullopt, QString("Send message"),
         QString("Click Send in Signal?")},
        {"a messaging app without a name", Front{"", "org.telegram.desktop"}, 1, QString("Send"), std::nullopt,
         QString("Click Send in this app?")},
        {"the same button in a browser", Front{"Firefox", "firefox-esr"}, 1, QString("Send"), std::nullopt, std::nullopt},
        {"identifiers are compared exactly", Front{"Mail", "com.apple.Mail"}, 1, QString("Send"), std::nullopt, std::nullopt},
        {"a click at coordinates", slack, std::nullopt, QString("Send"), std::nullopt, std::nullopt},
        {"a number the last listing didn't give", slack, 2, QString("Send"), std::nullopt, std::nullopt},
        {"an element without title or description", slack, 1, std::nullopt, std::nullopt, std::nullopt},
        {"another button", slack, 1, QString("Attach"), QString("Add a file"), std::nullopt},
        {"no frontmost app", std::nullopt, 1, QString("Send"), std::nullopt, std::nullopt},
        {"a frontmost app without an identifier", Front{"Slack", ""}, 1, QString("Send"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's app, which would otherwise still be in front for the case
        // that has none.
        apps->apps.clear();
        apps->setFront(0);
        if (c.front) setFrontApp(10, c.front->name, c.front->bundleID);
        // The button is always listed as 1, so the case that clicks 2 refers to nothing.
        list(1, element(c.title, c.description));
        EXPECT_EQ(MacControl::sendRisk(c.clicked), c.question);
    }
}

TEST_F(SendGuardTest, ReturnWithoutShiftInMessagingApps) {
    struct Case {
        QString key;
        QStringList modifiers;
        QString bundleID;
        bool asks;
    };
    // Shift is the only modifier here that lifts the question, also next to others; cmd alone
    // doesn't. Keys and modifiers are matched without regard to case. The line feed character
    // isn't taken for the Return key.
    const std::vector<Case> cases{
        {"return", {}, "com.tinyspeck.slackmacgap", true},
        {"ENTER", {}, "com.tinyspeck.slackmacgap", true},
        {"Return", {"cmd"}, "com.tinyspeck.slackmacgap", true},
        {"return", {"shift"}, "com.tinyspeck.slackmacgap", false},
        {"return", {"cmd", "Shift"}, "com.tinyspeck.slackmacgap", false},
        {"return", {}, "org.gnome.TextEditor", false},
        {"tab", {}, "com.tinyspeck.slackmacgap", false},
        {"\n", {}, "com.tinyspeck.slackmacgap", false},
    };
    // The app is put in front once, and the loop changes only its identifier. The name stays
    // "Slack" even for the text editor, which shows again that the name doesn't decide.
    setFrontApp(10, "Slack", "");
    for (const auto& c : cases) {
        SCOPED_TRACE((c.key + " " + c.modifiers.join('+') + " in " + c.bundleID).toStdString());
        apps->apps[0].bundleID = c.bundleID;
        const auto question = MacControl::sendRisk(c.key, c.modifiers);
        if (c.asks)
            EXPECT_EQ(question, QString("Press Return in Slack? This will probably send a message."));
        else
            EXPECT_EQ(question, std::nullopt);
    }
    // Set outright, so the checks below don't depend on which case ran last.
    apps->apps[0].bundleID = "com.tinyspeck.slackmacgap";
    EXPECT_TRUE(MacControl::frontIsMessaging());
    // Process 0 stands for no front app; then nothing counts as messaging and Return isn't
    // questioned.
    apps->setFront(0);
    EXPECT_FALSE(MacControl::frontIsMessaging());
    EXPECT_EQ(MacControl::sendRisk("return", {}), std::nullopt);
}

TEST_F(SendGuardTest, NoQuestionWithinTwoMinutesOfAnAllowedAnswer) {
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // The clock reads `now` by reference, so each later change to it moves the time that the guard
    // sees.
    task_clock::install([&] { return now; });
    setFrontApp(10, "Slack", "com.tinyspeck.slackmacgap");

    // Nothing allowed yet: asked, with the front app's name and the Send button.
    EXPECT_FALSE(answering([] { return task_tools::allowSend("Click Send in Slack?"); }, {false}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].question, "Click Send in Slack?");
    EXPECT_EQ(asked[0].detail, "");
    EXPECT_EQ(asked[0].app, QString("Slack"));
    EXPECT_EQ(asked[0].recipient, std::nullopt);
    EXPECT_EQ(asked[0].allow, "Send");
    EXPECT_EQ(Approvals::shared().lastAllowed(), Approvals::distantPast());  // a decline sets nothing

    // Any allowed request (here an ask_user question) opens the window.
    Approvals::shared().ask("Post it?", "", std::nullopt, std::nullopt, std::nullopt, "Allow", [](bool) {});
    Approvals::shared().answer(true);
    asked.clear();
    // One millisecond short of the 120,000 that make up two minutes. No answer is supplied because
    // no question is expected.
    now = now.addMSecs(119'999);
    EXPECT_TRUE(answering([] { return task_tools::allowSend("Click Send in Slack?"); }));
    EXPECT_TRUE(asked.empty());

    // The window excludes its end: at 119,999 + 1 = 120,000 ms it is already closed.
    now = now.addMSecs(1);  // 120 s: asked again
    EXPECT_TRUE(answering([] { return task_tools::allowSend("Click Send in Slack?"); }, {true}));
    ASSERT_EQ(asked.size(), 1u);

    // The send just allowed opens a new window; without a front app's name the card has no app.
    now = now.addSecs(200);
    // The last allowed answer is now 200 s old, past the window, so the question returns. The
    // blank name reaches the card as no app at all, not as empty text.
    apps->apps[0].name = "";
    asked.clear();
    EXPECT_FALSE(answering([] { return task_tools::allowSend("Press Return in this app? This will probably send a message."); },
                           {false}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].app, std::nullopt);
}

TEST_F(SendGuardTest, TheDispatcherGuardsClicksAndKeysButNotTyping) {
    runningTask();
    setFrontApp(10, "Slack", "com.tinyspeck.slackmacgap");
    auto send = element(QString("Send"), std::nullopt);
    send->actions << "AXPress";
    list(1, send);
    // A decline goes back to the caller as a tool error whose text also says not to send.
    const Json declined = task_tools::error("The user declined sending. Don't send it.");

    // Declined: nothing is pressed or clicked.
    EXPECT_EQ(call("click", {{"element", 1}}, {false}), declined);
    // Asked again straight after the click's question, because a declined answer opens no window.
    EXPECT_EQ(call("press_key", {{"key", "return"}}, {false}), declined);
    // Both routes have to stay unused: the accessibility action here, and the synthetic events
    // checked next.
    EXPECT_TRUE(send->performed.isEmpty());
    EXPECT_TRUE(input->events().isEmpty());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].question, "Click Send in Slack?");
    EXPECT_EQ(asked[0].context, "Reply to Ana");
    EXPECT_EQ(asked[1].question, "Press Return in Slack? This will probably send a message.");

    // Allowed: the click goes ahead, and the key press that follows within two minutes is not asked.
    asked.clear();
    // The number arrives as 1.0 this time; a whole floating-point value is taken as element 1.
    EXPECT_EQ(call("click", {{"element", 1.0}}, {true}), task_tools::text("Pressed element 1."));
    EXPECT_EQ(send->performed, QStringList{"AXPress"});
    EXPECT_EQ(call("press_key", {{"key", "return"}}), task_tools::text("Pressed return."));
    // Still just the click's question. The key press was covered by the answer given a moment
    // before.
    EXPECT_EQ(asked.size(), 1u);

    // Never asked: clicks at coordinates, Shift+Return, typing line breaks.
    Approvals::resetShared();
    // The approval given above has to be forgotten first. With its window still open, no question
    // would appear in any case and the empty list would prove nothing.
    asked.clear();
    // Slack is still in front, but a point on the screen has no label to judge, so the click isn't
    // questioned.
    EXPECT_FALSE(call("click", {{"x", 40}, {"y", 50}}).contains("isError"));
    EXPECT_FALSE(call("press_key", {{"key", "return"}, {"modifiers", {"shift"}}}).contains("isError"));
    // The line break counts as a character: 9 + 1 + 7 = 17. type sends it as Shift+Return, which
    // the guard wouldn't ask about either.
    EXPECT_EQ(call("type_text", {{"text", "On my way\nsee you"}}), task_tools::text("Typed 17 characters."));
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace pellora::testing
