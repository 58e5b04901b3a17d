#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLockFile;
class QSocketNotifier;

namespace pellora {

// One Pellora per user: the first start holds a lock in the private runtime folder and listens
// there; a later start finds the lock taken and asks the first to open its launcher instead of
// fighting over the hot key and the task socket. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: the private runtime folder.
    explicit SingleInstance(QString folder);
    ~SingleInstance() override;

    // Takes the lock and starts listening; false when another instance holds it.
    bool claim();
    // Asks the instance holding the lock to open its launcher; false when none answered within
    // a second.
    bool handOver();

signals:
    // Another start asked this instance to show itself.
    void activated();

private:
    QString socketPath() const;
    bool listen();
    void stopListening();
    void acceptPending();
    void serve(int descriptor);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    // Our own listener rather than QLocalServer's, which closes for good when an accept fails
    // (as it does while the process is out of descriptors).
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_retrying = false;
};

}  // namespace pellora
