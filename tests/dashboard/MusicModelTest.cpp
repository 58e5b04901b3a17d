// The players, sites and tracks as values: which application a player is, how a browser media
// session becomes a track, the preferred browser, Spotify addresses.
#include "Printers.h"

#include "core/Settings.h"
#include "dashboard/MusicApp.h"
#include "dashboard/MusicLibrary.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/NowPlayingPoll.h"
#include "fakes/FakeMusicPlayers.h"
#include "fakes/FakeRunningApps.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::MediaPlayer;
using platform::MediaReading;
using platform::PlaybackState;

// Feeds hand-built players, readings and window titles through the music model and compares what
// comes out, mostly row by row from tables. A player first becomes an application through appOf;
// browserTrack or playerTrack then turns the application and its reading into a track, or into
// nothing; poll runs that whole path over fake players and windows. Pages already told are
// remembered between calls in a KnownPage or KnownPages, so the steps of the tests that carry one
// depend on their order. The tests of the preferred browser put a fake player service and a stored
// setting in place before they ask.
TEST(MusicAppTest, TheBrowsersInTheirOrder) {
    QStringList names;
    for (const auto& app : MusicApp::all()) names << app.name;
    // Arc and Safari don't exist here; the browsers that aren't Chromium's kin take Safari's place.
    EXPECT_EQ(names, QStringList({"Google Chrome", "Brave Browser", "Microsoft Edge", "Vivaldi", "Chromium", "Firefox",
                                  "GNOME Web"}));
    // Kind::safari stands for the browsers outside Chromium's family, which here are Firefox and
    // GNOME Web.
    for (const auto& app : MusicApp::all())
        EXPECT_EQ(app.kind, app.name == "Firefox" || app.name == "GNOME Web" ? MusicApp::Kind::safari
                                                                             : MusicApp::Kind::chromium)
            << app.name.toStdString();
    // Index 5 is Firefox in the order checked above. The lists are compared with their order, so a
    // reordered identifier fails too.
    EXPECT_EQ(MusicApp::all()[5].desktopIDs(),
              QStringList({"firefox-esr", "firefox", "org.mozilla.firefox", "firefox_firefox"}));
    // Spotify's own application is not among the browsers of all(), and its kind keeps it apart
    // from them.
    EXPECT_EQ(MusicApp::spotify().kind, MusicApp::Kind::desktop);
    EXPECT_EQ(MusicApp::spotify().desktopIDs(), QStringList({"spotify", "com.spotify.Client"}));
    // One made with the Mac's bundle identifier finds the same application.
    const MusicApp macMade{MusicApp::Kind::desktop, "Spotify", "com.spotify.client"};
    // The identifier it was made with comes first and the known ones follow. "com.spotify.client"
    // and "com.spotify.Client" differ only in case and both stay, so the identifiers are not
    // merged without regard to case.
    EXPECT_EQ(macMade.desktopIDs(), QStringList({"com.spotify.client", "spotify", "com.spotify.Client"}));
}

