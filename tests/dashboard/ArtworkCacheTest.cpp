// The library's covers: downloaded once, kept in memory, failures tried again.
#include "MusicFixture.h"

#include "dashboard/ArtworkCache.h"
#include "dashboard/ImageDownload.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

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
    LocalHttpServer m_server{[this](const HttpRequest& r) {
        if (r.target == "/cover.png") return HttpResponse{200, "image/png", m_cover, 0};
        if (r.target == "/missing.png") return HttpResponse{404, "image/png", m_cover, 0};  // the status doesn't matter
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

}  // namespace
}  // namespace pellora::testing
