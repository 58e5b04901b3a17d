// The music library: records from pastes, typed links and the playing song, filled in from the
// oEmbed services (a local HTTP server), kept in the settings.
#include "Printers.h"

#include "core/Settings.h"
#include "dashboard/Favorites.h"
#include "dashboard/MusicLibrary.h"
#include "dashboard/NowPlaying.h"
#include "support/LocalHttpServer.h"
#include "support/TestPlatform.h"

#include <QMimeData>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

// Runs the library against a local server that stands in for both oEmbed services. An add creates
// its record at once with a placeholder name; tests check that first, then call settle and check
// what the answer changed.
class MusicLibraryTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Each service gets a path of its own, which is how the handler below tells who is being
        // asked.
        Settings::shared().d().set("spotifyOEmbedEndpoint", m_server.url("/spotify/oembed").toString());
        Settings::shared().d().set("youtubeOEmbedEndpoint", m_server.url("/youtube/oembed").toString());
    }

    const std::vector<FavoritePlaylist>& items() { return Favorites::shared().items(); }
    // Waits for the answers to every request sent so far.
    void settle(std::size_t requests) {
        // The count runs over the whole test, not since the last call: a second add after
        // settle(1) needs settle(2).
        ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() >= requests; }));
        // A request that has arrived is not yet an answer applied. This waits out the server's
        // delay plus 100 ms, with the event loop running so that the reply can be handled.
        QTest::qWait(m_delayMs + 100);
    }
    // The "url" query value of a request, decoded.
    static QString askedAbout(const HttpRequest& r) {
        // The asked address is itself percent-encoded inside the request's query, so it must be
        // decoded fully to compare with a plain link.
        return QUrlQuery(QUrl(QString::fromUtf8(r.target)).query()).queryItemValue("url", QUrl::FullyDecoded);
    }

    // Read by the handler at each request, so a change affects the answers that follow. It stands
    // before the server so that it is initialised first and destroyed last.
    int m_delayMs = 0;
    LocalHttpServer m_server{[this](const HttpRequest& r) {
        if (r.target.startsWith("/spotify/"))
            return HttpResponse{200, "application/json",
                                R"({"title":"Real title","thumbnail_url":"https://i.scdn.co/image/1","author_name":"Someone"})",
                                m_delayMs};
        // A link with "broken" in it gets a 404 straight away, whatever the delay.
        if (r.target.contains("broken")) return HttpResponse{404, "text/html", "<html>gone</html>", 0};
        // Leaves out thumbnail_url, so a record filled in from this has no cover.
        return HttpResponse{200, "application/json", R"({"title":"Video","author_name":"Channel"})", m_delayMs};
    }};
};

TEST_F(MusicLibraryTest, PastedSpotifyItemsBecomeRecordsFilledInFromOEmbed) {
    QMimeData data;
    // Three entries with both kinds of separator, a comma and a line break. The third repeats the
    // first, so two records come of it; the link loses its "intl-de" part and its "si" query.
    data.setText("spotify:track:A, https://open.spotify.com/intl-de/playlist/B?si=1\nspotify:track:A");
    EXPECT_TRUE(music_library::addFrom(data));
    ASSERT_EQ(items().size(), 2u);
    EXPECT_EQ(items()[0].value, "spotify:track:A");
    EXPECT_EQ(items()[0].name, "Spotify track");
    EXPECT_EQ(items()[1].value, "spotify:playlist:B");

    settle(2);
    EXPECT_EQ(items()[0].name, "Real title");
    EXPECT_EQ(items()[0].artwork, "https://i.scdn.co/image/1");
    EXPECT_EQ(items()[0].subtitle, "Track");  // the kind, not the author
    EXPECT_EQ(items()[1].subtitle, "Playlist");
    const auto requests = m_server.requests();
    QStringList asked;
    for (const auto& r : requests) asked << askedAbout(r);
    // The two requests may arrive in either order, so they are sorted before comparing.
    asked.sort();
    EXPECT_EQ(asked, QStringList({"https://open.spotify.com/playlist/B", "https://open.spotify.com/track/A"}));

    // Stored as shown, and read back as stored.
    EXPECT_EQ(Settings::shared().favorites(), items());
    reopenDefaults();
    EXPECT_EQ(Favorites::shared().items().size(), 2u);
    EXPECT_EQ(Favorites::shared().items()[0].name, "Real title");
}

TEST_F(MusicLibraryTest, WhatAPasteOffersDecidesWhetherTheLibraryTakesIt) {
    QMimeData files;
    // One local file is enough to have the whole paste refused, even with a Spotify link beside
    // it.
    files.setUrls({QUrl::fromLocalFile("/tmp/a.mp3"), QUrl("https://open.spotify.com/track/A")});
    EXPECT_FALSE(music_library::addFrom(files));

    // Pasting takes no YouTube address, though addLink accepts this same one when typed.
    QMimeData youtube;
    youtube.setText("https://music.youtube.com/watch?v=1");
    EXPECT_FALSE(music_library::addFrom(youtube));
    EXPECT_TRUE(items().empty());

    QMimeData link;
    link.setUrls({QUrl("https://open.spotify.com/album/X")});
    EXPECT_TRUE(music_library::addFrom(link));
    EXPECT_TRUE(music_library::addFrom(link));  // already there: still taken, nothing added
    EXPECT_EQ(items().size(), 1u);
}

