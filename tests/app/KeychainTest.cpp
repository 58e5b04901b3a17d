#include "core/Keychain.h"
#include "core/Settings.h"
#include "platform/linux/KeyringSecretStore.h"

#include "support/ScopedEnv.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// GEMINI_API_KEY set to a value, or unset, for one scope.
struct GeminiEnv : testing::ScopedEnv {
    explicit GeminiEnv(const char* value)
        : ScopedEnv("GEMINI_API_KEY", value ? std::optional<QByteArray>(value) : std::nullopt) {}
};

class KeychainTest : public testing::PlatformTest {};

TEST_F(KeychainTest, SetGetAndEmptyDeletes) {
    EXPECT_EQ(Keychain::service(), "dev.corvane.pellora");
    EXPECT_TRUE(Keychain::set("", "geminiKey"));  // nothing to delete is still success
    EXPECT_FALSE(Keychain::get("geminiKey"));
    EXPECT_TRUE(Keychain::set("k-123", "geminiKey"));
    EXPECT_EQ(Keychain::get("geminiKey"), "k-123");
    EXPECT_EQ(m_secrets->items.value("dev.corvane.pellora/geminiKey"), "k-123");
    EXPECT_TRUE(Keychain::set("", "geminiKey"));
    EXPECT_FALSE(Keychain::get("geminiKey"));
}

TEST_F(KeychainTest, FailuresAreFalseAndNone) {
    m_secrets->available = false;
    EXPECT_FALSE(Keychain::set("k", "geminiKey"));
    EXPECT_FALSE(Keychain::set("", "geminiKey"));
    EXPECT_FALSE(Keychain::get("geminiKey"));
    m_secrets->available = true;
    m_secrets->items.insert("dev.corvane.pellora/geminiKey", QByteArray("\xff\xfe", 2));
    EXPECT_FALSE(Keychain::get("geminiKey"));  // not UTF-8
}

TEST_F(KeychainTest, GeminiKeyResolution) {
    GeminiEnv env(nullptr);
    EXPECT_EQ(Settings::shared().geminiKey(), "");
    {
        GeminiEnv set("from-env");
        EXPECT_EQ(Settings::shared().geminiKey(), "from-env");
        GeminiEnv empty("");
        EXPECT_EQ(Settings::shared().geminiKey(), "");
        Keychain::set("from-keychain", "geminiKey");
        EXPECT_EQ(Settings::shared().geminiKey(), "from-keychain");
    }
    m_secrets->items.insert("dev.corvane.pellora/geminiKey", "");
    EXPECT_EQ(Settings::shared().geminiKey(), "");  // an empty item still counts
}

TEST_F(KeychainTest, OlderDefaultsValueMovesIntoTheKeychain) {
    GeminiEnv env("from-env");
    m_defaults->set("geminiKey", QString("older"));
    EXPECT_EQ(Settings::shared().geminiKey(), "older");
    EXPECT_FALSE(m_defaults->value("geminiKey"));
    EXPECT_EQ(Keychain::get("geminiKey"), "older");
    reopenDefaults();
    EXPECT_FALSE(m_defaults->value("geminiKey"));  // removed from the file too
    EXPECT_EQ(Settings::shared().geminiKey(), "older");
}

TEST_F(KeychainTest, FailedMoveKeepsTheOlderValue) {
    m_defaults->set("geminiKey", QString("older"));
    m_secrets->available = false;
    EXPECT_EQ(Settings::shared().geminiKey(), "older");
    EXPECT_EQ(platform::stringValue(*m_defaults, "geminiKey"), "older");
    m_secrets->available = true;
    EXPECT_EQ(Settings::shared().geminiKey(), "older");  // the next read tries again
    EXPECT_FALSE(m_defaults->value("geminiKey"));
}

TEST_F(KeychainTest, EmptyOlderValueDeletesTheItem) {
    GeminiEnv env("from-env");
    Keychain::set("stale", "geminiKey");
    m_defaults->set("geminiKey", QString(""));
    EXPECT_EQ(Settings::shared().geminiKey(), "");
    EXPECT_FALSE(m_defaults->value("geminiKey"));
    EXPECT_FALSE(Keychain::get("geminiKey"));
}

// The same move into the real Secret Service keyring that scripts/test starts.
TEST_F(KeychainTest, OlderValueMovesIntoTheRealKeyring) {
    if (qEnvironmentVariable("PELLORA_KEYRING") != "1") SKIP_OR_FAIL_UNDER_CI() << "no test keyring in this session";
    auto real = std::make_shared<platform::linux_backend::KeyringSecretStore>();
    auto services = platform::services();
    services.secrets = real;
    platform::install(services);
    Keychain::set("", "geminiKey");

    m_defaults->set("geminiKey", QString("real-older"));
    EXPECT_EQ(Settings::shared().geminiKey(), "real-older");
    EXPECT_FALSE(m_defaults->value("geminiKey"));
    EXPECT_EQ(real->read(Keychain::service(), "geminiKey").data, "real-older");
    QFile file(defaultsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("real-older"));
    EXPECT_TRUE(Keychain::set("", "geminiKey"));
    EXPECT_FALSE(Keychain::get("geminiKey"));
}

}  // namespace
}  // namespace pellora
