// The MPRIS backend itself: players on the session bus, their answers and refusals, and the
// applications behind them in the XDG folders.
#include "MusicFixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

using platform::PlaybackState;
using platform::PlayerCommand;

class MprisPlayersTest : public MusicTest {
protected:
    platform::MusicPlayers& players() { return *m_players; }

    void write(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(MprisPlayersTest, PlayersAreListedInOrderWithWhoTheyAre) {
    m_bus.start("chromium.instance10", {{"identity", "Google Chrome"}, {"desktopEntry", "google-chrome.desktop"}});
    m_bus.start("chromium.instance9", {{"identity", "Brave"}, {"desktopEntry", "brave-browser"}});
    m_bus.start("mystery", {});
    const std::vector<platform::MediaPlayer> expected{
        {"org.mpris.MediaPlayer2.chromium.instance9", "brave-browser", "Brave"},
        {"org.mpris.MediaPlayer2.chromium.instance10", "google-chrome", "Google Chrome"},
        {"org.mpris.MediaPlayer2.mystery", "", ""},
    };
    EXPECT_EQ(players().players(), expected);
    EXPECT_EQ(players().unavailableReason(), "");
}

TEST_F(MprisPlayersTest, AReadingIsWhatThePlayerSays) {
    m_bus.start("one", {{"status", "Paused"},
                        {"title", "T"},
                        {"artist", "Solo"},
                        {"length", 1500000.0},
                        {"position", 250000.0},
                        {"url", "https://music.youtube.com/watch?v=1"}});
    const auto r = players().read("org.mpris.MediaPlayer2.one");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (platform::MediaReading{PlaybackState::paused, "T", "Solo", "", 0.25, 1.5, "",
                                          "https://music.youtube.com/watch?v=1"}));
    m_bus.start("empty", {});
    EXPECT_EQ(players().read("org.mpris.MediaPlayer2.empty"), platform::MediaReading{});
    EXPECT_EQ(players().read("org.mpris.MediaPlayer2.nobody"), std::nullopt);
    EXPECT_EQ(players().read("org.freedesktop.DBus"), std::nullopt);  // no player
}

TEST_F(MprisPlayersTest, CommandsAndAddressesReachThePlayerOrComeBackRefused) {
    m_bus.start("one", {{"status", "Paused"}});
    EXPECT_EQ(players().send("org.mpris.MediaPlayer2.one", PlayerCommand::playPause), std::nullopt);
    EXPECT_EQ(players().send("org.mpris.MediaPlayer2.one", PlayerCommand::next), std::nullopt);
    EXPECT_EQ(players().send("org.mpris.MediaPlayer2.one", PlayerCommand::previous), std::nullopt);
    EXPECT_EQ(players().send("org.mpris.MediaPlayer2.one", PlayerCommand::play), std::nullopt);
    EXPECT_EQ(players().openURI("org.mpris.MediaPlayer2.one", "spotify:track:1"), std::nullopt);
    EXPECT_EQ(m_bus.commands("one"), QStringList({"PlayPause", "Next", "Previous", "Play", "OpenUri spotify:track:1"}));
    EXPECT_EQ(players().read("org.mpris.MediaPlayer2.one")->state, PlaybackState::playing);

    m_bus.configure("one", {{"fail", "Can't do that"}});
    EXPECT_EQ(players().send("org.mpris.MediaPlayer2.one", PlayerCommand::next), "Can't do that");
    EXPECT_EQ(players().openURI("org.mpris.MediaPlayer2.one", "x"), "Can't do that");
    EXPECT_TRUE(players().send("org.mpris.MediaPlayer2.gone", PlayerCommand::next).has_value());
}

TEST_F(MprisPlayersTest, ApplicationsAreFoundByAnyOfTheirDesktopIDs) {
    const QStringList spotify{"spotify", "com.spotify.Client"};
    EXPECT_FALSE(players().isInstalled(spotify));
    EXPECT_TRUE(players().icon(spotify).isNull());

    // The Flatpak's entry, with an icon file of its own.
    const QString icon = m_xdg.path() + "/spotify.png";
    QImage(16, 16, QImage::Format_ARGB32).save(icon);
    write(m_xdg.path() + "/data/applications/com.spotify.Client.desktop",
          ("[Desktop Entry]\nType=Application\nName=Spotify\nExec=/bin/true\nIcon=" + icon + "\n").toUtf8());
    EXPECT_TRUE(players().isInstalled(spotify));
    EXPECT_FALSE(players().icon(spotify).isNull());

    // A hidden entry is not an installed application.
    write(m_xdg.path() + "/data/applications/google-chrome.desktop",
          "[Desktop Entry]\nType=Application\nName=Google Chrome\nExec=/bin/true\nHidden=true\n");
    EXPECT_FALSE(players().isInstalled({"google-chrome"}));
    EXPECT_FALSE(players().isInstalled({"../data/applications/spotify"}));
}

TEST_F(MprisPlayersTest, TheDefaultBrowserComesFromTheMimeAppsLists) {
    install("google-chrome");
    install("chromium");
    const QUrl web("https://open.spotify.com/");
    EXPECT_EQ(players().defaultHandler(web), "");

    write(m_xdg.path() + "/data/applications/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https=chromium.desktop\n");
    EXPECT_EQ(players().defaultHandler(web), "chromium");

    // The user's own list comes first; an application listed there that isn't installed is passed.
    write(m_xdg.path() + "/config/mimeapps.list",
          "[Added Associations]\nx-scheme-handler/https=chromium.desktop\n"
          "[Default Applications]\ntext/html=chromium.desktop\nx-scheme-handler/https=firefox.desktop;google-chrome.desktop;\n");
    EXPECT_EQ(players().defaultHandler(web), "google-chrome");
    EXPECT_EQ(players().defaultHandler(QUrl("http://example.com")), "");
}

TEST_F(MprisPlayersTest, LaunchingStartsTheEntrysProgram) {
    const QString mark = m_xdg.path() + "/started";
    install("spotify", "/usr/bin/touch " + mark);
    EXPECT_EQ(players().launch({"com.spotify.Client", "spotify"}), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(mark); }));
    EXPECT_TRUE(players().launch({"vlc"}).has_value());
}

}  // namespace
}  // namespace pellora::testing
