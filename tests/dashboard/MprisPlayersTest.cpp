// The MPRIS backend itself: players on the session bus, their answers and refusals, and the
// applications behind them in the XDG folders.
#include "MusicFixture.h"

#include "platform/linux/MprisPlayersOwner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace pellora::platform {
void PrintTo(const MediaPlayer& p, std::ostream* os) {
    *os << p.id.toStdString() << " (" << p.appID.toStdString() << ", " << p.appName.toStdString() << ", " << p.pid << ")";
}
}  // namespace pellora::platform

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
    // A browser's session names no desktop entry: the program that holds its name tells it.
    install("chromium", QString(FAKE_MPRIS_PLAYER) + " %U");
    m_bus.start("chromium.instance10", {{"identity", "Google Chrome"}, {"desktopEntry", "google-chrome.desktop"}});
    const QString chromium = m_bus.browser("Chromium", {});
    m_bus.start("mystery", {{"identity", "Mystery"}, {"desktopEntry", ""}});
    m_bus.start("hung", {{"identity", "Hung"}, {"silent", true}});
    const auto listed = players().players();
    // Numbers in names are compared as numbers: instance10 before instance<pid>.
    const std::vector<platform::MediaPlayer> expected{
        {"org.mpris.MediaPlayer2.chromium.instance10", "google-chrome", "Google Chrome", m_bus.pid("chromium.instance10")},
        {"org.mpris.MediaPlayer2." + chromium, "chromium", "Chromium", m_bus.pid(chromium)},
        // One that never answers still has its process, so its program.
        {"org.mpris.MediaPlayer2.hung", "chromium", "", m_bus.pid("hung")},
        {"org.mpris.MediaPlayer2.mystery", "chromium", "Mystery", m_bus.pid("mystery")},
    };
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(players().unavailableReason(), "");

    // A name taken over by another player is asked again.
    m_bus.stop("mystery");
    m_bus.start("mystery", {{"identity", "Other"}, {"desktopEntry", "vlc"}});
    EXPECT_EQ(players().players().back(), (platform::MediaPlayer{"org.mpris.MediaPlayer2.mystery", "vlc", "Other", m_bus.pid("mystery")}));
}

