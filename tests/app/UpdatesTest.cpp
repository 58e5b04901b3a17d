#include "core/Updates.h"

#include "support/LocalHttpServer.h"
#include "support/Processes.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <set>
#include <vector>

namespace pellora {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::LocalHttpServer;

HttpResponse redirect(const QByteArray& location, int status = 302) {
    HttpResponse response{status, "text/html", {}};
    response.headers = {{"Location", location}};
    return response;
}

// A port where nothing listens any more.
QUrl closedPort(const QString& path) {
    LocalHttpServer gone([](const auto&) { return HttpResponse{}; });
    return gone.url(path);
}

// A feed that parses, cut short or reset by the server, one whose end can't be told from a reset
// (no length announced), or a redirect to where nothing listens: none of them is the feed.
HttpResponse brokenTransfer(const HttpRequest& request, const QUrl& nowhere) {
    const QByteArray feed = R"({"version":"99.0"})";
    HttpResponse response{200, "application/json", feed};
    if (request.target.startsWith("/cut")) {
        response.announced = 1000;
    } else if (request.target.startsWith("/reset")) {
        response.body = feed.left(10);
        response.announced = 1000;
        response.reset = true;
    } else if (request.target.startsWith("/unannounced")) {
        response.unannounced = true;
        response.reset = true;
    } else {
        response = redirect(nowhere.toEncoded());
    }
    return response;
}

// A site that answers a byte at a time, so a fetch of it never stalls and never ends by itself.
HttpResponse trickle() {
    HttpResponse response{200, "application/json", R"({"version":"9.9.9"})"};
    response.endless = true;
    response.dripMs = 100;
    return response;
}

TEST(UpdatesIsNewer, ComparesDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        {"1.10", "1.9", true},   {"1.9", "1.10", false},   {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false},
        {"2", "1.9.9", true},    {"1.2beta", "1.1", false}, {"1.a.3", "1.0.2", true}, {"1..2", "1.1", true},
        {"+2", "1", true},       {"-1", "0", false},        {"1", "0", true},         {"0.0.1", "0", true},
        {"0", "0", false},       {"99999999999999999999", "1", false}, {" 2", "1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Updates::isNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// What this process holds in memory now.
qint64 residentBytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

class UpdatesTest : public testing::PlatformTest {
protected:
    void TearDown() override {
        testing::PlatformTest::TearDown();
        Updates::setFetcher({});
    }
    void pointAt(const LocalHttpServer& server) { m_defaults->set("updateSiteURL", server.url("/site/").toString()); }
};

// Each check both ways: fetched here, and by the program's own short-lived fetch, as the
// application does.
class UpdatesCheckTest : public UpdatesTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UpdatesTest::SetUp();
        if (GetParam()) {
            const QString program = qEnvironmentVariable("PELLORA_BINARY");
            ASSERT_FALSE(program.isEmpty()) << "PELLORA_BINARY is not set";
            Updates::setFetcher(program);
        }
    }
};
INSTANTIATE_TEST_SUITE_P(Updates, UpdatesCheckTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "apart" : "here"; });

TEST_F(UpdatesTest, AddressesHangOffTheSite) {
    m_defaults->set("updateSiteURL", QString("https://example.test/pellora"));
    EXPECT_EQ(Updates::feedURL().toString(), "https://example.test/pellora/releases/latest.json");
    EXPECT_EQ(Updates::downloadURL().toString(), "https://example.test/pellora/releases/");
    EXPECT_FALSE(Updates::installed().isEmpty());
}

TEST_P(UpdatesCheckTest, CheckRecordsTheFeedVersionOnce) {
    LocalHttpServer server([](const auto&) { return HttpResponse{200, "application/json", R"({"version":"9.1.0","notes":"x"})"}; });
    pointAt(server);
    auto& u = Updates::shared();
    u.check();
    u.check();  // already checking: no second request
    EXPECT_TRUE(u.checking());
    ASSERT_TRUE(testing::waitUntil([&] { return u.checkedOnce(); }));
    EXPECT_FALSE(u.checking());
    EXPECT_EQ(u.latest(), "9.1.0");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/site/releases/latest.json");
    EXPECT_TRUE(Updates::isNewer(*u.latest(), Updates::installed()));
}

TEST_P(UpdatesCheckTest, BadFeedsLeaveLatestAlone) {
    QByteArray body = R"({"version":"2.0"})";
    int status = 200;
    LocalHttpServer server([&](const auto&) { return HttpResponse{status, "text/html", body}; });
    pointAt(server);
    auto& u = Updates::shared();
    u.check();
    ASSERT_TRUE(testing::waitUntil([&] { return u.checkedOnce() && !u.checking(); }));
    ASSERT_EQ(u.latest(), "2.0");
    EXPECT_FALSE(u.lastCheckFailed());

    const std::pair<int, QByteArray> bad[] = {
        {200, "<html>Not here</html>"}, {200, R"({"version":3})"}, {200, R"(["2.5"])"}, {404, ""}};
    for (const auto& [code, text] : bad) {
        status = code;
        body = text;
        u.check();
        ASSERT_TRUE(testing::waitUntil([&] { return !u.checking(); }));
        EXPECT_EQ(u.latest(), "2.0") << text.toStdString();
        EXPECT_TRUE(u.checkedOnce());
        EXPECT_TRUE(u.lastCheckFailed()) << text.toStdString();
    }
    // An error status with a valid document still counts: only the document is read.
    status = 500;
    body = R"({"version":"2.1"})";
    u.check();
    ASSERT_TRUE(testing::waitUntil([&] { return !u.checking(); }));
    EXPECT_EQ(u.latest(), "2.1");
    EXPECT_FALSE(u.lastCheckFailed());
}

