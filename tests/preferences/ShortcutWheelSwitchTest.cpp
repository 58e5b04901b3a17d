// The wheel's switches where the session's keys can't be watched: off, disabled, and saying why.
#include "PreferencesFixture.h"

#include "core/Settings.h"
#include "fakes/FakeSessionInput.h"
#include "preferences/ShortcutWheelSection.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class ShortcutWheelSwitchTest : public testing::PreferencesTest {
protected:
    QList<form::ToggleSwitch*> switches() { return view().wheel()->findChildren<form::ToggleSwitch*>(); }
    bool showsText(const QString& text) {
        for (auto* l : view().wheel()->findChildren<QLabel*>())
            if (l->text() == text && l->isVisibleTo(view().wheel())) return true;
        return false;
    }
};

TEST_F(ShortcutWheelSwitchTest, WhereTheWheelCantOpenTheSwitchesSayWhy) {
    const QString reason = "The keyboard and mouse of the session aren't available on this system (Wayland shows "
                           "them to no app).";
    auto input = std::make_shared<fakes::FakeSessionInput>();
    input->reason = reason;
    auto services = platform::services();
    services.sessionInput = input;
    platform::install(services);
    Settings::shared().d().set("smartWheelEnabled", true);

    ASSERT_EQ(switches().size(), 2);
    for (auto* toggle : switches()) {
        SCOPED_TRACE(toggle->accessibleName().toStdString());
        EXPECT_FALSE(toggle->isEnabled());
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_EQ(toggle->accessibleDescription(), reason);
    }
    EXPECT_TRUE(showsText(reason));
    // The settings keep their values for a session where the wheel can open.
    EXPECT_TRUE(Settings::shared().wheelEnabled());
    EXPECT_TRUE(Settings::shared().smartWheelEnabled());
}

TEST_F(ShortcutWheelSwitchTest, WhereItCanTheSwitchesWork) {
    auto services = platform::services();
    services.sessionInput = std::make_shared<fakes::FakeSessionInput>();
    platform::install(services);
    ASSERT_EQ(switches().size(), 2);
    EXPECT_TRUE(switches()[0]->isEnabled());
    EXPECT_TRUE(switches()[0]->isChecked());
    switches()[0]->click();
    EXPECT_FALSE(Settings::shared().wheelEnabled());
}

}  // namespace
}  // namespace pellora
