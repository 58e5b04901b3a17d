#include "app/SingleInstance.h"

#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellora {

namespace {
constexpr int kWaitMs = 1000;
// A caller that connects and says nothing is dropped after this.
constexpr int kPeerMs = 10000;
// How soon to try again to accept while the process has no descriptor to spare.
constexpr int kRetryMs = 250;
const QByteArray kRequest = "present\n";
// The longest request line taken; a caller that sends more without a line break is dropped.
}  // namespace

SingleInstance::SingleInstance(QString folder) : m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() { stopListening(); }

QString SingleInstance::socketPath() const { return m_folder + QStringLiteral("/pellora.instance"); }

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
    // Without the socket a later start cannot hand over, but this one still runs.
    listen();
    return true;
}

bool SingleInstance::listen() {
    stopListening();
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(path.constData());  // the socket of an instance that died holding the lock
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    // WORKAROUND: a sanitizer build checks each object's type on first use, which takes two free
    // descriptors; used here, not first while the descriptors have run out.
    m_notifier->setEnabled(true);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptPending);
    return true;
}

void SingleInstance::stopListening() {
    m_notifier.reset();
    if (m_listener < 0) return;
    ::close(m_listener);
    m_listener = -1;
    ::unlink(QFile::encodeName(socketPath()).constData());
}

void SingleInstance::acceptPending() {
    while (m_listener >= 0) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            serve(fd);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED: continue;
        case EAGAIN: return;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // The caller waits in the queue; take it once a descriptor is free again, without
            // spinning on the notifier meanwhile.
            m_notifier->setEnabled(false);
            if (!m_retrying) {
                m_retrying = true;
                QTimer::singleShot(kRetryMs, this, [this] {
                    m_retrying = false;
                    if (!m_notifier) return;
                    m_notifier->setEnabled(true);
                    acceptPending();
                });
            }
            return;
        default:
            // The listener itself broke: a new one, so later starts are still answered.
            listen();
            return;
        }
    }
}

namespace {

// One caller: its request line (at most 64 bytes) read as it arrives; gone once the line, the
// end of the connection or kPeerMs came, the connection closed with it.
class Caller : public QObject {
public:
    Caller(int descriptor, QObject* parent, std::function<void()> present)
        : QObject(parent), m_descriptor(descriptor), m_notifier(descriptor, QSocketNotifier::Read),
          m_present(std::move(present)) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Caller::read);
        QTimer::singleShot(kPeerMs, this, &QObject::deleteLater);
    }
    ~Caller() override { ::close(m_descriptor); }

private:
    void read() {
        char buffer[64];
        const ssize_t n = ::recv(m_descriptor, buffer, sizeof buffer - size_t(m_line.size()), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n > 0) m_line.append(buffer, qsizetype(n));
        const qsizetype end = m_line.indexOf('\n');
        if (n > 0 && end < 0 && m_line.size() < qsizetype(sizeof buffer)) return;  // more to come
        m_notifier.setEnabled(false);
        deleteLater();
        if (end >= 0 && m_line.left(end + 1) == kRequest) m_present();
    }

    int m_descriptor;
    QSocketNotifier m_notifier;
    QByteArray m_line;
    std::function<void()> m_present;
};

}  // namespace

void SingleInstance::serve(int descriptor) {
    new Caller(descriptor, this, [this] { emit activated(); });
}

bool SingleInstance::handOver() {
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting to a full queue and writing wait at most this long.
    const timeval wait{kWaitMs / 1000, (kWaitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                      ::send(fd, kRequest.constData(), size_t(kRequest.size()), MSG_NOSIGNAL) == kRequest.size();
    ::close(fd);
    return sent;
}

}  // namespace pellora
