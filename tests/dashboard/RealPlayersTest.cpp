// What the desktop's own programs publish, read by the now-playing model as a user has them: a
// music player from Debian playing a song, and Firefox ESR and Chromium playing a page of the
// YouTube Music kind served here (an <audio> element with the page's media-session metadata).
// Each plays into a sound server of its own; a program that can't start here is skipped, saying
// why (under CI it fails).
#include "DesktopPrograms.h"
#include "MusicFixture.h"

#include "dashboard/DashboardHeader.h"
#include "dashboard/DashboardState.h"
#include "support/LocalHttpServer.h"
#include "support/SkipOrFail.h"

#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

using platform::PlaybackState;

// Browsers take long to start on a busy machine; nothing here waits that long unless they do.
constexpr int kStartMs = 150000;
constexpr int kStateMs = 60000;

const QByteArray kPage = R"(<!doctype html><html><head><meta charset="utf-8">
<title>Bohemian Rhapsody - YouTube Music</title></head><body><audio id="a" src="/song.ogg" loop></audio><script>
navigator.mediaSession.metadata = new MediaMetadata({title: 'Bohemian Rhapsody', artist: 'Queen',
  album: 'A Night at the Opera', artwork: [{src: '/cover.png', sizes: '64x64', type: 'image/png'}]});
document.getElementById('a').play();
</script></body></html>)";
// A web player's album page: it starts its song, then pauses it at once, so that its session is
// there, paused, waiting for a play.
const QByteArray kAlbumPage = R"(<!doctype html><html><head><meta charset="utf-8">
<title>Mix - Spotify</title></head><body><audio id="a" src="/song.ogg" loop></audio><script>
navigator.mediaSession.metadata = new MediaMetadata({title: 'Bohemian Rhapsody', artist: 'Queen'});
const a = document.getElementById('a');
a.addEventListener('playing', () => setTimeout(() => a.pause(), 500), {once: true});
a.play();
</script></body></html>)";
const QByteArray kOtherPage = "<!doctype html><html><head><title>Other tab</title></head><body>Nothing</body></html>";

// A song of `seconds` of a tone, tagged, made by FFmpeg.
QString makeSong(const QString& path, int seconds, const QString& title, const QString& artist, const QString& album) {
    QDir().mkpath(QFileInfo(path).path());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-loglevel", "error", "-y", "-f", "lavfi", "-i", QString("sine=frequency=440:duration=%1").arg(seconds),
                  "-metadata", "title=" + title, "-metadata", "artist=" + artist, "-metadata", "album=" + album, "-c:a",
                  "libvorbis", path});
    // Ten minutes of song take FFmpeg a minute and more on a busy machine.
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg: " << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    return path;
}

class RealPlayersTest : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        if (!m_sound.error().isEmpty()) SKIP_OR_FAIL_UNDER_CI() << m_sound.error().toStdString();
        m_song = makeSong(m_home.path() + "/song.ogg", 600, "Bohemian Rhapsody", "Queen", "A Night at the Opera");
        ASSERT_FALSE(m_song.isEmpty());
    }

    QProcessEnvironment environment() { return DesktopProgram::environment(m_home.path() + "/home", m_sound); }
    QString log(const QString& name) { return m_home.path() + "/" + name + ".log"; }

    // The local page of a YouTube Music song: on a host under "localhost" (every browser takes it
    // for this machine) whose name holds YouTube Music's, as a page's address there does.
    QUrl page(const QString& path = "/watch?v=rhapsody", const QString& host = "music.youtube.com") const {
        QUrl url = m_server.url(path);
        url.setHost(host + ".localhost");
        return url;
    }

    // Firefox ESR showing `url` in a fresh profile that plays pages without a click and asks
    // nothing on its first start.
    QStringList firefoxArguments(const QUrl& url) {
        const QString profile = m_home.path() + "/profile";
        QDir().mkpath(profile);
        QFile prefs(profile + "/user.js");
        EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
        for (const char* pref :
             {R"("media.autoplay.default", 0)", R"("browser.shell.checkDefaultBrowser", false)",
              R"("browser.aboutwelcome.enabled", false)", R"("startup.homepage_welcome_url", "")",
              R"("browser.startup.homepage_override.mstone", "ignore")",
              R"("datareporting.policy.dataSubmissionEnabled", false)",
              R"("toolkit.telemetry.reportingpolicy.firstRun", false)", R"("dom.security.https_first", false)",
              R"("browser.sessionstore.resume_from_crash", false)"})
            prefs.write(QByteArray("user_pref(") + pref + ");\n");
        return {"--no-remote", "--profile", profile, url.toString()};
    }

    // Waits for a player of `app` to appear on the bus; its name. Notes why when the program ended
    // before: it can't start here.
    QString waitForPlayer(const QString& app, const DesktopProgram& program) {
        QString found;
        waitUntil(
            [&] {
                for (const auto& p : m_players->players())
                    if (now_playing::appOf(p).name == app) found = p.id;
                return !found.isEmpty() || !program.running();
            },
            kStartMs);
        if (found.isEmpty() && !program.running()) m_cantStart = app + " can't start here. " + program.output();
        else if (found.isEmpty()) ADD_FAILURE() << app.toStdString() << " published no player. " << program.output().toStdString();
        return found;
    }
    // Polls until the model shows a track in this state.
    bool waitForTrack(const std::function<bool(const Track&)>& shown, int ms = kStateMs) {
        return waitUntil(
            [&] {
                pollNow();
                return model().track() && shown(*model().track());
            },
            ms);
    }
    bool waitForState(const QString& player, PlaybackState state) {
        return waitUntil(
            [&] {
                const auto r = m_players->read(player);
                return r && r->state == state;
            },
            kStateMs);
    }
    QString shownInHeader() {
        DashboardState state;
        DashboardHeader header(state, model());
        // The text as read: without the isolates that keep each field's direction its own.
        return header.titleLabel()->text().remove(QChar(0x2068)).remove(QChar(0x2069));
    }

    QTemporaryDir m_home;
    SoundServer m_sound;
    QString m_song;
    QString m_cantStart;
    LocalHttpServer m_server{[this](const HttpRequest& r) {
        if (r.target.startsWith("/watch")) return HttpResponse{200, "text/html; charset=utf-8", kPage};
        if (r.target.startsWith("/album/")) return HttpResponse{200, "text/html; charset=utf-8", kAlbumPage};
        if (r.target.startsWith("/other")) return HttpResponse{200, "text/html; charset=utf-8", kOtherPage};
        if (r.target == "/cover.png") return HttpResponse{200, "image/png", pngBytes(64, 64)};
        if (r.target == "/song.ogg") {
            QFile f(m_song);
            return HttpResponse{200, "audio/ogg", f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()};
        }
        return HttpResponse{404, "text/plain", "no such page"};
    }};
};