TEST_P(UpdatesCheckTest, NobodyListeningEndsQuietly) {
    m_defaults->set("updateSiteURL", QString("http://127.0.0.1:9/"));
    auto& u = Updates::shared();
    u.check();
    ASSERT_TRUE(testing::waitUntil([&] { return u.checkedOnce(); }, 20000));
    EXPECT_FALSE(u.latest());
    EXPECT_TRUE(u.lastCheckFailed());
}

TEST_P(UpdatesCheckTest, ARedirectedFeedIsRead) {
    LocalHttpServer server([](const HttpRequest& request) {
        if (request.target == "/site/releases/latest.json") return redirect("/moved/latest.json", 301);
        if (request.target == "/moved/latest.json") return redirect("/final/latest.json", 307);
        return HttpResponse{200, "application/json", R"({"version":"9.4.0"})"};
    });
    pointAt(server);
    auto& u = Updates::shared();
    u.check();
    ASSERT_TRUE(testing::waitUntil([&] { return u.checkedOnce(); }, 60000));
    EXPECT_EQ(u.latest(), "9.4.0");
    EXPECT_FALSE(u.lastCheckFailed());
    // Each hop asked once at least: a client may send a request again on a fresh connection
    // when the server closed the one it had kept.
    std::set<QByteArray> asked;
    for (const auto& request : server.requests()) asked.insert(request.target);
    EXPECT_EQ(asked, (std::set<QByteArray>{"/site/releases/latest.json", "/moved/latest.json", "/final/latest.json"}));
}

TEST_P(UpdatesCheckTest, ABrokenTransferOffersNoUpdate) {
    const QUrl nowhere = closedPort("/latest.json");
    LocalHttpServer server([&](const HttpRequest& request) { return brokenTransfer(request, nowhere); });
    for (const char* path : {"cut", "reset", "unannounced", "away"}) {
        m_defaults->set("updateSiteURL", server.url("/" + QString(path) + "/").toString());
        Updates::resetShared();
        auto& u = Updates::shared();
        u.check();
        ASSERT_TRUE(testing::waitUntil([&] { return u.checkedOnce(); }, 60000)) << path;
        EXPECT_FALSE(u.latest()) << path;
        EXPECT_TRUE(u.lastCheckFailed()) << path;
    }
}

// A site that never stops sending: the check reads a few kilobytes, ends as one without a feed,
// and hangs up; this process never grows by more than a little.
TEST_P(UpdatesCheckTest, AnEndlessAnswerIsCutAtItsBound) {
    LocalHttpServer server([](const auto&) {
        HttpResponse response{200, "application/json", R"({"version":"9.9.9","notes":")"};
        response.endless = true;
        return response;
    });
    pointAt(server);
    const qint64 before = residentBytes();
    qint64 most = before;
    constexpr qint64 kGrowth = 256 << 20;
    auto& u = Updates::shared();
    u.check();
    testing::waitUntil([&] {
        most = std::max(most, residentBytes());
        return !u.checking() || most - before > kGrowth;
    }, 90000);
    EXPECT_LT(most - before, kGrowth) << "the answer was read without a bound";
    ASSERT_FALSE(u.checking());
    EXPECT_TRUE(u.lastCheckFailed());
    EXPECT_FALSE(u.latest());
    EXPECT_TRUE(testing::waitUntil([&] { return server.activeConnections() == 0; }, 30000));
}

// The program's own fetch ("--update-feed"), as the update check starts it.
class UpdateFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = qEnvironmentVariable("PELLORA_BINARY");
        ASSERT_FALSE(m_program.isEmpty()) << "PELLORA_BINARY is not set";
    }
    std::unique_ptr<QProcess> fetch(const QUrl& url, int limitMs = 60000) const {
        auto process = std::make_unique<QProcess>();
        process->start(m_program, {"--update-feed", url.toString(QUrl::FullyEncoded), QString::number(Updates::kFeedBytes),
                                   "15000", QString::number(limitMs)});
        return process;
    }
    QString m_program;
};

