// Playing records of the library: Spotify items in the Spotify application (a real MPRIS player
// on the session bus) or the web player (a recording workspace stands in for the browser), links
// in their handler, and the messages on the way.
#include "MusicFixture.h"

#include "core/Settings.h"

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

// The other fields keep their defaults. The name matters because the model builds its messages
// from it, so a test that passes none expects "Mix" in the text.
FavoritePlaylist record(FavoritePlaylist::Source source, const QString& value, const QString& name = "Mix") {
    FavoritePlaylist r;
    r.name = name;
    r.source = source;
    r.value = value;
    return r;
}

FavoritePlaylist spotify(const QString& value, const QString& name = "Mix") {
    return record(FavoritePlaylist::Source::spotify, value, name);
}

class RecordStartTest : public MusicTest {
protected:
    // An empty optional means no message is showing, which the tests tell apart from any text by
    // comparing with std::nullopt.
    std::optional<QString> message() { return model().message(); }
};

TEST_F(RecordStartTest, TheSpotifyApplicationOpensTheItemAndPlaysIt) {
    install("spotify");
    m_bus.spotify({{"status", "Paused"}, {"title", "Old"}});
    // The address carries everything that has to be dropped: surrounding whitespace, the "intl-de"
    // path segment and the "si" query. What reaches the player is the bare "spotify:track:abc".
    model().play(spotify(" https://open.spotify.com/intl-de/track/abc?si=1 \n", "Song A"));
    // This is checked before waitForPendingWork, so the loading message has to be set within
    // play() itself.
    EXPECT_EQ(message(), "Loading Song A\u2026");
    model().waitForPendingWork();
    EXPECT_EQ(m_bus.commands("spotify"), QStringList({"OpenUri spotify:track:abc"}));
    run(0.7);
    EXPECT_EQ(message(), "Playing Song A");
    ASSERT_TRUE(model().track());  // read again at once
    EXPECT_TRUE(model().track()->playing);
    run(3.0);
    EXPECT_EQ(message(), std::nullopt);
}

TEST_F(RecordStartTest, ASpotifyThatNeverPlaysIsTriedEightTimes) {
    install("spotify");
    m_bus.spotify({{"status", "Paused"}, {"title", "Old"}, {"openUriPlays", false}});
    model().play(spotify("spotify:album:xyz", "Album X"));
    model().waitForPendingWork();
    // Eight tries 1.7 apart end at 13.6. This run stops at 13.5, where the message must still be
    // the loading one, and the next 0.2 carries it to 13.7, just past the last try.
    run(8 * 1.7 - 0.1, 0.1);
    EXPECT_EQ(message(), "Loading Album X\u2026");
    run(0.2, 0.1);
    EXPECT_EQ(message(), "Couldn't start Album X in Spotify. Is the Spotify app signed in?");
    // The list constructor makes eight equal entries, so the comparison fails on a ninth try as
    // well as on a missing one.
    EXPECT_EQ(m_bus.commands("spotify"), QStringList(8, "OpenUri spotify:album:xyz"));
}

