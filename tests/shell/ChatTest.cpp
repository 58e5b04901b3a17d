// The chat: its rules for sending, the answers each mode writes into its own conversation, and
// its view.
#include "assistant/Memory.h"
#include "launcher/ChatSession.h"
#include "launcher/ChatView.h"
#include "launcher/ChatWindow.h"
#include "launcher/PromptBlock.h"
#include "launcher/PromptHistory.h"
#include "support/RenderToPng.h"
#include "ui/PlainButton.h"
#include "ui/Spinner.h"
#include "ShellFixture.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using testing::FakeAssistant;
using testing::openApp;
using testing::openURL;

// Drives the chat of the one shared ChatWindow with a fake assistant behind it. A message goes in
// through the session's input and send(), the fake records what was asked, run or handed over as a
// task, and the outcome is read from the session's last exchange or from the view. Unless a
// request is held, the fake's reply is already in when send() returns, so the checks follow with
// no waiting. Work the window puts off to a later turn needs clock().runDue().
class ChatTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The window and its session are shared and outlive a single test, so the current
        // fixture's fake has to be handed in each time before anything is sent.
        chat().session().setServices(assistant.services());
    }
    ChatWindow& chat() { return ChatWindow::shared(); }
    ChatSession& session() { return chat().session(); }
    // Types and sends, as Return would.
    void send(const QString& text) {
        // send() takes its text from the session's input rather than as an argument. That is why a
        // refused or failed message can be found there again afterwards.
        session().setInput(text);
        session().send();
    }
    // Needs a conversation with at least one exchange: back() on an empty thread is undefined. The
    // reference is good only until the thread changes.
    const Exchange& last() { return session().thread().back(); }
    // Lays the window out as the event loop would, and writes it to a PNG for review.
    void review(const QString& name) {
        // Activating one layout can post a further request for the widget around it, so a single
        // round may leave outer sizes stale. Five rounds let nested layouts settle before the
        // picture is taken.
        for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        clock().runDue();
        ChatFrame& window = *chat().window();
        testing::renderToPng(window, name, window.palette().color(QPalette::Window));
    }
};

TEST_F(ChatTest, EmptyMessagesAndMessagesDuringARequestGoNowhere) {
    // Covers a bare prefix, one followed by blanks, one with a capital, blanks alone and the empty
    // text. Each stays in the input exactly as typed and raises no error, unlike in the launcher,
    // where a bare prefix asks for the missing text.
    for (const char* typed : {"@open", "@search  ", "@Execute", "   ", ""}) {
        session().setInput(typed);
        session().send();
        EXPECT_EQ(session().input(), typed);
        EXPECT_FALSE(session().error());
    }
    EXPECT_TRUE(assistant.asked.empty());
    EXPECT_TRUE(PromptHistory::shared().items().isEmpty());

    // Without the hold the reply would arrive inside send() and the busy state could not be seen.
    // While it lasts, the accepted message has left the input, and a refused one reaches neither
    // the assistant nor the prompt history.
    assistant.hold = true;
    send("first");
    EXPECT_TRUE(session().busy());
    EXPECT_EQ(session().input(), "");
    send("second");  // busy: nothing happens, the text stays
    EXPECT_EQ(session().input(), "second");
    EXPECT_EQ(assistant.asked.size(), 1u);
    EXPECT_EQ(PromptHistory::shared().items(), QStringList{"first"});
    // A reply with nothing in it still ends the request and makes an exchange, with "No answer."
    // standing in for the missing text.
    assistant.reply = ModelReply{};
    assistant.release();
    EXPECT_FALSE(session().busy());
    EXPECT_EQ(last(), (Exchange{"first", "No answer."}));
}

