/*
 * Checks how MacControl turns an app's accessibility tree into a numbered text list. The first
 * tests take the pieces alone: the line for one element, its frame and the choice of the front
 * window. The others run uiElements, which finds the app, walks its window or menu bar, gives
 * numbers to the elements that have a line and match the query, and keeps them in a table that
 * listed reads. That table outlives the call, so the tests also check when a new listing replaces
 * it and when it stays.
 */
#include "tasks/MacControlFixture.h"

#include <cmath>
#include <limits>

namespace pellora::testing {
namespace {

using fakes::FakeElement;
using fakes::fakeElement;
using platform::AXElementRef;

// An empty line means that describe leaves the element out of the list; it doesn't mean an error.
struct DescribeCase {
    const char* name;
    std::shared_ptr<FakeElement> element;
    std::optional<QString> line;
};

// Changes the element in place and returns the same pointer, so calls can be nested to set several
// attributes in one table row.
std::shared_ptr<FakeElement> with(std::shared_ptr<FakeElement> el, const QString& attribute, platform::AXValue value) {
    el->values[attribute] = std::move(value);
    return el;
}

TEST(MacControlDescribe, LinesForEachKindOfElement) {
    const QString long130 = QString(130, u'x');
    const QString long90 = QString(90, u'y');
    const double inf = std::numeric_limits<double>::infinity();
    // A place is the centre of the frame with the fraction dropped: 620.7 + 40 / 2 = 640.7 gives
    // 640, and 802.2 + 20 / 2 = 812.2 gives 812. Text is cut at 120 characters for a static text's
    // value, 80 for a title and 30 for a pop-up's value, with "…" added after the cut. An
    // attribute of an unexpected type counts as missing, so a numeric title or a static text's
    // number adds nothing.
    const std::vector<DescribeCase> cases = {
        {"button with a frame", fakeElement("AXButton", "Send", QRectF(620.7, 802.2, 40, 20)), R"(Button "Send" @640,812)"},
        {"static text shows its value cut to 120",
         with(fakeElement("AXStaticText", ""), "AXValue", long130),
         "StaticText value=\"" + QString(120, u'x') + "…\""},
        {"ticked checkbox", with(fakeElement("AXCheckBox", "Remember me"), "AXValue", 1.0), R"(CheckBox "Remember me" =1)"},
        {"search field with a placeholder",
         with(with(fakeElement("AXTextField"), "AXSubrole", QString("AXSearchField")), "AXPlaceholderValue", QString("Search")),
         R"(TextField(SearchField) placeholder="Search")"},
        {"secure text field", with(fakeElement("AXTextField", "Password"), "AXSubrole", QString("AXSecureTextField")),
         R"(TextField(SecureTextField) "Password")"},
        {"text field value", with(fakeElement("AXTextField", "To"), "AXValue", QString("line one\nline two")),
         R"(TextField "To" value="line one line two")"},
        {"group with a title is never listed", fakeElement("AXGroup", "Sidebar"), std::nullopt},
        {"window with a title is never listed", fakeElement("AXWindow", "Compose"), std::nullopt},
        {"other role with a title", fakeElement("AXScrollArea", "Docs"), R"(ScrollArea "Docs")"},
        {"other role without a title", fakeElement("AXScrollArea"), std::nullopt},
        {"narrower than a point", fakeElement("AXButton", "Tiny", QRectF(0, 0, 0.5, 20)), std::nullopt},
        {"lower than a point", fakeElement("AXButton", "Flat", QRectF(0, 0, 20, 0.9)), std::nullopt},
        {"cell with only a value", with(fakeElement("AXCell"), "AXValue", QString("42")), std::nullopt},
        {"cell with a title", fakeElement("AXCell", "Row 1"), R"(Cell "Row 1")"},
        {"empty static text", fakeElement("AXStaticText"), std::nullopt},
        {"static text's number is not its value", with(fakeElement("AXStaticText"), "AXValue", 3.0), std::nullopt},
        {"image with a description", with(fakeElement("AXImage"), "AXDescription", QString("Logo")), R"(Image "Logo")"},
        {"title and description, newline made a space",
         with(fakeElement("AXButton", "Save\nnow"), "AXDescription", QString("Saves the file")),
         R"(Button "Save now — Saves the file")"},
        {"long title cut to 80", fakeElement("AXLink", long90), "Link \"" + QString(80, u'y') + "…\""},
        {"value equal to the title", with(fakeElement("AXPopUpButton", "Large"), "AXValue", QString("Large")),
         R"(PopUpButton "Large")"},
        {"pop-up value cut to 30", with(fakeElement("AXPopUpButton", "Size"), "AXValue", QString(40, u'z')),
         "PopUpButton \"Size\" =" + QString(30, u'z') + "…"},
        {"slider fraction", with(fakeElement("AXSlider", "Volume"), "AXValue", 0.5), R"(Slider "Volume" =0.5)"},
        {"disabled and focused",
         with(with(fakeElement("AXButton", "OK"), "AXEnabled", false), "AXFocused", true), R"(Button "OK" (disabled) (focused))"},
        {"enabled and unfocused add nothing",
         with(with(fakeElement("AXButton", "OK"), "AXEnabled", true), "AXFocused", false), R"(Button "OK")"},
        {"centre that is no place is left out",
         with(fakeElement("AXButton", "Far", QRectF(0, 0, 10, 10)), "AXPosition", QPointF(inf, 5)), R"(Button "Far")"},
        {"role without the prefix", fakeElement("Custom", "Thing"), R"(Custom "Thing")"},
        {"title of another kind reads as missing", with(fakeElement("AXButton"), "AXTitle", 5.0), R"(Button)"},
    };
    for (const auto& c : cases) {
        // The caller passes the role to describe, so it is read from the element here. The lookup
        // throws if a row's element has no role.
        const QString role = std::get<QString>(c.element->values.at("AXRole"));
        EXPECT_EQ(MacControl::describe(c.element, role), c.line) << c.name;
    }
}

TEST(MacControlDescribe, FrameNeedsBothPositionAndSize) {
    auto el = fakeElement("AXButton", "Half");
    el->values["AXPosition"] = QPointF(10, 10);
    EXPECT_FALSE(MacControl::frame(el));
    // A value of the wrong type is treated like a missing one: no frame comes back, not one with a
    // zero size.
    el->values["AXSize"] = QString("wide");  // not a size value
    EXPECT_FALSE(MacControl::frame(el));
    el->values["AXSize"] = QSizeF(4, 6);
    EXPECT_EQ(MacControl::frame(el), QRectF(10, 10, 4, 6));
}

// The sources are added from weakest to strongest while the earlier ones stay set, so each step
// proves that the new one takes precedence. With none of them the result is null.
TEST(MacControlDescribe, FrontWindowPrefersFocusedThenMainThenFirst) {
    auto app = std::make_shared<FakeElement>();
    auto first = fakeElement("AXWindow", "First");
    auto main = fakeElement("AXWindow", "Main");
    auto focused = fakeElement("AXWindow", "Focused");
    EXPECT_EQ(MacControl::frontWindow(app), nullptr);
    app->values["AXWindows"] = std::vector<AXElementRef>{first, main};
    EXPECT_EQ(MacControl::frontWindow(app), first);
    app->values["AXMainWindow"] = AXElementRef(main);
    EXPECT_EQ(MacControl::frontWindow(app), main);
    app->values["AXFocusedWindow"] = AXElementRef(focused);
    EXPECT_EQ(MacControl::frontWindow(app), focused);
}

TEST_F(MacControlTest, ListsTheFrontWindowOfTheNamedApp) {
    auto mail = addApp(10, "Mail", "com.apple.mail");
    auto window = addWindow(mail, "Compose");
    auto send = window->add(fakeElement("AXButton", "Send", QRectF(620.7, 802.2, 40, 20)));

    EXPECT_EQ(MacControl::uiElements(QString("mail"), std::nullopt, false),
              "Mail, window \"Compose\": 1 element\n[1] Button \"Send\" @640,812");
    // Numbers start at 1 and lead back to the very element that was listed; a number past the end
    // gives null.
    EXPECT_EQ(MacControl::listed(1), send);
    EXPECT_EQ(MacControl::listed(2), nullptr);
    EXPECT_EQ(mail->timeout, 3);
    // Electron apps build their accessibility tree when this attribute is set, so it has to be
    // written for their elements to be found.
    EXPECT_TRUE(mail->written.contains("AXManualAccessibility"));
}

TEST_F(MacControlTest, NumbersDepthFirstAndSkipsMenusOfTheWindow) {
    auto app = addApp(10, "Notes");
    apps->frontPid = 10;
    auto window = addWindow(app, "");
    // The group gets no line of its own, yet its children are still walked, and Inner is numbered
    // before Outer because the walk goes down first. The menu is skipped with everything below it.
    auto group = window->add(fakeElement("AXGroup"));
    group->add(fakeElement("AXButton", "Inner"));
    group->add(fakeElement("AXMenu", "Context"))->add(fakeElement("AXMenuItem", "Hidden"));
    window->add(fakeElement("AXButton", "Outer"));

    EXPECT_EQ(MacControl::uiElements(std::nullopt, std::nullopt, false),
              "Notes, window \"\": 2 elements\n[1] Button \"Inner\"\n[2] Button \"Outer\"");
}

// The app has no window, so listing menus must not depend on one. The untitled AXMenu gets no
// line, but here the walk goes through it to reach New Note, unlike a menu met inside a window.
TEST_F(MacControlTest, MenusListTheMenuBarWithItsMenus) {
    auto app = addApp(10, "Notes");
    auto bar = fakeElement("AXMenuBar");
    app->values["AXMenuBar"] = AXElementRef(bar);
    auto file = bar->add(fakeElement("AXMenuBarItem", "File"));
    file->add(fakeElement("AXMenu"))->add(fakeElement("AXMenuItem", "New Note"));

    EXPECT_EQ(MacControl::uiElements(QString("Notes"), std::nullopt, true),
              "Notes, menu bar: 2 elements\n[1] MenuBarItem \"File\"\n[2] MenuItem \"New Note\"");
}

TEST_F(MacControlTest, FilterKeepsMatchingLinesAndNamesAQueryThatMatchedNothing) {
    auto app = addApp(10, "Mail");
    auto window = addWindow(app, "Inbox");
    window->add(fakeElement("AXButton", "Reply"));
    window->add(fakeElement("AXButton", "Send Later"));

    // The query is matched without its outer spaces and regardless of case. Numbers are given
    // after filtering, so Send Later is 1 although it is the second button.
    EXPECT_EQ(MacControl::uiElements(QString("Mail"), QString("  SEND "), false),
              "Mail, window \"Inbox\": 1 element\n[1] Button \"Send Later\"");

    // The heading quotes the query as typed, with its trailing space. An empty result still
    // replaces the table.
    EXPECT_EQ(MacControl::uiElements(QString("Mail"), QString("Zzz "), false),
              "Mail, window \"Inbox\": 0 elements matching \"Zzz \"\n");
    EXPECT_EQ(MacControl::listed(1), nullptr);  // the earlier numbers are gone
}

TEST_F(MacControlTest, StopsNumberingAtThreeHundredWithANote) {
    auto app = addApp(10, "Finder");
    auto window = addWindow(app, "Files");
    // The names count from 0 and the numbers from 1, so number 300 is File 299. The text has 301
    // lines: the heading and 300 elements.
    for (int i = 0; i < 350; ++i) window->add(fakeElement("AXCell", QString("File %1").arg(i)));

    const QString text = MacControl::uiElements(QString("Finder"), std::nullopt, false);
    const QStringList lines = text.split('\n');
    EXPECT_EQ(lines.first(), "Finder, window \"Files\": 300 elements (list cut short; pass a query to narrow it)");
    EXPECT_EQ(lines.size(), 301);
    EXPECT_EQ(lines.last(), "[300] Cell \"File 299\"");
    EXPECT_NE(MacControl::listed(300), nullptr);
    EXPECT_EQ(MacControl::listed(301), nullptr);
    // No element after the three hundredth was even looked at.
    auto& last = *std::static_pointer_cast<FakeElement>(std::get<std::vector<AXElementRef>>(window->values["AXChildren"]).back());
    EXPECT_EQ(last.reads, 0);
}

TEST_F(MacControlTest, VisitAndDepthLimitsStopQuietly) {
    auto app = addApp(10, "Deep");
    auto window = addWindow(app, "W");
    // A chain of groups, each holding a button one level further down.
    auto parent = window;
    // B1 is one level below the window and B39 is 39 levels below. B40 lies past the depth limit,
    // so 39 of the 45 buttons are listed, and the heading says nothing about the rest.
    for (int depth = 1; depth <= 45; ++depth) {
        parent->add(fakeElement("AXButton", QString("B%1").arg(depth)));
        parent = parent->add(fakeElement("AXGroup"));
    }
    QString text = MacControl::uiElements(QString("Deep"), std::nullopt, false);
    EXPECT_TRUE(text.startsWith("Deep, window \"W\": 39 elements\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("[39] Button \"B39\"")) << text.toStdString();

    auto wide = addApp(11, "Wide");
    auto w2 = addWindow(wide, "W");
    // Groups without a line still count as visits. These use up the whole allowance before the
    // button's turn comes, so the list is empty, with no note that it was cut.
    for (int i = 0; i < MacControl::kMaxVisits; ++i) w2->add(fakeElement("AXGroup"));
    w2->add(fakeElement("AXButton", "Too late"));
    EXPECT_EQ(MacControl::uiElements(QString("Wide"), std::nullopt, false), "Wide, window \"W\": 0 elements\n");
}

TEST_F(MacControlTest, WithoutWindowItSaysSoAndKeepsTheTable) {
    auto mail = addApp(10, "Mail");
    addWindow(mail, "Inbox")->add(fakeElement("AXButton", "Reply"));
    MacControl::uiElements(QString("Mail"), std::nullopt, false);
    ASSERT_NE(MacControl::listed(1), nullptr);

    addApp(11, "Calculator");
    // A missing window is answered with a hint and not with an error. Asking for menus gives the
    // same answer, since this app has no menu bar either.
    EXPECT_EQ(MacControl::uiElements(QString("Calculator"), std::nullopt, false),
              "Calculator has no open window. Try open_app, or menus: true.");
    EXPECT_EQ(MacControl::uiElements(QString("Calculator"), std::nullopt, true),
              "Calculator has no open window. Try open_app, or menus: true.");
    // Neither answer produced a list, so the numbers from Mail are still valid.
    EXPECT_NE(MacControl::listed(1), nullptr);
}

TEST_F(MacControlTest, RefusesWithoutConsentOrApp) {
    addApp(10, "Mail");
    EXPECT_EQ(errorOf([] { MacControl::uiElements(QString("Slack"), std::nullopt, false); }),
              "No running app named \"Slack\"; use open_app first.");
    // With no name given and no app in front, the error quotes an empty name.
    EXPECT_EQ(errorOf([] { MacControl::uiElements(std::nullopt, std::nullopt, false); }),
              "No running app named \"\"; use open_app first.");  // nothing in front
    ax->trusted = false;
    EXPECT_EQ(errorOf([] { MacControl::uiElements(QString("Mail"), std::nullopt, false); }), MacControl::accessibilityMessage());
}

TEST_F(MacControlTest, NamesTheAppByTheGivenNameWhenItHasNone) {
    // The app is found by its identifier, regardless of case. With no name of its own to show, the
    // heading repeats what the caller typed, capitals included.
    apps->apps.push_back({10, "", "org.example.tool", {}, true});
    auto app = std::make_shared<FakeElement>();
    // The accessibility element is tied to the running app by pid, so this key must equal the 10
    // in the app list.
    ax->apps[10] = app;
    addWindow(app, "Main");
    EXPECT_EQ(MacControl::uiElements(QString("org.example.TOOL"), std::nullopt, false),
              "org.example.TOOL, window \"Main\": 0 elements\n");
}

}  // namespace
}  // namespace pellora::testing
