// A launcher request from the prompt to the notch: per mode, what is asked, what runs, what is
// learned and what the island shows, with fakes for the AI, the executor and the task window.
#include "app/AppDelegate.h"
#include "assistant/Memory.h"
#include "ShellFixture.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using testing::FakeAssistant;
using testing::openApp;
using testing::openURL;

// Runs launcher requests through a real AppDelegate with fakes around it. submit() sends the typed
// text down the road of its mode, and the outcome shows in three places: what the fake assistant
// recorded, what Memory holds, and the status, error flag, thread and visibility of the panel. The
// app is made anew for each test and starts with an open launcher and an empty conversation, which
// decides whether phrases are learned and replayed.
class RoadTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        app = std::make_unique<AppDelegate>();
        // Has to come before the first submit(), so that requests go to the fake.
        app->setAssistant(assistant.services());
        // The launcher is open, as after the hot key.
        app->panel().present(NotchMode::launcher, false);
        clock().runDue();
    }
    void TearDown() override {
        // Undoes SetUp() in reverse: the app goes while the surroundings it was made in still
        // stand, and the base class takes those down afterwards.
        app.reset();
        ShellTest::TearDown();
    }
    LauncherModel& model() { return app->panel().model(); }
    // Not a plain query: it moves the clock half a second on, so that a closing panel has time to
    // disappear. A false result therefore means the panel stayed open for that long.
    bool closed() {
        advance(0.5);
        return !app->panel().isVisible();
    }
    // Gives an empty text when the log doesn't exist or can't be opened.
    QString errorLog() {
        QFile f(AppDelegate::errorLogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Leaving out the second argument gives a reply without an answer flag, which is a different
    // value from a flag set to false.
    static ModelReply say(const QString& text, std::optional<bool> answer = std::nullopt) {
        ModelReply r;
        r.say = text;
        r.answer = answer;
        return r;
    }

    std::unique_ptr<AppDelegate> app;
};

TEST_F(RoadTest, APrefixWithNothingAfterItAsksForTheTextAndStartsNothing) {
    const struct {
        QString typed, status;
    } cases[] = {
        {"@open", "Type what to open after the command."},
        {"@search   ", "Type what to search for after the command."},
        {"@EXECUTE", "Type what to do after the command."},
    };
    for (const auto& c : cases) {
        // Cleared on each pass, so a true flag afterwards comes from this submit() and not from
        // the case before. "@EXECUTE" shows that the prefix is matched without regard to case.
        model().setIsError(false);
        app->submit(c.typed);
        EXPECT_TRUE(model().isError()) << c.typed.toStdString();
        EXPECT_EQ(model().status(), c.status);
        EXPECT_FALSE(model().busy());
    }
    // Status and flag are emptied first because the blank text must leave both untouched, and the
    // last case above had set them.
    model().setStatus("");
    model().setIsError(false);
    app->submit("   ");  // nothing without a prefix either, and no message
    EXPECT_EQ(model().status(), "");
    EXPECT_FALSE(model().isError());
    EXPECT_TRUE(assistant.asked.empty());
}

TEST_F(RoadTest, WhileTheAIWorksTheIslandIsBusyWithTheModesProgressText) {
    // Holding the reply keeps each request in progress long enough to look at the island.
    // Otherwise it would be over when submit() returns.
    assistant.hold = true;
    const struct {
        QString typed, status;
        AssistantMode mode;
        QString query;
    } cases[] = {
        {"what is 2+2", "Thinking\u2026", AssistantMode::answer, "what is 2+2"},
        {"@open  github ", "Thinking\u2026", AssistantMode::open, "github"},
        {"@search cats", "Searching\u2026", AssistantMode::search, "cats"},
        {"@execute tidy up", "Planning\u2026", AssistantMode::execute, "tidy up"},
    };
    for (const auto& c : cases) {
        // A leftover error from an earlier request, which the new one has to clear as it starts.
        model().setIsError(true);
        model().appendExchange({"earlier", "answer"});  // a conversation: nothing is replayed
        app->submit(c.typed);
        EXPECT_TRUE(model().busy());
        EXPECT_FALSE(model().isError());
        EXPECT_EQ(model().status(), c.status);
        ASSERT_FALSE(assistant.asked.empty());
        EXPECT_EQ(assistant.asked.back().query, c.query);
        EXPECT_EQ(assistant.asked.back().mode, c.mode);
        // The history equals the thread while the request runs, so the question being asked is not
        // in the thread yet. It joins together with its answer.
        EXPECT_EQ(assistant.asked.back().history, model().thread());
        assistant.reply = say("ok", true);
        assistant.release();
        EXPECT_FALSE(model().busy()) << c.typed.toStdString();
    }
}

TEST_F(RoadTest, AnAnswerJoinsTheConversationAndShowsInTheCard) {
    // submit() gets its text as an argument, so the field is filled separately, as typing would.
    // Only then does the empty text below show that an answer clears the prompt.
    model().setText("what is 2+2");
    assistant.reply = say("4");
    app->submit("what is 2+2");
    ASSERT_EQ(model().thread().size(), 1u);
    EXPECT_EQ(model().thread()[0], (Exchange{"what is 2+2", "4"}));
    EXPECT_EQ(model().status(), "");
    EXPECT_EQ(model().text(), "");
    EXPECT_TRUE(model().expanded());
    EXPECT_TRUE(app->panel().isVisible());

    assistant.reply = ModelReply{};  // no "say"
    app->submit("and 3+3?");
    EXPECT_EQ(model().thread().back(), (Exchange{"and 3+3?", "No answer."}));
    // The second question was asked with the first exchange alone as its history. Its own exchange
    // was added after the reply.
    EXPECT_EQ(assistant.asked.back().history, (std::vector<Exchange>{{"what is 2+2", "4"}}));
}

// Both aliases are kept in the order of the reply, one with a note and one without. They are
// stored in answer mode too, where no actions run, and the entry for "gh" has none.
TEST_F(RoadTest, RememberedAliasesAreStoredBeforeTheModeCarriesOn) {
    ModelReply r = say("Done", true);
    r.remember = std::vector<ModelReply::Remembered>{{"gh", QString("GitHub")}, {"mail", std::nullopt}};
    assistant.reply = r;
    app->submit("remember gh is github");
    const auto entries = Memory::shared().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].phrase, "gh");
    EXPECT_EQ(entries[0].note, QString("GitHub"));
    EXPECT_FALSE(entries[0].actions);
    EXPECT_EQ(entries[1].phrase, "mail");
}

