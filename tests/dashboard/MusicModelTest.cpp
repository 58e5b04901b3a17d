// The players, sites and tracks as values: which application a player is, how a browser media
// session becomes a track, the preferred browser, Spotify addresses.
#include "Printers.h"

#include "core/Settings.h"
#include "dashboard/MusicApp.h"
#include "dashboard/MusicLibrary.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/NowPlayingPoll.h"
#include "fakes/FakeMusicPlayers.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::MediaPlayer;
using platform::MediaReading;
using platform::PlaybackState;

TEST(MusicAppTest, TheSevenBrowsersInTheirOrder) {
    QStringList names;
    for (const auto& app : MusicApp::all()) names << app.name;
    EXPECT_EQ(names, QStringList({"Google Chrome", "Brave Browser", "Microsoft Edge", "Arc", "Vivaldi", "Chromium", "Safari"}));
    EXPECT_EQ(MusicApp::all()[6].kind, MusicApp::Kind::safari);
    EXPECT_EQ(MusicApp::all()[0].kind, MusicApp::Kind::chromium);
    EXPECT_EQ(MusicApp::spotify().kind, MusicApp::Kind::desktop);
    EXPECT_EQ(MusicApp::spotify().desktopIDs(), QStringList({"spotify", "com.spotify.Client"}));
    // One made with the Mac's bundle identifier finds the same application.
    const MusicApp macMade{MusicApp::Kind::desktop, "Spotify", "com.spotify.client"};
    EXPECT_EQ(macMade.desktopIDs(), QStringList({"com.spotify.client", "spotify", "com.spotify.Client"}));
}