TEST_F(ChatTest, EveryModeWritesItsOutcomeAsAnAnswer) {
    ModelReply plan;
    plan.task = TaskPlan{"Tidy the desktop", {"List", "Move"}};
    ModelReply noPlan;
    // A plan with a title but no steps counts as no plan.
    noPlan.task = TaskPlan{"x", {}};
    ModelReply opens;
    opens.actions = std::vector<Action>{openApp("Mail")};
    opens.say = "Opened Mail.";
    ModelReply opensQuietly;
    opensQuietly.actions = std::vector<Action>{openApp("Mail")};
    // Here "say" is present but empty, which is not the same as absent: open mode writes the empty
    // text as the answer, while a reply with no "say" at all gets "Nothing to open."
    ModelReply answerFlag;
    answerFlag.say = "";
    answerFlag.answer = true;

    const struct {
        const char* name;
        QString typed;
        ModelReply reply;
        Executor::Outcome outcome;
        bool taskAccepted;
        QString answer;
    } cases[] = {
        {"answer", "what is 2+2", [] { ModelReply r; r.say = "4"; return r; }(), {}, true, "4"},
        {"answer without say", "hm", {}, {}, true, "No answer."},
        {"open with output", "@open logs", opens, {"Done: tail", "line 1"}, true, "line 1"},
        {"open, say", "@open mail", opens, {"Opened Mail", ""}, true, "Opened Mail."},
        {"open, summary", "@open mail", opensQuietly, {"Opened Mail", ""}, true, "Opened Mail"},
        {"open without actions", "@open x", {}, {}, true, "Nothing to open."},
        {"open, the answer flag is not consulted", "@open x", answerFlag, {}, true, ""},
        {"plan handed over", "@execute tidy up", plan, {}, true,
         "Planned a task: Tidy the desktop. Approve it in the task window to start."},
        {"plan refused", "@execute tidy up", plan, {}, false,
         "A task is still running. Stop it or wait for it to finish first."},
        {"no plan", "@execute x", noPlan, {}, true, "Couldn't plan that as a task."},
    };
    // The cases share one growing conversation, so each looks at the last exchange alone. Its
    // question is the text as typed, prefix included.
    for (const auto& c : cases) {
        assistant.reply = c.reply;
        assistant.outcome = c.outcome;
        assistant.taskAccepted = c.taskAccepted;
        send(c.typed);
        EXPECT_EQ(last(), (Exchange{c.typed, c.answer})) << c.name;
        EXPECT_FALSE(session().busy());
    }
    // The task window gets the request without its prefix. "@execute x" came later, yet the last
    // task is still "tidy up", so the plan without steps was not handed over.
    EXPECT_EQ(assistant.tasks.back().second, "tidy up");
    // Never learned, never replayed.
    EXPECT_FALSE(Memory::shared().exact("mail"));
    // Stores the phrase by hand and empties the conversation, the very state in which the launcher
    // would replay it. The chat has to ask the assistant even so.
    Memory::shared().upsert("mail", std::nullopt, std::vector<Action>{openApp("Mail")});
    session().setThread({});
    assistant.reply = ModelReply{};
    send("@open mail");
    EXPECT_EQ(assistant.asked.back().query, "mail");
}

// The exchange keeps the blanks around "@search   foxes", while the answer names the trimmed
// "foxes". Of the three pages one is opened, and the alias in the reply is dropped, which leaves
// the memory empty.
TEST_F(ChatTest, SearchKeepsTheRawQuestionAndOpensOnlyTheFirstPage) {
    ModelReply r;
    r.actions = std::vector<Action>{openURL("https://a.example"), openURL("https://b.example"), openURL("https://c.example")};
    r.remember = std::vector<ModelReply::Remembered>{{"foxes", std::nullopt}};
    assistant.reply = r;
    send("  @search   foxes  ");
    EXPECT_EQ(last(), (Exchange{"  @search   foxes  ", "Opened a web search for foxes."}));
    EXPECT_EQ(assistant.ran.back(), std::vector<Action>{openURL("https://a.example")});
    EXPECT_TRUE(Memory::shared().entries().empty());
    EXPECT_EQ(assistant.asked.back().mode, AssistantMode::search);

    // A failing assistant doesn't fail a search: the plain web search for the same words runs
    // instead, and the answer reads as it would otherwise.
    assistant.reply = FakeAssistant::error(LauncherError::provider("down"));
    send("@search owls");
    EXPECT_EQ(assistant.ran.back(), std::vector<Action>{assistant_mode::searchAction("owls")});
    EXPECT_EQ(last().answer, "Opened a web search for owls.");
}