TEST_F(RoadTest, OpenRunsTheActionsLearnsTheFreshPhraseAndFinishesWithSay) {
    ModelReply r = say("Opened GitHub.");
    r.actions = std::vector<Action>{openURL("https://github.com"), openApp("Terminal")};
    assistant.reply = r;
    app->submit("@open github");
    ASSERT_EQ(assistant.ran.size(), 1u);
    EXPECT_EQ(assistant.ran[0], *r.actions);
    // The phrase is stored without its prefix and with the complete list of actions, the app as
    // well as the address.
    const auto learned = Memory::shared().exact("github");
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->actions, r.actions);
    // No output: the status takes "say" and the panel closes.
    EXPECT_EQ(model().status(), "Opened GitHub.");
    EXPECT_FALSE(model().isError());
    EXPECT_TRUE(closed());

    // With output, the output shows in the open island and the prompt is cleared; without "say"
    // the status would have been the executor's summary.
    app->panel().present(NotchMode::launcher, false);
    clock().runDue();
    // With "say" gone, the status has to come from the executor's outcome: from its output when
    // there is one, else from its summary, as the "@open xcode" request below shows.
    r.say.reset();
    r.actions = std::vector<Action>{openApp("Xcode")};
    assistant.reply = r;
    assistant.outcome = Executor::Outcome{"Done: ls", "file-a\nfile-b"};
    model().setText("@open my files");
    app->submit("@open my files");
    EXPECT_EQ(model().status(), "file-a\nfile-b");
    EXPECT_EQ(model().text(), "");
    EXPECT_TRUE(model().expanded());
    EXPECT_FALSE(closed());

    // The output kept the island open, so the launcher is presented again before the next request.
    app->panel().present(NotchMode::launcher, false);
    clock().runDue();
    assistant.outcome = Executor::Outcome{"Opened Xcode", ""};
    app->submit("@open xcode");
    EXPECT_EQ(model().status(), "Opened Xcode");
}

