/*
 * Calls MacControl's key, typing, click and scroll functions on the fake platform and compares the
 * input events and pauses in the shared log with the exact sequence expected. An element number
 * has a meaning only after a uiElements call, so tests that address elements list the window first
 * and clear the log before they act. Refused calls go through errorOf, which turns the thrown
 * error into its text. Most of these checks also expect an empty log, which shows that the call
 * gave up before it sent anything.
 */
#include "tasks/MacControlFixture.h"

#include <limits>

namespace pellora::testing {
namespace {

using fakes::FakeElement;
using fakes::fakeElement;

constexpr auto kShift = "0x20000";

TEST(MacControlKeys, TableHoldsTheNamedKeysAndTheUSCharacters) {
    const auto& codes = MacControl::keyCodes();
    EXPECT_EQ(codes.size(), 75u);
    // "return" and "enter" are separate keys (36 and 76), while "space" and " " are two names for
    // the same one (49).
    const std::vector<std::pair<QString, int>> samples = {
        {"return", 36}, {"enter", 76}, {"tab", 48}, {"space", 49}, {"delete", 51}, {"forwarddelete", 117},
        {"escape", 53}, {"left", 123}, {"up", 126}, {"pagedown", 121}, {"f1", 122}, {"f12", 111},
        {"a", 0}, {"b", 11}, {"q", 12}, {"6", 22}, {"5", 23}, {"=", 24}, {"]", 30}, {"'", 39},
        {"\\", 42}, {"m", 46}, {".", 47}, {" ", 49}, {"`", 50},
    };
    for (const auto& [key, code] : samples) EXPECT_EQ(codes.at(key), code) << key.toStdString();
    // The table holds only unshifted characters. press turns "A" into the code of "a" plus shift,
    // as the next test shows, but "!" stays unknown.
    EXPECT_FALSE(codes.contains("!"));
    EXPECT_FALSE(codes.contains("A"));
}

TEST_F(MacControlTest, PressMapsKeysAndModifiers) {
    struct Case {
        QString key;
        QStringList modifiers;
        QString event;  // the key-down line
        QString reply;
    };
    // Modifier bits add up: shift 0x20000, control 0x40000, option 0x80000 and command 0x100000,
    // so Command+ALT+ctrl gives 0x1c0000. Names of keys and modifiers are matched without regard
    // to case, a capital letter brings its own shift, and "fn" is accepted but adds no bit. The
    // reply repeats the caller's spelling, hence the two spaces in "Pressed  +control.".
    const std::vector<Case> cases = {
        {"A", {}, "key 0 down 0x20000", "Pressed A."},
        {"v", {"cmd", "shift"}, "key 9 down 0x120000", "Pressed v+cmd+shift."},
        {"k", {"Command", "ALT", "ctrl"}, "key 40 down 0x1c0000", "Pressed k+Command+ALT+ctrl."},
        {"Esc", {}, "key 53 down 0x0", "Pressed Esc."},
        {"backspace", {}, "key 51 down 0x0", "Pressed backspace."},
        {"F5", {"option"}, "key 96 down 0x80000", "Pressed F5+option."},
        {"return", {"fn"}, "key 36 down 0x0", "Pressed return+fn."},
        {" ", {"control"}, "key 49 down 0x40000", "Pressed  +control."},
    };
    for (const auto& c : cases) {
        log->clear();
        EXPECT_EQ(MacControl::press(c.key, c.modifiers), c.reply);
        // The key-up event must carry the same modifier bits as the key-down, so its line is
        // derived from a copy of the expected one.
        const QString up = QString(c.event).replace(" down ", " up ");
        EXPECT_EQ(*log, (QStringList{c.event, "wait 15", up, "wait 15"})) << c.key.toStdString();
    }
}

TEST_F(MacControlTest, PressRefusesUnknownKeysAndMissingConsent) {
    EXPECT_EQ(errorOf([] { MacControl::press("!", {}); }), "Unknown key \"!\"");
    EXPECT_EQ(errorOf([] { MacControl::press("Hyper", {}); }), "Unknown key \"Hyper\"");
    // "a" is a valid key, so only the withdrawn consent can refuse this call.
    ax->trusted = false;
    EXPECT_EQ(errorOf([] { MacControl::press("a", {}); }), MacControl::accessibilityMessage());
    EXPECT_TRUE(log->isEmpty());
}

TEST_F(MacControlTest, TypeSendsLinesInChunksWithShiftReturnBetween) {
    // Line breaks count as characters: 2 + 2 + 5 = 9.
    EXPECT_EQ(MacControl::type("Hi\n\nthere", std::nullopt), "Typed 9 characters.");
    // Each line feed goes out as Return with shift held. The empty line between the two breaks
    // sends no "type" event of its own.
    EXPECT_EQ(*log, (QStringList{"type Hi", "wait 12",
                                 "key 36 down 0x20000", "wait 15", "key 36 up 0x20000", "wait 15",
                                 "key 36 down 0x20000", "wait 15", "key 36 up 0x20000", "wait 15",
                                 "type there", "wait 12"}));
}

TEST_F(MacControlTest, TypeCutsSixteenUnitsWithoutSplittingACharacter) {
    const QString forty = QString(40, u'a');
    MacControl::type(forty, std::nullopt);
    // The filter drops the "wait" lines and leaves the chunks: 40 = 16 + 16 + 8.
    EXPECT_EQ(log->filter("type "), (QStringList{"type " + QString(16, u'a'), "type " + QString(16, u'a'),
                                                 "type " + QString(8, u'a')}));

    log->clear();
    const QString emoji = QString::fromUtf8("😀");  // two UTF-16 units
    // A cut after 16 units would fall between the two halves of the emoji, so the first chunk ends
    // after 15 and the emoji opens the next one.
    const QString text = QString(15, u'b') + emoji + "c";
    // The reply counts characters, not UTF-16 units: 15 + 1 + 1 = 17, although the string is 18
    // units long.
    EXPECT_EQ(MacControl::type(text, std::nullopt), "Typed 17 characters.");
    EXPECT_EQ(log->filter("type "), (QStringList{"type " + QString(15, u'b'), "type " + emoji + "c"}));
}

TEST_F(MacControlTest, TypeFocusesTheElementFirstAndClicksWhenFocusIsRefused) {
    auto app = addApp(1, "Notes");
    auto window = addWindow(app, "Note");
    auto field = window->add(fakeElement("AXTextField", "Body", QRectF(100, 200, 50, 20)));
    // Only the text field lets its focus be set. The label doesn't, which sends type down the
    // clicking path.
    field->writable << "AXFocused";
    auto label = window->add(fakeElement("AXStaticText", "Title", QRectF(10, 20, 30, 10)));
    // Numbers the window's children in the order they were added: the field is 1, the label 2.
    MacControl::uiElements(QString("Notes"), std::nullopt, false);

    log->clear();
    MacControl::type("x", 1);
    // No pointer events: focus was set through accessibility, and typing starts after a pause of
    // 150 ms.
    EXPECT_EQ(*log, (QStringList{"wait 150", "type x", "wait 12"}));
    EXPECT_EQ(std::get<bool>(field->values["AXFocused"]), true);

    log->clear();
    MacControl::type("y", 2);
    // The click lands on the label's centre, 10 + 30/2 = 25 and 20 + 10/2 = 25. The 150 ms pause
    // follows here too.
    EXPECT_EQ(*log, (QStringList{"move 25,25", "wait 40", "down left 1", "wait 25", "up left 1", "wait 25", "wait 150",
                                 "type y", "wait 12"}));

    log->clear();
    EXPECT_EQ(errorOf([] { MacControl::type("z", 7); }), "No element 7; call ui_elements again.");
    EXPECT_TRUE(log->isEmpty());
}

TEST_F(MacControlTest, TypeRefusesTextItCannotTypeBeforeTypingAny) {
    // The whole text is checked before the first event, so the typeable "cost: 5 " in front of the
    // sign isn't sent either.
    input->refused = "€";
    EXPECT_EQ(errorOf([] { MacControl::type("cost: 5 €", std::nullopt); }), "Can't type \"€\".");
    EXPECT_TRUE(log->isEmpty());

    input->refused.clear();
    // Lets one chunk through and fails the second, so 16 of the 20 characters have arrived when
    // the error is thrown.
    input->failTypingAfter = 1;
    const QString text = QString(20, u'a');
    EXPECT_EQ(errorOf([&] { MacControl::type(text, std::nullopt); }),
              "Typing stopped after 16 of 20 characters; the keyboard events didn't go through. Check the field before retrying.");
}

TEST_F(MacControlTest, ClickPressesTheElementOrClicksItsCentre) {
    auto app = addApp(1, "Mail");
    auto window = addWindow(app, "Compose");
    // The centre is 620.7 + 20 = 640.7 and 802.2 + 10 = 812.2. The pointer moves to the exact
    // point, while the reply cuts the fractions off: 640,812.
    auto send = window->add(fakeElement("AXButton", "Send", QRectF(620.7, 802.2, 40, 20)));
    send->actions << "AXPress";
    window->add(fakeElement("AXButton", "Stubborn", QRectF(0, 0, 10, 10)));
    window->add(fakeElement("AXButton", "Nowhere"));
    MacControl::uiElements(QString("Mail"), std::nullopt, false);
    log->clear();

    // A plain left click on an element that offers AXPress performs that action and sends no
    // pointer events.
    EXPECT_EQ(MacControl::click(1, std::nullopt, std::nullopt, false, false), "Pressed element 1.");
    EXPECT_TRUE(log->isEmpty());

    // The element number wins over the coordinates 5,5. A double click can't be done with AXPress,
    // so it uses the pointer: one move, then a second press and release with click count 2.
    EXPECT_EQ(MacControl::click(1, 5, 5, true, false), "Clicked at 640,812.");
    EXPECT_EQ(*log, (QStringList{"move 640.7,812.2", "wait 40", "down left 1", "wait 25", "up left 1", "wait 25",
                                 "down left 2", "wait 25", "up left 2", "wait 25"}));

    log->clear();
    // "Stubborn" offers no AXPress, so the click falls back to the centre of its frame.
    EXPECT_EQ(MacControl::click(2, std::nullopt, std::nullopt, false, false), "Clicked at 5,5.");
    EXPECT_EQ(log->first(), "move 5,5");

    log->clear();
    // A right click uses the pointer as well, even though the element could be pressed.
    EXPECT_EQ(MacControl::click(1, std::nullopt, std::nullopt, false, true), "Clicked at 640,812.");
    EXPECT_TRUE(log->contains("down right 1"));

    EXPECT_EQ(errorOf([] { MacControl::click(3, std::nullopt, std::nullopt, false, false); }),
              "Element 3 has no position; try another one.");
    // An unknown number is refused even when usable coordinates come with it; there is no fallback
    // to them.
    EXPECT_EQ(errorOf([] { MacControl::click(9, 1, 1, false, false); }), "No element 9; call ui_elements again.");
}

TEST_F(MacControlTest, ClickAtPointsNeedsUsableCoordinates) {
    EXPECT_EQ(MacControl::click(std::nullopt, 100.9, 200.2, false, false), "Clicked at 100,200.");
    EXPECT_EQ(log->first(), "move 100.9,200.2");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Either coordinate missing, not a number, infinite, or finite but far too large in either
    // direction (1e300, -2e6) gives the same error.
    const std::vector<std::pair<std::optional<double>, std::optional<double>>> refused = {
        {100, std::nullopt}, {std::nullopt, 100}, {std::nullopt, std::nullopt}, {nan, 10}, {10, inf},
        {-inf, 10}, {1e300, 10}, {10, -2e6},
    };
    log->clear();
    for (const auto& [x, y] : refused)
        EXPECT_EQ(errorOf([&] { MacControl::click(std::nullopt, x, y, false, false); }), "Give an element number, or x and y.");
    EXPECT_TRUE(log->isEmpty());

    ax->trusted = false;
    EXPECT_EQ(errorOf([] { MacControl::click(std::nullopt, 1, 1, false, false); }), MacControl::accessibilityMessage());
}

TEST_F(MacControlTest, InputThatIsUnavailableSaysWhy) {
    // A reason set on the fake makes input unavailable, and each call passes that text on
    // unchanged.
    input->reason = "Synthetic input isn't available on this system (no X display).";
    EXPECT_EQ(errorOf([] { MacControl::click(std::nullopt, 1, 1, false, false); }), input->reason);
    EXPECT_EQ(errorOf([] { MacControl::press("a", {}); }), input->reason);
    EXPECT_EQ(errorOf([] { MacControl::type("a", std::nullopt); }), input->reason);
    EXPECT_TRUE(log->isEmpty());
}

TEST_F(MacControlTest, ScrollClampsTheAmountAndPicksTheWheel) {
    struct Case {
        QString direction;
        qint64 amount;
        QString event;
    };
    // The amount is held between 1 and 50: 0 and -3 become 1, 51 and 500 become 50. The first
    // number in the event is the vertical wheel, positive for up; the second is the horizontal
    // one, positive for left. Directions are compared exactly, so "Up" with a capital scrolls the
    // way "down" does.
    const std::vector<Case> cases = {
        {"down", 0, "scroll -1 0"},   {"down", -3, "scroll -1 0"}, {"down", 1, "scroll -1 0"},
        {"down", 51, "scroll -50 0"}, {"up", 500, "scroll 50 0"},  {"up", 5, "scroll 5 0"},
        {"left", 2, "scroll 0 2"},    {"right", 2, "scroll 0 -2"}, {"Up", 3, "scroll -3 0"},
    };
    for (const auto& c : cases) {
        log->clear();
        EXPECT_EQ(MacControl::scroll(c.direction, c.amount, std::nullopt, std::nullopt), "Scrolled " + c.direction + ".");
        EXPECT_EQ(*log, QStringList{c.event}) << c.direction.toStdString() << c.amount;
    }
}

TEST_F(MacControlTest, ScrollMovesThePointerOnlyWithBothCoordinates) {
    // A lone x is ignored rather than refused.
    MacControl::scroll("down", 5, 300, std::nullopt);
    EXPECT_EQ(*log, QStringList{"scroll -5 0"});
    log->clear();
    MacControl::scroll("down", 5, 300, 400);
    // The pointer has to arrive before the wheel turns, so the move and a 50 ms pause come first.
    EXPECT_EQ(*log, (QStringList{"move 300,400", "wait 50", "scroll -5 0"}));

    log->clear();
    EXPECT_EQ(errorOf([] { MacControl::scroll("down", 5, std::numeric_limits<double>::infinity(), 1); }),
              "Give x and y as screen points, or leave them out.");
    ax->trusted = false;
    EXPECT_EQ(errorOf([] { MacControl::scroll("down", 5, std::nullopt, std::nullopt); }), MacControl::accessibilityMessage());
    EXPECT_TRUE(log->isEmpty());
}

}  // namespace
}  // namespace pellora::testing
