/*
 * These tests drive the shared Approvals queue from two sides: through ask with a reply callback,
 * and through askAndWait on real threads that block until they are answered. The test body plays
 * the user by calling answer or declineAll, then checks the replies, the recorded hook calls and
 * the played sounds. The hooks append to one list of events, so their order relative to the
 * replies can be compared. A blocked thread is joined when its Asker is destroyed, so each test
 * has to settle all requests made that way before it returns.
 */
#include "fakes/FakeSounds.h"
#include "support/TestPlatform.h"
#include "tasks/Approvals.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace pellora {
namespace {

// Each asker is a real thread blocked in askAndWait, as a tool call is.
class Asker {
public:
    // The thread starts inside the constructor and writes m_answer as soon as the reply comes.
    explicit Asker(QString question, std::optional<QString> app = std::nullopt)
        : m_thread([this, question, app] {
              m_answer = Approvals::askAndWait(question, "detail", app, std::nullopt, std::nullopt, "Allow") ? 1 : 0;
          }) {}
    // Joining blocks for as long as the request is unanswered, so a request has to be answered or
    // declined before its Asker goes out of scope.
    ~Asker() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool answered() const { return m_answer >= 0; }
    int answer() const { return m_answer; }

private:
    // -1 until the reply comes, then 1 for allowed or 0 for declined. It is declared before
    // m_thread because members are initialised in order, and the new thread may write it at once.
    std::atomic<int> m_answer{-1};
    std::thread m_thread;
};

class ApprovalsTest : public testing::PlatformTest {
protected:
    // The installed services are copied and only the sounds replaced, so the keyring and folders
    // from PlatformTest stay in use.
    void SetUp() override {
        PlatformTest::SetUp();
        m_sounds = std::make_shared<fakes::FakeSounds>();
        auto services = platform::services();
        services.sounds = m_sounds;
        platform::install(services);
        auto& a = Approvals::shared();
        a.onShow = [this] { events.push_back("show"); };
        a.onEmpty = [this] { events.push_back("empty"); };
    }

    // Starts an asker and waits until its request is queued, so that the queue order is known.
    std::unique_ptr<Asker> ask(const QString& question, std::optional<QString> app = std::nullopt) {
        // The size is taken before the thread starts. Waiting for exactly one more works only
        // while nothing else adds or answers a request.
        const size_t before = Approvals::shared().queue().size();
        auto asker = std::make_unique<Asker>(question, app);
        EXPECT_TRUE(testing::waitUntil([&] { return Approvals::shared().queue().size() == before + 1; }));
        return asker;
    }

