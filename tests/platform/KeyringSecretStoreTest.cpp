// Runs against the real Secret Service keyring that scripts/test starts (PELLORA_KEYRING=1).
#include "platform/linux/KeyringSecretStore.h"
#include "support/SkipOrFail.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pellora::platform {
namespace {

using linux_backend::KeyringSecretStore;

class KeyringSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PELLORA_KEYRING") != "1") SKIP_OR_FAIL_UNDER_CI() << "no test keyring in this session";
    }
    // A service of its own per test, so runs never see each other's items.
    const QString m_service = "dev.corvane.pellora.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeyringSecretStore m_store;
};

TEST_F(KeyringSecretStoreTest, WriteReadReplaceRemove) {
    EXPECT_EQ(m_store.read(m_service, "geminiKey").status, SecretStatus::notFound);
    EXPECT_EQ(m_store.write(m_service, "geminiKey", "first"), SecretStatus::ok);
    auto r = m_store.read(m_service, "geminiKey");
    EXPECT_EQ(r.status, SecretStatus::ok);
    EXPECT_EQ(r.data, "first");
    EXPECT_EQ(m_store.write(m_service, "geminiKey", "s\xc3\xa9" "cond"), SecretStatus::ok);
    EXPECT_EQ(m_store.read(m_service, "geminiKey").data, "s\xc3\xa9" "cond");
    EXPECT_EQ(m_store.read(m_service, "other").status, SecretStatus::notFound);
    EXPECT_EQ(m_store.remove(m_service, "geminiKey"), SecretStatus::ok);
    EXPECT_EQ(m_store.read(m_service, "geminiKey").status, SecretStatus::notFound);
    // Removing what is not there is no failure (the keyring may say so or not).
    const auto again = m_store.remove(m_service, "geminiKey");
    EXPECT_TRUE(again == SecretStatus::ok || again == SecretStatus::notFound);
}

TEST_F(KeyringSecretStoreTest, WorksFromAWorkerThread) {
    SecretStatus written = SecretStatus::failed;
    SecretRead read;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        written = m_store.write(m_service, "geminiKey", "from a worker");
        read = m_store.read(m_service, "geminiKey");
        done = true;
    });
    // The jobs run on this (the main) thread; keep its loop turning while the worker waits.
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(written, SecretStatus::ok);
    EXPECT_EQ(read.data, "from a worker");
    m_store.remove(m_service, "geminiKey");
}

// Without a reachable keyring every call fails, and nothing lands in a plain file instead.
TEST_F(KeyringSecretStoreTest, NoKeyringMeansUnavailable) {
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    env.insert("PELLORA_NO_KEYRING_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KeyringUnavailableChild.*", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();
}

TEST(KeyringUnavailableChild, DISABLED_EveryCallFails) {
    if (qEnvironmentVariable("PELLORA_NO_KEYRING_CHILD") != "1") GTEST_SKIP();
    KeyringSecretStore store(5000);
    auto failed = [](SecretStatus s) { return s == SecretStatus::unavailable || s == SecretStatus::failed; };
    EXPECT_TRUE(failed(store.write("dev.corvane.pellora.test", "geminiKey", "secret")));
    EXPECT_TRUE(failed(store.read("dev.corvane.pellora.test", "geminiKey").status));
    EXPECT_TRUE(failed(store.remove("dev.corvane.pellora.test", "geminiKey")));
    // QtKeychain's optional plain-text fallback keeps its files under the config folder.
    EXPECT_TRUE(QDir(QDir::homePath() + "/.config").entryList({"*keychain*"}).isEmpty());
}

}  // namespace
}  // namespace pellora::platform