// The address is the second action, behind an app, so one search page anywhere in the list is
// enough to prevent learning. The host is compared without regard to case, and "docs.google.com"
// is still learned, so being under google.com alone doesn't count.
TEST_F(RoadTest, OpeningASearchPageOrContinuingAConversationLearnsNothing) {
    const struct {
        QString url;
        bool learned;
    } cases[] = {
        {"https://www.google.com/search?q=x", false},
        {"https://WWW.BING.COM/search?q=x", false},
        {"https://notbing.com/page", false},  // the fragment inside a longer name counts too
        {"https://duckduckgo.com/?q=x", false},
        {"https://search.yahoo.com/search?p=x", false},
        {"https://www.ecosia.org/search?q=x", false},
        {"https://docs.google.com/document", true},
        {"not a url at all", true},  // no host: it blocks nothing
    };
    int n = 0;
    for (const auto& c : cases) {
        ModelReply r;
        r.actions = std::vector<Action>{openApp("Safari"), openURL(c.url)};
        assistant.reply = r;
        // Each pass needs a phrase of its own. Phrase 7 is learned, and asking for it again would
        // replay the stored actions instead of using the next reply.
        const QString phrase = QStringLiteral("phrase %1").arg(++n);
        app->submit("@open " + phrase);
        EXPECT_EQ(Memory::shared().exact(phrase).has_value(), c.learned) << c.url.toStdString();
    }

    // One exchange turns the fresh launcher into a continued conversation. The actions still run,
    // but "notes" is not learned, since such a request may depend on what was said before.
    model().appendExchange({"q", "a"});
    ModelReply r;
    r.actions = std::vector<Action>{openApp("Notes")};
    assistant.reply = r;
    app->submit("@open notes");
    EXPECT_EQ(assistant.ran.back(), *r.actions);
    EXPECT_FALSE(Memory::shared().exact("notes"));
}

TEST_F(RoadTest, ALearnedPhraseReplaysWithoutTheAIOnlyInAFreshLauncher) {
    const std::vector<Action> stored{openURL("https://github.com/org/repo")};
    // Stored as "My Repo" and found as "my repo": the look-up ignores case. Storing counts as the
    // first use and the replay as the second, hence the 2 below.
    Memory::shared().upsert("My Repo", std::nullopt, stored);
    assistant.outcome = Executor::Outcome{"Opened github.com/org/repo", ""};

    app->submit("@open my repo");
    EXPECT_TRUE(assistant.asked.empty());
    ASSERT_EQ(assistant.ran.size(), 1u);
    EXPECT_EQ(assistant.ran[0], stored);
    EXPECT_EQ(Memory::shared().exact("my repo")->uses, 2);
    EXPECT_EQ(model().status(), "Opened github.com/org/repo");
    EXPECT_FALSE(model().busy());
    EXPECT_TRUE(closed());

    // After an answer in the same conversation the AI is asked again.
    app->panel().present(NotchMode::launcher, false);
    clock().runDue();
    // The phrase is still stored, but with an exchange in the thread the request goes to the AI.
    model().appendExchange({"hi", "hello"});
    assistant.reply = ModelReply{};
    app->submit("@open my repo");
    ASSERT_EQ(assistant.asked.size(), 1u);
    EXPECT_EQ(assistant.asked[0].mode, AssistantMode::open);
}

