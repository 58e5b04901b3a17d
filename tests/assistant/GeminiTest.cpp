/*
 * Runs the Gemini client against small HTTP servers on this machine and checks both what it sends
 * and what it makes of the answer. Each test sets the geminiEndpoint default to such a server,
 * calls Gemini::run and compares the returned text or the error. The servers keep the requests
 * they got, so a test can also prove that nothing was sent or that the key stayed where it
 * belongs. The key comes from the environment, where the fixture puts a made-up one for the length
 * of each test.
 */
#include "assistant/Gemini.h"

#include "assistant/LauncherError.h"
#include "assistant/Prompt.h"
#include "core/Json.h"
#include "core/Settings.h"
#include "platform/SystemError.h"
#include "support/LocalHttpServer.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <memory>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using testing::HttpRequest;
using testing::HttpResponse;
using testing::LocalHttpServer;
using testing::ScopedEnv;

class GeminiTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        m_key = std::make_unique<ScopedEnv>("GEMINI_API_KEY", QByteArray("k-secret-123"));
    }
    void TearDown() override {
        PlatformTest::TearDown();
        m_key.reset();
    }
    // The address ends in a slash, yet the request's target must start with a single one, so
    // joining endpoint and path may not double it.
    void pointAt(const LocalHttpServer& server) { m_defaults->set("geminiEndpoint", server.url("/").toString()); }

    // The error of a run, as "provider: text" or "system: text".
    static QString failure(const QString& model, std::chrono::milliseconds limit = Gemini::timeout) {
        try {
            return "returned " + Gemini::run(model, "hello", limit);
        } catch (const LauncherError& e) {
            return (e.kind() == LauncherError::Kind::provider ? "provider: " : "other: ") + e.errorDescription();
        } catch (const platform::SystemError& e) {
            return "system: " + e.description();
        }
    }

    std::unique_ptr<ScopedEnv> m_key;
};

TEST_F(GeminiTest, SendsOneRequestWithTheKeyOnlyInItsHeader) {
    LocalHttpServer server([](const auto&) {
        return HttpResponse{200, "application/json",
                            R"({"candidates":[{"content":{"parts":[{"text":"{\"say\":\"hi\"}"},{"text":"second"}]}},
                                              {"content":{"parts":[{"text":"other"}]}}],"usageMetadata":{}})"};
    });
    pointAt(server);
    // Only the first part of the first candidate is the reply; "second" and "other" are dropped.
    // The text is itself JSON and comes back as a plain string, not parsed.
    EXPECT_EQ(Gemini::run("gemini-2.5-flash", "open my mail"), "{\"say\":\"hi\"}");

    const auto requests = server.requests();
    // Stops the test here if the count is wrong, since requests[0] is read next.
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1beta/models/gemini-2.5-flash:generateContent");
    EXPECT_EQ(r.headers.value("x-goog-api-key"), "k-secret-123");
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    EXPECT_FALSE(r.target.contains("k-secret-123"));
    EXPECT_FALSE(r.body.contains("k-secret-123"));

    const auto body = json::parse(r.body);
    ASSERT_TRUE(body);
    // A brace list of pairs that start with a string becomes an object, so the lists in the
    // request have to be made with Json::array.
    const json::Json expected{
        {"systemInstruction", {{"parts", json::Json::array({{{"text", json::str(Prompt::system())}}})}}},
        {"contents", json::Json::array({{{"role", "user"}, {"parts", json::Json::array({{{"text", "open my mail"}}})}}})},
        {"generationConfig", {{"responseMimeType", "application/json"}, {"temperature", 0}}},
    };
    EXPECT_EQ(*body, expected);
    // The comparison above would also accept 0.0, so the integer form is checked on its own.
    EXPECT_TRUE((*body)["generationConfig"]["temperature"].is_number_integer());
}

TEST_F(GeminiTest, WithoutAKeyNothingIsSent) {
    LocalHttpServer server([](const auto&) { return HttpResponse{}; });
    pointAt(server);
    // Hides the fixture's key. It is destroyed at the end of the test, before TearDown resets
    // m_key, so the two settings nest.
    ScopedEnv noKey("GEMINI_API_KEY", std::nullopt);
    EXPECT_EQ(failure("gemini-2.5-flash"),
              "provider: Set your Gemini API key in Pellora's menu: the tray icon, or a right-click on the island.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(GeminiTest, AnswersThatAreNotAReply) {
    // 10 bytes before the repeated word, 90 times 6 and 2 after it make 552, well past the 200
    // characters that the error message keeps.
    const QByteArray longError = "{\"error\":\"" + QByteArray("quota ").repeated(90) + "\"}";
    struct Case {
        int status;
        QByteArray body;
        QString result;
    };
    // Any status but 200 among these is an error that quotes the body, even 201 with a well-formed
    // reply; a body that isn't UTF-8 is quoted as nothing. With 200, JSON of the wrong shape is
    // the provider's error, while a body that isn't JSON is reported as a system error.
    const std::vector<Case> cases{
        {400, longError, "provider: Gemini error: " + QString::fromLatin1(longError.left(200))},
        {201, R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}]})", "provider: Gemini error: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"x\"}]}}]}"},
        {500, "\xff\xfe not text", "provider: Gemini error: "},
        {200, R"({"candidates":[]})", "provider: Unexpected Gemini response"},
        {200, R"({"candidates":[{"content":{"parts":[{"inlineData":{}}]}}]})", "provider: Unexpected Gemini response"},
        {200, R"({"candidates":[{"content":{"parts":[{"text":7}]}}]})", "provider: Unexpected Gemini response"},
        {200, R"({"promptFeedback":{"blockReason":"SAFETY"}})", "provider: Unexpected Gemini response"},
        {200, "not json", "system: The data couldn't be read because it isn't in the correct format."},
    };
    for (const auto& c : cases) {
        // The handler refers to c, so the server has to end within the same turn of the loop; each
        // turn points the endpoint at its new server.
        LocalHttpServer server([&](const auto&) { return HttpResponse{c.status, "application/json", c.body}; });
        pointAt(server);
        EXPECT_EQ(failure("gemini-2.5-pro"), c.result) << c.status << " " << c.body.constData();
    }
}

