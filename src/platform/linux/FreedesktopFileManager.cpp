#include "platform/linux/FreedesktopFileManager.h"


#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace pellora::platform::linux_backend {

namespace {

// Long enough for a file manager that the bus starts on demand.
constexpr int kCallTimeoutMs = 10000;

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

}  // namespace

FreedesktopFileManager::FreedesktopFileManager(std::shared_ptr<Workspace> fallback, QString service)
    : m_fallback(std::move(fallback)), m_service(std::move(service)) {}

void FreedesktopFileManager::reveal(const QStringList& paths, Done done) {
    if (paths.isEmpty()) return report(done, false);
    ask(QStringLiteral("ShowItems"), paths, QFileInfo(paths.first()).absolutePath(), std::move(done));
}

void FreedesktopFileManager::showFolder(const QString& path, Done done) {
    ask(QStringLiteral("ShowFolders"), {path}, path, std::move(done));
}

void FreedesktopFileManager::ask(const QString& method, const QStringList& paths, const QString& folder, Done done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return openFolder(m_fallback, folder, done);
    QStringList uris;
    for (const QString& p : paths) uris << QUrl::fromLocalFile(p).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    call << uris << QString();  // no startup notification id
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback = m_fallback, folder, done](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         if (QDBusPendingReply<>(*w).isError()) openFolder(fallback, folder, done);
                         else report(done, true);
                     });
}

}  // namespace pellora::platform::linux_backend
