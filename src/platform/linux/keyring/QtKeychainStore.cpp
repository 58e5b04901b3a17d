#include "platform/linux/keyring/KeychainStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

namespace pellora::platform::linux_backend::keychain {

namespace {

SecretStatus statusOf(QKeychain::Error e) {
    switch (e) {
    case QKeychain::NoError: return SecretStatus::ok;
    case QKeychain::EntryNotFound: return SecretStatus::notFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SecretStatus::unavailable;
    default: return SecretStatus::failed;
    }
}

// Starts the job on the main thread and waits for it there (or from here, through the main
// thread) at most timeoutMs. The job deletes itself when it finishes, also after a time-out.
SecretRead runJob(std::function<QKeychain::Job*()> make, int timeoutMs) {
    auto* app = QCoreApplication::instance();
    if (!app) return {SecretStatus::unavailable, {}};

    auto body = [&]() -> SecretRead {
        struct Outcome {
            bool done = false;
            SecretRead result{SecretStatus::unavailable, {}};
        };
        auto outcome = std::make_shared<Outcome>();
        QKeychain::Job* job = make();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QEventLoop loop;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* j) {
            outcome->done = true;
            outcome->result.status = statusOf(j->error());
            if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j); r && j->error() == QKeychain::NoError)
                outcome->result.data = r->binaryData();
            loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        job->start();
        if (!outcome->done) loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!outcome->done) return {SecretStatus::unavailable, {}};
        return outcome->result;
    };

    if (QThread::currentThread() == app->thread()) return body();
    SecretRead result;
    QMetaObject::invokeMethod(app, [&] { result = body(); }, Qt::BlockingQueuedConnection);
    return result;
}

// Secrets in the Secret Service keyring (GNOME Keyring, KWallet's bridge, …) through QtKeychain.
// The jobs run on the application's main thread; a call from another thread waits for it there.
// No plain-file fallback is ever used: without a keyring every operation is `unavailable`.
class QtKeychainStore final : public SecretStore {
public:
    explicit QtKeychainStore(int timeoutMs) : m_timeoutMs(timeoutMs) {}

    SecretRead read(const QString& service, const QString& account) override {
        return runJob(
            [&] {
                auto* job = new QKeychain::ReadPasswordJob(service);
                job->setKey(account);
                return job;
            },
            m_timeoutMs);
    }

    SecretStatus write(const QString& service, const QString& account, const QByteArray& data) override {
        return runJob(
                   [&] {
                       auto* job = new QKeychain::WritePasswordJob(service);
                       job->setKey(account);
                       job->setBinaryData(data);
                       return job;
                   },
                   m_timeoutMs)
            .status;
    }

    SecretStatus remove(const QString& service, const QString& account) override {
        return runJob(
                   [&] {
                       auto* job = new QKeychain::DeletePasswordJob(service);
                       job->setKey(account);
                       return job;
                   },
                   m_timeoutMs)
            .status;
    }

private:
    int m_timeoutMs;
};

}  // namespace

}  // namespace pellora::platform::linux_backend::keychain

extern "C" [[gnu::visibility("default")]] pellora::platform::SecretStore* pellora_keyring_store(int timeoutMs) {
    return new pellora::platform::linux_backend::keychain::QtKeychainStore(timeoutMs);
}