TEST_F(GeminiTest, NetworkFailuresAreTheSystemsOwn) {
    // The server's address is kept beyond its life: after the block nothing listens there and the
    // connection fails.
    QString closedEndpoint;
    {
        LocalHttpServer gone([](const auto&) { return HttpResponse{}; });
        closedEndpoint = gone.url("/").toString();
    }
    m_defaults->set("geminiEndpoint", closedEndpoint);
    EXPECT_TRUE(failure("gemini-2.5-flash").startsWith("system: ")) << failure("gemini-2.5-flash").toStdString();

    // The answer is held back for 3000 ms, ten times the limit given below. Had it arrived, "{}"
    // would give the provider's "Unexpected Gemini response" instead.
    LocalHttpServer slow([](const auto&) { return HttpResponse{200, "application/json", "{}", 3000}; });
    pointAt(slow);
    EXPECT_EQ(failure("gemini-2.5-flash", 300ms), "system: The request timed out.");
}

// The key goes with a redirect only within the endpoint's own server (scheme, host and port); one
// to any other server, 127.0.0.1 and localhost being two, is refused and said, and so is a loop.
TEST_F(GeminiTest, TheKeyFollowsNoRedirectToAnotherServer) {
    const QByteArray reply = R"({"candidates":[{"content":{"parts":[{"text":"{}"}]}}]})";
    LocalHttpServer elsewhere([&](const auto&) { return HttpResponse{200, "application/json", reply}; });
    // The handler below reads location and status by reference, so one server serves all cases.
    // They change only between runs, when no request is under way.
    QByteArray location;
    int status = 307;
    LocalHttpServer endpoint([&](const HttpRequest& request) {
        // The one target that ends a redirect; any other is sent on to location.
        if (request.target == "/moved") return HttpResponse{200, "application/json", reply};
        HttpResponse moved{status, "text/html", {}};
        moved.headers = {{"Location", location}};
        return moved;
    });
    const QString here = "http://127.0.0.1:" + QString::number(endpoint.url().port());
    const QString other = QString::number(elsewhere.url().port());
    struct Case {
        QString endpoint;
        int status;
        QString location;
        QString result;
    };
    // The message names only scheme, host and port of the other server: for a redirect to
    // /v1beta/x the path is left out.
    const QString refused = "provider: The Gemini endpoint redirects to another server (%1); Pellora sends your API "
                            "key to the endpoint's own server only.";
    const QString self = "/v1beta/models/gemini-2.5-flash:generateContent";
    const QString loop = "provider: The Gemini endpoint redirects more than 5 times in a row.";
    const QString byName = "http://localhost:" + QString::number(endpoint.url().port());
    // The first three rows change host name and port, the fourth only the port, which is enough to
    // be refused. A Location that is only a path stays on the endpoint's server: self leads back
    // to the same target until the limit of 5 is passed, /moved gives the reply.
    const Case cases[] = {
        {here, 307, "http://localhost:" + other + "/v1beta/x", refused.arg("http://localhost:" + other)},
        {here, 302, "http://localhost:" + other + "/v1beta/x", refused.arg("http://localhost:" + other)},
        {byName, 307, "http://127.0.0.1:" + other + "/", refused.arg("http://127.0.0.1:" + other)},
        {here, 308, "http://127.0.0.1:" + other + "/", refused.arg("http://127.0.0.1:" + other)},
        {here, 307, self, loop},
        {here, 302, self, loop},
        {here, 307, "/moved", "returned {}"},
    };
    for (const auto& c : cases) {
        m_defaults->set("geminiEndpoint", c.endpoint);
        status = c.status;
        location = c.location.toUtf8();
        EXPECT_EQ(failure("gemini-2.5-flash").toStdString(), c.result.toStdString())
            << c.status << " from " << c.endpoint.toStdString() << " to " << c.location.toStdString();
    }
    // A refused redirect isn't followed without the key either: the other server gets no request
    // at all.
    EXPECT_EQ(elsewhere.requests().size(), 0u) << "the key went to another server";
    // Within its own server the key goes along.
    const auto asked = endpoint.requests();
    // Without a request the loop below would check nothing and pass.
    ASSERT_FALSE(asked.empty());
    for (const auto& request : asked)
        EXPECT_EQ(request.headers.value("x-goog-api-key"), "k-secret-123") << request.target.constData();
}

TEST_F(GeminiTest, AModelNameThatIsNoAddressSendsNothing) {
    LocalHttpServer server([](const auto&) { return HttpResponse{}; });
    pointAt(server);
    // Put into the address unchanged, a slash would add a path segment, "?" would start a query
    // and "#" a fragment, so such names are refused before a request is made.
    for (const char* model : {"", "a/b", "x?key=1", "m#frag", "with space"})
        EXPECT_TRUE(failure(model).startsWith("provider: The Gemini model name")) << model;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(GeminiTest, TheRealServiceIsTheDefault) {
    // This test sets no geminiEndpoint, so the built-in address is what comes back.
    EXPECT_EQ(Gemini::endpoint(), QUrl("https://generativelanguage.googleapis.com"));
}

}  // namespace
}  // namespace pellora
