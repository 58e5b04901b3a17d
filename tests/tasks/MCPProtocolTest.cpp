/*
 * These tests speak line-delimited JSON-RPC to the tool server over a socket and check its
 * replies, with a test dispatcher standing where the real tools would be. Requests are read line
 * by line, while tool calls run on worker threads, so their replies may come in another order. To
 * prove that something got no reply, the tests send a ping after it and check that the ping's
 * reply is the next message. Tests that hold tool calls back use a promise, which they have to
 * fulfil before they end. The last test works on a single MCPConnection without a server.
 */
#include "ServerFixture.h"

#include "assistant/LauncherError.h"
#include "core/Updates.h"
#include "tasks/MCPConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>

namespace pellora {
namespace {

using json::Json;
using testing::ping;
using testing::pong;

class MCPProtocolTest : public testing::ServerTest {
protected:
    // Every call the test dispatcher saw, as name and arguments.
    std::vector<std::pair<QString, Json>> calls;
    // The dispatcher runs on the server's worker threads while the test reads calls, so both sides
    // take this lock.
    std::mutex callsLock;

    void SetUp() override {
        ServerTest::SetUp();
        // The answer contains the tool name, so a reply can be matched to its call. Some tests
        // install their own dispatcher over this one, and calls then stays empty.
        task_tools::installDispatcher([this](const QString& name, const Json& args) {
            std::lock_guard lock(callsLock);
            calls.emplace_back(name, args);
            return task_tools::text("called " + name);
        });
    }
    size_t callCount() {
        std::lock_guard lock(callsLock);
        return calls.size();
    }
};

// A version that is a string is repeated even when it is empty. If it is missing or of another
// type, or if params is not an object, the server names "2025-06-18" instead.
TEST_F(MCPProtocolTest, InitializeEchoesAStringProtocolVersion) {
    struct Case {
        Json request;
        Json version;
    };
    const std::vector<Case> cases{
        {{{"params", {{"protocolVersion", "2024-11-05"}}}}, "2024-11-05"},
        {{{"params", {{"protocolVersion", ""}}}}, ""},
        {Json::object(), "2025-06-18"},
        {{{"params", {{"protocolVersion", 20241105}}}}, "2025-06-18"},
        {{{"params", Json::array({"2024-11-05"})}}, "2025-06-18"},
        {{{"params", {{"protocolVersion", nullptr}}}}, "2025-06-18"},
    };
    auto client = connect();
    // Each request gets a new id, so a reply left over from an earlier row can't pass for the
    // current one.
    int id = 0;
    for (const auto& c : cases) {
        Json request = c.request;
        request["jsonrpc"] = "2.0";
        request["id"] = ++id;
        request["method"] = "initialize";
        client->send(request);
        auto reply = client->readMessage();
        ASSERT_TRUE(reply) << request.dump();
        EXPECT_EQ(reply->at("id"), id);
        EXPECT_EQ(reply->at("jsonrpc"), "2.0");
        const Json& result = reply->at("result");
        EXPECT_EQ(result.at("protocolVersion"), c.version) << request.dump();
        EXPECT_EQ(result.at("capabilities"), (Json{{"tools", Json::object()}}));
        EXPECT_EQ(result.at("serverInfo"), (Json{{"name", "pellora"}, {"version", json::str(Updates::installed())}}));
        // Exactly the three members checked above, so an additional one fails the test.
        EXPECT_EQ(result.size(), 3u);
    }
}

TEST_F(MCPProtocolTest, PingEchoesTheIdAsReceived) {
    auto client = connect();
    // This request is written out as text, so the line on the wire doesn't depend on how the
    // helpers build one.
    ASSERT_TRUE(client->write("{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\n"));
    auto line = client->readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(Json::parse(*line), pong(7));

    // The id is returned whatever its JSON type. A null id still gets a reply, unlike a request
    // that has no id at all.
    for (const Json& id : {Json("abc"), Json(nullptr), Json(-3), Json(2.5), Json{{"odd", true}}}) {
        client->send(ping(id));
        EXPECT_EQ(client->readMessage(), pong(id)) << id.dump();
    }
}

TEST_F(MCPProtocolTest, NotificationsAreSilentAndUnknownMethodsGetMinus32601) {
    auto client = connect();
    // Neither of the first two messages has an id, and the second also has an unknown method. The
    // first reply read below is the one for id 3, which shows that both went unanswered.
    client->send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    client->send({{"jsonrpc", "2.0"}, {"method", "resources/list"}});
    client->send({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "resources/list"}});
    // Method names are compared with their case, so "Ping" is unknown.
    client->send({{"jsonrpc", "2.0"}, {"id", 4}, {"method", "Ping"}});
    client->send(ping(5));
    EXPECT_EQ(client->readMessage(),
              (Json{{"jsonrpc", "2.0"}, {"id", 3}, {"error", {{"code", -32601}, {"message", "Unknown method resources/list"}}}}));
    EXPECT_EQ(client->readMessage(),
              (Json{{"jsonrpc", "2.0"}, {"id", 4}, {"error", {{"code", -32601}, {"message", "Unknown method Ping"}}}}));
    EXPECT_EQ(client->readMessage(), pong(5));
}

TEST_F(MCPProtocolTest, LinesAreCutAtLineFeedsAcrossReads) {
    auto client = connect();
    // Two requests in one write, with blank lines and a carriage return around them.
    ASSERT_TRUE(client->write(ping(1).dump() + "\n\n\n" + ping(2).dump() + "\r\n"));
    // The blank lines in between produce no replies, and the carriage return before the last line
    // feed doesn't spoil the second request.
    EXPECT_EQ(client->readMessage(), pong(1));
    EXPECT_EQ(client->readMessage(), pong(2));

    // One request in pieces: nothing until its line feed arrives.
    const std::string whole = ping("split").dump();
    ASSERT_TRUE(client->write(whole.substr(0, 9)));
    // The wait is short because no line is expected: it only has to show that half a request
    // brings no reply.
    EXPECT_FALSE(client->readLine(100));
    ASSERT_TRUE(client->write(whole.substr(9)));
    // By now the JSON text is complete, and still only the line feed makes it a request.
    EXPECT_FALSE(client->readLine(100));
    ASSERT_TRUE(client->write("\n"));
    EXPECT_EQ(client->readMessage(), pong("split"));
}

TEST_F(MCPProtocolTest, GarbageAndBatchesAreIgnored) {
    auto client = connect();
    // In turn: a batch, plain text, a missing method, a method that is a number, a bare string, an
    // object that is never closed, and a byte that isn't valid UTF-8.
    for (const std::string& line : {std::string("[") + ping(1).dump() + "]", std::string("hello there"),
                                    std::string("{\"id\":1}"), std::string("{\"id\":1,\"method\":5}"),
                                    std::string("\"ping\""), std::string("{\"id\":1,\"method\":\"ping\""),
                                    std::string("{\"id\":1,\"method\":\"p\xff\"}")})
        ASSERT_TRUE(client->write(line + "\n"));
    client->send(ping(9));
    // The first message to arrive is the reply to the ping, so none of the bad lines was answered,
    // not even with an error.
    EXPECT_EQ(client->readMessage(), pong(9));
}

TEST_F(MCPProtocolTest, ToolsListIsTheCatalogue) {
    auto client = connect();
    // The cursor has no effect: the whole catalogue comes in one reply.
    client->send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}, {"params", {{"cursor", "x"}}}});
    auto reply = client->readMessage();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->at("result"), (Json{{"tools", task_tools::definitions()}}));
}

