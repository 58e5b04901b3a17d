#include "app/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QFile>
#include <QPointer>

namespace pellora {

namespace {
constexpr int kWaitMs = 1000;
const QByteArray kRequest = "present\n";
}  // namespace

SingleInstance::SingleInstance(QString folder) : m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim() {
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/pellora.lock"));
    // A lock left by a process that has died is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // QLockFile leaves the umask's mode; the lock says who runs Pellora, which is the user's alone.
    QFile::setPermissions(m_lock->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString path = m_folder + QStringLiteral("/pellora.instance");
    QLocalServer::removeServer(path);  // the socket of an instance that died holding the lock
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Without the socket a later start cannot hand over, but this one still runs.
    if (m_server->listen(path)) {
        connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = m_server->nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    if (!peer->canReadLine()) return;
                    const QByteArray line = peer->readLine(64);
                    peer->disconnectFromServer();
                    if (line == kRequest) emit activated();
                });
            }
        });
    }
    return true;
}

bool SingleInstance::handOver() {
    QLocalSocket socket;
    socket.connectToServer(m_folder + QStringLiteral("/pellora.instance"));
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(kRequest);
    return socket.waitForBytesWritten(kWaitMs);
}

}  // namespace pellora
