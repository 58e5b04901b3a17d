#pragma once

#include "Printers.h"
#include "ProbeWindow.h"

#include "dashboard/NowPlaying.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualScheduler.h"
#include "platform/linux/EwmhRunningApps.h"
#include "platform/linux/MprisPlayers.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <map>
#include <memory>

namespace pellora::testing {

// A PNG file's bytes, for covers.
inline QByteArray pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fake media players on the session bus, each its own process "org.mpris.MediaPlayer2.<name>";
// they end with the object.
class FakeMprisPlayers {
public:
    FakeMprisPlayers() = default;
    FakeMprisPlayers(const FakeMprisPlayers&) = delete;
    FakeMprisPlayers& operator=(const FakeMprisPlayers&) = delete;
    ~FakeMprisPlayers() {
        for (auto& [name, p] : m_players) end(*p);
    }

    // Starts a player and waits until it is on the bus; "{pid}" in the name becomes its process
    // id. Returns the name it took.
    QString start(const QString& name, const QJsonObject& settings) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(FAKE_MPRIS_PLAYER),
                 {name, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))});
        if (!p->waitForStarted(5000)) ADD_FAILURE() << name.toStdString();
        while (!p->canReadLine())
            if (!p->waitForReadyRead(10000)) {
                ADD_FAILURE() << name.toStdString() << " never got ready";
                return {};
            }
        QString taken = name;
        taken.replace("{pid}", QString::number(p->processId()));
        m_players[taken] = std::move(p);
        return taken;
    }
    // The Spotify application.
    void spotify(QJsonObject settings) {
        settings.insert("identity", "Spotify");
        settings.insert("desktopEntry", "spotify");
        start("spotify", settings);
    }
    // One media session of a browser as Chromium-family browsers publish it: named after the
    // browser's process, its product name as Identity and no DesktopEntry, a cover the browser
    // wrote to a temporary folder; the settings give the song as the title and no address.
    // Returns its name.
    QString browser(const QString& identity, QJsonObject settings) {
        settings.insert("identity", identity);
        if (!settings.contains("artUrl"))
            settings.insert("artUrl", "file:///tmp/.org.chromium.Chromium.WbQ9xH/cover.png");
        return start("chromium.instance{pid}", settings);
    }
    // A session that also names its desktop entry and its page's address, as some players do.
    void browser(const QString& instance, const QString& identity, const QString& desktopEntry, QJsonObject settings) {
        settings.insert("identity", identity);
        settings.insert("desktopEntry", desktopEntry);
        start("chromium." + instance, settings);
    }
    // A page's session as Firefox ESR publishes it: its entry and its own name, a name that isn't
    // its process's, the page's address and a cover Firefox wrote under its home. Returns its name.
    QString firefox(QJsonObject settings) {
        settings.insert("identity", "Mozilla firefox-esr");
        settings.insert("desktopEntry", "firefox-esr");
        if (!settings.contains("artUrl"))
            settings.insert("artUrl", "file:///home/user/.config/mozilla/firefox/firefox-mpris/4242_0.png");
        return start("firefox.instance_1_{pid}", settings);
    }
    void chrome(const QString& instance, const QJsonObject& settings) {
        browser(instance, "Google Chrome", "google-chrome", settings);
    }
    qint64 pid(const QString& name) const {
        const auto it = m_players.find(name);
        return it == m_players.end() ? 0 : it->second->processId();
    }

    void configure(const QString& name, const QJsonObject& changes) {
        control(name, "Configure", {QString::fromUtf8(QJsonDocument(changes).toJson(QJsonDocument::Compact))});
    }
    QStringList commands(const QString& name) { return control(name, "Commands").value(0).toStringList(); }
    int reads(const QString& name) { return control(name, "Reads").value(0).toInt(); }
    QStringList readers(const QString& name) { return control(name, "Readers").value(0).toStringList(); }
    void stop(const QString& name) {
        if (auto it = m_players.find(name); it != m_players.end()) {
            end(*it->second);
            m_players.erase(it);
        }
    }

private:
    static void end(QProcess& p) {
        p.closeWriteChannel();  // the player quits when its input closes
        if (!p.waitForFinished(3000)) p.kill(), p.waitForFinished(3000);
    }

    QVariantList control(QString name, const QString& method, const QVariantList& args = {}) {
        if (name.startsWith("org.mpris.MediaPlayer2.")) name = name.mid(23);
        auto m = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2." + name, "/org/mpris/MediaPlayer2",
                                                "dev.corvane.pellora.test.FakePlayer", method);
        m.setArguments(args);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments();
    }

    std::map<QString, std::unique_ptr<QProcess>> m_players;
};

// The now-playing model over the real MPRIS backend on the session bus, a recording workspace,
// the manual clock, and private XDG folders for the installed applications.
class MusicTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_xdg.isValid());
        m_players = std::make_shared<platform::linux_backend::MprisPlayers>();
        m_workspace = std::make_shared<fakes::FakeWorkspace>();
        auto services = platform::services();
        services.musicPlayers = m_players;
        services.runningApps = std::make_shared<platform::linux_backend::EwmhRunningApps>();
        services.workspace = m_workspace;
        platform::install(services);
        resetSharedInstances();
    }

    NowPlaying& model() { return NowPlaying::shared(); }

    // One poll, applied.
    void pollNow() {
        model().refresh();
        model().waitForPendingWork();
    }
    // Moves the clock in small steps, letting the background work of each step finish.
    void run(double seconds, double step = 0.05) {
        for (double t = 0; t < seconds - 1e-9; t += step) {
            m_clock->advanceSeconds(step);
            model().waitForPendingWork();
        }
    }

    // Installs an application entry ("spotify" …) in the private data folder; `exec` is what it
    // starts.
    void install(const QString& id, const QString& exec = "/bin/true") {
        const QString folder = m_xdg.path() + "/data/applications";
        QDir().mkpath(folder);
        QFile f(folder + "/" + id + ".desktop");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n").toUtf8());
    }

    QTemporaryDir m_xdg;
    ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_xdg.path() + "/data").toUtf8()};
    ScopedEnv m_dataDirs{"XDG_DATA_DIRS", (m_xdg.path() + "/none").toUtf8()};
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", (m_xdg.path() + "/config").toUtf8()};
    ScopedEnv m_configDirs{"XDG_CONFIG_DIRS", (m_xdg.path() + "/none").toUtf8()};
    fakes::ScopedManualScheduler m_clock;
    std::shared_ptr<platform::linux_backend::MprisPlayers> m_players;
    std::shared_ptr<fakes::FakeWorkspace> m_workspace;
    FakeMprisPlayers m_bus;
};

}  // namespace pellora::testing
