// The X11 hot key under the test session's Xvfb: a real grab, a real key press through XTest, and
// a combination another client holds.
#include "app/HotKey.h"
#include "platform/linux/X11GlobalHotKey.h"

#include "support/ScopedEnv.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class HotKeyTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "no X display";
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        m_keys = std::make_shared<platform::linux_backend::X11GlobalHotKey>();
        auto services = platform::services();
        services.hotKey = m_keys;
        platform::install(services);
    }
    void TearDown() override {
        m_keys.reset();
        if (m_x) XCloseDisplay(m_x);
        PlatformTest::TearDown();
    }

    // Presses and releases the key with the modifier keys held, as a user would.
    void press(KeySym key, std::initializer_list<KeySym> modifiers) {
        for (KeySym m : modifiers) XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, m), True, 0);
        XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, key), True, 0);
        XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, key), False, 0);
        for (KeySym m : modifiers) XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, m), False, 0);
        XSync(m_x, False);
    }

    Display* m_x = nullptr;
    std::shared_ptr<platform::linux_backend::X11GlobalHotKey> m_keys;
};

TEST_F(HotKeyTest, PressOfTheRegisteredCombinationCallsBack) {
    int presses = 0;
    HotKey hotKey([&] { ++presses; });
    ASSERT_TRUE(hotKey.registerChoice(HotKeyChoice::all()[0]));  // ⌥ Space
    press(XK_space, {XK_Alt_L});
    ASSERT_TRUE(testing::waitUntil([&] { return presses == 1; }));

    press(XK_space, {});               // Space alone is not ours
    press(XK_space, {XK_Control_L});   // nor another modifier
    testing::waitUntil([] { return false; }, 200);
    EXPECT_EQ(presses, 1);

    hotKey.unregisterKey();
    press(XK_space, {XK_Alt_L});
    testing::waitUntil([] { return false; }, 200);
    EXPECT_EQ(presses, 1);

    // Re-registering the same preset succeeds again.
    EXPECT_TRUE(hotKey.registerChoice(HotKeyChoice::all()[0]));
    EXPECT_TRUE(hotKey.registerChoice(HotKeyChoice::all()[0]));
    press(XK_space, {XK_Alt_L});
    EXPECT_TRUE(testing::waitUntil([&] { return presses == 2; }));
}

TEST_F(HotKeyTest, CombinationHeldByAnotherClientIsRefused) {
    // Another X client grabs ⌥ Space first.
    const KeyCode space = XKeysymToKeycode(m_x, XK_space);
    XGrabKey(m_x, space, Mod1Mask, DefaultRootWindow(m_x), False, GrabModeAsync, GrabModeAsync);
    XSync(m_x, False);

    HotKey hotKey([] {});
    EXPECT_FALSE(hotKey.registerChoice(HotKeyChoice::all()[0]));
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_TRUE(hotKey.registerChoice(HotKeyChoice::all()[1]));  // ⌘ Space is still free

    XUngrabKey(m_x, space, Mod1Mask, DefaultRootWindow(m_x));
    XSync(m_x, False);
    EXPECT_TRUE(hotKey.registerChoice(HotKeyChoice::all()[0]));
}

TEST_F(HotKeyTest, AnAltKeyIsLentAndTakenBackOthersStay) {
    int presses = 0;
    HotKey hotKey([&] { ++presses; });
    ASSERT_TRUE(hotKey.registerChoice(HotKeyChoice::all()[1]));  // ⌘ Space: no Alt key to lend
    EXPECT_EQ(hotKey.lendAltKey(), std::nullopt);
    EXPECT_TRUE(hotKey.isRegistered());

    ASSERT_TRUE(hotKey.registerChoice(HotKeyChoice::all()[0]));  // ⌥ Space
    EXPECT_EQ(hotKey.lendAltKey(), std::optional<std::uint32_t>(49));
    // Free for another client meanwhile (the wheel's own grab).
    const KeyCode space = XKeysymToKeycode(m_x, XK_space);
    XGrabKey(m_x, space, Mod1Mask, DefaultRootWindow(m_x), False, GrabModeAsync, GrabModeAsync);
    XSync(m_x, False);
    press(XK_space, {XK_Alt_L});
    EXPECT_FALSE(hotKey.takeBack());  // still held there
    XUngrabKey(m_x, space, Mod1Mask, DefaultRootWindow(m_x));
    XSync(m_x, False);
    EXPECT_EQ(presses, 0);

    EXPECT_TRUE(hotKey.registerChoice(HotKeyChoice::all()[0]));
    ASSERT_TRUE(hotKey.lendAltKey());
    EXPECT_TRUE(hotKey.takeBack());
    EXPECT_TRUE(hotKey.takeBack());  // once is enough
    press(XK_space, {XK_Alt_L});
    EXPECT_TRUE(testing::waitUntil([&] { return presses == 1; }));
}

TEST(X11GlobalHotKeyUnderWayland, SaysSoAndRegistersNothing) {
    // Xwayland would take the grab, but it only sees keys while an X program has the focus.
    using Env = std::optional<QByteArray>;
    for (const auto& [display, session] : {std::pair<Env, Env>{"wayland-0", std::nullopt}, {std::nullopt, "wayland"}}) {
        testing::ScopedEnv a("WAYLAND_DISPLAY", display);
        testing::ScopedEnv b("XDG_SESSION_TYPE", session);
        platform::linux_backend::X11GlobalHotKey keys;
        EXPECT_EQ(keys.unavailableReason(),
                  "Global hot keys aren't available on this system (Wayland gives them to no app).");
        EXPECT_FALSE(keys.registerKey(49, 0x800));
    }
}

TEST(X11Modifiers, CarbonMasksMapToXModifiers) {
    using platform::linux_backend::x11Modifiers;
    EXPECT_EQ(x11Modifiers(0x800), unsigned(Mod1Mask));
    EXPECT_EQ(x11Modifiers(0x100), unsigned(Mod4Mask));
    EXPECT_EQ(x11Modifiers(0x1000 | 0x200), unsigned(ControlMask | ShiftMask));
    EXPECT_EQ(x11Modifiers(0), 0u);
}

}  // namespace
}  // namespace pellora
