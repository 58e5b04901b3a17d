#include "platform/linux/MprisPlayers.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/InstalledApps.h"
#include "platform/linux/MprisPlayersOwner.h"
#include "platform/linux/ReadText.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>

#include <algorithm>

namespace pellora::platform::linux_backend {

namespace {

const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// A player that hangs costs a poll at most this much; after two such polls in a row it is left
// unasked for a while.
constexpr int kTimeoutMs = 1500;
constexpr auto kQuietFor = std::chrono::seconds(30);
// One slow answer is no reason to hide a player's track for that long; a player that keeps
// everyone waiting is.
constexpr int kTimeOutsBeforeQuiet = 2;

// "chromium.instance9" before "chromium.instance10".
bool naturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit()) ++ie;
            while (je < b.size() && b[je].isDigit()) ++je;
            while (i + 1 < ie && a[i] == u'0') ++i;
            while (j + 1 < je && b[j] == u'0') ++j;
            if (ie - i != je - j) return ie - i < je - j;
            if (const int c = QStringView(a).mid(i, ie - i).compare(QStringView(b).mid(j, je - j)); c != 0) return c < 0;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

QDBusMessage getAll(const QString& service, const QString& interface) {
    auto m = QDBusMessage::createMethodCall(service, kPath, kProperties, QStringLiteral("GetAll"));
    m << interface;
    return m;
}

QVariantMap mapOf(const QVariant& v) {
    if (v.userType() == qMetaTypeId<QDBusArgument>()) return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    if (v.userType() == qMetaTypeId<QDBusVariant>()) return mapOf(v.value<QDBusVariant>().variant());
    return v.toMap();
}

QVariantMap propertiesIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return mapOf(reply.arguments().first());
}

// A text, or a list of texts (xesam:artist) joined.
QString textOf(const QVariant& v) {
    // No more of a list than can show.
    const auto joined = [](const QStringList& list) { return list.mid(0, kReadCharacters).join(QStringLiteral(", ")); };
    if (v.userType() == qMetaTypeId<QDBusVariant>()) return textOf(v.value<QDBusVariant>().variant());
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        if (arg.currentType() == QDBusArgument::ArrayType) return joined(qdbus_cast<QStringList>(arg));
        return {};
    }
    if (v.userType() == QMetaType::QStringList) return joined(v.toStringList());
    if (v.userType() == QMetaType::QString) return v.toString();
    return {};
}

// A name or title a player gives, cut to what can be used.
QString nameOf(const QVariant& v) { return readText(textOf(v)); }

// Microseconds, however the player typed them, as seconds.
double secondsOf(const QVariant& v) {
    if (v.userType() == qMetaTypeId<QDBusVariant>()) return secondsOf(v.value<QDBusVariant>().variant());
    bool ok = false;
    const double micro = v.toDouble(&ok);
    return ok && micro > 0 ? micro / 1e6 : 0;
}

PlaybackState stateOf(const QString& status) {
    if (status == QLatin1String("Playing")) return PlaybackState::playing;
    if (status == QLatin1String("Paused")) return PlaybackState::paused;
    return PlaybackState::stopped;
}

}  // namespace

MprisPlayers::MprisPlayers() : m_ownConnection(QStringLiteral("pellora-mpris-%1").arg(quintptr(this))) {}

MprisPlayers::MprisPlayers(QDBusConnection bus) : m_bus(std::move(bus)) {}

MprisPlayers::~MprisPlayers() {
    if (!m_ownConnection.isEmpty()) QDBusConnection::disconnectFromBus(m_ownConnection);
}

QDBusConnection MprisPlayers::bus() {
    std::lock_guard lock(m_busMutex);
    if (!m_bus) m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_ownConnection);
    return *m_bus;
}

QString MprisPlayers::unavailableReason() {
    if (bus().isConnected()) return {};
    return QStringLiteral("Music players can't be seen: the session bus isn't available on this system.");
}

