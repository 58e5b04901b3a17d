#pragma once

// A session bus of the benchmark's own with fake MPRIS players on it (tests/fakes/mpris-player),
// and a connection to it; each ends with its object.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include <cstdlib>
#include <memory>
#include <vector>

namespace pellora::bench {

struct PrivateBus {
    QProcess daemon;
    QString address;
    std::vector<std::unique_ptr<QProcess>> players;

    PrivateBus() {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000)) std::abort();
        while (!daemon.canReadLine())
            if (!daemon.waitForReadyRead(5000)) std::abort();
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (auto& p : players) {
            p->closeWriteChannel();
            p->waitForFinished(3000);
        }
        daemon.terminate();
        daemon.waitForFinished(3000);
    }

    void start(const QString& name, const QJsonObject& settings) {
        auto p = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        p->setProcessEnvironment(env);
        p->start(FAKE_MPRIS_PLAYER, {name, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))});
        while (!p->canReadLine())
            if (!p->waitForReadyRead(10000)) std::abort();
        players.push_back(std::move(p));
    }
};

// A connection of its own to the bus, gone with the object.
struct Connection {
    QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection bus;
    explicit Connection(const QString& address) : bus(QDBusConnection::connectToBus(address, name)) {}
    ~Connection() { QDBusConnection::disconnectFromBus(name); }

    // Changes what a fake player says (its settings, as JSON), over its control interface; settings
    // of any size, where the player's command line takes 128 KiB at most.
    bool configure(const QString& player, const QJsonObject& settings) {
        auto m = QDBusMessage::createMethodCall(player, "/org/mpris/MediaPlayer2", "dev.corvane.pellora.test.FakePlayer",
                                                "Configure");
        m << QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
        return bus.call(m, QDBus::Block, 60000).type() == QDBusMessage::ReplyMessage;
    }
};

}  // namespace pellora::bench
