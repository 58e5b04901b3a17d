// A media player that publishes itself over MPRIS as "org.mpris.MediaPlayer2.<name>" and plays
// nothing: what it says it plays is set through its control interface, and it records every
// command it receives.
//
//   fake_mpris_player <name> [<settings as a JSON object>]
//
// "{pid}" in the name becomes the process's id, as browsers name their sessions
// ("chromium.instance{pid}").
// It prints "ready" once its name is on the bus and quits when its standard input, a pipe, closes
// or when it is asked to Quit.
// Settings (all optional): "identity", "desktopEntry" (the property is left out when it isn't
// set, as browsers leave it out), "status" ("Playing", "Paused", "Stopped"), "title", "artist" (a
// text or a list), "album", "length" and "position" (microseconds), "artUrl", "url",
// "openUriPlays" (true: OpenUri starts playing), "fail" (every command is refused with this
// message), "silent" (true: no call of the player's own interfaces is ever answered, as a player
// that hangs). Nothing is signalled: like browsers, it leaves Position unsignalled. The control interface dev.corvane.pellora.test.FakePlayer
// has Configure(s settings) to change them, Commands() -> as, the commands in order
// ("PlayPause", "Next", "OpenUri spotify:track:1" …), Reads() -> i, how often the Player
// interface's properties were asked for, and Readers() -> as, the connections (unique names) that
// asked for any of its properties.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kControl = QStringLiteral("dev.corvane.pellora.test.FakePlayer");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

class FakePlayer final : public QDBusVirtualObject {
public:
    explicit FakePlayer(QJsonObject settings) : m_settings(std::move(settings)) {}

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.mpris.MediaPlayer2\"><method name=\"Raise\"/><method name=\"Quit\"/>"
            "<property name=\"Identity\" type=\"s\" access=\"read\"/>"
            "<property name=\"DesktopEntry\" type=\"s\" access=\"read\"/></interface>"
            "<interface name=\"org.mpris.MediaPlayer2.Player\">"
            "<method name=\"PlayPause\"/><method name=\"Play\"/><method name=\"Pause\"/><method name=\"Stop\"/>"
            "<method name=\"Next\"/><method name=\"Previous\"/>"
            "<method name=\"OpenUri\"><arg name=\"Uri\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>"
            "<property name=\"Metadata\" type=\"a{sv}\" access=\"read\"/>"
            "<property name=\"Position\" type=\"x\" access=\"read\"/></interface>"
            "<interface name=\"dev.corvane.pellora.test.FakePlayer\">"
            "<method name=\"Configure\"><arg name=\"settings\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"Commands\"><arg type=\"as\" direction=\"out\"/></method>"
            "<method name=\"Reads\"><arg type=\"i\" direction=\"out\"/></method>"
            "<method name=\"Readers\"><arg type=\"as\" direction=\"out\"/></method></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        const QString interface = message.interface(), member = message.member();
        const QVariantList args = message.arguments();
        if (interface == kProperties && args.value(0).toString() == kPlayer) ++m_reads;
        if (interface == kProperties && !m_readers.contains(message.service())) m_readers << message.service();
        // A hung player: the caller waits for its own time-out. The commands are still recorded.
        if (interface != kControl && m_settings.value(QLatin1String("silent")).toBool()) {
            if (interface == kPlayer) m_commands << member;
            return true;
        }
        if (interface == kProperties && member == QLatin1String("GetAll")) {
            bus.send(message.createReply(QVariant::fromValue(properties(args.value(0).toString()))));
            return true;
        }
        if (interface == kProperties && member == QLatin1String("Get")) {
            const QVariantMap all = properties(args.value(0).toString());
            const QString name = args.value(1).toString();
            if (!all.contains(name))
                bus.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property")));
            else
                bus.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
            return true;
        }
        if (interface == kControl && member == QLatin1String("Configure")) {
            const QJsonObject changes = QJsonDocument::fromJson(args.value(0).toString().toUtf8()).object();
            for (auto it = changes.begin(); it != changes.end(); ++it) m_settings.insert(it.key(), it.value());
            bus.send(message.createReply());
            return true;
        }
        if (interface == kControl && member == QLatin1String("Commands")) {
            bus.send(message.createReply(m_commands));
            return true;
        }
        if (interface == kControl && member == QLatin1String("Reads")) {
            bus.send(message.createReply(m_reads));
            return true;
        }
        if (interface == kControl && member == QLatin1String("Readers")) {
            bus.send(message.createReply(m_readers));
            return true;
        }
        if (interface == kRoot && member == QLatin1String("Quit")) {
            bus.send(message.createReply());
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
            return true;
        }
        if (interface == kPlayer || interface == kRoot || interface.isEmpty()) {
            command(message, bus);
            return true;
        }
        return false;
    }