std::vector<MediaPlayer> MprisPlayers::players() {
    QDBusConnection bus = this->bus();
    if (!bus.isConnected()) return {};
    // Who a player is doesn't change while the same connection holds its name: only names with a
    // new owner (and ones that didn't answer, now and then) are asked, all at once. The owners
    // come from the bus itself, which answers at once even when a player hangs; those of the
    // names known already are asked together with the list, so a poll without newcomers costs a
    // single round trip here.
    auto ownerCall = [&](const QString& name) {
        auto m = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("GetNameOwner"));
        m << name;
        return bus.asyncCall(m, kTimeoutMs);
    };
    QStringList knownNames;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [name, known] : m_known) knownNames << name;
    }
    QDBusPendingCall list =
        bus.asyncCall(QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("ListNames")), kTimeoutMs);
    std::map<QString, QDBusPendingCall> owners;
    for (const QString& n : knownNames) owners.emplace(n, ownerCall(n));
    list.waitForFinished();
    const QDBusMessage reply = list.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    QStringList names;
    for (const QString& n : reply.arguments().first().toStringList())
        if (n.startsWith(kPrefix)) names << n;
    std::sort(names.begin(), names.end(), naturalLess);
    for (const QString& n : names)
        if (!owners.count(n)) owners.emplace(n, ownerCall(n));
    QStringList owner;
    for (const QString& n : names) {
        QDBusPendingCall& call = owners.at(n);
        call.waitForFinished();
        const QDBusMessage r = call.reply();
        owner << (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() ? r.arguments().first().toString() : QString());
    }
    const auto now = std::chrono::steady_clock::now();
    QStringList ask, askOwner;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_known.begin(); it != m_known.end();) {
            const auto at = names.indexOf(it->first);
            if (at >= 0 && owner[at] == it->second.owner) {
                ++it;
                continue;
            }
            m_silent.erase(it->first);
            it = m_known.erase(it);
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            const auto it = m_known.find(names[i]);
            if (it == m_known.end() || (!it->second.answered && now - it->second.askedAt >= kQuietFor)) {
                ask << names[i];
                askOwner << owner[i];
            }
        }
    }
    std::vector<std::pair<QDBusPendingCall, QDBusPendingCall>> asked;
    asked.reserve(ask.size());
    for (const QString& n : ask) {
        auto pid = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("GetConnectionUnixProcessID"));
        pid << n;
        asked.emplace_back(bus.asyncCall(getAll(n, kRoot), kTimeoutMs), bus.asyncCall(pid, kTimeoutMs));
    }
    std::vector<Known> learnt;
    for (qsizetype i = 0; i < ask.size(); ++i) {
        asked[i].first.waitForFinished();
        asked[i].second.waitForFinished();
        const QDBusMessage root = asked[i].first.reply(), owner = asked[i].second.reply();
        const QVariantMap p = propertiesIn(root);
        Known k;
        k.answered = root.type() == QDBusMessage::ReplyMessage;
        k.askedAt = now;
        k.player.id = ask[i];
        k.owner = askOwner[i];
        k.player.appName = nameOf(p.value(QStringLiteral("Identity")));
        if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty())
            k.player.pid = owner.arguments().first().toLongLong();
        QString appID = nameOf(p.value(QStringLiteral("DesktopEntry")));
        if (appID.endsWith(QLatin1String(".desktop"))) appID.chop(8);
        if (appID.isEmpty() && k.player.pid > 0) appID = appIDOf(k.player.pid);
        k.player.appID = appID;
        learnt.push_back(std::move(k));
    }

    std::lock_guard lock(m_mutex);
    for (auto& k : learnt) m_known[k.player.id] = std::move(k);
    std::vector<MediaPlayer> out;
    out.reserve(names.size());
    for (const QString& n : names)
        if (const auto it = m_known.find(n); it != m_known.end()) out.push_back(it->second.player);
    return out;
}

QString MprisPlayers::appIDOf(qint64 pid) {
    std::vector<DesktopEntry> entries;
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!m_entriesAt || now - *m_entriesAt > std::chrono::seconds(10)) {
            m_entries = desktopEntries();
            m_entriesAt = now;
        }
        entries = m_entries;
    }
    return appIDOfProcess(QStringLiteral("/proc/%1").arg(pid), entries);
}

bool MprisPlayers::quiet(const QString& player) {
    std::lock_guard lock(m_mutex);
    const auto it = m_silent.find(player);
    if (it == m_silent.end() || it->second.timeOuts < kTimeOutsBeforeQuiet) return false;
    if (std::chrono::steady_clock::now() < it->second.until) return true;
    m_silent.erase(it);
    return false;
}

void MprisPlayers::noteTimeOut(const QString& player) {
    std::lock_guard lock(m_mutex);
    Silence& s = m_silent[player];
    ++s.timeOuts;
    s.until = std::chrono::steady_clock::now() + kQuietFor;
}