TEST_F(MCPProtocolTest, ToolsCallGoesToTheDispatcher) {
    auto client = connect();
    client->send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                  {"params", {{"name", "task_step"}, {"arguments", {{"step", 2}, {"status", "done"}}}}}});
    EXPECT_EQ(client->readMessage(), (Json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", task_tools::text("called task_step")}}));

    // No name: the empty name; arguments that are no object: an empty object.
    client->send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"}, {"params", {{"arguments", "x"}}}});
    // Each reply is read before the next call is sent, which fixes the order of the entries in
    // calls even though workers make them.
    EXPECT_EQ(client->readMessage()->at("result"), task_tools::text("called "));
    // Without an id the tool still runs, and nothing is answered.
    client->send({{"jsonrpc", "2.0"}, {"method", "tools/call"}, {"params", {{"name", "list_apps"}}}});
    // There is no reply to wait for, so the test watches the count until the third call has
    // reached the dispatcher.
    ASSERT_TRUE(testing::waitUntil([&] { return callCount() == 3; }));
    client->send(ping(4));
    EXPECT_EQ(client->readMessage(), pong(4));

    std::lock_guard lock(callsLock);
    EXPECT_EQ(calls[0].first, "task_step");
    EXPECT_EQ(calls[0].second, (Json{{"step", 2}, {"status", "done"}}));
    EXPECT_EQ(calls[1].first, "");
    EXPECT_EQ(calls[1].second, Json::object());
    EXPECT_EQ(calls[2].first, "list_apps");
}

TEST_F(MCPProtocolTest, ToolErrorsStayInsideASuccessReply) {
    // The exception's message becomes an error result under "result". The JSON-RPC "error" member
    // is kept for faults in the request itself.
    task_tools::installDispatcher([](const QString&, const Json&) -> Json { throw LauncherError::bad("No window."); });
    auto client = connect();
    client->send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", "click"}}}});
    EXPECT_EQ(client->readMessage(), (Json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", task_tools::error("No window.")}}));
}

TEST_F(MCPProtocolTest, ASlowToolCallDoesNotHoldUpLaterRequests) {
    std::promise<void> release;
    // The dispatcher has to be copyable to be stored as a function, which a shared_future allows
    // and a plain future doesn't.
    std::shared_future<void> released = release.get_future().share();
    task_tools::installDispatcher([released](const QString& name, const Json&) {
        // Only ask_user blocks, so any delay of the other two requests would come from the server.
        if (name == "ask_user") released.wait();
        return task_tools::text("answered " + name);
    });
    auto client = connect();
    client->send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", "ask_user"}}}});
    client->send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"}, {"params", {{"name", "list_apps"}}}});
    client->send(ping(3));
    // The quick call and the ping come back in either order, both before the slow call.
    std::set<Json> early;
    // Reading exactly two messages before the release proves that neither had to wait for the slow
    // call. The set makes their order irrelevant.
    for (int i = 0; i < 2; ++i)
        if (auto m = client->readMessage()) early.insert(*m);
    EXPECT_EQ(early, (std::set<Json>{pong(3), Json{{"jsonrpc", "2.0"}, {"id", 2}, {"result", task_tools::text("answered list_apps")}}}));
    release.set_value();
    EXPECT_EQ(client->readMessage(), (Json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", task_tools::text("answered ask_user")}}));
}

// A line of JSON nested thousands of levels deep parses without trouble, but copying or writing the
// value back recurses once per level: refused with a parse error before anything copies it.
TEST_F(MCPProtocolTest, DeeplyNestedRequestsAreRefusedAndServingGoesOn) {
    // arrays(2) gives [[1]] and objects(2) gives {"a":{"a":1}}; both are built as text so that the
    // test never holds such a deep value itself.
    const auto arrays = [](std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
    const auto objects = [](std::size_t depth) {
        std::string s;
        for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
        return s + "1" + std::string(depth, '}');
    };
    // The id is returned only if it was read before the nesting passed the limit; otherwise it is
    // null.
    const auto refusal = [](const Json& id) {
        return Json{{"jsonrpc", "2.0"},
                    {"id", id},
                    {"error", {{"code", -32700}, {"message", "Parse error: JSON nested deeper than 100 levels"}}}};
    };
    struct Case {
        const char* name;
        std::string line;
        Json reply;
    };
    // The expected ids follow from the order of the text: 7 and "s" stand before the deep part and
    // are returned. In the last row 101 arrays inside the request object pass the limit before the
    // 9 is reached.
    const std::vector<Case> cases{
        {"an id 60,000 deep", R"({"jsonrpc":"2.0","id":)" + arrays(60000) + R"(,"method":"ping"})", refusal(nullptr)},
        {"arguments 300,000 deep",
         R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"click","arguments":{"x":)" + arrays(300000) +
             "}}}",
         refusal(7)},
        {"params 300,000 deep", R"({"jsonrpc":"2.0","id":"s","method":"initialize","params":)" + objects(300000) + "}",
         refusal("s")},
        {"an id after the deep part is never read", R"({"method":"ping","params":)" + arrays(101) + R"(,"id":9})",
         refusal(nullptr)},
    };
    auto client = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client->write(c.line + "\n"));
        EXPECT_EQ(client->readMessage(), c.reply);
        // The ping on the same connection shows that the rest of the refused line was skipped and
        // not taken for a new request.
        client->send(ping(1));
        EXPECT_EQ(client->readMessage(), pong(1));
    }
    // None of the refused calls may have reached a tool, although one of them names "click".
    EXPECT_EQ(callCount(), 0u);

    // Exactly as deep as allowed: the request object, "params", "arguments" and 97 arrays.
    ASSERT_TRUE(client->write(R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"click","arguments":{"x":)" +
                              arrays(97) + "}}}\n"));
    // 3 objects and 97 arrays make 100 levels, which is the limit itself and is still accepted.
    EXPECT_EQ(client->readMessage(), (Json{{"jsonrpc", "2.0"}, {"id", 8}, {"result", task_tools::text("called click")}}));
    std::lock_guard lock(callsLock);
    ASSERT_EQ(calls.size(), 1u);
    // The arguments reach the dispatcher at their full depth, not cut short.
    EXPECT_EQ(calls[0].second.at("x").dump(), arrays(97));
}

// Every tool call needs a worker of its own, and there are only so many: one more is answered at
// once with an error result, and everything else goes on.
TEST_F(MCPProtocolTest, ACallThatFindsEveryWorkerBusyIsAnsweredWithAnError) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Counts the calls that have really started to wait, which is how the test knows that the
    // workers are taken.
    std::atomic<int> waiting{0};
    task_tools::installDispatcher([&waiting, released](const QString& name, const Json&) {
        // Other tools answer at once, so the refusal of list_apps below can only come from the
        // lack of a worker.
        if (name == "wait") {
            ++waiting;
            released.wait();
        }
        return task_tools::text("answered " + name);
    });
    const auto call = [](int id, const char* name) {
        return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}}}};
    };
    const auto answer = [](int id, const Json& result) { return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}; };

    auto client = connect();
    const int workers = TaskToolServer::kMaxCalls;
    for (int i = 1; i <= workers; ++i) client->send(call(i, "wait"));
    // Sending the calls isn't enough: the extra one must not go out before every worker has taken
    // its call.
    ASSERT_TRUE(testing::waitUntil([&] { return waiting == workers; }));

    // The refusal is a tool error inside a normal result, as for a tool that fails, and it keeps
    // the id of the call.
    client->send(call(100, "list_apps"));
    EXPECT_EQ(client->readMessage(),
              answer(100, task_tools::error("Pellora is busy with other tool calls. Wait for one of them to finish, "
                                            "then try again.")));
    // A ping takes no worker, so it is answered while all of them are blocked.
    client->send(ping(101));
    EXPECT_EQ(client->readMessage(), pong(101));

    release.set_value();
    // The released calls finish in any order. Their ids differ, so the set keeps one entry for
    // each reply, and a missing or doubled one makes it differ from expected.
    std::set<Json> late;
    for (int i = 1; i <= workers; ++i)
        if (auto m = client->readMessage()) late.insert(*m);
    std::set<Json> expected;
    for (int i = 1; i <= workers; ++i) expected.insert(answer(i, task_tools::text("answered wait")));
    EXPECT_EQ(late, expected);
    // Once the waiting calls are done, a new call finds a worker again.
    client->send(call(102, "list_apps"));
    EXPECT_EQ(client->readMessage(), answer(102, task_tools::text("answered list_apps")));
}

