/*
 * Translates AT-SPI's numeric roles and state bits into the AX words, with no state of its own:
 * each answer depends only on the arguments. axRole is the main table and falls back to a name
 * built from the AT-SPI one, so an unmapped role still gets a word. The small predicates group the
 * raw roles by how they are handled, and since several roles share one AX word, they tell apart
 * what axRole's answer no longer does.
 */
#include "platform/linux/AtspiRoles.h"

#include <atspi/atspi-constants.h>

#include <QStringList>

namespace pellora::platform::linux_backend {

// The range check comes first because shifting a 64-bit value by a negative count or by 64 and
// more is undefined. With states 0b1000, state 3 shifts down to 1 and is set, state 2 gives 0b10
// and isn't, and state 64 is false without a shift.
bool hasState(std::uint64_t states, int state) { return state >= 0 && state < 64 && (states >> state) & 1U; }

// The same four roles that axRole turns into "AXStaticText"; a role added to one belongs in the
// other.
bool isLabelRole(std::uint32_t r) {
    return r == ATSPI_ROLE_LABEL || r == ATSPI_ROLE_STATIC || r == ATSPI_ROLE_CAPTION || r == ATSPI_ROLE_ACCELERATOR_LABEL;
}

// Check and radio menu items count here although axRole calls them plain "AXMenuItem", so whether
// an element has an on/off value must be asked of the AT-SPI role, not of the AX word.
bool isCheckableRole(std::uint32_t r) {
    return r == ATSPI_ROLE_CHECK_BOX || r == ATSPI_ROLE_RADIO_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON ||
           r == ATSPI_ROLE_CHECK_MENU_ITEM || r == ATSPI_ROLE_RADIO_MENU_ITEM;
}

// Not the same set as axRole's text fields: spin buttons, paragraphs and combo boxes hold text
// here but get other AX words, while password text is a text field there and is left out here.
bool isTextRole(std::uint32_t r) {
    return r == ATSPI_ROLE_TEXT || r == ATSPI_ROLE_ENTRY || r == ATSPI_ROLE_SPIN_BUTTON || r == ATSPI_ROLE_TERMINAL ||
           r == ATSPI_ROLE_EDITBAR || r == ATSPI_ROLE_AUTOCOMPLETE || r == ATSPI_ROLE_PARAGRAPH ||
           r == ATSPI_ROLE_DOCUMENT_TEXT || r == ATSPI_ROLE_COMBO_BOX;
}

// Matches the "AXWindow" group in axRole. An internal frame is in neither: it lies inside another
// window and becomes a group.
bool isWindowRole(std::uint32_t r) {
    return r == ATSPI_ROLE_FRAME || r == ATSPI_ROLE_WINDOW || r == ATSPI_ROLE_DIALOG || r == ATSPI_ROLE_ALERT ||
           r == ATSPI_ROLE_FILE_CHOOSER || r == ATSPI_ROLE_COLOR_CHOOSER || r == ATSPI_ROLE_FONT_CHOOSER;
}

bool isMenuBarRole(std::uint32_t r) { return r == ATSPI_ROLE_MENU_BAR; }

// The only two roles for which axRole looks at the parent. For the others the parent's role has no
// effect on the answer, so a caller can do without looking it up; a new use of the parent in
// axRole has to be added here.
bool needsParentRole(std::uint32_t r) { return r == ATSPI_ROLE_MENU || r == ATSPI_ROLE_MENU_ITEM; }

// Adds what axRole drops: a password field is otherwise an ordinary text field, and a dialog or
// alert an ordinary "AXWindow". File, color and font choosers get no subrole.
QString axSubrole(std::uint32_t r) {
    if (r == ATSPI_ROLE_PASSWORD_TEXT) return QStringLiteral("AXSecureTextField");
    if (r == ATSPI_ROLE_DIALOG || r == ATSPI_ROLE_ALERT) return QStringLiteral("AXDialog");
    return {};
}

namespace {

// A role with no counterpart: "AX" and the AT-SPI name in camel case ("AXDrawingArea").
QString fallback(std::uint32_t r) {
    // The index is the AT-SPI role number, so the order is that of the enumeration: "invalid" is 0
    // and "drawing area" is 18. Leaving out or inserting a name would shift the words of all roles
    // after it; new ones go at the end.
    static const char* const names[] = {
        "invalid", "accelerator label", "alert", "animation", "arrow", "calendar", "canvas", "check box",
        "check menu item", "color chooser", "column header", "combo box", "date editor", "desktop icon",
        "desktop frame", "dial", "dialog", "directory pane", "drawing area", "file chooser", "filler",
        "focus traversable", "font chooser", "frame", "glass pane", "html container", "icon", "image",
        "internal frame", "label", "layered pane", "list", "list item", "menu", "menu bar", "menu item",
        "option pane", "page tab", "page tab list", "panel", "password text", "popup menu", "progress bar",
        "push button", "radio button", "radio menu item", "root pane", "row header", "scroll bar",
        "scroll pane", "separator", "slider", "spin button", "split pane", "status bar", "table",
        "table cell", "table column header", "table row header", "tearoff menu item", "terminal", "text",
        "toggle button", "tool bar", "tool tip", "tree", "tree table", "unknown", "viewport", "window",
        "extended", "header", "footer", "paragraph", "ruler", "application", "autocomplete", "editbar",
        "embedded", "entry", "chart", "caption", "document frame", "heading", "page", "section",
        "redundant object", "form", "link", "input method window", "table row", "tree item",
        "document spreadsheet", "document presentation", "document text", "document web", "document email",
        "comment", "list box", "grouping", "image map", "notification", "info bar", "level bar", "title bar",
        "block quote", "audio", "video", "definition", "article", "landmark", "log", "marquee", "math",
        "rating", "timer", "static", "math fraction", "math root", "subscript", "superscript",
        "description list", "description term", "description value", "footnote", "content deletion",
        "content insertion", "mark", "suggestion", "push button menu",
    };
    // A role number past the table, as a newer AT-SPI may send, becomes "AXUnknown" instead of
    // reading beyond the array.
    const QString name = r < std::size(names) ? QString::fromLatin1(names[r]) : QStringLiteral("unknown");
    QString out = QStringLiteral("AX");
    // Only the first letter of each word is raised and the spaces fall away: "math fraction" gives
    // "AXMathFraction".
    for (const QString& word : name.split(u' ')) out += word.left(1).toUpper() + word.mid(1);
    return out;
}

}  // namespace

// The states matter only for the text and combo box cases and the parent only for menus and menu
// items; everything else is decided by the role alone.
QString axRole(std::uint32_t r, std::uint32_t parent, std::uint64_t states) {
    switch (r) {
    case ATSPI_ROLE_PUSH_BUTTON:
        return QStringLiteral("AXButton");
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
        return QStringLiteral("AXMenuButton");
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
        return QStringLiteral("AXCheckBox");
    case ATSPI_ROLE_RADIO_BUTTON:
        return QStringLiteral("AXRadioButton");
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_EDITBAR:
    case ATSPI_ROLE_AUTOCOMPLETE:
    case ATSPI_ROLE_DOCUMENT_TEXT:
        // Password text takes this path too, so only axSubrole sets it apart from other fields.
        return hasState(states, ATSPI_STATE_MULTI_LINE) ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField");
    case ATSPI_ROLE_COMBO_BOX:
        // An editable combo box accepts typed text; without that state it only offers a choice,
        // which is what the AX words call a pop-up button.
        return hasState(states, ATSPI_STATE_EDITABLE) ? QStringLiteral("AXComboBox") : QStringLiteral("AXPopUpButton");
    case ATSPI_ROLE_LINK:
        return QStringLiteral("AXLink");
    case ATSPI_ROLE_MENU_BAR:
        return QStringLiteral("AXMenuBar");
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_MENU_ITEM:
        // Tested before the role itself, since a bar's entries may be either kind: a menu directly
        // under the bar is an "AXMenuBarItem", the same role under another menu an "AXMenu".
        if (parent == ATSPI_ROLE_MENU_BAR) return QStringLiteral("AXMenuBarItem");
        return r == ATSPI_ROLE_MENU ? QStringLiteral("AXMenu") : QStringLiteral("AXMenuItem");
    case ATSPI_ROLE_POPUP_MENU:
        return QStringLiteral("AXMenu");
    // These don't depend on the parent, which is why needsParentRole leaves them out.
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
        return QStringLiteral("AXMenuItem");
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_DIAL:
        return QStringLiteral("AXSlider");
    case ATSPI_ROLE_SPIN_BUTTON:
        return QStringLiteral("AXIncrementor");
    case ATSPI_ROLE_PAGE_TAB:
        return QStringLiteral("AXTab");
    case ATSPI_ROLE_PAGE_TAB_LIST:
        return QStringLiteral("AXTabGroup");
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_ACCELERATOR_LABEL:
        return QStringLiteral("AXStaticText");
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_DESKTOP_ICON:
        return QStringLiteral("AXImage");
    // Rows' contents and their headers share one word, so lists, tables and trees can be walked
    // alike; whole table rows are "AXRow" instead.
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TREE_ITEM:
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER:
        return QStringLiteral("AXCell");
    case ATSPI_ROLE_TABLE_ROW:
        return QStringLiteral("AXRow");
    case ATSPI_ROLE_HEADING:
        return QStringLiteral("AXHeading");
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER:
        return QStringLiteral("AXWindow");
    case ATSPI_ROLE_APPLICATION:
        return QStringLiteral("AXApplication");
    // Containers that only arrange or divide their content. A paragraph is among them, yet
    // isTextRole still counts it as holding text.
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_HEADER:
    case ATSPI_ROLE_FOOTER:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_GLASS_PANE:
    case ATSPI_ROLE_OPTION_PANE:
    case ATSPI_ROLE_REDUNDANT_OBJECT:
        return QStringLiteral("AXGroup");
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
        return QStringLiteral("AXScrollArea");
    case ATSPI_ROLE_SCROLL_BAR:
        return QStringLiteral("AXScrollBar");
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
        return QStringLiteral("AXList");
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
        return QStringLiteral("AXTable");
    case ATSPI_ROLE_TREE:
        return QStringLiteral("AXOutline");
    case ATSPI_ROLE_TOOL_BAR:
        return QStringLiteral("AXToolbar");
    case ATSPI_ROLE_SPLIT_PANE:
        return QStringLiteral("AXSplitGroup");
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_LEVEL_BAR:
        return QStringLiteral("AXProgressIndicator");
    case ATSPI_ROLE_TOOL_TIP:
        return QStringLiteral("AXHelpTag");
    // Document text isn't in this group: it is handled above as a text field or text area.
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
        return QStringLiteral("AXWebArea");
    default:
        // Reached by valid roles without a case, such as a calendar ("AXCalendar"), and by numbers
        // outside the enumeration.
        return fallback(r);
    }
}

}  // namespace pellora::platform::linux_backend
