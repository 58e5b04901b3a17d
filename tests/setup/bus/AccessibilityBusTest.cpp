// The permissions model over the session's real accessibility bus: the trust follows the
// desktop's accessibility switch, and asking for it switches it on.
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/XdgPrivacy.h"
#include "platform/Platform.h"
#include "setup/Permissions.h"
#include "support/ScopedEnv.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora {
namespace {

QDBusMessage statusCall(const QString& method) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                    method);
    m << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    return m;
}

std::optional<bool> switchedOn() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(statusCall("Get"), QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool switchTo(bool on) {
    QDBusMessage set = statusCall("Set");
    set << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

class AccessibilityBusTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        m_was = switchedOn();
        if (!m_was) SKIP_OR_FAIL_UNDER_CI() << "needs the test session's accessibility bus (scripts/test-session)";
        auto services = platform::services();
        services.accessibility = std::make_shared<platform::linux_backend::AtspiAccessibility>();
        services.privacy = std::make_shared<platform::linux_backend::XdgPrivacy>();
        platform::install(services);
    }
    void TearDown() override {
        // Other tests' programs start with the switch as the session had it.
        if (m_was) switchTo(*m_was);
        PlatformTest::TearDown();
    }
    std::optional<bool> m_was;
};

TEST_F(AccessibilityBusTest, TheTrustFollowsTheSwitchAndAskingTurnsItOn) {
    // A desktop without any of the apps whose automation is asked for.
    QTemporaryDir noApps;
    const testing::ScopedEnv dataDirs("XDG_DATA_DIRS", noApps.path().toUtf8());
    const testing::ScopedEnv dataHome("XDG_DATA_HOME", noApps.path().toUtf8());
    Permissions perms;
    ASSERT_TRUE(switchTo(false));
    perms.refresh();
    ASSERT_TRUE(testing::waitUntil([&] { return !perms.checkingTrust(); }, 15000));
    EXPECT_FALSE(perms.accessibility());

    perms.requestAccessibility();
    ASSERT_TRUE(testing::waitUntil([&] { return perms.accessibility(); }, 30000));
    EXPECT_EQ(switchedOn(), true);

    // And a refresh reads it off again once the user switches it off.
    ASSERT_TRUE(switchTo(false));
    perms.refresh();
    ASSERT_TRUE(testing::waitUntil([&] { return !perms.accessibility(); }, 15000));

    // With none of the apps it asks about installed, a pass asks for nothing but the trust, and
    // ends with it.
    perms.requestAll();
    EXPECT_TRUE(perms.busy());
    ASSERT_TRUE(testing::waitUntil([&] { return !perms.busy() && perms.accessibility(); }, 30000));
    EXPECT_TRUE(perms.automation().empty());
}

}  // namespace
}  // namespace pellora
