// The hot-key recorder: key presses become hot keys as the table says, the recorder's states, and
// under the test X server a real grab (taken, held elsewhere, cancelled, abandoned).
#include "PreferencesFixture.h"

#include "core/Settings.h"
#include "fakes/FakeGlobalHotKey.h"
#include "platform/linux/X11GlobalHotKey.h"
#include "preferences/HotKeyChoiceEvent.h"
#include "preferences/RecordButton.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include "OtherXClient.h"
#include "support/SkipOrFail.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace pellora {
namespace {

std::optional<HotKeyChoice> choiceOf(int key, Qt::KeyboardModifiers mods) {
    const QKeyEvent event(QEvent::KeyPress, key, mods);
    return hotKeyChoice(recordedKey(event));
}

TEST(HotKeyChoiceFromKeys, ModifiersGlyphsAndNames) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<HotKeyChoice> choice;
    };
    const auto alt = Qt::AltModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, super = Qt::MetaModifier;
    const Case cases[] = {
        {Qt::Key_A, shift, std::nullopt},  // Shift alone does not qualify
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
        {Qt::Key_A, alt, HotKeyChoice{"\u2325 A", 0, 0x800}},
        {Qt::Key_K, ctrl | alt | shift | super, HotKeyChoice{"\u2303\u2325\u21E7\u2318 K", 40, 0x1B00}},
        {Qt::Key_Right, alt, HotKeyChoice{"\u2325 \u2192", 124, 0x800}},
        {Qt::Key_F5, super, HotKeyChoice{"\u2318 F5", 96, 0x100}},
        {Qt::Key_Space, alt, HotKeyChoice::all()[0]},
        {Qt::Key_Delete, ctrl, HotKeyChoice{"\u2303 \u2326", 117, 0x1000}},
        {Qt::Key_Backspace, ctrl, HotKeyChoice{"\u2303 Delete", 51, 0x1000}},
        // Shift's characters count as their keys, named without Shift.
        {Qt::Key_Exclam, ctrl | shift, HotKeyChoice{"\u2303\u21E7 1", 18, 0x1200}},
        {Qt::Key_Backtab, alt | shift, HotKeyChoice{"\u2325\u21E7 Tab", 48, 0xA00}},
        {Qt::Key_Apostrophe, super, HotKeyChoice{"\u2318 '", 39, 0x100}},
        {Qt::Key_QuoteLeft, alt, HotKeyChoice{"\u2325 `", 50, 0x800}},
        // A key with neither a name nor a place on the keyboard the hot keys know.
        {Qt::Key_Udiaeresis, alt, std::nullopt},
        {Qt::Key_Print, ctrl, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = choiceOf(c.key, c.mods);
        EXPECT_EQ(got, c.choice) << QKeySequence(QKeyCombination(c.mods, Qt::Key(c.key))).toString().toStdString() << " gave "
                                 << (got ? got->title.toStdString() : "nothing");
    }
    EXPECT_EQ(HotKeyChoice{QString::fromUtf8("\u2303\u2325\u21E7\u2318 K")}.shown(), "Ctrl+Alt+Shift+Super+K");
}

// The recorder with callbacks that stand for the registration, and a window that has the focus.
class RecorderTest : public testing::PreferencesTest {
public:
    void SetUp() override {
        PreferencesTest::SetUp();
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_recorder = std::make_unique<ShortcutRecorder>();
        m_button = new RecordButton(*m_recorder);
        m_field = new QLineEdit;
        layout->addWidget(m_button);
        layout->addWidget(m_field);
        m_recorder->apply = [this](const HotKeyChoice& c) {
            applied.push_back(c.title);
            return !taken.contains(c.title);
        };
        m_recorder->suspend = [this] { ++suspended; };
    }
    void TearDown() override {
        m_window.reset();
        PreferencesTest::TearDown();
    }
    void showFocused() {
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_field->setFocus();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(m_field, Qt::Key(k), mods); }

    std::unique_ptr<QWidget> m_window;
    RecordButton* m_button = nullptr;
    QLineEdit* m_field = nullptr;
    QStringList applied;
    QStringList taken;
    int suspended = 0;
};