TEST_F(ChatTest, AFailurePutsTheMessageBackAndShowsTheErrorWithoutLogging) {
    // One earlier exchange is put in so that a count of 1 after the failure shows that no turn was
    // added for it.
    session().setThread({{"q", "a"}});
    assistant.reply = FakeAssistant::error(LauncherError::setup("codex failed: boom"));
    send("why?");
    EXPECT_EQ(session().input(), "why?");
    // A setup error is shown as this general message. Its detail, "codex failed: boom", stays out
    // of the chat.
    EXPECT_EQ(session().error(), QString("Error Processing Response : Help"));
    EXPECT_EQ(session().thread().size(), 1u);
    EXPECT_FALSE(QFile::exists(Memory::folder() + "/last-error.log"));

    // Remembered aliases stay stored when the actions then fail.
    ModelReply r;
    r.actions = std::vector<Action>{openApp("Nope")};
    r.remember = std::vector<ModelReply::Remembered>{{"nope app", std::nullopt}};
    assistant.reply = r;
    assistant.outcome = FakeAssistant::error(LauncherError::bad("Couldn't open Nope."));
    send("@open nope");
    EXPECT_EQ(session().error(), QString("Couldn't open Nope."));
    EXPECT_EQ(session().input(), "@open nope");
    // The single entry is the alias "nope app", stored before the actions ran. The phrase "nope"
    // itself is not kept.
    EXPECT_EQ(Memory::shared().entries().size(), 1u);

    // The next message clears the error.
    assistant.reply = ModelReply{};
    send("fine");
    EXPECT_FALSE(session().error());
}

TEST_F(ChatTest, ShowingTheWindowReplacesTheConversationAndKeepsWhereTheUserPutIt) {
    chat().show({{"q1", "a1"}});
    ChatFrame* window = chat().window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Pellora Assistant");
    EXPECT_EQ(window->size(), QSize(560, 520));
    // The draft and the error belong to the old conversation and must go with it, while the size
    // the user chose, 600 by 600 instead of the initial 560 by 520, must survive the second
    // show().
    session().setInput("draft");
    session().setError(QString("old error"));
    window->move(40, 50);
    window->resize(600, 600);

    chat().show({{"q2", "a2"}, {"q3", "a3"}});
    EXPECT_EQ(chat().window(), window);
    EXPECT_EQ(session().thread().size(), 2u);
    EXPECT_EQ(session().input(), "");
    EXPECT_FALSE(session().error());
    EXPECT_EQ(window->size(), QSize(600, 600));
}

