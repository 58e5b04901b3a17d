// What is playing, read from real MPRIS players on the session bus: which one is shown, what is
// published, and how often the players are asked.
#include "MusicFixture.h"

#include "core/Settings.h"
#include "dashboard/DashboardHeader.h"
#include "dashboard/DashboardState.h"
#include "support/LocalHttpServer.h"
#include "ui/Screens.h"

#include <QJsonArray>
#include <QLabel>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

const QString kYtm = "https://music.youtube.com/watch?v=";

QJsonObject playing(const QString& title, const QString& url = {}) {
    QJsonObject o{{"status", "Playing"}, {"title", title}};
    if (!url.isEmpty()) o.insert("url", url);
    return o;
}

QJsonObject paused(const QString& title, const QString& url = {}) {
    QJsonObject o = playing(title, url);
    o.insert("status", "Paused");
    return o;
}

QJsonObject by(QJsonObject song, const QString& artist) {
    song.insert("artist", artist);
    return song;
}

using NowPlayingTest = MusicTest;

TEST_F(NowPlayingTest, ThePollShowsTheBestRankedTrackInTheOrderOfTheApplications) {
    struct Player {
        QString bus, identity, desktopEntry;
        QJsonObject settings;
    };
    struct Case {
        const char* what;
        std::vector<Player> players;
        QString shown;  // empty: nothing
    };
    const Player spotifyPaused{"spotify", "Spotify", "spotify", paused("Paused song")};
    const Case cases[] = {
        {"a paused Spotify loses to a playing page",
         {spotifyPaused, {"chromium.instance1", "Google Chrome", "google-chrome", playing("Page song", kYtm + "1")}},
         "Page song"},
        {"Chrome comes before Brave whatever their bus names",
         {{"chromium.instance1", "Brave", "brave-browser", playing("Brave song", kYtm + "1")},
          {"chromium.instance2", "Google Chrome", "google-chrome", playing("Chrome song", kYtm + "2")}},
         "Chrome song"},
        {"one browser's sessions in their order",
         {{"chromium.instance10", "Google Chrome", "google-chrome", playing("Ten", kYtm + "10")},
          {"chromium.instance9", "Google Chrome", "google-chrome", playing("Nine", kYtm + "9")}},
         "Nine"},
        {"nothing plays: the first paused one",
         {{"chromium.instance1", "Google Chrome", "google-chrome", paused("Page song", kYtm + "1")}, spotifyPaused},
         "Paused song"},
        {"other sites and films are no music",
         {{"chromium.instance1", "Google Chrome", "google-chrome", playing("Video", "https://www.youtube.com/watch?v=1")},
          {"vlc", "VLC media player", "vlc", playing("Holiday", "file:///films/Holiday.mkv")}},
         ""},
        // As Firefox ESR publishes a page: its entry, its own name and the page's address.
        {"Firefox's page is known by its address",
         {{"firefox.instance_1_13", "Mozilla firefox-esr", "firefox-esr", playing("Fox song", kYtm + "5")}},
         "Fox song"},
        // As Audacious publishes a song: its entry, its name, the file's address.
        {"the desktop's player before the browsers",
         {{"chromium.instance1", "Google Chrome", "google-chrome", playing("Page song", kYtm + "1")},
          {"audacious", "Audacious", "audacious", playing("Clair de Lune", "file:///music/Clair%20de%20Lune.ogg")}},
         "Clair de Lune"},
        {"a paused player after a playing page",
         {spotifyPaused, {"audacious", "Audacious", "audacious", by(paused("Clair de Lune"), "Debussy")},
          {"firefox.instance_1_13", "Mozilla firefox-esr", "firefox-esr", playing("Fox song", kYtm + "5")}},
         "Fox song"},
        {"the players in their order, a film left out",
         {{"rhythmbox", "Rhythmbox", "org.gnome.Rhythmbox3", by(playing("Three"), "C")},
          {"elisa", "Elisa", "org.kde.elisa", by(playing("Two"), "B")},
          {"audacious", "Audacious", "audacious", by(paused("One"), "A")},
          {"celluloid", "Celluloid", "io.github.celluloid_player.Celluloid", playing("Film", "file:///f/Film.mkv")}},
         "Two"},
        {"a stopped Spotify gives nothing",
         {{"spotify", "Spotify", "spotify", QJsonObject{{"status", "Stopped"}, {"title", "Old"}}},
          {"chromium.instance1", "Chromium", "chromium", paused("Song", kYtm + "1")}},
         "Song"},
        {"a session without an address or a window of its page gives nothing",
         {{"chromium.instance1", "Chromium", "", playing("Song \u2022 Artist")}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMprisPlayers bus;
        for (const auto& p : c.players) {
            QJsonObject s = p.settings;
            s.insert("identity", p.identity);
            s.insert("desktopEntry", p.desktopEntry);
            bus.start(p.bus, s);
        }
        pollNow();
        EXPECT_EQ(model().track() ? model().track()->title : QString(), c.shown);
    }
}

// What Chromium-family browsers publish: the song alone, no address, a cover file; the page shows
// in the title of the browser's window.
TEST_F(NowPlayingTest, ABrowsersSessionIsKnownByTheTitleOfItsWindow) {
    const QString cover = "file://" + m_xdg.path() + "/.org.chromium.Chromium.abc/cover.png";
    const QString chromium = m_bus.browser("Chromium", {{"status", "Playing"},
                                                        {"title", "Bohemian Rhapsody"},
                                                        {"artist", "Queen"},
                                                        {"album", "A Night at the Opera"},
                                                        {"artUrl", cover}});
    // While the window shows an ordinary YouTube video: no music page.
    ProbeWindow window(m_bus.pid(chromium), "Bohemian Rhapsody - YouTube - Chromium");
    pollNow();
    EXPECT_FALSE(model().track());

    window.setTitle("Bohemian Rhapsody - YouTube Music - Chromium");
    pollNow();
    ASSERT_TRUE(model().track());
    EXPECT_EQ(model().track()->app.name, "Chromium");
    EXPECT_EQ(model().track()->site, MusicSite::youtubeMusic);
    EXPECT_EQ(model().track()->title, "Bohemian Rhapsody");
    EXPECT_EQ(model().track()->artist, "Queen");
    EXPECT_EQ(model().track()->artworkURL, cover);
    EXPECT_TRUE(model().track()->controllable);

    // Another tab in front: the session plays the same song, which stays known.
    window.setTitle("Downloads - Chromium");
    pollNow();
    ASSERT_TRUE(model().track());
    EXPECT_EQ(model().track()->site, MusicSite::youtubeMusic);
    EXPECT_EQ(model().track()->title, "Bohemian Rhapsody");

    // A bulleted video title is never taken for the Spotify web player.
    const QString lofi = "lofi hip hop radio \u2022 beats to relax";
    m_bus.configure(chromium, {{"title", lofi}, {"artist", "Lofi Girl"}});
    window.setTitle(lofi + " - YouTube - Chromium");
    pollNow();
    EXPECT_FALSE(model().track());

    // The web player's window names the song and the artist; Brave calls itself "Brave".
    const QString brave = m_bus.browser("Brave", {{"status", "Playing"}, {"title", "Song"}, {"artist", "Artist"}});
    ProbeWindow braveWindow(m_bus.pid(brave), "Song \u2022 Artist - Brave");
    pollNow();
    ASSERT_TRUE(model().track());
    EXPECT_EQ(model().track()->app.name, "Brave Browser");
    EXPECT_EQ(model().track()->site, MusicSite::spotify);
    EXPECT_EQ(model().track()->title, "Song");
}

// A Flatpak's windows carry the sandbox's process ids: its windows are found by its application.
TEST_F(NowPlayingTest, ASandboxedBrowsersWindowsAreFoundByItsApplication) {
    install("org.chromium.Chromium", QString(FAKE_MPRIS_PLAYER) + " %U");  // the program holding the name
    const QString chromium = m_bus.browser("Chromium", {{"status", "Playing"}, {"title", "Song"}, {"artist", "Band"}});
    const qint64 sandboxed = 2;  // the browser's own number for itself
    ProbeWindow other(sandboxed, "Song - YouTube Music - Chromium", {"vlc", "vlc"});
    pollNow();
    EXPECT_FALSE(model().track());
    ProbeWindow window(sandboxed, "Song - YouTube Music - Chromium", {"chromium-browser", "Chromium-browser"});
    pollNow();
    ASSERT_TRUE(model().track());
    EXPECT_EQ(model().track()->app.name, "Chromium");
    EXPECT_EQ(model().track()->site, MusicSite::youtubeMusic);
    EXPECT_EQ(model().track()->player, "org.mpris.MediaPlayer2." + chromium);
}

TEST_F(NowPlayingTest, APlayingSpotifyLeavesTheBrowsersUnasked) {
    m_bus.spotify(playing("Song", "https://open.spotify.com/track/abc"));
    m_bus.chrome("instance1", playing("Page", kYtm + "1"));
    pollNow();
    ASSERT_TRUE(model().track());
    EXPECT_EQ(model().track()->app, MusicApp::spotify());
    EXPECT_GE(m_bus.reads("spotify"), 1);
    EXPECT_EQ(m_bus.reads("chromium.instance1"), 0);
}

TEST_F(NowPlayingTest, TheSpotifyApplicationsTrackComesFromItsMetadata) {
    m_bus.spotify({{"status", "Playing"},
                   {"title", "Song"},
                   {"artist", QJsonArray::fromStringList({"One", "Two"})},
                   {"album", "Album"},
                   {"length", 215000000.0},
                   {"position", 42500000.0},
                   {"artUrl", "https://i.scdn.co/image/c"},
                   {"url", "https://open.spotify.com/track/abc"}});
    pollNow();
    Track expected{.app = MusicApp::spotify(),
                   .site = MusicSite::spotify,
                   .title = "Song",
                   .artist = "One, Two",
                   .album = "Album",
                   .playing = true,
                   .position = 42.5,
                   .duration = 215,
                   .artworkURL = "https://i.scdn.co/image/c",
                   .tabURL = "",
                   .controllable = true,
                   .link = "https://open.spotify.com/track/abc",
                   .player = "org.mpris.MediaPlayer2.spotify"};
    EXPECT_EQ(model().track(), expected);
}

TEST_F(NowPlayingTest, EveryDifferentReadingIsPublishedAndEqualOnesAreNot) {
    m_bus.spotify(playing("Song"));
    QSignalSpy changes(&model(), &NowPlaying::trackChanged);
    QSignalSpy polls(&model(), &NowPlaying::polled);
    pollNow();
    const auto firstPoll = model().polledAt();
    m_clock->advanceSeconds(1);
    pollNow();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(polls.count(), 2);
    EXPECT_EQ(model().polledAt() - firstPoll, std::chrono::seconds(1));

    m_bus.configure("spotify", {{"position", 3000000.0}});  // the position moved: a change
    pollNow();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(model().track()->position, 3);

    m_bus.stop("spotify");
    pollNow();
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(model().track());
}

TEST_F(NowPlayingTest, TheCoverLoadsOncePerTrackAndALateOneForAnOldTrackIsDropped) {
    LocalHttpServer server([](const HttpRequest& r) {
        const bool slow = r.target.startsWith("/slow");
        return HttpResponse{200, "image/png", pngBytes(slow ? 2 : 3, slow ? 2 : 3), slow ? 400 : 0};
    });
    m_bus.spotify({{"status", "Playing"}, {"title", "One"}, {"artUrl", server.url("/one").toString()}});
    pollNow();
    ASSERT_TRUE(waitUntil([&] { return !model().artwork().isNull(); }));
    m_bus.configure("spotify", {{"position", 5000000.0}});
    pollNow();
    EXPECT_FALSE(model().artwork().isNull());  // the same track keeps its cover
    EXPECT_EQ(server.requests().size(), 1u);

    // The next track's cover is slow; the one after it arrives first and stays.
    m_bus.configure("spotify", {{"title", "Two"}, {"artUrl", server.url("/slow").toString()}});
    pollNow();
    EXPECT_TRUE(model().artwork().isNull());
    m_bus.configure("spotify", {{"title", "Three"}, {"artUrl", server.url("/three").toString()}});
    pollNow();
    ASSERT_TRUE(waitUntil([&] { return !model().artwork().isNull(); }));
    QTest::qWait(600);  // the slow answer came meanwhile
    EXPECT_EQ(model().artwork().width(), 3);

    // A cover that is no web address isn't read.
    m_bus.configure("spotify", {{"title", "Four"}, {"artUrl", "file:///etc/hostname"}});
    pollNow();
    EXPECT_TRUE(model().artwork().isNull());
}

// Firefox names a page's song at once and its cover only once it has fetched the image and
// written it to a file: a poll in between must not leave the song coverless for good.
TEST_F(NowPlayingTest, ACoverPublishedAfterItsSongIsShown) {
    QTemporaryDir folder;
    QFile cover(folder.filePath("cover.png"));
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.write(pngBytes(4, 4));
    cover.close();
    const QString page = m_bus.firefox(
        {{"status", "Playing"}, {"title", "Song"}, {"album", "Album"}, {"artUrl", ""}, {"url", "https://music.youtube.com/watch?v=s"}});
    pollNow();
    ASSERT_TRUE(model().track());
    EXPECT_TRUE(model().artwork().isNull());

    m_bus.configure(page, {{"artUrl", QUrl::fromLocalFile(cover.fileName()).toString()}});
    pollNow();
    ASSERT_TRUE(waitUntil([&] { return !model().artwork().isNull(); }));
    EXPECT_EQ(model().artwork().width(), 4);
}

TEST_F(NowPlayingTest, PollingFollowsWhatTheUserSees) {
    model().poll(1.0);
    model().poll(1.0);
    EXPECT_EQ(model().refreshCount(), 1);
    m_clock->advanceSeconds(3);
    EXPECT_EQ(model().refreshCount(), 4);

    // The record peeks only beside a notch: without one, idling polls nothing for it.
    Settings::shared().d().set("notchPeek", true);
    model().idle();
    EXPECT_EQ(model().pollInterval(), std::nullopt);
    screens::setSource([] {
        return std::vector<ScreenInfo>{ScreenInfo{QRectF(0, 0, 1512, 982), QRectF(0, 32, 1512, 950), 32,
                                                  QRectF(0, 0, 660, 32), QRectF(852, 0, 660, 32), true}};
    });
    const int before = model().refreshCount();
    model().idle();
    EXPECT_EQ(model().pollInterval(), 3.0);
    EXPECT_EQ(model().refreshCount(), before + 1);  // a new interval polls at once
    m_clock->advanceSeconds(3);
    EXPECT_EQ(model().refreshCount(), before + 2);

    m_bus.spotify(playing("Song"));
    model().waitForPendingWork();
    pollNow();
    Settings::shared().d().set("notchPeek", false);
    model().idle();
    EXPECT_EQ(model().pollInterval(), std::nullopt);
    const int stopped = model().refreshCount();
    m_clock->advanceSeconds(30);
    EXPECT_EQ(model().refreshCount(), stopped);
    ASSERT_TRUE(model().track());  // what was shown stays
    EXPECT_EQ(model().track()->title, "Song");
}

TEST_F(NowPlayingTest, TheTransportGoesToThePlayerOfTheTrack) {
    m_bus.chrome("instance1", paused("A", kYtm + "1"));
    m_bus.chrome("instance2", playing("B", kYtm + "2"));
    pollNow();
    ASSERT_EQ(model().track()->title, "B");

    model().playPause();
    EXPECT_FALSE(model().track()->playing);  // shown at once
    model().step(NowPlaying::TrackStep::next);
    model().step(NowPlaying::TrackStep::previous);
    model().waitForPendingWork();
    EXPECT_EQ(m_bus.commands("chromium.instance2"), QStringList({"PlayPause", "Next", "Previous"}));
    EXPECT_TRUE(m_bus.commands("chromium.instance1").isEmpty());
    EXPECT_EQ(model().message(), std::nullopt);

    // A quarter of a second later the player is read again.
    const int before = model().refreshCount();
    run(0.25);
    EXPECT_GT(model().refreshCount(), before);
    EXPECT_FALSE(model().track()->playing);

    // The page's session is gone: the browser's other music session takes the command.
    m_bus.stop("chromium.instance2");
    model().step(NowPlaying::TrackStep::next);
    model().waitForPendingWork();
    EXPECT_EQ(m_bus.commands("chromium.instance1"), QStringList({"Next"}));
}

TEST_F(NowPlayingTest, ARefusedCommandSaysWhyForThreeSeconds) {
    // An empty refusal: the player quits before the command.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {"Not allowed right now", "Not allowed right now"},
        {"", "Couldn't control the player"},
        {std::nullopt, "Couldn't control the player"},
    };
    m_bus.spotify(playing("Song"));
    pollNow();
    for (const auto& [refusal, shown] : cases) {
        SCOPED_TRACE(shown.toStdString());
        if (refusal) m_bus.configure("spotify", {{"fail", *refusal}});
        else m_bus.stop("spotify");
        model().step(NowPlaying::TrackStep::next);
        model().waitForPendingWork();
        EXPECT_EQ(model().message(), shown);
        run(2.9);
        EXPECT_EQ(model().message(), shown);
        run(0.15);
        EXPECT_EQ(model().message(), std::nullopt);
    }
}

TEST_F(NowPlayingTest, AHugeTitleChangingEveryPollDoesntStallTheScreen) {
    DashboardState state;
    DashboardHeader header(state, model());
    header.resize(400, 40);
    header.show();
    m_bus.spotify(playing("Song"));
    QStringList artists;
    for (int i = 0; i < 10000; ++i) artists << QString("Artist %1").arg(i);

    for (int round = 0; round < 3; ++round) {
        m_bus.configure("spotify", {{"title", QString(1000000, QChar('a' + round))},
                                    {"artist", QJsonArray::fromStringList(artists)}});
        QSignalSpy polls(&model(), &NowPlaying::polled);
        model().refresh();
        // A megabyte over the bus takes a sanitizer build on a busy machine many seconds.
        ASSERT_TRUE(waitUntil([&] { return polls.count() == 1; }, 120000));
        ASSERT_TRUE(model().track());
        // Compared by size first: a failure mustn't print a megabyte.
        ASSERT_EQ(model().track()->title.size(), 301);
        EXPECT_EQ(model().track()->title, QString(300, QChar('a' + round)) + "\u2026");
        EXPECT_TRUE(model().track()->artist.startsWith("Artist 0, Artist 1, "));
        EXPECT_LE(model().track()->artist.size(), 301);
        // What reaches the screen is the cut text: the whole of it in a label took seconds to lay out.
        for (const QLabel* label : header.findChildren<QLabel*>()) {
            // Each field within its isolate (two characters).
            EXPECT_LE(label->text().size(), 2 * (301 + 2) + 3);
            EXPECT_LE(label->toolTip().size(), 3 * (301 + 2) + 6);
        }
    }
}

TEST_F(NowPlayingTest, AHungPlayerNeitherPilesUpPollsNorHoldsUpCommands) {
    m_bus.spotify(paused("Song"));
    pollNow();
    ASSERT_TRUE(model().track());
    const int readsBefore = m_bus.reads("spotify");

    // A Chromium session that never answers: each poll that asks it waits for the time-out.
    install("chromium", QString(FAKE_MPRIS_PLAYER) + " %U");
    const QString hung = m_bus.browser("Chromium", {{"silent", true}});
    model().poll(1.0);  // polls at once
    // The command is sent only once the poll waits on the hung player, so it meets the poll.
    ASSERT_TRUE(waitUntil([&] { return m_bus.reads(hung) > 0; }, 5000));
    m_clock->advanceSeconds(4);  // four more ticks while the first poll waits

    QElapsedTimer clock;
    clock.start();
    model().step(NowPlaying::TrackStep::next);
    EXPECT_TRUE(waitUntil([&] { return m_bus.commands("spotify").contains("Next"); }, 5000));
    EXPECT_LT(clock.elapsed(), 2000);

    // One poll ran, one waited; the other ticks were dropped.
    model().waitForPendingWork();
    EXPECT_EQ(m_bus.reads("spotify") - readsBefore, 2);
    EXPECT_EQ(model().message(), std::nullopt);
}

}  // namespace
}  // namespace pellora::testing