// The desktop entry decides first, then the shown name, and with neither the rest of the bus name
// serves as the name, as for "mpd". The loose match ignores case and outer blanks and lets a
// channel follow, so "Google Chrome Beta" is Chrome, but a longer word is no match: "Bravery" and
// "Chromecast" stay players of their own.
TEST(MusicAppTest, PlayersAreKnownByTheirDesktopEntryThenLooselyByName) {
    struct Case {
        QString bus, appID, name, expected;  // expected: the app's name
        // The default lets the rows of Chromium's family leave the kind out.
        MusicApp::Kind kind = MusicApp::Kind::chromium;
    };
    const auto desktop = MusicApp::Kind::desktop;
    const auto other = MusicApp::Kind::safari;
    const Case cases[] = {
        {"spotify", "spotify", "", "Spotify", desktop},
        {"spotify", "com.spotify.Client", "", "Spotify", desktop},
        {"x", "google-chrome", "Chromium", "Google Chrome"},  // the entry wins over the shown name
        {"x", "brave-browser", "Brave", "Brave Browser"},
        {"x", "org.chromium.Chromium", "", "Chromium"},
        {"x", "", "Microsoft Edge", "Microsoft Edge"},
        {"x", "", "spotify", "Spotify", desktop},
        // What Chromium-family browsers show: their product name, with a channel or not.
        {"x", "", "Brave", "Brave Browser"},
        {"x", "", "brave browser", "Brave Browser"},
        {"x", "", "Google Chrome", "Google Chrome"},
        {"x", "", "Google Chrome Beta", "Google Chrome"},
        {"x", "", " CHROMIUM ", "Chromium"},
        {"x", "", "Vivaldi", "Vivaldi"},
        {"x", "chromium_chromium", "", "Chromium"},  // the Snap
        // Firefox as Debian's package publishes itself, and its other packages.
        {"firefox.instance_1_13", "firefox-esr", "Mozilla firefox-esr", "Firefox", other},
        {"firefox.instance_1_13", "", "Mozilla firefox-esr", "Firefox", other},
        {"firefox.instance_1_2", "org.mozilla.firefox", "", "Firefox", other},
        {"firefox.instance_1_2", "", "Mozilla Firefox", "Firefox", other},
        // GNOME Web names no entry, and its process is the sandbox's.
        {"org.gnome.Epiphany.Sandboxed.instance-78", "", "epiphany", "GNOME Web", other},
        // Every other player is one of the desktop's own, named as it names itself.
        {"audacious", "audacious", "Audacious", "Audacious", desktop},
        {"vlc", "vlc", "VLC media player", "VLC media player", desktop},
        {"x", "", "Bravery", "Bravery", desktop},
        {"x", "", "Chromecast", "Chromecast", desktop},
        {"mpd", "", "", "mpd", desktop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus.toStdString() + " / " + c.appID.toStdString() + " / " + c.name.toStdString());
        // The rows hold only what follows the MPRIS prefix, which is added here. Since "mpd" is
        // expected back bare, appOf has to take the prefix off again.
        const MusicApp app = now_playing::appOf(MediaPlayer{"org.mpris.MediaPlayer2." + c.bus, c.appID, c.name});
        EXPECT_EQ(app.name, c.expected);
        EXPECT_EQ(app.kind, c.kind);
        // A player that is no known application keeps its desktop entry as bundleID, which is
        // empty when it names none, as for "Bravery". Spotify is left out because it is also found
        // by name alone, where the entry is empty.
        if (c.kind == desktop && c.expected != "Spotify") {
            EXPECT_EQ(app.bundleID, c.appID);
        }
    }
}

// The whole text has to match, case included: "YouTube" is not taken as a short form of "YouTube
// Music", nor "spotify" as the site.
TEST(MusicSiteTest, OnlyTheExactRawValuesNameASite) {
    EXPECT_EQ(musicSiteFromRaw("YouTube Music"), MusicSite::youtubeMusic);
    EXPECT_EQ(musicSiteFromRaw("Spotify"), MusicSite::spotify);
    EXPECT_EQ(musicSiteFromRaw("Apple Music"), MusicSite::appleMusic);
    EXPECT_EQ(musicSiteFromRaw("YouTube"), std::nullopt);
    EXPECT_EQ(musicSiteFromRaw("spotify"), std::nullopt);
}

// Position takes part in the comparison, so a poll that finds the same song one second further on
// has a different track to publish.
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

// A counter goes only when it stands in front and holds digits, and the suffix goes once, from the
// end. In the second row the blanks around the text must not hide either of them: " \t(12)   Song
// - YouTube Music\t" still comes down to "Song".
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

// Builds the readings for the tests below. Without a URL it is the session of a browser that names
// no address. The cover is a local file in each reading, so the tests can check that it is passed
// on unchanged; album, position and duration keep their defaults.
MediaReading reading(PlaybackState state, const QString& title, const QString& artist = {}, const QString& url = {}) {
    MediaReading r;
    r.state = state;
    r.title = title;
    r.artist = artist;
    r.url = url;
    r.artworkURL = "file:///tmp/.org.chromium.Chromium.x/cover.png";
    return r;
}

