// The Linux backends' translation tables: Mac key codes to X keysyms, AT-SPI roles to the roles
// the features speak, and desktop entries to programs and arguments.
#include "platform/linux/AtspiRoles.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/MacKeys.h"
#include "support/ScopedEnv.h"
#include "tasks/MacControl.h"

#include <atspi/atspi-constants.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace pellora::platform::linux_backend {
namespace {

TEST(MacKeysTest, EveryKeyThePressToolKnowsHasAKeysym) {
    for (const auto& [name, code] : MacControl::keyCodes())
        EXPECT_TRUE(keysymForMacKeyCode(code)) << name.toStdString() << " " << code;

    const std::vector<std::pair<std::uint16_t, unsigned long>> samples = {
        {36, XK_Return}, {76, XK_KP_Enter}, {48, XK_Tab}, {49, XK_space}, {51, XK_BackSpace},
        {117, XK_Delete}, {53, XK_Escape}, {116, XK_Prior}, {121, XK_Next}, {96, XK_F5},
        {0, XK_a}, {11, XK_b}, {22, XK_6}, {23, XK_5}, {42, XK_backslash}, {50, XK_grave},
    };
    for (const auto& [code, keysym] : samples) EXPECT_EQ(keysymForMacKeyCode(code), keysym) << code;
    EXPECT_FALSE(keysymForMacKeyCode(10));  // no key of the table
}

TEST(MacKeysTest, CharactersBecomeLatinOrUnicodeKeysyms) {
    const std::vector<std::pair<char32_t, std::optional<unsigned long>>> cases = {
        {U'a', 0x61},         {U'A', 0x41},         {U'é', 0xe9},       {U'€', 0x10020ac},
        {U'ж', 0x1000436},    {U'😀', 0x101f600},    {U'\t', XK_Tab},    {U'\r', std::nullopt},
        {U'\x07', std::nullopt}, {U'\x85', std::nullopt},
    };
    for (const auto& [c, keysym] : cases) EXPECT_EQ(keysymForCharacter(c), keysym) << static_cast<uint32_t>(c);
}

TEST(AtspiRolesTest, MapsToTheRolesTheListingUses) {
    const auto multi = std::uint64_t{1} << ATSPI_STATE_MULTI_LINE;
    const auto editable = std::uint64_t{1} << ATSPI_STATE_EDITABLE;
    struct Case {
        std::uint32_t role, parent;
        std::uint64_t states;
        const char* ax;
    };
    const std::vector<Case> cases = {
        {ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_PANEL, 0, "AXButton"},
        {ATSPI_ROLE_TEXT, ATSPI_ROLE_PANEL, 0, "AXTextField"},
        {ATSPI_ROLE_ENTRY, ATSPI_ROLE_PANEL, 0, "AXTextField"},
        {ATSPI_ROLE_TEXT, ATSPI_ROLE_PANEL, multi, "AXTextArea"},
        {ATSPI_ROLE_PASSWORD_TEXT, ATSPI_ROLE_PANEL, 0, "AXTextField"},
        {ATSPI_ROLE_CHECK_BOX, ATSPI_ROLE_PANEL, 0, "AXCheckBox"},
        {ATSPI_ROLE_RADIO_BUTTON, ATSPI_ROLE_PANEL, 0, "AXRadioButton"},
        {ATSPI_ROLE_COMBO_BOX, ATSPI_ROLE_PANEL, 0, "AXPopUpButton"},
        {ATSPI_ROLE_COMBO_BOX, ATSPI_ROLE_PANEL, editable, "AXComboBox"},
        {ATSPI_ROLE_LIST_ITEM, ATSPI_ROLE_LIST, 0, "AXCell"},
        {ATSPI_ROLE_TABLE_CELL, ATSPI_ROLE_TABLE, 0, "AXCell"},
        {ATSPI_ROLE_TABLE_ROW, ATSPI_ROLE_TABLE, 0, "AXRow"},
        {ATSPI_ROLE_LABEL, ATSPI_ROLE_PANEL, 0, "AXStaticText"},
        {ATSPI_ROLE_LINK, ATSPI_ROLE_PARAGRAPH, 0, "AXLink"},
        {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU_BAR, 0, "AXMenuBarItem"},
        {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU_BAR, 0, "AXMenuBarItem"},
        {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU_ITEM, 0, "AXMenu"},
        {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU, 0, "AXMenuItem"},
        {ATSPI_ROLE_SLIDER, ATSPI_ROLE_PANEL, 0, "AXSlider"},
        {ATSPI_ROLE_PAGE_TAB, ATSPI_ROLE_PAGE_TAB_LIST, 0, "AXTab"},
        {ATSPI_ROLE_FRAME, ATSPI_ROLE_APPLICATION, 0, "AXWindow"},
        {ATSPI_ROLE_DIALOG, ATSPI_ROLE_APPLICATION, 0, "AXWindow"},
        {ATSPI_ROLE_PANEL, ATSPI_ROLE_FRAME, 0, "AXGroup"},
        {ATSPI_ROLE_SCROLL_PANE, ATSPI_ROLE_PANEL, 0, "AXScrollArea"},
        {ATSPI_ROLE_HEADING, ATSPI_ROLE_SECTION, 0, "AXHeading"},
        {ATSPI_ROLE_DRAWING_AREA, ATSPI_ROLE_PANEL, 0, "AXDrawingArea"},
        {ATSPI_ROLE_PUSH_BUTTON_MENU, ATSPI_ROLE_PANEL, 0, "AXMenuButton"},
        {999, ATSPI_ROLE_PANEL, 0, "AXUnknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(axRole(c.role, c.parent, c.states), c.ax) << c.role;
    EXPECT_EQ(axSubrole(ATSPI_ROLE_PASSWORD_TEXT), "AXSecureTextField");
    EXPECT_EQ(axSubrole(ATSPI_ROLE_DIALOG), "AXDialog");
    EXPECT_EQ(axSubrole(ATSPI_ROLE_TEXT), "");
}

DesktopEntry entryWithExec(const QString& exec) {
    DesktopEntry e;
    e.name = "Tool";
    e.icon = "tool-icon";
    e.file = "/usr/share/applications/tool.desktop";
    e.exec = exec;
    return e;
}

TEST(DesktopEntriesTest, ExecBecomesProgramAndArgumentsWithoutAShell) {
    struct Case {
        QString exec;
        std::optional<QStringList> args;
    };
    const std::vector<Case> cases = {
        {"tool %U", QStringList{"tool"}},
        {R"("/opt/My App/bin/app" --flag "a \"q\" b" %f)", QStringList{"/opt/My App/bin/app", "--flag", R"(a "q" b)"}},
        {"tool %i %c %k 100%%", QStringList{"tool", "--icon", "tool-icon", "Tool", "/usr/share/applications/tool.desktop", "100%"}},
        {R"(sh -c "echo $HOME; rm x")", QStringList{"sh", "-c", "echo $HOME; rm x"}},  // words, never run by a shell
        {"  spaced   out  ", QStringList{"spaced", "out"}},
        {R"(tool "" end)", QStringList{"tool", "", "end"}},
        {R"("unclosed)", std::nullopt},
        {"", std::nullopt},
        {"%f %u", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(execArguments(entryWithExec(c.exec)), c.args) << c.exec.toStdString();
}

TEST(DesktopEntriesTest, ReadsApplicationEntriesFromTheXdgFolders) {
    QTemporaryDir home, system;
    const auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(home.filePath("applications/vendor/editor.desktop"),
          "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\\s--new %F\nStartupWMClass=EditorMain\n"
          "[Desktop Action New]\nName=Not this\n");
    write(home.filePath("applications/shared.desktop"), "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n");
    write(system.filePath("applications/shared.desktop"), "[Desktop Entry]\nType=Application\nName=Theirs\nExec=theirs\n");
    write(system.filePath("applications/gone.desktop"), "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n");
    write(system.filePath("applications/link.desktop"), "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    write(system.filePath("applications/term.desktop"), "[Desktop Entry]\nType=Application\nName=Top\nExec=top\nTerminal=true\n");

    const testing::ScopedEnv dataHome("XDG_DATA_HOME", home.path().toUtf8());
    const testing::ScopedEnv dataDirs("XDG_DATA_DIRS", system.path().toUtf8());
    const auto entries = desktopEntries();
    // The user's folder first, then the system's, then Flatpak's exports.
    EXPECT_EQ(applicationFolders(), (QStringList{home.filePath("applications"), system.filePath("applications"),
                                                 home.filePath("flatpak/exports/share/applications"),
                                                 "/var/lib/flatpak/exports/share/applications"}));

    std::map<QString, DesktopEntry> byId;
    for (const auto& e : entries) byId[e.id] = e;
    ASSERT_EQ(byId.size(), 3u);
    EXPECT_EQ(byId["vendor-editor"].name, "Editor");
    EXPECT_EQ(byId["vendor-editor"].startupWMClass, "EditorMain");
    EXPECT_EQ(execArguments(byId["vendor-editor"]), (QStringList{"editor", "--new"}));
    EXPECT_EQ(byId["shared"].name, "Mine");  // the user's folder comes first
    EXPECT_TRUE(byId["term"].terminal);
}

}  // namespace
}  // namespace pellora::platform::linux_backend