// A card needs both the answer flag and a text that isn't empty. In the other cases the request
// ends as an error whose status is "say", even an empty one, or "Nothing to open." when there is
// no "say".
TEST_F(RoadTest, OpenWithoutActionsAnswersOrSaysWhyNothingOpened) {
    const struct {
        ModelReply reply;
        bool card;
        QString status;
    } cases[] = {
        {say("It's 4.", true), true, ""},
        {say("", true), false, ""},  // an empty "say" is an (empty) error
        {say("No such app.", false), false, "No such app."},
        {say("No such app."), false, "No such app."},
        {ModelReply{}, false, "Nothing to open."},
    };
    for (const auto& c : cases) {
        // Without this the card from the first case would still be counted in the cases after it.
        model().setThread({});
        assistant.reply = c.reply;
        app->submit("@open something");
        EXPECT_EQ(model().thread().size(), c.card ? 1u : 0u);
        EXPECT_EQ(model().isError(), !c.card);
        EXPECT_EQ(model().status(), c.status);
    }
    EXPECT_TRUE(assistant.ran.empty());
}

TEST_F(RoadTest, SearchOpensOnlyTheFirstPageOrTheWebSearchAndCloses) {
    ModelReply r;
    r.actions = std::vector<Action>{openApp("Safari"), openURL("https://a.example"), openURL("https://b.example"),
                                    openURL("https://c.example")};
    r.remember = std::vector<ModelReply::Remembered>{{"cats", std::nullopt}};
    assistant.reply = r;
    app->submit("@search cats");
    ASSERT_EQ(assistant.ran.size(), 1u);
    // The app ahead of the addresses is skipped too: what runs is the first address in the list,
    // not the first action.
    EXPECT_EQ(assistant.ran[0], std::vector<Action>{openURL("https://a.example")});
    EXPECT_EQ(model().status(), "Searching for cats");
    EXPECT_FALSE(model().isError());
    EXPECT_TRUE(Memory::shared().entries().empty());  // nothing remembered or learned
    EXPECT_TRUE(closed());

    // The AI fails: the plain web search runs all the same.
    assistant.reply = FakeAssistant::error(LauncherError::provider("Codex is down."));
    app->submit("@search red fox");
    // The AI's failure stays out of sight. The status and the error flag are the same as after a
    // search it answered.
    EXPECT_EQ(assistant.ran.back(), std::vector<Action>{assistant_mode::searchAction("red fox")});
    EXPECT_EQ(model().status(), "Searching for red fox");
    EXPECT_FALSE(model().isError());

    // The executor fails: that is the request's failure.
    assistant.outcome = FakeAssistant::error(LauncherError::bad("No browser."));
    // The AI's error from above is still in place, so it is the plain web search that fails here.
    // No further fallback follows, and the executor's message is shown.
    app->submit("@search owls");
    EXPECT_TRUE(model().isError());
    EXPECT_EQ(model().status(), "No browser.");
}