// An address settles the matter alone: the ordinary YouTube address gives nothing although a
// window title says YouTube Music. Without an address, a window has to show the session's own
// title followed by the mark of the site. The session's title is no proof by itself, so "Song -
// YouTube Music" with no window gives nothing.
TEST(BrowserTrackTest, PagesAreKnownByTheirAddressElseByTheirBrowsersWindows) {
    struct Shown {
        MusicSite site;
        QString title, artist, tabURL;
    };
    struct Case {
        const char* what;
        MediaReading reading;
        QStringList windows;
        // Empty where the session must give no track.
        std::optional<Shown> shown;
    };
    const auto playing = PlaybackState::playing;
    const QString ytm = "https://music.youtube.com/watch?v=1";
    const QString web = "https://open.spotify.com/track/abc";
    // The web player's windows put the same bullet between song and artist. Going by the bullet
    // alone, this video would pass for a song "lofi hip hop radio" by "beats to relax".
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
        // Other browsers end their windows' titles their own way, or not at all.
        {"a Firefox window", reading(playing, "Song", "Artist"), {"Song - YouTube Music \u2014 Mozilla Firefox"},
         Shown{MusicSite::youtubeMusic, "Song", "Artist", ""}},
        {"a web player in Firefox, the session naming no artist", reading(playing, "Song"),
         {"Song \u2022 Artist \u2014 Mozilla Firefox"}, Shown{MusicSite::spotify, "Song", "Artist", ""}},
        {"a GNOME Web window", reading(playing, "Song"), {"Song \u2022 Artist"},
         Shown{MusicSite::spotify, "Song", "Artist", ""}},
        {"a window whose title goes on past the page", reading(playing, "Song", "Artist"),
         {"Song - YouTube Music and more - Chromium"}, std::nullopt},
    };
    // Google Chrome is passed for each row, also those with the windows of Firefox or GNOME Web,
    // so the ending of a title is recognised whichever browser is given.
    const MusicApp chrome = MusicApp::all()[0];
    const MediaPlayer player{"org.mpris.MediaPlayer2.chromium.instance1", "", "Google Chrome", 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = now_playing::browserTrack(chrome, player, c.reading, c.windows);
        // An assertion, not an expectation: it leaves the test when only one side has a value, so
        // neither optional is read empty below.
        ASSERT_EQ(t.has_value(), c.shown.has_value());
        if (!t) continue;
        EXPECT_EQ(t->site, c.shown->site);
        EXPECT_EQ(t->title, c.shown->title);
        EXPECT_EQ(t->artist, c.shown->artist);
        EXPECT_EQ(t->tabURL, c.shown->tabURL);
        // For a browser's page the link is the page's address, and both are empty when the page
        // was told by its window.
        EXPECT_EQ(t->link, c.shown->tabURL);
        EXPECT_EQ(t->app, chrome);
        EXPECT_EQ(t->player, player.id);
        EXPECT_EQ(t->artworkURL, c.reading.artworkURL);  // a browser's file:// cover is kept
        EXPECT_TRUE(t->controllable);
        // A paused session still gives a track, only with playing false, as the web-player address
        // row does.
        EXPECT_EQ(t->playing, c.reading.state == PlaybackState::playing);
    }
}