TEST_F(MCPProtocolTest, AnUnfinishedLineAtCloseIsDropped) {
    {
        auto client = connect();
        // This is a complete JSON object without its line feed. Leaving the block destroys the
        // client and closes the connection, which must not turn the remainder into a request.
        client->write("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"x\"}}");
    }
    auto next = connect();
    next->send(ping(1));
    EXPECT_EQ(next->readMessage(), pong(1));
    // The count is read after the ping, so the server has had a full exchange on a new connection
    // by then.
    EXPECT_EQ(callCount(), 0u);
}

TEST_F(MCPProtocolTest, AClientThatNeverEndsItsLineIsDisconnected) {
    auto client = connect();
    std::atomic<bool> writing{true};
    // A write can block once the socket's buffers are full, so it runs on its own thread while the
    // test waits for the disconnection. It sends 1 MiB at a time, stops when a write fails, and
    // gives up after twice the allowed line length so that it ends even if the server never
    // disconnects.
    std::thread writer([&] {
        const std::string chunk(1 << 20, 'x');
        for (size_t sent = 0; sent < 2 * MCPConnection::kMaxPendingLine && client->write(chunk); sent += chunk.size()) {
        }
        writing = false;
    });
    EXPECT_TRUE(client->closedByPeer(10000));
    // The thread uses client by reference, so it has to end before client is destroyed.
    writer.join();

    // The server itself keeps serving.
    auto other = connect();
    other->send(ping(1));
    EXPECT_EQ(other->readMessage(), pong(1));
}