// Redirects within http(s) are followed to the feed; more than five in a row (a loop too), or one
// to another kind of address, end the fetch with a status and a reason of their own. Every run
// ends well: the fault this guards against, in the teardown after a redirect, struck only in some.
TEST_F(UpdateFeedTest, RedirectsAreFollowedWithinABound) {
    const QByteArray feed = R"({"version":"9.1.0"})";
    LocalHttpServer server([&](const HttpRequest& request) {
        const QByteArray path = request.target;
        if (path.startsWith("/hop/")) {
            const int left = path.mid(5).toInt();
            return left > 0 ? redirect("/hop/" + QByteArray::number(left - 1)) : HttpResponse{200, "application/json", feed};
        }
        if (path == "/loop") return redirect("/loop");
        if (path == "/to/ftp") return redirect("ftp://127.0.0.1/latest.json");
        if (path == "/to/file") return redirect("file:///etc/hostname");
        return HttpResponse{404, "text/plain", "no such page"};
    });
    struct Case {
        const char* path;
        int exitCode;
        QByteArray says;  // on standard error
    };
    const QByteArray tooMany = "redirects more than 5 times", elsewhere = "isn't http or https";
    const Case cases[] = {{"/hop/0", 0, {}},        {"/hop/1", 0, {}},         {"/hop/2", 0, {}},
                          {"/hop/5", 0, {}},        {"/hop/6", 3, tooMany},    {"/hop/20", 3, tooMany},
                          {"/loop", 3, tooMany},    {"/to/ftp", 2, elsewhere}, {"/to/file", 2, elsewhere}};
    constexpr int kRuns = 10;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<std::unique_ptr<QProcess>> fetches;
        for (const auto& c : cases) fetches.push_back(fetch(server.url(c.path)));
        for (std::size_t i = 0; i < fetches.size(); ++i) {
            QProcess& f = *fetches[i];
            const Case& c = cases[i];
            ASSERT_TRUE(f.waitForFinished(120000)) << c.path;
            const QByteArray err = f.readAllStandardError();
            ASSERT_EQ(f.exitStatus(), QProcess::NormalExit) << c.path << ", run " << run << ": " << err.toStdString();
            ASSERT_EQ(f.exitCode(), c.exitCode) << c.path << ", run " << run << ": " << err.toStdString();
            EXPECT_EQ(f.readAllStandardOutput(), c.exitCode == 0 ? feed : QByteArray()) << c.path;
            EXPECT_TRUE(err.contains(c.says)) << c.path << ": " << err.toStdString();
        }
    }
}

// A transfer that fails or comes short ends the fetch with status 1, no output and one line
// saying why, even where the part that came parses as a feed.
TEST_F(UpdateFeedTest, ABrokenTransferIsNoFeed) {
    const QUrl nowhere = closedPort("/latest.json");
    LocalHttpServer server([&](const HttpRequest& request) { return brokenTransfer(request, nowhere); });
    for (const char* path : {"/cut", "/reset", "/unannounced", "/away"}) {
        auto f = fetch(server.url(path));
        ASSERT_TRUE(f->waitForFinished(60000)) << path;
        const QByteArray err = f->readAllStandardError();
        EXPECT_EQ(f->exitStatus(), QProcess::NormalExit) << path;
        EXPECT_EQ(f->exitCode(), 1) << path << ": " << err.toStdString();
        EXPECT_EQ(f->readAllStandardOutput(), QByteArray()) << path;
        EXPECT_EQ(err.count('\n'), 1) << path << ": " << err.toStdString();
        EXPECT_TRUE(err.endsWith('\n') && err.size() > 1) << path << ": " << err.toStdString();
    }
}

// No parent is needed to end a fetch of a site that never stalls: it keeps its own limit.
TEST_F(UpdateFeedTest, ATrickleIsEndedByTheFetchItself) {
    LocalHttpServer server([](const auto&) { return trickle(); });
    auto f = fetch(server.url("/latest.json"), 2000);
    ASSERT_TRUE(f->waitForFinished(90000)) << "the fetch runs past its limit";
    EXPECT_EQ(f->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(f->exitCode(), 1);
    EXPECT_TRUE(f->readAllStandardOutput().isEmpty());
    EXPECT_TRUE(f->readAllStandardError().contains("within 2 seconds"));
    EXPECT_TRUE(testing::waitUntil([&] { return server.activeConnections() == 0; }, 30000));
}

// The application killed outright while its fetch reads that site: the fetch goes with it, at
// once, not only at its own limit a minute later.
TEST_F(UpdateFeedTest, TheFetchEndsWithTheApplicationKilled) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "no X display";
    LocalHttpServer server([](const auto&) { return trickle(); });
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(testing::settledHome(home.path()));
    QFile defaults(home.path() + "/.config/Pellora/defaults.json");
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly | QIODevice::Truncate));
    defaults.write(R"({"setupGuideShown": true, "updateSiteURL": ")" + server.url("/site/").toEncoded() + R"("})");
    defaults.close();

    QProcess app;
    ASSERT_TRUE(testing::startInHome(app, m_program, home.path()));
    const QString feed = server.url("/site/releases/latest.json").toString(QUrl::FullyEncoded);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return !testing::processesNaming(feed).isEmpty() && server.activeConnections() == 1; }, 180000))
        << "the application never fetched " << feed.toStdString();
    app.kill();
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_TRUE(testing::waitUntil(
        [&] { return testing::processesNaming(feed).isEmpty() && server.activeConnections() == 0; }, 30000))
        << "the fetch outlived the application";
    for (const qint64 pid : testing::processesNaming(feed)) ::kill(pid_t(pid), SIGKILL);
}

}  // namespace
}  // namespace pellora