// Chromium's window shows only the tab in front: once the page was told by its window, its song
// stays known while the same session plays it.
TEST(BrowserTrackTest, APageStaysKnownWhileItsSessionPlaysTheSameSong) {
    // Index 4 is Chromium in the order of all().
    const MusicApp chromium = MusicApp::all()[4];
    const MediaPlayer player{"org.mpris.MediaPlayer2.chromium.instance7", "", "Chromium", 7};
    // The same bus name held by another process, 8 instead of 7. A remembered page must not pass
    // to it, so the name alone is not enough to recognise a session.
    MediaPlayer restarted = player;
    restarted.pid = 8;
    struct Step {
        const char* what;
        MediaPlayer player;
        MediaReading reading;
        QStringList windows;
        QString site;  // empty: no track
        QString artist;
    };
    const auto playing = PlaybackState::playing;
    const QStringList otherTab{"Other tab - Chromium"};
    // Each row builds on what the one before left behind, so rows can't be moved alone. "told
    // again" is there because the step with the other process gave no track. After "Next" the page
    // of "Song" is gone as well: one page is remembered, not a history. In the last rows the
    // window supplies "Band", which lasts while the session names no artist; once it names
    // "Other", the song counts as another.
    const Step steps[] = {
        {"told by its window", player, reading(playing, "Song", "Queen"), {"Song - YouTube Music - Chromium"},
         "YouTube Music", "Queen"},
        {"another tab in front", player, reading(playing, "Song", "Queen"), otherTab, "YouTube Music", "Queen"},
        {"paused there", player, reading(PlaybackState::paused, "Song", "Queen"), otherTab, "YouTube Music", "Queen"},
        {"another process under the name", restarted, reading(playing, "Song", "Queen"), otherTab, "", ""},
        {"told again", player, reading(playing, "Song", "Queen"), {"Song - YouTube Music - Chromium"}, "YouTube Music",
         "Queen"},
        {"the next song, not in front", player, reading(playing, "Next", "Queen"), otherTab, "", ""},
        {"the first song again is forgotten", player, reading(playing, "Song", "Queen"), otherTab, "", ""},
        {"the web player names the artist", player, reading(playing, "Tune"), {"Tune \u2022 Band - Chromium"}, "Spotify",
         "Band"},
        {"and keeps it", player, reading(playing, "Tune"), {}, "Spotify", "Band"},
        {"the same title by another artist is another song", player, reading(playing, "Tune", "Other"), {}, "", ""},
    };
    // Starts empty and is handed to each call by address, so browserTrack both reads it and
    // changes it.
    std::optional<now_playing::KnownPage> known;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto t = now_playing::browserTrack(chromium, step.player, step.reading, step.windows, &known);
        // An empty site in the row means that no track may come back; the artist of such a row is
        // never compared.
        ASSERT_EQ(t.has_value(), !step.site.isEmpty());
        if (!t) continue;
        EXPECT_EQ(rawValue(t->site), step.site);
        EXPECT_EQ(t->artist, step.artist);
        EXPECT_EQ(t->playing, step.reading.state == playing);
    }
}

// A film's file is refused even when an artist is named, as "Holiday.mp4" by "Studio" shows.
// Otherwise an artist is enough, with or without an address, and so is the address of a song file
// without an artist. A web stream needs somebody named.
TEST(PlayerTrackTest, TheDesktopsPlayersSongsButNoFilms) {
    struct Case {
        const char* what;
        QString artist, url;
        bool shown;
    };
    const Case cases[] = {
        {"a tagged song", "Debussy", "file:///music/clair.ogg", true},
        {"a song without an address", "Debussy", "", true},
        {"an untagged song file", "", "file:///music/Track%2001.flac", true},
        {"a film", "", "file:///films/Holiday.mkv", false},
        {"a film that names its maker", "Studio", "file:///films/Holiday.mp4", false},
        {"a stream that names nobody", "", "https://www.youtube.com/watch?v=1", false},
        {"nothing that names anybody", "", "", false},
    };
    const MusicApp audacious = MusicApp::player("Audacious", "audacious");
    const MediaPlayer player{"org.mpris.MediaPlayer2.audacious", "audacious", "Audacious", 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MediaReading r = reading(PlaybackState::playing, "Clair de Lune", c.artist, c.url);
        r.album = "Suite bergamasque";
        r.position = 12;
        r.duration = 300;
        const auto t = now_playing::playerTrack(audacious, player, r);
        ASSERT_EQ(t.has_value(), c.shown);
        if (!t) continue;
        EXPECT_EQ(t->app, audacious);
        // The track of Audacious carries appleMusic as its site, so the site doesn't tell which
        // application plays; the app and player fields do.
        EXPECT_EQ(t->site, MusicSite::appleMusic);
        EXPECT_EQ(t->title, "Clair de Lune");
        EXPECT_EQ(t->artist, c.artist);
        EXPECT_EQ(t->album, "Suite bergamasque");
        EXPECT_EQ(t->position, 12);
        EXPECT_EQ(t->duration, 300);
        EXPECT_EQ(t->artworkURL, r.artworkURL);
        // The address of the file helps to tell a song from a film but is not handed on as a page
        // or a link.
        EXPECT_TRUE(t->tabURL.isEmpty());
        EXPECT_TRUE(t->link.isEmpty());
        EXPECT_TRUE(t->controllable);
        EXPECT_EQ(t->player, player.id);
    }
    // Being stopped outweighs a complete title and artist, and below a missing title outweighs a
    // named artist.
    MediaReading stopped = reading(PlaybackState::stopped, "Clair de Lune", "Debussy");
    EXPECT_FALSE(now_playing::playerTrack(audacious, player, stopped));
    EXPECT_FALSE(now_playing::playerTrack(audacious, player, reading(PlaybackState::paused, "", "Debussy")));
}