// A reply that finishes after its client has gone must not land on whatever now holds the
// descriptor number.
TEST(MCPConnectionTest, ALateReplyNeverReachesAReusedDescriptor) {
    // There is no fixture around this test, so it installs its own dispatcher and removes it at
    // the end.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> replied{false};
    task_tools::installDispatcher([released](const QString&, const Json&) {
        released.wait();
        return task_tools::text("late");
    });

    int pair[2];
    // pair[0] becomes the server's end and pair[1] plays the client, so the test knows the exact
    // descriptor number to watch.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int serverFd = pair[0];
    // The second argument is how the connection starts a tool call. It returns true to say that
    // the work was taken, and replied is set only after work has returned, which includes any
    // attempt to send the reply.
    auto connection = std::make_shared<MCPConnection>(serverFd, [&](std::function<void()> work) {
        std::thread([&replied, work = std::move(work)] {
            work();
            replied = true;
        }).detach();
        return true;
    });
    // serve blocks until the client's end is closed. The thread holds its own reference to the
    // connection.
    std::thread serving([connection] { connection->serve(); });

    const std::string call = Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", "x"}}}}.dump() + "\n";
    ASSERT_EQ(::write(pair[1], call.data(), call.size()), static_cast<ssize_t>(call.size()));
    ::close(pair[1]);
    // serve has returned although the tool call is still waiting for the promise, so the reply is
    // certain to come after the connection closed.
    serving.join();
    EXPECT_TRUE(connection->closed());

    // Take the freed number (the lowest free one) for a pipe, then let the reply go out.
    int pipeFds[2];
    // Without O_NONBLOCK the read below would wait forever on an empty pipe, since its writing end
    // is still open.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
    // Either end of the pipe may have received the old number; -1 means that neither did.
    const int reused = pipeFds[0] == serverFd ? pipeFds[0] : pipeFds[1] == serverFd ? pipeFds[1] : -1;
    // Only now may the tool finish: the pipe already exists, so a reply sent to the old number
    // would go to a descriptor that is in use again.
    release.set_value();
    while (!replied) std::this_thread::yield();
    char byte;
    // -1 means that the pipe is empty. Any byte of the reply would make this 1.
    EXPECT_EQ(::read(pipeFds[0], &byte, 1), -1) << "the reply was written into the pipe";
    // Another part of the process may have taken the number first. The check then says less, so
    // this is noted without failing the test.
    if (reused < 0) std::cerr << "note: the descriptor number was not reused by the pipe\n";
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // The dispatcher is shared by the whole process, so it is cleared for the tests that run after
    // this one.
    task_tools::installDispatcher({});
}

}  // namespace
}  // namespace pellora