private:
    QString text(const char* key) const { return m_settings.value(QLatin1String(key)).toString(); }

    QVariantMap properties(const QString& interface) const {
        if (interface == kRoot)
        {
            QVariantMap root{{QStringLiteral("Identity"), text("identity")},
                             {QStringLiteral("CanQuit"), false},
                             {QStringLiteral("CanRaise"), false},
                             {QStringLiteral("HasTrackList"), false}};
            if (m_settings.contains(QLatin1String("desktopEntry")))
                root.insert(QStringLiteral("DesktopEntry"), text("desktopEntry"));
            return root;
        }
        if (interface != kPlayer) return {};
        QVariantMap metadata{{QStringLiteral("mpris:trackid"),
                              QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/Track/1")))}};
        const auto add = [&](const char* setting, const QString& key) {
            if (!text(setting).isEmpty()) metadata.insert(key, text(setting));
        };
        add("title", QStringLiteral("xesam:title"));
        add("album", QStringLiteral("xesam:album"));
        add("artUrl", QStringLiteral("mpris:artUrl"));
        add("url", QStringLiteral("xesam:url"));
        const QJsonValue artist = m_settings.value(QLatin1String("artist"));
        if (artist.isArray()) metadata.insert(QStringLiteral("xesam:artist"), artist.toVariant().toStringList());
        else if (artist.isString()) metadata.insert(QStringLiteral("xesam:artist"), QStringList{artist.toString()});
        if (m_settings.contains(QLatin1String("length")))
            metadata.insert(QStringLiteral("mpris:length"), qint64(m_settings.value(QLatin1String("length")).toDouble()));
        const QString status = text("status");
        return {{QStringLiteral("PlaybackStatus"), status.isEmpty() ? QStringLiteral("Stopped") : status},
                {QStringLiteral("Metadata"), metadata},
                {QStringLiteral("Position"), qint64(m_settings.value(QLatin1String("position")).toDouble())},
                {QStringLiteral("Rate"), 1.0},
                {QStringLiteral("CanControl"), true},
                {QStringLiteral("CanPlay"), true},
                {QStringLiteral("CanPause"), true},
                {QStringLiteral("CanGoNext"), true},
                {QStringLiteral("CanGoPrevious"), true}};
    }

    void command(const QDBusMessage& message, const QDBusConnection& bus) {
        const QString member = message.member();
        QString entry = member;
        if (member == QLatin1String("OpenUri")) entry += u' ' + message.arguments().value(0).toString();
        m_commands << entry;
        if (m_settings.contains(QLatin1String("fail"))) {
            bus.send(message.createErrorReply(QStringLiteral("dev.corvane.pellora.test.Refused"), text("fail")));
            return;
        }
        const QString status = text("status");
        if (member == QLatin1String("PlayPause"))
            m_settings.insert(QStringLiteral("status"), status == QLatin1String("Playing") ? "Paused" : "Playing");
        else if (member == QLatin1String("Play"))
            m_settings.insert(QStringLiteral("status"), "Playing");
        else if (member == QLatin1String("Pause"))
            m_settings.insert(QStringLiteral("status"), "Paused");
        else if (member == QLatin1String("Stop"))
            m_settings.insert(QStringLiteral("status"), "Stopped");
        else if (member == QLatin1String("OpenUri") && m_settings.value(QLatin1String("openUriPlays")).toBool(true))
            m_settings.insert(QStringLiteral("status"), "Playing");
        bus.send(message.createReply());
    }

    QJsonObject m_settings;
    QStringList m_commands;
    QStringList m_readers;
    int m_reads = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: fake_mpris_player <name> [<settings>]\n");
        return 2;
    }
    const QJsonObject settings = argc > 2 ? QJsonDocument::fromJson(QByteArray(argv[2])).object() : QJsonObject();
    FakePlayer player(settings);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player) ||
        !bus.registerService(kRoot + u'.' +
                             QString::fromLocal8Bit(argv[1]).replace(QLatin1String("{pid}"),
                                                                     QString::number(QCoreApplication::applicationPid())))) {
        std::fprintf(stderr, "fake_mpris_player: couldn't register on the session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // Started from a desktop entry it has no pipe and runs until it is killed.
    struct stat in {};
    std::unique_ptr<QSocketNotifier> input;
    if (::fstat(STDIN_FILENO, &in) == 0 && S_ISFIFO(in.st_mode)) {
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&] {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
        });
    }
    return app.exec();
}
