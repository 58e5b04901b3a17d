// The library's covers: downloaded once, kept in memory within a budget, failures tried again;
// downloads that are endless or no longer wanted end, and a player's local cover is read safely.
#include "MusicFixture.h"

#include "dashboard/ArtworkCache.h"
#include "dashboard/ImageDownload.h"
#include "support/LocalHttpServer.h"

#include <QFile>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pellora::testing {
namespace {

class ArtworkCacheTest : public ::testing::Test {
protected:
    void SetUp() override { artwork_cache::clear(); }
    void TearDown() override {
        waitUntil([] { return image_download::requestsInFlight() == 0; });
        artwork_cache::clear();
    }

    // The image a call delivers, waiting for it.
    std::optional<QImage> load(const std::optional<QString>& address) {
        std::optional<QImage> result;
        artwork_cache::image(address, &m_context, [&](QImage image) { result = std::move(image); });
        waitUntil([&] { return result.has_value(); });
        return result;
    }

    QObject m_context;
    QByteArray m_cover = pngBytes(4, 3);
    QByteArray m_big = pngBytes(1024, 1024);  // 4 MB decoded
    LocalHttpServer m_server{[this](const HttpRequest& r) {
        if (r.target == "/cover.png") return HttpResponse{200, "image/png", m_cover, 0};
        if (r.target == "/missing.png") return HttpResponse{404, "image/png", m_cover, 0};  // the status doesn't matter
        if (r.target.startsWith("/big.png")) return HttpResponse{200, "image/png", m_big, 0};
        if (r.target == "/endless.png") return HttpResponse{200, "image/png", m_cover.left(64), 0, true};
        if (r.target == "/slow.png") return HttpResponse{200, "image/png", m_cover, 10000};
        return HttpResponse{200, "text/html", "<html>not an image</html>", 0};
    }};
};

TEST_F(ArtworkCacheTest, ACoverIsDownloadedOnceThenServedFromMemory) {
    const QString address = m_server.url("/cover.png").toString();
    auto first = load(address);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(4, 3));
    EXPECT_TRUE(artwork_cache::contains(address));
    auto second = load(address);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), QSize(4, 3));
    EXPECT_EQ(m_server.requests().size(), 1u);

    // Another spelling of the same address is another entry.
    load(m_server.url("/cover.png?").toString());
    EXPECT_EQ(m_server.requests().size(), 2u);
    ASSERT_EQ(load(m_server.url("/missing.png").toString())->size(), QSize(4, 3));
}

TEST_F(ArtworkCacheTest, WhatIsNoImageIsNotKeptAndIsTriedAgain) {
    const QString page = m_server.url("/page.html").toString();
    EXPECT_TRUE(load(page)->isNull());
    EXPECT_FALSE(artwork_cache::contains(page));
    EXPECT_TRUE(load(page)->isNull());
    EXPECT_EQ(m_server.requests().size(), 2u);

    // Nothing answers there.
    QString closed;
    {
        LocalHttpServer gone([](const HttpRequest&) { return HttpResponse{}; });
        closed = gone.url("/cover.png").toString();
    }
    EXPECT_TRUE(load(closed)->isNull());
}

TEST_F(ArtworkCacheTest, NoAddressOrNoWebAddressAsksNothing) {
    for (const std::optional<QString>& address :
         {std::optional<QString>(), std::optional<QString>("file:///etc/hostname"), std::optional<QString>(""),
          std::optional<QString>("cover.png"), std::optional<QString>("ftp://example.com/c.png")}) {
        bool called = false;
        artwork_cache::image(address, &m_context, [&](QImage image) {
            called = true;
            EXPECT_TRUE(image.isNull());
        });
        EXPECT_TRUE(called);  // at once
    }
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(ArtworkCacheTest, AnEndlessBodyIsCutOffAndItsDownloadEnds) {
    const auto image = load(m_server.url("/endless.png").toString());
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isNull());
    // Ends as soon as the server sees the connection closed; a busy machine may take many seconds.
    EXPECT_TRUE(waitUntil([&] { return m_server.activeConnections() == 0; }, 60000));
}

TEST_F(ArtworkCacheTest, ADownloadNobodyWaitsForIsAborted) {
    bool called = false;
    {
        QObject sleeve;
        image_download::fetch(m_server.url("/slow.png"), &sleeve, [&](QImage) { called = true; });
        EXPECT_EQ(image_download::requestsInFlight(), 1);
    }
    // The server holds its answer for 10 s; the request ends long before.
    EXPECT_TRUE(waitUntil([] { return image_download::requestsInFlight() == 0; }, 3000));
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

TEST_F(ArtworkCacheTest, TheCacheKeepsTheCoversUsedLastWithinItsBudget) {
    const auto address = [&](int n) { return m_server.url("/big.png?" + QString::number(n)).toString(); };
    ASSERT_FALSE(load(address(0))->isNull());
    for (int n = 1; n <= 24; ++n) {
        ASSERT_FALSE(load(address(n))->isNull());
        load(address(0));  // used again and again: kept
    }
    EXPECT_LE(artwork_cache::size(), artwork_cache::kMaxBytes);
    EXPECT_GT(artwork_cache::size(), artwork_cache::kMaxBytes / 2);
    EXPECT_TRUE(artwork_cache::contains(address(0)));
    EXPECT_TRUE(artwork_cache::contains(address(24)));
    EXPECT_FALSE(artwork_cache::contains(address(1)));
    EXPECT_EQ(m_server.requests().size(), 25u);  // the first one once
}

TEST_F(ArtworkCacheTest, APlayersLocalCoverIsReadOnlyWhenItIsAnOrdinaryFileOfSaneSize) {
    QTemporaryDir dir;
    const QString png = dir.filePath("cover.png"), fifo = dir.filePath("fifo.png"), huge = dir.filePath("huge.png");
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(m_cover);
    f.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile h(huge);
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.write(m_cover);
    ASSERT_TRUE(h.resize(image_download::kMaxBodyBytes + 1));
    h.close();

    struct Case {
        QString path;
        bool image;
    };
    for (const Case& c : {Case{png, true}, Case{fifo, false}, Case{huge, false}, Case{dir.filePath("gone.png"), false}}) {
        SCOPED_TRACE(c.path.toStdString());
        const auto url = image_download::coverAddress(QUrl::fromLocalFile(c.path).toString());
        ASSERT_TRUE(url);
        std::optional<QImage> result;
        image_download::fetch(*url, &m_context, [&](QImage image) { result = std::move(image); });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(!result->isNull(), c.image);
    }
    EXPECT_FALSE(image_download::coverAddress("cover.png"));
    EXPECT_FALSE(image_download::coverAddress("ftp://example.com/c.png"));
    EXPECT_TRUE(m_server.requests().empty());
}

}  // namespace
}  // namespace pellora::testing