TEST_F(RecordStartTest, ASpotifyThatIsNotRunningIsStartedFirst) {
    // The desktop entry starts a player that comes up without a title.
    const QString script = m_xdg.path() + "/start-spotify";
    {
        // The inner scope closes the file before the script is started. Until then its text may
        // sit in the buffer, and Linux refuses to execute a file that is still open for writing.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nexec '%1' spotify '{\"identity\":\"Spotify\",\"desktopEntry\":\"spotify\"}'\n")
                    .arg(FAKE_MPRIS_PLAYER)
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    install("spotify", script);
    model().play(spotify("spotify:playlist:p1"));
    model().waitForPendingWork();
    auto* bus = QDBusConnection::sessionBus().interface();
    // The player is a real process that takes real time to claim its bus name, so this waits on
    // the bus itself instead of using run().
    ASSERT_TRUE(waitUntil([&] { return bus->isServiceRegistered("org.mpris.MediaPlayer2.spotify").value(); }, 10000));
    run(0.5);  // the next check finds it running
    EXPECT_TRUE(m_bus.commands("spotify").isEmpty());  // it is given time to settle
    // With the 0.5 before it this makes 3.2 in all: no command may have gone out at 0.5, and
    // exactly one must have by now.
    run(2.0 + 0.7);
    EXPECT_EQ(message(), "Playing Mix");
    EXPECT_EQ(m_bus.commands("spotify"), QStringList({"OpenUri spotify:playlist:p1"}));
    // It was started for this test: it goes with it.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.mpris.MediaPlayer2.spotify", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2", "Quit"));
    // The name has to be gone from the session bus before the test ends, or a later test would
    // find a Spotify already running.
    EXPECT_TRUE(waitUntil([&] { return !bus->isServiceRegistered("org.mpris.MediaPlayer2.spotify").value(); }));
}

class WebPlayerTest : public RecordStartTest {
protected:
    void SetUp() override {
        RecordStartTest::SetUp();
        // With this setting off, Spotify items go to a browser as web addresses instead of to the
        // application as OpenUri. Chrome is installed next and no browser is chosen, so the tests
        // that leave it so expect "Google Chrome".
        Settings::shared().d().set("spotifyInApp", false);
        install("google-chrome");
    }
};

TEST_F(WebPlayerTest, TheItemOpensInThePreferredBrowserAndItsPageIsPlayed) {
    model().play(spotify("https://open.spotify.com/playlist/p1"));
    EXPECT_EQ(message(), "Loading Mix\u2026");
    model().waitForPendingWork();
    ASSERT_EQ(m_workspace->calls.size(), 1u);
    EXPECT_EQ(m_workspace->calls[0].arguments,
              QStringList({"-a", "Google Chrome", "https://open.spotify.com/playlist/p1"}));

    // The browser shows the page, paused; another page plays elsewhere.
    m_bus.chrome("instance1", {{"status", "Playing"}, {"title", "Other"}, {"url", "https://open.spotify.com/track/t"}});
    // Only this instance has the address that was opened. The other one is also on
    // open.spotify.com and already playing, yet it must neither count as the item nor receive a
    // command.
    m_bus.chrome("instance2", {{"status", "Paused"}, {"title", "Mix"}, {"url", "https://open.spotify.com/playlist/p1"}});
    run(1.0);
    EXPECT_EQ(message(), "Playing Mix");
    EXPECT_EQ(m_bus.commands("chromium.instance2"), QStringList({"Play"}));
    EXPECT_TRUE(m_bus.commands("chromium.instance1").isEmpty());
}

// Browsers publish no address: the page opened is the session of that browser that appears, or
// changes its song, after the open, with the web player's title on its window.
TEST_F(WebPlayerTest, TheOpenedPageIsFoundByTheSessionThatAppearsWithTheWebPlayersWindow) {
    // Three sessions exist before the open, and each will miss one condition. This one has a web
    // player title but never changes; the video changes but has a YouTube title; the Brave one
    // changes and has the right title but belongs to the wrong browser.
    const QString old = m_bus.browser("Google Chrome", {{"status", "Paused"}, {"title", "Old"}, {"artist", "Someone"}});
    ProbeWindow oldWindow(m_bus.pid(old), "Old \u2022 Someone - Google Chrome");
    const QString video = m_bus.browser("Google Chrome", {{"status", "Paused"}, {"title", "Before"}});
    ProbeWindow videoWindow(m_bus.pid(video), "Before - YouTube - Google Chrome");
    const QString brave = m_bus.browser("Brave", {{"status", "Paused"}, {"title", "Elsewhere"}, {"artist", "X"}});
    ProbeWindow braveWindow(m_bus.pid(brave), "Elsewhere \u2022 X - Brave");

    // The open must come after the three sessions above are set up, since a session that appears
    // later in Chrome with such a title would count as the opened page.
    model().play(spotify("https://open.spotify.com/playlist/p1"));
    model().waitForPendingWork();
    // Another page changes its song, to an ordinary video; a page in another browser appears.
    m_bus.configure(video, {{"title", "Cats"}});
    videoWindow.setTitle("Cats - YouTube - Google Chrome");
    m_bus.configure(brave, {{"title", "Fresh"}});
    braveWindow.setTitle("Fresh \u2022 X - Brave");
    // Two sessions have changed by now and neither qualifies, so the model must go on waiting
    // rather than settle for the nearest match.
    run(2.0, 0.5);
    EXPECT_EQ(message(), "Loading Mix\u2026");

    // The opened page shows up in Chrome.
    const QString page = m_bus.browser("Google Chrome", {{"status", "Paused"}, {"title", "First Song"}, {"artist", "Band"}});
    // The window is tied to the session by process id. Its title joins the session's song and
    // artist with a bullet, the form the web player gives it.
    ProbeWindow pageWindow(m_bus.pid(page), "First Song \u2022 Band - Google Chrome");
    run(1.0, 0.5);
    EXPECT_EQ(message(), "Playing Mix");
    EXPECT_EQ(m_bus.commands(page), QStringList({"Play"}));
    for (const QString& other : {old, video, brave}) EXPECT_TRUE(m_bus.commands(other).isEmpty()) << other.toStdString();
}

// The browser setting holds the name the desktop shows; Firefox names its page's address.
TEST_F(WebPlayerTest, TheItemOpensInFirefoxAndItsPageIsFoundByItsAddress) {
    QFile entry(m_xdg.path() + "/data/applications/firefox-esr.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=/bin/true %u\nCategories=Network;WebBrowser;\n");
    // Closing writes out the buffered entry, which has to be on disk before play() looks for the
    // browser by name.
    entry.close();
    Settings::shared().d().set("browser", QString("Firefox ESR"));
    const QString other = m_bus.firefox({{"status", "Playing"}, {"title", "Other"}, {"url", "https://open.spotify.com/track/t"}});
    model().play(spotify("https://open.spotify.com/album/a1"));
    model().waitForPendingWork();
    ASSERT_EQ(m_workspace->calls.size(), 1u);
    // The setting says "Firefox ESR", but the opener is given "Firefox": the displayed name is
    // mapped to the browser it stands for.
    EXPECT_EQ(m_workspace->calls[0].arguments, QStringList({"-a", "Firefox", "https://open.spotify.com/album/a1"}));

    // The title is a song and not the record's name "Mix", so only the address can identify this
    // session.
    const QString page = m_bus.firefox({{"status", "Paused"}, {"title", "First Song"}, {"url", "https://open.spotify.com/album/a1"}});
    run(1.0);
    EXPECT_EQ(message(), "Playing Mix");
    EXPECT_EQ(m_bus.commands(page), QStringList({"Play"}));
    EXPECT_TRUE(m_bus.commands(other).isEmpty());
}

TEST_F(WebPlayerTest, APageThatNeverShowsUpIsLeftToTheUser) {
    Settings::shared().d().set("browser", QString("Vivaldi"));  // not installed: the default browser
    model().play(spotify("spotify:album:a"));
    model().waitForPendingWork();
    // The default browser is reached through browserOpens, not through a call with "-a" and a
    // name, so the fallback shows as an empty call list.
    EXPECT_TRUE(m_workspace->calls.empty());
    EXPECT_EQ(m_workspace->browserOpens, std::vector<QUrl>({QUrl("https://open.spotify.com/album/a")}));
    // The wait for a page lasts 15: at 14.9 it is still loading, and at 15.1 the user is told to
    // press play.
    run(14.9, 0.1);
    EXPECT_EQ(message(), "Loading Mix\u2026");
    run(0.2, 0.1);
    EXPECT_EQ(message(), "Opened Mix in Spotify; press play there");
    run(3.0, 0.1);
    EXPECT_EQ(message(), std::nullopt);
}

TEST_F(WebPlayerTest, AnOpenThatFailedSaysSo) {
    // Both ways of opening have to fail here. If only the named browser failed, the default one
    // would take the address and no failure would be reported.
    m_workspace->respond = [](const auto&) { return platform::ToolResult{1, {}, "Unable to find application"}; };
    m_workspace->browserFailure = "No browser takes web addresses.";
    model().play(spotify("spotify:track:t"));
    model().waitForPendingWork();
    EXPECT_EQ(message(), "Couldn't open Mix in a browser");
    EXPECT_EQ(m_workspace->browserOpens.size(), 1u);  // the default browser was asked too
    run(3.0);
    EXPECT_EQ(message(), std::nullopt);
}

TEST_F(WebPlayerTest, TheItemsAddressIsPercentEncoded) {
    // Each part after "spotify:" is encoded on its own, so a slash inside a part becomes %2F and
    // cannot add a path level, and "?" or "#" cannot start a query or fragment.
    const std::pair<QString, QString> cases[] = {
        {"spotify:track:a b#c", "https://open.spotify.com/track/a%20b%23c"},
        {"spotify:al/bum:x?y=1&z", "https://open.spotify.com/al%2Fbum/x%3Fy%3D1%26z"},
        {"spotify:track:\"q'", "https://open.spotify.com/track/%22q%27"},
    };
    for (const auto& [value, address] : cases) {
        // Calls pile up across the loop, so they are cleared to let the count of one and index 0
        // refer to the current case.
        m_workspace->calls.clear();
        model().play(spotify(value));
        model().waitForPendingWork();
        ASSERT_EQ(m_workspace->calls.size(), 1u) << value.toStdString();
        // value(2) gives an empty string when there are too few arguments, so a wrong call fails
        // the comparison instead of stopping the test run.
        EXPECT_EQ(m_workspace->calls[0].arguments.value(2), address);
    }
}

TEST_F(RecordStartTest, BadRecordsAreRefusedAndLinksGoToTheirHandler) {
    struct Case {
        FavoritePlaylist record;
        std::optional<QString> message;
    };
    // In this order: a record that says nothing leaves the message as it was.
    const Case cases[] = {
        {record(FavoritePlaylist::Source::link, " \n"), std::nullopt},
        {record(FavoritePlaylist::Source::link, "https://music.youtube.com/watch?v=1"), std::nullopt},
        {record(FavoritePlaylist::Source::appleMusic, "https://music.apple.com/x"),
         "Apple Music isn't supported. Use Spotify or YouTube Music links."},
        {spotify(" https://open.spotify.com/user/me/playlist/p "),
         "\"https://open.spotify.com/user/me/playlist/p\" is not a Spotify link"},
        {spotify("hello"), "\"hello\" is not a Spotify link"},
        {record(FavoritePlaylist::Source::link, "example"), "\"example\" is not a link"},
    };
    for (const auto& c : cases) {
        model().play(c.record);
        model().waitForPendingWork();
        EXPECT_EQ(message(), c.message) << c.record.value.toStdString();
        // The same 3.0 clears a "Playing" or "Couldn't open" message in the tests above, so a
        // refusal that timed out like those would be caught here.
        run(3.0);  // refusals stay until replaced
        EXPECT_EQ(message(), c.message) << c.record.value.toStdString();
    }
    // The count covers the whole loop: of the six records only the YouTube Music link reached the
    // opener, and it went without "-a" or a browser name.
    ASSERT_EQ(m_workspace->calls.size(), 1u);
    EXPECT_EQ(m_workspace->calls[0].arguments, QStringList({"https://music.youtube.com/watch?v=1"}));

    m_workspace->respond = [](const auto&) { return platform::ToolResult{1, {}, "xdg-open failed\n"}; };
    model().play(record(FavoritePlaylist::Source::link, "https://www.youtube.com/watch?v=2"));
    // The refusal of "example" is still showing when this starts, so the wait ends only once the
    // opener's error text has replaced it, without its trailing newline.
    EXPECT_TRUE(waitUntil([&] { return message() == "xdg-open failed"; }));  // said when the opener answers
}

}  // namespace
}  // namespace pellora::testing