TEST(ShownTextTest, LongTextsAreCutBetweenCharacters) {
    const QString family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, eight UTF-16 units
    // The limit is 300 characters as a reader counts them, then an ellipsis. 299 letters and the
    // family make 300 characters in 307 units, so the family stays whole and only "b" goes. 400
    // families are 3200 units; the early cut leaves 1200 / 8 = 150 of them.
    const std::pair<QString, QString> cases[] = {
        {"Song", "Song"},
        {QString(300, 'a'), QString(300, 'a')},
        {QString(301, 'a'), QString(300, 'a') + "\u2026"},
        {QString(299, 'a') + family + "b", QString(299, 'a') + family + "\u2026"},
        {family.repeated(400), family.repeated(150) + "\u2026"},  // the early cut at 1200 units
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(now_playing::shownText(in), out) << in.size();
}

// The parts of the path are joined by colons, while a leading language part such as "intl-de", the
// query and the fragment drop out. What isn't a page of the web player comes back exactly as it
// was given, not as an empty string.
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

// Unlike the conversion above, this one trims its input and answers nullopt for what it can't
// take. The kind is matched with its case and needs an identifier after it, so "spotify:Track:abc"
// and "spotify:track" fail. A playlist under a user's address becomes a URI that starts with
// "user", which is none of the kinds.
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

// The poll over fake players and windows: sandboxed browsers' windows, and the pages told from one
// poll to the next.
class PollTest : public ::testing::Test {
protected:
    // Players are kept in the order they were added, which a test relies on when it erases the
    // first.
    void add(const QString& bus, const QString& appID, const QString& name, qint64 pid, MediaReading reading) {
        players.running.push_back({MediaPlayer{"org.mpris.MediaPlayer2." + bus, appID, name, pid}, std::move(reading)});
    }
    // Each call is a full poll that may also change the known pages, so calling it twice is not
    // the same as calling it once. An empty string means no track.
    QString shown() {
        const auto t = now_playing::poll(players, &windows, &known);
        return t ? t->app.name + ": " + t->title : QString();
    }

    // The fake windows answer in two ways: titles by process id, appTitles by the application's
    // desktop identifier. GoogleTest makes a new fixture for each test, so the known pages start
    // empty.
    fakes::FakeMusicPlayers players;
    fakes::FakeRunningApps windows;
    now_playing::KnownPages known;
};

// A Flatpak's windows carry the sandbox's process ids, and GNOME Web's sessions belong to its
// sandboxed web process: their windows are the application's.
TEST_F(PollTest, ASandboxedBrowsersWindowsAreItsApplications) {
    // Both sessions are paused, so neither wins by playing; Chromium is expected first because it
    // comes before GNOME Web in all().
    add("chromium.instance2", "org.chromium.Chromium", "Chromium", 4242, reading(PlaybackState::paused, "Song", "Queen"));
    add("org.gnome.Epiphany.Sandboxed.instance-78", "", "epiphany", 32, reading(PlaybackState::paused, "Tune", "Band"));
    windows.titles[2] = {"Song - YouTube Music - Chromium"};  // the sandbox's own number for it
    EXPECT_EQ(shown(), "");
    // The key is the desktop entry the player itself names, which leads to the windows where the
    // process id 4242 finds none.
    windows.appTitles["org.chromium.Chromium"] = {"Song - YouTube Music - Chromium"};
    EXPECT_EQ(shown(), "Chromium: Song");
    // Removes Chromium, the first one added, so that GNOME Web's session can be the one shown.
    players.running.erase(players.running.begin());
    // This player named no desktop entry, so the identifier has to come from the application it
    // was recognised as.
    windows.appTitles["org.gnome.Epiphany"] = {"Tune - YouTube Music"};
    EXPECT_EQ(shown(), "GNOME Web: Tune");
    // A process with windows of its own is known by them, not by its application's others.
    windows.titles[32] = {"Elsewhere - GNOME Web"};
    // Without this the page told by the last poll would still be known for the same session and
    // song, and "Tune" would be shown whatever the windows say.
    known.clear();
    EXPECT_EQ(shown(), "");
}

TEST_F(PollTest, APageToldByItsWindowStaysToldUntilItsSessionEnds) {
    add("chromium.instance7", "chromium", "Chromium", 7, reading(PlaybackState::playing, "Song", "Queen"));
    windows.titles[7] = {"Song - YouTube Music - Chromium"};
    EXPECT_EQ(shown(), "Chromium: Song");
    windows.titles[7] = {"Other tab - Chromium"};
    EXPECT_EQ(shown(), "Chromium: Song");
    // The page is remembered once, not once for each poll that saw it.
    EXPECT_EQ(known.size(), 1u);
    // Kept so that the very same bus name, process and song can come back later.
    const auto session = players.running;
    players.running.clear();
    // This poll without the session is what drops its page. Had none run in between, the returning
    // session would look unchanged and its page would still count as known.
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(known.empty());
    players.running = session;  // the same name and song again: told afresh
    EXPECT_EQ(shown(), "");
}

// MusicApp::preferred() takes no arguments and asks the shared settings and the platform's
// services, so these tests need the platform fixture instead of passing fakes in.
class PreferredBrowserTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // A copy of the installed services, in which only the players are replaced before it is
        // installed again; the other services stay those of the base fixture.
        auto services = platform::services();
        services.musicPlayers = m_players;
        platform::install(services);
    }
    // Made with the fixture, so it exists before SetUp hands it over. The tests keep this pointer
    // to change the fake's answers after it is installed.
    std::shared_ptr<fakes::FakeMusicPlayers> m_players = std::make_shared<fakes::FakeMusicPlayers>();
};