void MprisPlayers::noteAnswer(const QString& player) {
    std::lock_guard lock(m_mutex);
    m_silent.erase(player);
}

std::vector<std::optional<MediaReading>> MprisPlayers::read(const QStringList& players) {
    QDBusConnection bus = this->bus();
    std::vector<std::optional<QDBusPendingCall>> asked;
    asked.reserve(players.size());
    for (const QString& player : players) {
        if (player.startsWith(kPrefix) && bus.isConnected() && !quiet(player))
            asked.emplace_back(bus.asyncCall(getAll(player, kPlayer), kTimeoutMs));
        else asked.emplace_back();
    }
    std::vector<std::optional<MediaReading>> out;
    out.reserve(players.size());
    for (qsizetype i = 0; i < players.size(); ++i) {
        auto& call = asked[i];
        out.emplace_back();
        if (!call) continue;
        call->waitForFinished();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
                noteTimeOut(players[i]);
            continue;
        }
        noteAnswer(players[i]);
        const QVariantMap p = propertiesIn(reply);
        const QVariantMap m = mapOf(p.value(QStringLiteral("Metadata")));
        MediaReading& r = out.back().emplace();
        r.state = stateOf(p.value(QStringLiteral("PlaybackStatus")).toString());
        r.title = nameOf(m.value(QStringLiteral("xesam:title")));
        r.artist = nameOf(m.value(QStringLiteral("xesam:artist")));
        r.album = nameOf(m.value(QStringLiteral("xesam:album")));
        r.position = secondsOf(p.value(QStringLiteral("Position")));
        r.duration = secondsOf(m.value(QStringLiteral("mpris:length")));
        r.artworkURL = textOf(m.value(QStringLiteral("mpris:artUrl")));
        r.url = textOf(m.value(QStringLiteral("xesam:url")));
    }
    return out;
}

std::optional<QString> MprisPlayers::call(const QString& player, const QString& method, const QVariantList& args) {
    if (!player.startsWith(kPrefix)) return QStringLiteral("There is no such player.");
    QDBusConnection bus = this->bus();
    if (!bus.isConnected()) return unavailableReason();
    auto m = QDBusMessage::createMethodCall(player, kPath, kPlayer, method);
    m.setArguments(args);
    const QDBusMessage reply = bus.call(m, QDBus::Block, kTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return std::nullopt;
    return reply.errorMessage();
}

std::optional<QString> MprisPlayers::send(const QString& player, PlayerCommand command) {
    switch (command) {
    case PlayerCommand::playPause: return call(player, QStringLiteral("PlayPause"), {});
    case PlayerCommand::play: return call(player, QStringLiteral("Play"), {});
    case PlayerCommand::previous: return call(player, QStringLiteral("Previous"), {});
    case PlayerCommand::next: return call(player, QStringLiteral("Next"), {});
    }
    return QString();
}

std::optional<QString> MprisPlayers::openURI(const QString& player, const QString& uri) {
    return call(player, QStringLiteral("OpenUri"), {uri});
}

bool MprisPlayers::isInstalled(const QStringList& appIDs) { return installedEntry(appIDs).has_value(); }

QIcon MprisPlayers::icon(const QStringList& appIDs) {
    const auto entry = installedEntry(appIDs);
    if (!entry || entry->icon.isEmpty()) return {};
    if (QDir::isAbsolutePath(entry->icon)) return QIcon(entry->icon);
    return QIcon::fromTheme(entry->icon);
}

std::optional<QString> MprisPlayers::launch(const QStringList& appIDs) {
    const auto entry = installedEntry(appIDs);
    if (!entry) return QStringLiteral("Unable to find application named '%1'").arg(appIDs.value(0));
    return launchApplication(entry->id);
}

QString MprisPlayers::defaultHandler(const QUrl& url) {
    if (url.scheme().isEmpty()) return {};
    return defaultApplication(QStringLiteral("x-scheme-handler/") + url.scheme().toLower());
}

QStringList MprisPlayers::appIDsNamed(const QString& name) {
    QStringList ids;
    if (name.isEmpty()) return ids;
    for (const auto& e : desktopEntries())
        if (e.name == name || e.plainName == name) ids << e.id;
    return ids;
}

}  // namespace pellora::platform::linux_backend