TEST_F(ChatTest, TheViewFollowsTheSession) {
    chat().show({});
    ChatView& view = *chat().window()->view();
    EXPECT_GE(view.minimumWidth(), 420);
    EXPECT_GE(view.minimumHeight(), 360);
    EXPECT_TRUE(view.turns().empty());
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_EQ(view.field()->placeholderText(), "Ask a follow-up, or start with @open, @search or @execute");
    review("chat-empty");

    QTest::keyClicks(view.field(), " \t ");
    EXPECT_FALSE(view.sendButton()->isEnabled());
    // Text set on the field reaches the session by itself, and the send button follows: blanks
    // alone leave it disabled, "hello" enables it.
    view.field()->setText("hello");
    EXPECT_EQ(session().input(), "hello");
    EXPECT_TRUE(view.sendButton()->isEnabled());

    // Replacing the thread leaves the typed "hello" in place. With this exchange at index 0, the
    // one sent next becomes turn 1 below.
    session().setThread({{"what is 2+2", "4"}});
    assistant.hold = true;
    QTest::keyClick(view.field(), Qt::Key_Return);
    EXPECT_FALSE(session().busy());  // sent on the next turn, not inside the key press
    clock().runDue();
    EXPECT_TRUE(session().busy());
    EXPECT_FALSE(view.field()->isEnabled());
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_TRUE(view.spinner()->isVisibleTo(&view));
    review("chat-busy");

    ModelReply r;
    r.say = "Hello! The answer wraps over several lines when it is long enough to need it, like this one does.";
    assistant.reply = r;
    assistant.release();
    EXPECT_FALSE(view.spinner()->isVisibleTo(&view));
    ASSERT_EQ(view.turns().size(), 2u);
    EXPECT_EQ(view.turns()[1]->questionLabel()->text(), "hello");
    // Plain text keeps markup in an answer from being rendered. A QLabel left to its default would
    // guess the format from the content.
    EXPECT_EQ(view.turns()[1]->answerLabel()->textFormat(), Qt::PlainText);

    session().setError(QString("Codex isn't logged in."));
    EXPECT_TRUE(view.errorLabel()->isVisibleTo(&view));
    EXPECT_EQ(view.errorLabel()->text(), "Codex isn't logged in.");
    review("chat-answer");
}

TEST_F(ChatTest, ANewExchangeScrollsIntoView) {
    std::vector<Exchange> five;
    // Eight lines in each of five answers make the content taller than the window. The check for a
    // maximum above 0 matters, since with nothing to scroll value and maximum would be equal
    // anyway.
    for (int i = 0; i < 5; ++i) five.push_back({QString("question %1").arg(i), QString("answer\n").repeated(8)});
    chat().show(five);
    ChatView& view = *chat().window()->view();
    clock().runDue();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());  // the last turn sits at the bottom

    chat().show({five[0], five[1]});
    clock().runDue();
    ASSERT_EQ(view.turns().size(), 2u);
    const QRect second = view.turns()[1]->geometry();
    // Taking the scroll value off the turn's bottom edge gives its place in the viewport: a bottom
    // of 500 scrolled by 200 lies at 300. Up to 20 pixels below the edge are tolerated.
    EXPECT_LE(second.bottom() - bar->value(), view.scrollArea()->viewport()->height() + 20);
}

TEST_F(ChatTest, CopyPutsOnlyThatAnswerOnTheClipboardFor18Seconds) {
    chat().show({{"q1", "first answer"}, {"q2", "second answer"}});
    ChatView& view = *chat().window()->view();
    view.turns()[0]->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first answer");
    EXPECT_TRUE(view.turns()[0]->copied());
    EXPECT_FALSE(view.turns()[1]->copied());
    EXPECT_EQ(view.turns()[0]->copyButton()->text(), "Copied");
    // The two steps add up: at 1.7 seconds the button still says "Copied", at 1.9 it is back to
    // "Copy".
    advance(1.7);
    EXPECT_TRUE(view.turns()[0]->copied());
    advance(0.2);
    EXPECT_FALSE(view.turns()[0]->copied());
    EXPECT_EQ(view.turns()[0]->copyButton()->text(), "Copy");
}

TEST_F(ChatTest, TabCompletesAPrefixAndArrowsRecallEarlierPrompts) {
    PromptHistory::shared().add("earlier prompt");
    chat().show({});
    ChatFrame& window = *chat().window();
    ChatView& view = *window.view();
    view.field()->setFocus();
    // Sends the press to the native window instead of straight to the field, so it takes the way a
    // real key would. That needs the window shown and the field focused first.
    auto key = [&](Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QGuiApplication::sendEvent(window.windowHandle(), &press);
    };
    // Completion adds the blank after the prefix, so "@op" becomes "@open " and the request can be
    // typed on. Up then replaces that text with the stored prompt.
    view.field()->setText("@op");
    key(Qt::Key_Tab);
    EXPECT_EQ(view.field()->text(), "@open ");
    key(Qt::Key_Up);
    EXPECT_EQ(view.field()->text(), "earlier prompt");
}

}  // namespace
}  // namespace pellora