TEST_F(RecorderTest, RecordsACombinationAndStoresIt) {
    showFocused();
    const QString stored = m_recorder->title();
    EXPECT_EQ(m_button->text(), "Alt+Space");
    m_button->click();
    EXPECT_TRUE(m_recorder->recording());
    EXPECT_EQ(suspended, 1);
    EXPECT_EQ(m_button->text(), RecordButton::prompt());

    key(Qt::Key_Shift);           // a modifier on its own is no key press yet
    EXPECT_FALSE(m_recorder->error());
    key(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(m_recorder->error(), ShortcutRecorder::needsModifierMessage());
    EXPECT_TRUE(m_recorder->recording());
    key(Qt::Key_A, Qt::AltModifier);
    EXPECT_FALSE(m_recorder->recording());
    EXPECT_FALSE(m_recorder->error());
    EXPECT_EQ(applied, QStringList{"\u2325 A"});
    EXPECT_EQ(Settings::shared().hotKey(), (HotKeyChoice{"\u2325 A", 0, 0x800}));
    EXPECT_EQ(m_button->text(), "Alt+A");
    EXPECT_TRUE(m_field->text().isEmpty());  // no view saw the keys
    EXPECT_NE(stored, m_recorder->title());
}

TEST_F(RecorderTest, TakenCombinationKeepsTheStoredOne) {
    showFocused();
    taken = {"\u2303 K"};
    m_recorder->begin();
    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(applied, (QStringList{"\u2303 K", "\u2325 Space"}));  // the stored one registered again
    EXPECT_EQ(m_recorder->error(), "Ctrl+K is used by another app or the desktop");
    EXPECT_EQ(Settings::shared().hotKey(), HotKeyChoice::all()[0]);
    EXPECT_EQ(m_recorder->title(), "\u2325 Space");

    // Without a registration at all every attempt counts as taken.
    m_recorder->apply = nullptr;
    m_recorder->finish(HotKeyChoice::all()[1]);
    EXPECT_EQ(m_recorder->error(), "Super+Space is used by another app or the desktop");

    // A desktop without global hot keys says so instead of blaming another app.
    auto keys = std::make_shared<fakes::FakeGlobalHotKey>();
    keys->reason = "Global hot keys aren't available on this system (Wayland gives them to no app).";
    auto services = platform::services();
    services.hotKey = keys;
    platform::install(services);
    m_recorder->finish(HotKeyChoice::all()[1]);
    EXPECT_EQ(m_recorder->error(), keys->reason);
}

// A stand-in registered where the desktop holds the default is what cancelling, a taken key and the
// held default chosen again put back; it isn't stored, and a key the user records replaces it.
TEST_F(RecorderTest, AStandInStaysInEffectUntilAnotherKeyIsRecorded) {
    showFocused();
    const HotKeyChoice standIn = HotKeyChoice::standIns().front();
    taken = {"\u2325 Space", "\u2303 K"};
    m_recorder->standIn(standIn);
    EXPECT_EQ(m_button->text(), "Ctrl+Alt+Space");
    EXPECT_EQ(m_recorder->note(), "Alt+Space is held by the desktop, so Ctrl+Alt+Space opens the launcher. Click it "
                                  "and press another shortcut to change it.");
    EXPECT_EQ(Settings::shared().hotKey(), HotKeyChoice::all()[0]);
    EXPECT_FALSE(m_recorder->canReset());

    m_button->click();
    key(Qt::Key_Escape);
    EXPECT_EQ(applied.last(), standIn.title);
    EXPECT_TRUE(m_recorder->registered());
    EXPECT_EQ(m_button->text(), "Ctrl+Alt+Space");

    m_recorder->begin();
    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(applied.last(), standIn.title);
    EXPECT_TRUE(m_recorder->registered());
    EXPECT_EQ(m_recorder->inEffect(), standIn);

    m_recorder->finish(HotKeyChoice::all()[0]);  // the held default, chosen again
    EXPECT_EQ(m_recorder->inEffect(), standIn);
    EXPECT_TRUE(m_recorder->registered());
    EXPECT_EQ(m_recorder->error(), "Alt+Space is used by another app or the desktop");
    EXPECT_EQ(Settings::shared().hotKey(), HotKeyChoice::all()[0]);

    m_recorder->begin();
    key(Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(Settings::shared().hotKey(), (HotKeyChoice{"\u2325 A", 0, 0x800}));
    EXPECT_EQ(m_recorder->inEffect(), Settings::shared().hotKey());
    EXPECT_FALSE(m_recorder->note());
}

// Reset gives the default back, or where the desktop holds it what stands in for it, as at start;
// only where neither registers does the user's key stay, with the default said to be taken.
TEST_F(RecorderTest, ResetReturnsToTheDefaultOrItsStandIn) {
    const HotKeyChoice own{"\u2303\u2325 K", 40, 0x1800};
    const HotKeyChoice standIn = HotKeyChoice::standIns()[1];
    struct Case {
        const char* what;
        bool defaultHeld;
        std::optional<HotKeyChoice> freeStandIn;
        HotKeyChoice inEffect;
        HotKeyChoice stored;
        bool note;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"default free", false, standIn, HotKeyChoice::all()[0], HotKeyChoice::all()[0], false, std::nullopt},
        {"default held", true, standIn, standIn, HotKeyChoice::all()[0], true, std::nullopt},
        {"nothing free", true, std::nullopt, own, own, false, "Alt+Space is used by another app or the desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings::shared().setHotKey(own);
        m_recorder->finish(own);
        ASSERT_TRUE(m_recorder->canReset());
        taken = c.defaultHeld ? QStringList{"\u2325 Space"} : QStringList{};
        int askedForStandIn = 0;
        m_recorder->standInForDefault = [&]() -> std::optional<HotKeyChoice> {
            ++askedForStandIn;
            return c.freeStandIn;
        };
        m_recorder->begin();  // Reset also ends a recording
        m_recorder->reset();
        EXPECT_FALSE(m_recorder->recording());
        EXPECT_EQ(askedForStandIn, c.defaultHeld ? 1 : 0);
        EXPECT_EQ(m_recorder->inEffect(), c.inEffect);
        EXPECT_EQ(m_recorder->title(), c.inEffect.title);
        EXPECT_EQ(Settings::shared().hotKey(), c.stored);
        EXPECT_TRUE(m_recorder->registered());
        EXPECT_EQ(m_recorder->note().has_value(), c.note);
        EXPECT_EQ(m_recorder->error(), c.error);
        EXPECT_EQ(m_recorder->canReset(), c.stored != HotKeyChoice::all()[0]);
        if (!c.freeStandIn) {
            EXPECT_EQ(applied.last(), own.title) << "the user's key is registered again";
        }
    }
}

TEST_F(RecorderTest, EscapeAndTheButtonEndRecordingWithTheStoredKey) {
    showFocused();
    Settings::shared().setHotKey(HotKeyChoice::all()[1]);
    int shortcuts = 0;
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), m_window.get());
    QObject::connect(save, &QShortcut::activated, [&] { ++shortcuts; });

    m_recorder->begin();
    key(Qt::Key_Escape, Qt::MetaModifier);  // Escape wins over the modifiers
    EXPECT_FALSE(m_recorder->recording());
    EXPECT_EQ(applied, QStringList{"\u2318 Space"});
    EXPECT_FALSE(m_recorder->error());

    m_button->click();
    m_button->click();
    EXPECT_FALSE(m_recorder->recording());
    EXPECT_FALSE(m_recorder->error());
    EXPECT_EQ(Settings::shared().hotKey(), HotKeyChoice::all()[1]);

    // Escape whose re-registration fails names the stored key.
    taken = {"\u2318 Space"};
    m_recorder->begin();
    key(Qt::Key_Escape);
    EXPECT_EQ(m_recorder->error(), "Super+Space is used by another app or the desktop");

    // Shortcuts of the window do not fire while recording; they do again afterwards.
    taken.clear();
    m_recorder->begin();
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(m_recorder->title(), "\u2303 S");
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1);
}