// With nothing stored the answer is Chrome, but "System default" without a known browser gives
// none. A stored name is matched against the applications, then through the desktop's names; if
// neither leads to a browser, the default one decides. So "Chromium Web Browser" wins over a
// default of google-chrome, while "Text Editor" leads to no browser and falls back to Brave.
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
        {"System default", "firefox-esr", "Firefox"},
        {"System default", "org.gnome.Epiphany", "GNOME Web"},
        {"System default", "vlc", ""},
        {"System default", "", ""},
        // The desktop's names of the installed browsers, as the browser menu stores them.
        {"Firefox ESR", "", "Firefox"},
        {"Chromium Web Browser", "google-chrome", "Chromium"},
        {"Web", "", "GNOME Web"},
        {"Text Editor", "brave-browser", "Brave Browser"},
    };
    // Maps a name the desktop shows to the desktop identifiers behind it.
    m_players->named = {{"Firefox ESR", {"firefox-esr"}},
                        {"Chromium Web Browser", {"chromium"}},
                        {"Web", {"org.gnome.Epiphany"}},
                        {"Text Editor", {"org.gnome.TextEditor"}}};
    for (const auto& c : cases) {
        // A row without a setting has to remove the key: an absent value picks Chrome, whereas an
        // unknown stored one would go to the default browser.
        if (c.setting) Settings::shared().d().set("browser", *c.setting);
        else Settings::shared().d().remove("browser");
        m_players->defaultBrowser = c.defaultBrowser;
        const auto app = MusicApp::preferred();
        // An empty name stands for no browser at all.
        EXPECT_EQ(app ? app->name : QString(), c.expected) << c.setting.value_or("(none)").toStdString();
    }
}

TEST_F(PreferredBrowserTest, TheMusicApplicationIsNeverInstalled) {
    // Apple's identifier is listed as installed on purpose: music() must still answer no. Spotify
    // is found by one of its identifiers, and Chrome is absent from the list.
    m_players->installed = {"spotify", "com.apple.Music"};
    EXPECT_TRUE(MusicApp::spotify().isInstalled());
    EXPECT_FALSE(MusicApp::music().isInstalled());
    EXPECT_FALSE(MusicApp::all()[0].isInstalled());
}

}  // namespace
}  // namespace pellora
