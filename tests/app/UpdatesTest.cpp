#include "core/Updates.h"

#include "support/LocalHttpServer.h"
#include "support/TestPlatform.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace pellora {
namespace {

using testing::HttpResponse;
using testing::LocalHttpServer;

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

}  // namespace
}  // namespace pellora