TEST(MusicAppTest, PlayersAreKnownByTheirDesktopEntryThenLooselyByName) {
    struct Case {
        QString appID, name, expected;  // expected: the app's name, empty for none
    };
    const Case cases[] = {
        {"spotify", "", "Spotify"},
        {"com.spotify.Client", "", "Spotify"},
        {"google-chrome", "Chromium", "Google Chrome"},  // the entry wins over the shown name
        {"brave-browser", "Brave", "Brave Browser"},
        {"org.chromium.Chromium", "", "Chromium"},
        {"", "Microsoft Edge", "Microsoft Edge"},
        {"", "spotify", "Spotify"},
        // What Chromium-family browsers show: their product name, with a channel or not.
        {"", "Brave", "Brave Browser"},
        {"", "brave browser", "Brave Browser"},
        {"", "Google Chrome", "Google Chrome"},
        {"", "Google Chrome Beta", "Google Chrome"},
        {"", " CHROMIUM ", "Chromium"},
        {"", "Vivaldi", "Vivaldi"},
        {"chromium_chromium", "", "Chromium"},  // the Snap
        {"", "Bravery", ""},
        {"", "Chromecast", ""},
        {"firefox-esr", "Mozilla Firefox", ""},
        {"vlc", "VLC media player", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto app = now_playing::appOf(MediaPlayer{"org.mpris.MediaPlayer2.x", c.appID, c.name});
        EXPECT_EQ(app ? app->name : QString(), c.expected) << c.appID.toStdString() << " / " << c.name.toStdString();
    }
}

TEST(MusicSiteTest, OnlyTheExactRawValuesNameASite) {
    EXPECT_EQ(musicSiteFromRaw("YouTube Music"), MusicSite::youtubeMusic);
    EXPECT_EQ(musicSiteFromRaw("Spotify"), MusicSite::spotify);
    EXPECT_EQ(musicSiteFromRaw("Apple Music"), MusicSite::appleMusic);
    EXPECT_EQ(musicSiteFromRaw("YouTube"), std::nullopt);
    EXPECT_EQ(musicSiteFromRaw("spotify"), std::nullopt);
}

TEST(TrackTest, ReadingsThatDifferOnlyInPositionAreDifferentTracks) {
    Track a;
    a.title = "Song";
    a.playing = true;
    a.position = 10;
    Track b = a;
    EXPECT_EQ(a, b);
    b.position = 11;
    EXPECT_NE(a, b);
}

TEST(CleanTitleTest, CounterAndServiceSuffixGo) {
    const std::pair<QString, QString> cases[] = {
        {"(3) Song", "Song"},
        {" \t(12)   Song - YouTube Music\t", "Song"},
        {"Song - YouTube Music - YouTube Music", "Song - YouTube Music"},
        {"Song (3)", "Song (3)"},
        {"(x) Song", "(x) Song"},
        {"Song\n", "Song\n"},  // line breaks are not blanks here
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(now_playing::cleanTitle(in), out) << in.toStdString();
}

MediaReading reading(PlaybackState state, const QString& title, const QString& artist = {}, const QString& url = {}) {
    MediaReading r;
    r.state = state;
    r.title = title;
    r.artist = artist;
    r.url = url;
    r.artworkURL = "file:///tmp/.org.chromium.Chromium.x/cover.png";
    return r;
}

TEST(BrowserTrackTest, PagesAreKnownByTheirAddressElseByTheirBrowsersWindows) {
    struct Shown {
        MusicSite site;
        QString title, artist, tabURL;
    };
    struct Case {
        const char* what;
        MediaReading reading;
        QStringList windows;
        std::optional<Shown> shown;
    };
    const auto playing = PlaybackState::playing;
    const QString ytm = "https://music.youtube.com/watch?v=1";
    const QString web = "https://open.spotify.com/track/abc";
    const QString lofi = "lofi hip hop radio \u2022 beats to relax";
    const Case cases[] = {
        {"a YouTube Music address", reading(playing, "(3) Song - YouTube Music", "", ytm), {},
         Shown{MusicSite::youtubeMusic, "Song", "YouTube Music", ytm}},
        {"a web-player address", reading(PlaybackState::paused, "Song", "Artist", web), {},
         Shown{MusicSite::spotify, "Song", "Artist", web}},
        {"another site's address", reading(playing, "Video", "", "https://www.youtube.com/watch?v=1"),
         {"Video - YouTube Music - Chromium"}, std::nullopt},
        {"an address but no title", reading(playing, "  ", "", ytm), {}, std::nullopt},
        {"a YouTube Music window", reading(playing, "Bohemian Rhapsody", "Queen"),
         {"Downloads", "Bohemian Rhapsody - YouTube Music - Chromium"},
         Shown{MusicSite::youtubeMusic, "Bohemian Rhapsody", "Queen", ""}},
        {"a YouTube Music window with a counter, no artist", reading(playing, "Song"),
         {"(2) Song - YouTube Music - Google Chrome"}, Shown{MusicSite::youtubeMusic, "Song", "YouTube Music", ""}},
        {"the window shows an ordinary video", reading(playing, "Bohemian Rhapsody", "Queen"),
         {"Bohemian Rhapsody - YouTube - Chromium"}, std::nullopt},
        {"the window shows another song", reading(playing, "Song", "Artist"), {"Other - YouTube Music - Chromium"},
         std::nullopt},
        {"no window at all", reading(playing, "Song - YouTube Music"), {}, std::nullopt},
        {"a Spotify web-player window", reading(playing, "Song", "Artist"), {"Song \u2022 Artist - Brave"},
         Shown{MusicSite::spotify, "Song", "Artist", ""}},
        {"a Spotify web-player window, the session naming no artist", reading(playing, "Song"),
         {"Song \u2022 Artist - Brave"}, Shown{MusicSite::spotify, "Song", "Artist", ""}},
        {"a bulleted video title is no Spotify track", reading(playing, lofi, "Lofi Girl"),
         {lofi + " - YouTube - Chromium"}, std::nullopt},
        {"nor is it by the session's title alone", reading(playing, lofi, "Lofi Girl"), {}, std::nullopt},
        {"nor with part of the title as the song", reading(playing, "lofi hip hop radio"),
         {lofi + " - YouTube - Chromium"}, std::nullopt},
        {"a stopped session", reading(PlaybackState::stopped, "Song", "", ytm), {}, std::nullopt},
    };
    const MusicApp chrome = MusicApp::all()[0];
    const MediaPlayer player{"org.mpris.MediaPlayer2.chromium.instance1", "", "Google Chrome", 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = now_playing::browserTrack(chrome, player, c.reading, c.windows);
        ASSERT_EQ(t.has_value(), c.shown.has_value());
        if (!t) continue;
        EXPECT_EQ(t->site, c.shown->site);
        EXPECT_EQ(t->title, c.shown->title);
        EXPECT_EQ(t->artist, c.shown->artist);
        EXPECT_EQ(t->tabURL, c.shown->tabURL);
        EXPECT_EQ(t->link, c.shown->tabURL);
        EXPECT_EQ(t->app, chrome);
        EXPECT_EQ(t->player, player.id);
        EXPECT_EQ(t->artworkURL, c.reading.artworkURL);  // a browser's file:// cover is kept
        EXPECT_TRUE(t->controllable);
        EXPECT_EQ(t->playing, c.reading.state == PlaybackState::playing);
    }
}

TEST(ShownTextTest, LongTextsAreCutBetweenCharacters) {
    const QString family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, eight UTF-16 units
    const std::pair<QString, QString> cases[] = {
        {"Song", "Song"},
        {QString(300, 'a'), QString(300, 'a')},
        {QString(301, 'a'), QString(300, 'a') + "\u2026"},
        {QString(299, 'a') + family + "b", QString(299, 'a') + family + "\u2026"},
        {family.repeated(400), family.repeated(150) + "\u2026"},  // the early cut at 1200 units
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(now_playing::shownText(in), out) << in.size();
}

TEST(SpotifyURITest, WebPlayerLinksBecomeURIs) {
    const std::pair<QString, QString> cases[] = {
        {"https://open.spotify.com/track/abc", "spotify:track:abc"},
        {"https://open.spotify.com/intl-de/track/abc?si=x#y", "spotify:track:abc"},
        {"https://open.spotify.com/user/me/playlist/p", "spotify:user:me:playlist:p"},
        {"spotify:album:a", "spotify:album:a"},
        {"https://open.spotify.com/", "https://open.spotify.com/"},
        {"https://music.youtube.com/watch?v=1", "https://music.youtube.com/watch?v=1"},
        {"no address", "no address"},
        {" https://open.spotify.com/track/abc", " https://open.spotify.com/track/abc"},  // not trimmed here
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NowPlaying::spotifyURI(in), out) << in.toStdString();
}

TEST(SpotifyURITest, TheLibraryTakesOnlyTheSixKinds) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {" spotify:track:abc\n", "spotify:track:abc"},
        {"https://open.spotify.com/intl-fr/episode/e?si=1", "spotify:episode:e"},
        {"spotify:show:s", "spotify:show:s"},
        {"spotify:Track:abc", std::nullopt},
        {"spotify:user:abc", std::nullopt},
        {"https://open.spotify.com/user/me/playlist/p", std::nullopt},
        {"spotify:track", std::nullopt},
        {"https://music.youtube.com/watch?v=1", std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(music_library::spotifyURI(in), out) << in.toStdString();
}

class PreferredBrowserTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        auto services = platform::services();
        services.musicPlayers = m_players;
        platform::install(services);
    }
    std::shared_ptr<fakes::FakeMusicPlayers> m_players = std::make_shared<fakes::FakeMusicPlayers>();
};

TEST_F(PreferredBrowserTest, TheSettingNamesTheBrowserElseTheDefaultOneDoes) {
    struct Case {
        std::optional<QString> setting;
        QString defaultBrowser;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, "", "Google Chrome"},  // even when it isn't installed
        {"Vivaldi", "", "Vivaldi"},
        {"System default", "brave-browser", "Brave Browser"},
        {"System default", "com.microsoft.Edge", "Microsoft Edge"},
        {"google chrome", "chromium", "Chromium"},  // names are matched exactly
        {"System default", "firefox-esr", ""},
        {"System default", "", ""},
    };
    for (const auto& c : cases) {
        if (c.setting) Settings::shared().d().set("browser", *c.setting);
        else Settings::shared().d().remove("browser");
        m_players->defaultBrowser = c.defaultBrowser;
        const auto app = MusicApp::preferred();
        EXPECT_EQ(app ? app->name : QString(), c.expected) << c.setting.value_or("(none)").toStdString();
    }
}

TEST_F(PreferredBrowserTest, TheMusicApplicationIsNeverInstalled) {
    m_players->installed = {"spotify", "com.apple.Music"};
    EXPECT_TRUE(MusicApp::spotify().isInstalled());
    EXPECT_FALSE(MusicApp::music().isInstalled());
    EXPECT_FALSE(MusicApp::all()[0].isInstalled());
}

}  // namespace
}  // namespace pellora
