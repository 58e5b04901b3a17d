#include "platform/linux/FreedesktopFileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace pellora::platform::linux_backend {

namespace {

// Long enough for a file manager that the bus starts on demand.
constexpr int kCallTimeoutMs = 10000;

// The bus name Thunar's own interface goes by.
const QString kThunar = QStringLiteral("org.xfce.FileManager");

void report(const FileManager::Done& done, bool shown) {
    if (!done) return;
    // Always later, as the interface promises, also when the answer is known at once.
    QTimer::singleShot(0, [done, shown] { done(shown); });
}

void openFolder(const std::shared_ptr<Workspace>& workspace, const QString& folder, const FileManager::Done& done) {
    if (!workspace) return report(done, false);
    // xdg-open may take a moment to say it failed: the main thread does not wait for it.
    workspace->openLater({folder}, [done](const ToolResult& result) {
        if (done) done(result.status == 0);
    });
}

// Sends `call` and hands its answer (or its error) to `then`, later, on the main thread.
void send(QDBusConnection bus, const QDBusMessage& call, std::function<void(const QDBusMessage&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         then(w->reply());
                     });
}

QDBusMessage busCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    return call;
}

QString owner(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().toString();
}

// The first item of each folder, in order.
QStringList firstOfEachFolder(const QStringList& paths) {
    QStringList folders, out;
    for (const QString& p : paths) {
        const QString folder = QFileInfo(p).absolutePath();
        if (folders.contains(folder)) continue;
        folders << folder;
        out << p;
    }
    return out;
}

void ask(QDBusConnection bus, const QString& service, const std::shared_ptr<Workspace>& fallback, const QString& method,
         const QStringList& paths, const QString& folder, const FileManager::Done& done) {
    if (!bus.isConnected()) return openFolder(fallback, folder, done);
    QStringList uris;
    for (const QString& p : paths) uris << QUrl::fromLocalFile(p).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    call << uris << QString();  // no startup notification id
    send(bus, call, [fallback, folder, done](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) openFolder(fallback, folder, done);
        else report(done, true);
    });
}

}  // namespace

FreedesktopFileManager::FreedesktopFileManager(std::shared_ptr<Workspace> fallback, QString service,
                                               QDBusConnection bus)
    : m_fallback(std::move(fallback)), m_service(std::move(service)), m_bus(std::move(bus)) {}

void FreedesktopFileManager::reveal(const QStringList& paths, Done done) {
    if (paths.isEmpty()) return report(done, false);
    const QString folder = QFileInfo(paths.first()).absolutePath();
    if (!m_bus.isConnected()) return openFolder(m_fallback, folder, done);
    // WORKAROUND: Thunar opens a window for each item of one ShowItems call and can select only
    // one item in a window: it gets the first item of each folder, so the results show in one
    // window. Whoever answers for the service is started first (as the call itself would), then
    // compared with Thunar's own name.
    auto show = [bus = m_bus, service = m_service, fallback = m_fallback, paths, folder, done](const QDBusMessage&) {
        send(bus, busCall(QStringLiteral("GetNameOwner"), {service}), [=](const QDBusMessage& manager) {
            send(bus, busCall(QStringLiteral("GetNameOwner"), {kThunar}), [=](const QDBusMessage& thunar) {
                const bool isThunar = !owner(manager).isEmpty() && owner(manager) == owner(thunar);
                ask(bus, service, fallback, QStringLiteral("ShowItems"), isThunar ? firstOfEachFolder(paths) : paths,
                    folder, done);
            });
        });
    };
    send(m_bus, busCall(QStringLiteral("StartServiceByName"), {m_service, 0u}), show);
}

void FreedesktopFileManager::showFolder(const QString& path, Done done) {
    ask(m_bus, m_service, m_fallback, QStringLiteral("ShowFolders"), {path}, path, std::move(done));
}

}  // namespace pellora::platform::linux_backend