TEST_F(MusicLibraryTest, TypedLinksAreAddedOnceWithTheirAnswer) {
    struct Case {
        QString typed, answer;
    };
    // The cases share one library and run in order, so "Already in your library" depends on the
    // rows above. The artist's URI and web link count as one record, and three "Added" rows leave
    // three records. The refused ones have another host, no scheme, or a kind that isn't taken.
    const Case cases[] = {
        {"  https://music.youtube.com/watch?v=1\n", "Added"},
        {"https://music.youtube.com/watch?v=1", "Already in your library"},
        {"https://youtu.be/xyz", "Added"},
        {"spotify:artist:Z", "Added"},
        {"https://open.spotify.com/artist/Z", "Already in your library"},
        {"https://example.com/watch?v=1", "Paste a Spotify or YouTube Music link"},
        {"music.youtube.com/watch?v=1", "Paste a Spotify or YouTube Music link"},
        {"spotify:user:me", "Paste a Spotify or YouTube Music link"},
    };
    for (const auto& c : cases) EXPECT_EQ(music_library::addLink(c.typed), c.answer) << c.typed.toStdString();
    ASSERT_EQ(items().size(), 3u);
    EXPECT_EQ(items()[0].value, "https://music.youtube.com/watch?v=1");  // its host is kept
    EXPECT_EQ(items()[0].source, FavoritePlaylist::Source::link);
    EXPECT_EQ(items()[0].name, "YouTube Music");

    // One request for each record added; duplicates and refused links ask nothing.
    settle(3);
    // YouTube is asked about the same address on its own web host.
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 3u);
    QStringList youtube;
    for (const auto& r : requests)
        if (r.target.startsWith("/youtube/")) {
            youtube << askedAbout(r);
            EXPECT_EQ(QUrlQuery(QUrl(QString::fromUtf8(r.target)).query()).queryItemValue("format"), "json");
        }
    youtube.sort();
    EXPECT_EQ(youtube, QStringList({"https://www.youtube.com/watch?v=1", "https://youtu.be/xyz"}));
    EXPECT_EQ(items()[0].name, "Video");
    EXPECT_EQ(items()[0].subtitle, "Channel");
    EXPECT_EQ(items()[0].artwork, std::nullopt);  // the answer had no cover
    // The kind again, although the server's answer names "Someone" as the author.
    EXPECT_EQ(items()[2].subtitle, "Artist");
}

TEST_F(MusicLibraryTest, AFailedOrLateAnswerChangesNothing) {
    EXPECT_EQ(music_library::addLink("https://www.youtube.com/broken"), "Added");
    settle(1);
    // After the 404 the record stays in the library with its placeholder name and no subtitle.
    EXPECT_EQ(items()[0].name, "YouTube Music");
    EXPECT_EQ(items()[0].subtitle, std::nullopt);

    // Removed before its answer came.
    m_delayMs = 300;
    EXPECT_EQ(music_library::addLink("spotify:track:gone"), "Added");
    // Drops the new record while its answer is still held back for 300 ms. When that answer comes,
    // it must neither bring the record back nor touch the one that stays.
    Favorites::shared().setItems({items()[0]});
    settle(2);
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0].name, "YouTube Music");
}

TEST_F(MusicLibraryTest, ThePlayingSongIsSavedWhenItHasALink) {
    struct Case {
        const char* what;
        std::optional<Track> track;
        QString answer, value;
    };
    const auto track = [](MusicSite site, const QString& title, const QString& artist, const QString& art,
                          const QString& link) {
        Track t;
        t.site = site;
        t.title = title;
        t.artist = artist;
        t.artworkURL = art;
        t.link = link;
        return t;
    };
    const Track spotify =
        track(MusicSite::spotify, "Song", "Artist", "https://i.scdn.co/image/s", "https://open.spotify.com/track/S");
    const Track ytm = track(MusicSite::youtubeMusic, "Tune", "Band", "", "https://music.youtube.com/watch?v=T");
    // The site says Apple Music, but the expected answer names the player, so the app set on the
    // next line has to decide it.
    Track audacious = track(MusicSite::appleMusic, "Clair de Lune", "Debussy", "", "");
    audacious.app = MusicApp::player("Audacious", "audacious");
    // An empty value means the library must not grow. Playing the Spotify song again still answers
    // "Added Song" but adds no second record.
    const Case cases[] = {
        {"nothing", std::nullopt, "Nothing is playing", ""},
        {"a desktop player's song", audacious, "Audacious songs can't be saved to the library yet", ""},
        {"a Spotify song", spotify, "Added Song", "spotify:track:S"},
        {"it again", spotify, "Added Song", ""},
        {"a YouTube Music song", ytm, "Added Tune", "https://music.youtube.com/watch?v=T"},
        {"a page known by title", track(MusicSite::youtubeMusic, "Tune", "Band", "", ""), "Couldn't find the song's YouTube Music link", ""},
        {"a web player known by title", track(MusicSite::spotify, "Song", "Artist", "", ""), "Couldn't find the song's Spotify link", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = items().size();
        NowPlaying::shared().setTrack(c.track);
        EXPECT_EQ(music_library::addPlaying(), c.answer);
        EXPECT_EQ(items().size(), before + (c.value.isEmpty() ? 0 : 1));
        if (!c.value.isEmpty()) {
            EXPECT_EQ(items().back().value, c.value);
        }
    }
    // The song with a cover is never filled in; the other one is.
    EXPECT_EQ(items()[0].name, "Song");
    EXPECT_EQ(items()[0].subtitle, "Artist");
    EXPECT_EQ(items()[0].artwork, "https://i.scdn.co/image/s");
    // Of the two saved songs only the YouTube Music one, which has no cover, is asked about. Its
    // own title "Tune" then gives way to the answer's "Video".
    settle(1);
    EXPECT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(items()[1].name, "Video");
}

}  // namespace
}  // namespace pellora::testing