    std::shared_ptr<fakes::FakeSounds> m_sounds;
    std::vector<QString> events;
};

TEST_F(ApprovalsTest, AnswerOnAnEmptyQueueDoesNothing) {
    auto& a = Approvals::shared();
    a.answer(true);
    a.answer(false);
    a.declineAll();
    EXPECT_TRUE(events.empty());
    // distantPast stands for "nothing allowed yet", and even answer(true) must leave it alone when
    // there is no request to allow.
    EXPECT_EQ(a.lastAllowed(), Approvals::distantPast());
    EXPECT_TRUE(m_sounds->played().isEmpty());
}

TEST_F(ApprovalsTest, ConcurrentAskersAreServedOneAtATime) {
    auto& a = Approvals::shared();
    auto first = ask("Send this message to Tavi Renner?");
    auto second = ask("Delete the draft?");
    // Two requests are queued, yet there is one sound and one "show": both belong to the queue
    // going from empty to filled, not to each request.
    EXPECT_EQ(m_sounds->played(), QStringList{"Glass"});
    EXPECT_EQ(events, std::vector<QString>{"show"});
    ASSERT_NE(a.current(), nullptr);
    EXPECT_EQ(a.current()->question, "Send this message to Tavi Renner?");
    EXPECT_NE(a.queue()[0].id, a.queue()[1].id);

    a.answer(true);
    EXPECT_TRUE(testing::waitUntil([&] { return first->answered(); }));
    EXPECT_EQ(first->answer(), 1);
    EXPECT_FALSE(second->answered());
    // The second request moves to the head without another "show", and its asker stays blocked
    // until the next answer.
    EXPECT_EQ(a.current()->question, "Delete the draft?");
    EXPECT_EQ(events, std::vector<QString>{"show"});

    a.answer(false);
    EXPECT_TRUE(testing::waitUntil([&] { return second->answered(); }));
    EXPECT_EQ(second->answer(), 0);
    EXPECT_EQ(events, (std::vector<QString>{"show", "empty"}));
    EXPECT_EQ(m_sounds->played(), QStringList{"Glass"});

    // The next request after the queue emptied is a first one again.
    auto third = ask("Again?");
    EXPECT_EQ(m_sounds->played(), (QStringList{"Glass", "Glass"}));
    a.answer(false);
}

TEST_F(ApprovalsTest, EmptyHookRunsAfterTheLastReply) {
    auto& a = Approvals::shared();
    a.ask("Run this command?", "rm -rf build", QString("Terminal"), std::nullopt, std::nullopt, "Run",
          [this](bool allowed) { events.push_back(allowed ? "allowed" : "declined"); });
    a.answer(true);
    // Nothing waits here: the reply callback and then the empty hook have both run by the time
    // answer returns.
    EXPECT_EQ(events, (std::vector<QString>{"show", "allowed", "empty"}));
}

TEST_F(ApprovalsTest, AnyAllowingAnswerStampsLastAllowed) {
    QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    // The clock reads the local variable by reference, so changing now moves the time that
    // Approvals sees.
    task_clock::install([&now] { return now; });
    auto& a = Approvals::shared();
    a.ask("Run this command?", "ls", QString("Terminal"), std::nullopt, std::nullopt, "Run", [](bool) {});
    a.ask("Click Send in Slack?", "", QString("Slack"), std::nullopt, std::nullopt, "Send", [](bool) {});
    a.answer(true);
    EXPECT_EQ(a.lastAllowed(), now);
    now = now.addSecs(30);
    a.answer(false);
    // The decline comes at 12:00:30, and the stamp must still be 12:00:00 from the allowed
    // request.
    EXPECT_EQ(a.lastAllowed(), now.addSecs(-30));
}

TEST_F(ApprovalsTest, RequestFieldsAreTrimmedAsTheCardShowsThem) {
    // The question and the button label are expected back exactly as given, while the other texts
    // are trimmed at both ends. An optional text that is only white space becomes nullopt, and
    // line breaks inside a message stay.
    struct Case {
        QString question, detail;
        std::optional<QString> app, recipient, message;
        QString wantDetail;
        std::optional<QString> wantApp, wantRecipient, wantMessage;
    };
    const std::optional<QString> none;
    const std::vector<Case> cases{
        {"  Send it?  ", "   \n ", QString("   "), QString("\t"), QString(" \n"), "", none, none, none},
        {"Send?", "\n ls -la \n", QString(" Slack "), QString(" Tavi Renner (direct chat)\n"),
         QString("\n Hi Tavi,\nsee you at 3.\n "), "ls -la", QString("Slack"), QString("Tavi Renner (direct chat)"),
         QString("Hi Tavi,\nsee you at 3.")},
        {"", "", none, none, none, "", none, none, none},
    };
    auto& a = Approvals::shared();
    for (const auto& c : cases) {
        a.ask(c.question, c.detail, c.app, c.recipient, c.message, " Allow ", [](bool) {});
        // Nothing is answered inside the loop, so the queue keeps growing and the request just
        // added is at the back.
        const auto& r = a.queue().back();
        EXPECT_EQ(r.question, c.question);
        EXPECT_EQ(r.detail, c.wantDetail);
        EXPECT_EQ(r.app, c.wantApp);
        EXPECT_EQ(r.recipient, c.wantRecipient);
        EXPECT_EQ(r.message, c.wantMessage);
        EXPECT_EQ(r.allow, " Allow ");
    }
    a.declineAll();
}

TEST_F(ApprovalsTest, ContextIsTheCurrentRunsTitle) {
    auto& a = Approvals::shared();
    a.ask("q", "", std::nullopt, std::nullopt, std::nullopt, "Allow", [](bool) {});
    // With no run yet, the context falls back to "Task".
    EXPECT_EQ(a.queue().back().context, "Task");

    auto run = TaskRun::create(TaskPlan{"Book a table", {"Open the site"}}, "book a table");
    a.ask("q", "", std::nullopt, std::nullopt, std::nullopt, "Allow", [](bool) {});
    EXPECT_EQ(a.queue().back().context, "Book a table");

    // A failed run still counts as the current one, so its title is used for later requests too.
    run->fail("It broke.");
    a.ask("q", "", std::nullopt, std::nullopt, std::nullopt, "Allow", [](bool) {});
    EXPECT_EQ(a.queue().back().context, "Book a table");
    a.declineAll();
}

TEST_F(ApprovalsTest, DeclineAllResumesEveryAskerHeadFirst) {
    auto& a = Approvals::shared();
    std::vector<QString> order;
    std::mutex orderMutex;
    // Three requests use callbacks and the fourth is a blocked thread, so both ways of asking are
    // declined together. q is captured by value because each callback runs after the loop has
    // moved on.
    for (const char* q : {"one", "two", "three"})
        a.ask(q, "", std::nullopt, std::nullopt, std::nullopt, "Allow", [&, q](bool allowed) {
            EXPECT_FALSE(allowed);
            std::lock_guard lock(orderMutex);
            order.push_back(q);
        });
    auto waiting = ask("four");
    a.declineAll();
    EXPECT_TRUE(testing::waitUntil([&] { return waiting->answered(); }));
    EXPECT_EQ(waiting->answer(), 0);
    // "four" is missing here because its asker only stores an answer and doesn't record itself in
    // order.
    EXPECT_EQ(order, (std::vector<QString>{"one", "two", "three"}));
    EXPECT_EQ(events, (std::vector<QString>{"show", "empty"}));
    EXPECT_EQ(a.lastAllowed(), Approvals::distantPast());
    EXPECT_TRUE(a.queue().empty());
}

TEST_F(ApprovalsTest, ResetDeclinesWhatIsStillWaiting) {
    auto waiting = ask("Still there?");
    // The reset has to reply to the blocked thread, or joining it in the destructor of waiting
    // would never end.
    testing::resetSharedInstances();
    EXPECT_TRUE(testing::waitUntil([&] { return waiting->answered(); }));
    EXPECT_EQ(waiting->answer(), 0);
}

}  // namespace
}  // namespace pellora