TEST_F(RoadTest, ExecuteHandsThePlanToTheTaskWindowOrSaysWhyNot) {
    ModelReply r;
    r.task = TaskPlan{"Tidy the desktop", {"List files", "Move screenshots"}};
    assistant.reply = r;
    app->submit("@execute tidy my desktop");
    ASSERT_EQ(assistant.tasks.size(), 1u);
    EXPECT_EQ(assistant.tasks[0].first, *r.task);
    // The task window gets the plan along with the request, freed of its prefix.
    EXPECT_EQ(assistant.tasks[0].second, "tidy my desktop");
    EXPECT_EQ(model().status(), "");
    EXPECT_FALSE(model().isError());
    EXPECT_TRUE(closed());

    app->panel().present(NotchMode::launcher, false);
    clock().runDue();
    // A refusal leaves the island open with the reason in it, where an accepted plan closes it
    // without a status.
    assistant.taskAccepted = false;
    app->submit("@execute tidy my desktop");
    EXPECT_TRUE(model().isError());
    EXPECT_EQ(model().status(), "A task is still running. Stop it or wait for it to finish first.");
    EXPECT_FALSE(closed());

    r.task = TaskPlan{"Nothing", {}};
    assistant.reply = r;
    app->submit("@execute nothing");
    EXPECT_EQ(model().status(), "Couldn't plan that as a task.");
    // The plan still has no steps. The reply's own words now take the place of the general
    // message.
    r.say = "I can't do that.";
    assistant.reply = r;
    app->submit("@execute nothing");
    EXPECT_EQ(model().status(), "I can't do that.");
    // The accepted and the refused plan were both handed over. The two without steps were not, so
    // they add nothing to the count.
    EXPECT_EQ(assistant.tasks.size(), 2u);
}

TEST_F(RoadTest, AFailureShowsInRedKeepsThePromptAndReplacesTheOneLineLog) {
    model().setText("what now");
    assistant.reply = FakeAssistant::error(LauncherError::setup("codex failed: boom"));
    app->submit("what now");
    EXPECT_TRUE(model().isError());
    EXPECT_EQ(model().status(), "Error Processing Response : Help");
    EXPECT_EQ(model().text(), "what now");
    EXPECT_TRUE(model().expanded());
    EXPECT_FALSE(model().busy());
    // The log holds the message shown in the island plus, after the dash, the detail the island
    // leaves out. Anchored at both ends, the pattern allows a single line and nothing else, with
    // the time given as UTC.
    const QRegularExpression line(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000: Error Processing Response : Help \u2014 codex failed: "
        "boom\n$");
    EXPECT_TRUE(line.match(errorLog()).hasMatch()) << errorLog().toStdString();

    ModelReply r;
    r.actions = std::vector<Action>{openApp("Nope")};
    assistant.reply = r;
    assistant.outcome = FakeAssistant::error(LauncherError::bad("Couldn't open Nope."));
    app->submit("@open nope");
    EXPECT_EQ(model().status(), "Couldn't open Nope.");
    EXPECT_FALSE(Memory::shared().exact("nope"));  // a failed run is not learned
    const QString log = errorLog();
    // One line break after two failures shows that the second entry replaced the first. This error
    // has no detail, so its line ends with the message.
    EXPECT_EQ(log.count('\n'), 1);
    EXPECT_TRUE(log.endsWith(": Couldn't open Nope.\n"));

    EXPECT_EQ(AppDelegate::errorLogLine(QDateTime(QDate(2024, 5, 1), QTime(7, 8, 9), Qt::UTC), "x"),
              "2024-05-01 07:08:09 +0000: x\n");
    // A detail of several lines (a tool's error output) still makes one line.
    EXPECT_EQ(AppDelegate::errorLogLine(QDateTime(QDate(2024, 5, 1), QTime(7, 8, 9), Qt::UTC), "a \u2014 b\r\nc\n"),
              "2024-05-01 07:08:09 +0000: a \u2014 b c\n");
}

TEST_F(RoadTest, AResultArrivingAfterTheIslandWasClosedOpensItAgain) {
    assistant.hold = true;
    assistant.reply = say("Paris");
    app->submit("capital of France");
    app->panel().dismiss();
    // Lets the panel finish closing before the reply is released. Otherwise it might still be on
    // screen, and finding it visible would not show that the result opened it again. Closing the
    // island doesn't cancel the request.
    EXPECT_TRUE(closed());
    assistant.release();
    EXPECT_TRUE(app->panel().isVisible());
    EXPECT_TRUE(model().expanded());
    EXPECT_EQ(model().thread().back().answer, "Paris");
}

}  // namespace
}  // namespace pellora