TEST_F(RecorderTest, LeavingTheWindowEndsRecording) {
    showFocused();
    m_recorder->begin();
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(m_recorder->recording());
    EXPECT_EQ(applied, QStringList{"\u2325 Space"});
    otherField->setFocus();
    QTest::keyClick(otherField, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(Settings::shared().hotKey(), HotKeyChoice::all()[0]);

    // And closing the window that recorded.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_recorder->begin();
    m_window->close();
    EXPECT_FALSE(m_recorder->recording());
}

// The same with the real X11 grab behind the callbacks, and another X client.
class RecorderGrabTest : public RecorderTest {
public:
    using X = testing::OtherXClient;

    void SetUp() override {
        RecorderTest::SetUp();
        if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "no X display";
        ASSERT_TRUE(m_other.connected());
        m_keys = std::make_shared<platform::linux_backend::X11GlobalHotKey>();
        m_recorder->apply = [this](const HotKeyChoice& c) { return m_keys->registerKey(c.keyCode, c.carbonModifiers); };
        m_recorder->suspend = [this] { m_keys->unregisterKey(); };
        ASSERT_TRUE(m_keys->registerKey(49, 0x800));
    }
    void TearDown() override {
        m_keys.reset();
        RecorderTest::TearDown();
    }

    X m_other;
    std::shared_ptr<platform::linux_backend::X11GlobalHotKey> m_keys;
};

TEST_F(RecorderGrabTest, ARecordedCombinationIsGrabbedAndStored) {
    showFocused();
    EXPECT_FALSE(m_other.isFree(XK_space, X::alt));
    m_button->click();
    EXPECT_TRUE(m_other.isFree(XK_space, X::alt));  // suspended while recording
    m_other.press(XK_k, {XK_Control_L, XK_Alt_L});
    ASSERT_TRUE(testing::waitUntil([&] { return !m_recorder->recording(); }));
    EXPECT_EQ(Settings::shared().hotKey(), (HotKeyChoice{"\u2303\u2325 K", 40, 0x1800}));
    EXPECT_EQ(m_button->text(), "Ctrl+Alt+K");
    EXPECT_FALSE(m_other.isFree(XK_k, X::control | X::alt));
    EXPECT_TRUE(m_other.isFree(XK_space, X::alt));
}

TEST_F(RecorderGrabTest, ACombinationAnotherClientHoldsIsRefused) {
    m_other.grab(XK_j, X::super);
    showFocused();
    m_recorder->begin();
    // The other client's grab takes the real key press, so it reaches the recorder as an event.
    QTest::keyClick(m_field, Qt::Key_J, Qt::MetaModifier);
    EXPECT_FALSE(m_recorder->recording());
    EXPECT_EQ(m_recorder->error(), "Super+J is used by another app or the desktop");
    EXPECT_EQ(Settings::shared().hotKey(), HotKeyChoice::all()[0]);
    EXPECT_FALSE(m_other.isFree(XK_space, X::alt));  // the old key is ours again
    m_other.ungrab(XK_j, X::super);
}

TEST_F(RecorderGrabTest, EscapeOrClosingTheWindowPutsTheOldKeyBack) {
    showFocused();
    m_recorder->begin();
    m_other.press(XK_Escape);
    ASSERT_TRUE(testing::waitUntil([&] { return !m_recorder->recording(); }));
    EXPECT_FALSE(m_other.isFree(XK_space, X::alt));
    EXPECT_FALSE(m_recorder->error());

    m_recorder->begin();
    m_window->close();
    EXPECT_FALSE(m_recorder->recording());
    EXPECT_FALSE(m_other.isFree(XK_space, X::alt));
    // A key pressed afterwards, wherever, is no new hot key.
    m_other.press(XK_m, {XK_Alt_L});
    testing::waitUntil([] { return false; }, 200);
    EXPECT_EQ(Settings::shared().hotKey(), HotKeyChoice::all()[0]);
}

}  // namespace
}  // namespace pellora
