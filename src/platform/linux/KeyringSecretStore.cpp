#include "platform/linux/KeyringSecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

namespace pellora::platform::linux_backend {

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

}  // namespace

SecretRead KeyringSecretStore::read(const QString& service, const QString& account) {
    return runJob(
        [&] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(account);
            return job;
        },
        m_timeoutMs);
}

SecretStatus KeyringSecretStore::write(const QString& service, const QString& account, const QByteArray& data) {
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

SecretStatus KeyringSecretStore::remove(const QString& service, const QString& account) {
    return runJob(
               [&] {
                   auto* job = new QKeychain::DeletePasswordJob(service);
                   job->setKey(account);
                   return job;
               },
               m_timeoutMs)
        .status;
}

}  // namespace pellora::platform::linux_backend