TEST(ProcessAppTest, AProcessIsKnownByItsSandboxElseByItsProgram) {
    using platform::linux_backend::DesktopEntry;
    auto entry = [](const QString& id, const QString& exec) {
        DesktopEntry e;
        e.id = id;
        e.exec = exec;
        return e;
    };
    const std::vector<DesktopEntry> entries{
        entry("google-chrome", "/opt/google/chrome/google-chrome %U"),
        entry("chromium", "/usr/bin/chromium %U"),
        entry("brave_brave", "env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/brave %U"),
        entry("vlc", "/usr/bin/vlc --started-from-file %U"),
        entry("odd", "\"unclosed"),
    };
    struct Case {
        const char* what;
        QString exe, cgroup, flatpakInfo, expected;
    };
    const Case cases[] = {
        {"the same program", "/usr/bin/vlc", "", "", "vlc"},
        {"the binary beside the entry's wrapper", "/opt/google/chrome/chrome", "", "", "google-chrome"},
        {"a binary of the wrapper's name", "/usr/lib/chromium/chromium", "", "", "chromium"},
        {"replaced by an update while it runs", "/usr/lib/chromium/chromium (deleted)", "", "", "chromium"},
        {"no entry's program", "/usr/bin/mpv", "", "", ""},
        {"another program of a shared folder", "/usr/bin/chrome-helper", "", "", ""},
        {"a Flatpak's description", "/app/chromium/chromium", "0::/user.slice/app-flatpak-x-1.scope",
         "[Instance]\ninstance-id=1\n[Application]\nname=org.chromium.Chromium\n", "org.chromium.Chromium"},
        {"a Flatpak by its scope", "", "0::/user.slice/user@1000.service/app.slice/app-flatpak-com.brave.Browser-4242.scope\n",
         "", "com.brave.Browser"},
        {"a Snap by its scope", "/snap/brave/100/opt/brave.com/brave/brave",
         "0::/user.slice/user@1000.service/app.slice/snap.brave.brave-1b2c.scope\n", "", "brave_brave"},
        {"a Snap by its path", "/snap/chromium/2345/usr/lib/chromium-browser/chrome", "", "", "chromium_chromium"},
        {"nothing to read", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir proc;
        if (!c.exe.isEmpty()) QFile::link(c.exe, proc.path() + "/exe");
        auto write = [&](const QString& path, const QString& text) {
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        };
        if (!c.cgroup.isEmpty()) write(proc.path() + "/cgroup", c.cgroup);
        if (!c.flatpakInfo.isEmpty()) write(proc.path() + "/root/.flatpak-info", c.flatpakInfo);
        EXPECT_EQ(platform::linux_backend::appIDOfProcess(proc.path(), entries), c.expected);
    }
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

// One slow answer costs that read only; a player that lets two reads in a row time out is left
// unasked for a while, so it can't hold up every poll.
TEST_F(MprisPlayersTest, APlayerIsLeftOutOnlyAfterTwoTimeOutsInARow) {
    const QString name = "org.mpris.MediaPlayer2.slow";
    m_bus.start("slow", {{"status", "Playing"}, {"title", "T"}, {"silent", true}});
    EXPECT_EQ(players().read(name), std::nullopt);
    m_bus.configure("slow", {{"silent", false}});
    ASSERT_TRUE(players().read(name)) << "asked again after one time-out";

    m_bus.configure("slow", {{"silent", true}});
    EXPECT_EQ(players().read(name), std::nullopt);
    m_bus.configure("slow", {{"silent", false}});
    ASSERT_TRUE(players().read(name)) << "an answer in between starts the count again";

    m_bus.configure("slow", {{"silent", true}});
    EXPECT_EQ(players().read(name), std::nullopt);
    EXPECT_EQ(players().read(name), std::nullopt);
    const int reads = m_bus.reads("slow");
    m_bus.configure("slow", {{"silent", false}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(players().read(name), std::nullopt) << "left out after two in a row";
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(m_bus.reads("slow"), reads);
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

// A player may publish megabytes as its name, its title, its artists, and a page as its window's
// title: each is read as its first thousand characters (grapheme clusters), so nothing after
// costs more than a name of that length.
TEST_F(MprisPlayersTest, HugeNamesAndTitlesAreCutWhenRead) {
    const QString name = m_bus.start("chromium.instance{pid}", {{"status", "Playing"}, {"url", "https://music.youtube.com/watch?v=1"}});
    const QString huge(200'000, u'n');
    QString accented;  // "é" as a letter and a combining accent: two code units a character
    for (int i = 0; i < 100'000; ++i) accented += QStringLiteral("e\u0301");
    m_bus.configure(name, {{"identity", huge}, {"desktopEntry", huge}, {"title", accented}, {"album", huge},
                           {"artist", QJsonArray::fromStringList(QStringList(20'000, "Band"))}});

    const auto listed = players().players();
    ASSERT_EQ(listed.size(), 1u);
    // (Compared whole, printed by size: a failure must not print megabytes.)
    EXPECT_TRUE(listed[0].appName == huge.left(1000)) << listed[0].appName.size();
    EXPECT_LE(listed[0].appID.size(), 1000);
    const auto r = players().read("org.mpris.MediaPlayer2." + name);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->title == accented.left(2000)) << r->title.size();
    EXPECT_TRUE(r->album == huge.left(1000)) << r->album.size();
    EXPECT_EQ(r->artist.size(), 1000);
    EXPECT_TRUE(r->artist.startsWith("Band, Band"));

    ProbeWindow window(m_bus.pid(name), QString(100'000, u'w') + " - Chromium");
    platform::linux_backend::EwmhRunningApps windows;
    const QStringList titles = windows.windowTitles(m_bus.pid(name));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_TRUE(titles[0] == QString(1000, u'w')) << titles[0].size();

    // The dashboard's track, and the name of the player it names, are no longer.
    pollNow();
    ASSERT_TRUE(model().track());
    EXPECT_LE(model().track()->app.name.size(), 1000);
    EXPECT_LE(model().track()->title.size(), 2000);
}

// A name of ten megabytes: the player beside it is still listed and read, the name is shown cut,
// and its megabytes reach a connection of the players' own, never the one the rest of the program
// shares and waits on.
TEST_F(MprisPlayersTest, ATenMegabyteNameIsShownCutAndKeptOffTheSharedConnection) {
    m_bus.start("vlc", {{"identity", "VLC"}, {"status", "Playing"}, {"title", "Song"}, {"artist", "Band"}});
    m_bus.start("audacious", {{"identity", "Audacious"}, {"status", "Paused"}, {"title", "Other"}, {"artist", "Band"}});
    const QString huge(10'000'000, u'n');
    m_bus.configure("vlc", {{"identity", huge}});

    const auto listed = players().players();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].appName, "Audacious");
    EXPECT_TRUE(listed[1].appName == huge.left(1000)) << listed[1].appName.size();
    const auto readings = players().read(QStringList{listed[0].id, listed[1].id});
    ASSERT_TRUE(readings[0] && readings[1]);
    EXPECT_EQ(readings[0]->title, "Other");
    EXPECT_EQ(readings[1]->title, "Song");

    pollNow();
    ASSERT_TRUE(model().track());
    EXPECT_EQ(model().track()->title, "Song");
    EXPECT_LE(model().track()->app.name.size(), 1000);

    const QStringList readers = m_bus.readers("vlc");
    EXPECT_FALSE(readers.isEmpty());
    EXPECT_FALSE(readers.contains(QDBusConnection::sessionBus().baseService())) << readers.join(", ").toStdString();
}

}  // namespace
}  // namespace pellora::testing