#define SKIP_WHEN_IT_CANT_START(id)                                      \
    if ((id).isEmpty()) {                                                \
        if (!m_cantStart.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << m_cantStart.toStdString(); \
        return;                                                          \
    }

TEST_F(RealPlayersTest, ADesktopPlayerPlayingASongIsShownAndTakesPlayPause) {
    const QString audacious = QStandardPaths::findExecutable("audacious");
    if (audacious.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "audacious isn't installed (scripts/packages-test.txt)";
    const QString song = makeSong(m_home.path() + "/music/Clair de Lune.ogg", 600, "Clair de Lune", "Debussy",
                                  "Suite bergamasque");
    // The player finds the album's cover beside the song.
    QFile cover(m_home.path() + "/music/cover.png");
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.write(pngBytes(32, 32));
    cover.close();

    DesktopProgram player(audacious, {"--headless", "--play", song}, environment(), log("audacious"));
    const QString id = waitForPlayer("Audacious", player);
    SKIP_WHEN_IT_CANT_START(id);
    ASSERT_TRUE(waitForTrack([](const Track& t) { return t.playing && t.artist == "Debussy"; }))
        << player.output().toStdString();
    const Track t = *model().track();
    EXPECT_EQ(t.app, MusicApp::player("Audacious", "audacious"));
    EXPECT_EQ(t.title, "Clair de Lune");
    EXPECT_EQ(t.artist, "Debussy");
    EXPECT_EQ(t.album, "Suite bergamasque");
    EXPECT_NEAR(t.duration, 600, 1);
    EXPECT_TRUE(t.controllable);
    EXPECT_TRUE(waitUntil([&] { return !model().artwork().isNull(); }, kStateMs));
    EXPECT_EQ(shownInHeader(), "Clair de Lune \u00b7 Debussy");

    model().playPause();
    EXPECT_FALSE(model().track()->playing);  // shown at once
    model().waitForPendingWork();
    EXPECT_TRUE(waitForState(id, PlaybackState::paused));
    EXPECT_TRUE(waitForTrack([](const Track& t) { return !t.playing; }));
    model().playPause();
    model().waitForPendingWork();
    EXPECT_TRUE(waitForState(id, PlaybackState::playing));
}

TEST_F(RealPlayersTest, FirefoxPlayingAYouTubeMusicPageIsShownAndItsPlayPausePausesIt) {
    const QString firefox = QStandardPaths::findExecutable("firefox-esr");
    if (firefox.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "firefox-esr isn't installed (scripts/packages-test.txt)";
    const QUrl url = page();
    DesktopProgram browser(firefox, firefoxArguments(url), environment(), log("firefox"));
    const QString id = waitForPlayer("Firefox", browser);
    SKIP_WHEN_IT_CANT_START(id);
    // Until the page's metadata reaches it, Firefox names the page by its title alone.
    ASSERT_TRUE(waitForTrack([](const Track& t) { return t.playing && t.artist == "Queen"; }))
        << browser.output().toStdString();
    const Track t = *model().track();
    EXPECT_EQ(t.app.name, "Firefox");
    EXPECT_EQ(t.site, MusicSite::youtubeMusic);
    EXPECT_EQ(t.title, "Bohemian Rhapsody");
    EXPECT_EQ(t.artist, "Queen");
    EXPECT_EQ(t.album, "A Night at the Opera");
    EXPECT_EQ(t.tabURL, url.toString());
    EXPECT_EQ(t.link, url.toString());
    EXPECT_EQ(t.player, id);
    // Firefox writes the page's cover to a file of its own, often after it named the song: the
    // polls that follow bring it.
    EXPECT_TRUE(waitUntil(
        [&] {
            pollNow();
            return !model().artwork().isNull();
        },
        kStateMs))
        << (model().track() ? model().track()->artworkURL.toStdString() : "no track");
    EXPECT_EQ(shownInHeader(), "Bohemian Rhapsody \u00b7 Queen");

    model().playPause();
    model().waitForPendingWork();
    EXPECT_TRUE(waitForState(id, PlaybackState::paused));
    EXPECT_TRUE(waitForTrack([](const Track& t) { return !t.playing && t.title == "Bohemian Rhapsody"; }));
}

// A record opened in the web player, with no browser chosen and Firefox the desktop's default, is
// found by its page's address in Firefox and played there. The web player itself can't be reached
// here, so Firefox shows a page of the same address on this machine, as the open would have.
TEST_F(RealPlayersTest, AWebPlayerRecordOpenedInFirefoxIsFoundAndPlayed) {
    const QString firefox = QStandardPaths::findExecutable("firefox-esr");
    if (firefox.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "firefox-esr isn't installed (scripts/packages-test.txt)";
    const QString album = "4aawyAB9vmqN3uQ7FjRGTy";
    FavoritePlaylist record;
    record.name = "Mix";
    record.source = FavoritePlaylist::Source::spotify;
    record.value = "https://open.spotify.com/album/" + album;
    model().play(record);
    model().waitForPendingWork();
    EXPECT_EQ(m_workspace->browserOpens, std::vector<QUrl>({QUrl(record.value)}));

    DesktopProgram browser(firefox, firefoxArguments(page("/album/" + album, "open.spotify.com")), environment(),
                           log("firefox"));
    const QString id = waitForPlayer("Firefox", browser);
    SKIP_WHEN_IT_CANT_START(id);
    ASSERT_TRUE(waitForState(id, PlaybackState::paused)) << browser.output().toStdString();
    run(1.0);
    EXPECT_EQ(model().message(), "Playing Mix");
    EXPECT_TRUE(waitForState(id, PlaybackState::playing));
}

// Chromium names no page: its window's title tells the page, and only for the tab in front.
TEST_F(RealPlayersTest, ChromiumsSongStaysShownWhileAnotherTabIsInFront) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "chromium isn't installed (scripts/packages-test.txt)";
    const QStringList options{"--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                              "--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--password-store=basic", "--autoplay-policy=no-user-gesture-required",
                              "--user-data-dir=" + m_home.path() + "/chromium"};
    DesktopProgram browser(chromium, options + QStringList{page().toString()}, environment(), log("chromium"));
    const QString id = waitForPlayer("Chromium", browser);
    SKIP_WHEN_IT_CANT_START(id);
    ASSERT_TRUE(waitForTrack([](const Track& t) { return t.playing && t.artist == "Queen"; }))
        << browser.output().toStdString();
    EXPECT_EQ(model().track()->app.name, "Chromium");
    EXPECT_EQ(model().track()->site, MusicSite::youtubeMusic);
    EXPECT_EQ(model().track()->title, "Bohemian Rhapsody");

    // A second start hands its page to the running browser, which opens it in a tab in front.
    qint64 pid = 0;
    for (const auto& p : m_players->players())
        if (p.id == id) pid = p.pid;
    platform::linux_backend::EwmhRunningApps windows;
    {
        DesktopProgram second(chromium, options + QStringList{page("/other").toString()}, environment(), log("second"));
        ASSERT_TRUE(waitUntil([&] { return windows.windowTitles(pid).contains("Other tab - Chromium"); }, kStateMs))
            << windows.windowTitles(pid).join(", ").toStdString();
    }
    ASSERT_FALSE(windows.windowTitles(pid).join("\n").contains("YouTube Music"));

    // The song plays on, and stays shown on every poll.
    const double before = model().track()->position;
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(500);
        pollNow();
        ASSERT_TRUE(model().track()) << "poll " << i;
        EXPECT_EQ(model().track()->title, "Bohemian Rhapsody");
        EXPECT_EQ(model().track()->artist, "Queen");
        EXPECT_EQ(model().track()->site, MusicSite::youtubeMusic);
        EXPECT_TRUE(model().track()->playing);
    }
    EXPECT_GT(model().track()->position, before);
    EXPECT_EQ(shownInHeader(), "Bohemian Rhapsody \u00b7 Queen");
}

}  // namespace
}  // namespace pellora::testing
