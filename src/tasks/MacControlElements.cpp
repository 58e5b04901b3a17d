// The "ui_elements" listing: a walk over an application's front window (or menu bar) that numbers
// the controls worth showing and remembers them for clicking and typing.

#include "tasks/MacControl.h"

#include "assistant/LauncherError.h"
#include "core/Text.h"
#include "tasks/MacControlShared.h"

#include <QLocale>

#include <cmath>
#include <vector>

namespace pellora::MacControl {

using platform::AXElementRef;
using platform::AXValue;

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::map<qint64, AXElementRef>& elements() {
    static std::map<qint64, AXElementRef> table;
    return table;
}

AXElementRef listed(qint64 number) {
    // The mutex isn't recursive, so code that already holds lock() must search elements() itself;
    // calling this would deadlock.
    std::lock_guard guard(lock());
    const auto& table = elements();
    const auto it = table.find(number);
    return it == table.end() ? nullptr : it->second;
}

const std::set<QString>& listedRoles() {
    static const std::set<QString> roles = {
        "AXButton",     "AXTextField",   "AXTextArea",   "AXCheckBox",    "AXRadioButton",
        "AXPopUpButton", "AXMenuButton", "AXComboBox",   "AXLink",        "AXMenuItem",
        "AXMenuBarItem", "AXSlider",     "AXIncrementor", "AXDisclosureTriangle", "AXTab",
        "AXSearchField", "AXStaticText", "AXImage",      "AXCell",        "AXRow",
        "AXHeading",    "AXSwitch",      "AXSegmentedControl", "AXDockItem",
    };
    return roles;
}

namespace {

// Roles that show their value in quotes, or their placeholder while the value is empty.
const std::set<QString>& textInputRoles() {
    static const std::set<QString> roles = {"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField"};
    return roles;
}

// Roles that describe() drops when they carry no text. A button without a name stays, since it can
// still be pressed.
const std::set<QString>& contentOnlyRoles() {
    static const std::set<QString> roles = {"AXStaticText", "AXImage", "AXCell", "AXRow", "AXHeading"};
    return roles;
}

std::optional<AXValue> read(const AXElementRef& el, const QString& attribute) {
    if (!el) return std::nullopt;
    return el->attribute(attribute);
}

template <typename T>
std::optional<T> readAs(const AXElementRef& el, const QString& attribute) {
    const auto v = read(el, attribute);
    if (!v) return std::nullopt;
    // Only the exact kind matches and nothing is converted: a number asked for as text reads as
    // nullopt.
    if (const T* t = std::get_if<T>(&*v)) return *t;
    return std::nullopt;
}

// A number's decimal text as the system writes it: whole numbers without a fraction.
QString numberText(double v) {
    // 3.0 gives "3" and 0.5 gives "0.5". The size bound keeps the cast within qint64; NaN and
    // infinity fail the first test and take the other path.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18) return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Newlines made spaces, cut to `limit` characters with "…" after a cut.
QString clip(const QString& s, qsizetype limit) {
    // Each element must stay on one line of the listing, so line feeds go before the length is
    // measured. The "…" comes on top of the limit: a cut at 80 gives 81 characters.
    QString flat = s;
    flat.replace(u'\n', u' ');
    if (text::characterCount(flat) <= limit) return flat;
    return text::firstCharacters(flat, limit) + QStringLiteral("…");
}

QString withoutAX(const QString& role) { return role.startsWith(QLatin1String("AX")) ? role.mid(2) : role; }

// One depth-first walk, parents before children. It fills a table of its own, so the shared one
// stays usable until the walk is over. The filter must already be lower-case, because only the
// line is lowered for the comparison.
struct Walk {
    bool menus = false;
    QString filter;
    int visits = 0;
    std::map<qint64, AXElementRef> table;
    QStringList lines;

    void visit(const AXElementRef& el, int depth) {
        // Checked on entry, so once the visit or listing limit is reached, each call still to come
        // from the loops above returns at once. Depth 39 is still visited, depth 40 is not.
        if (depth > kMaxDepth || visits >= kMaxVisits || table.size() >= static_cast<size_t>(kMaxListed)) return;
        ++visits;
        const QString role = MacControl::string(el, QStringLiteral("AXRole")).value_or(QString());
        // In a window listing a menu is skipped with everything under it, so its items don't use
        // up the limits.
        if (!menus && role == QLatin1String("AXMenu")) return;
        // This decides only whether the element gets a line. Its children are walked either way,
        // so a button inside an unlisted group, or under a row that doesn't match the query, is
        // still found.
        if (const auto line = describe(el, role)) {
            if (filter.isEmpty() || line->toLower().contains(filter)) {
                // Numbers count the listed elements, not the visited ones: the third match is [3]
                // wherever it sits in the window.
                const auto number = static_cast<qint64>(table.size()) + 1;
                table[number] = el;
                // The element's text goes in last, so a "%1" inside it is never taken for a place
                // marker.
                lines.append(QStringLiteral("[%1] %2").arg(number).arg(*line));
            }
        }
        for (const auto& child : elementList(el, QStringLiteral("AXChildren"))) visit(child, depth + 1);
    }
};

}  // namespace

std::optional<QString> string(const AXElementRef& el, const QString& attribute) {
    return readAs<QString>(el, attribute);
}

AXElementRef element(const AXElementRef& el, const QString& attribute) {
    return readAs<AXElementRef>(el, attribute).value_or(nullptr);
}

std::vector<AXElementRef> elementList(const AXElementRef& el, const QString& attribute) {
    auto list = readAs<std::vector<AXElementRef>>(el, attribute).value_or(std::vector<AXElementRef>{});
    // Null entries are removed here, so callers can use each element of the list without a check.
    std::erase(list, nullptr);
    return list;
}

std::vector<AXElementRef> windows(const AXElementRef& app) { return elementList(app, QStringLiteral("AXWindows")); }

std::optional<QRectF> frame(const AXElementRef& el) {
    const auto position = readAs<QPointF>(el, QStringLiteral("AXPosition"));
    const auto size = readAs<QSizeF>(el, QStringLiteral("AXSize"));
    if (!position || !size) return std::nullopt;
    return QRectF(*position, *size);
}

AXElementRef frontWindow(const AXElementRef& app) {
    if (auto w = element(app, QStringLiteral("AXFocusedWindow"))) return w;
    if (auto w = element(app, QStringLiteral("AXMainWindow"))) return w;
    const auto all = windows(app);
    return all.empty() ? nullptr : all.front();
}

std::optional<QString> describe(const AXElementRef& el, const QString& role) {
    const QString title = string(el, QStringLiteral("AXTitle")).value_or(QString());
    const QString description = string(el, QStringLiteral("AXDescription")).value_or(QString());
    QString value;
    if (const auto raw = read(el, QStringLiteral("AXValue"))) {
        if (const auto* s = std::get_if<QString>(&*raw)) {
            value = *s;
        } else if (role != QLatin1String("AXStaticText")) {
            if (const auto* d = std::get_if<double>(&*raw)) value = numberText(*d);
            else if (const auto* b = std::get_if<bool>(&*raw)) value = *b ? QStringLiteral("1") : QStringLiteral("0");
        }
    }
    const QString placeholder = string(el, QStringLiteral("AXPlaceholderValue")).value_or(QString());

    if (!listedRoles().contains(role)) {
        // Other roles need a title to be listed, and windows and groups stay out even with one.
        if (title.isEmpty() || role == QLatin1String("AXWindow") || role == QLatin1String("AXGroup")) return std::nullopt;
    }
    if (contentOnlyRoles().contains(role)) {
        if (title.isEmpty() && description.isEmpty() && value.isEmpty()) return std::nullopt;
        // For a row or cell a value alone isn't enough: a cell with the value "3" and neither
        // title nor description is left out.
        if ((role == QLatin1String("AXRow") || role == QLatin1String("AXCell")) && title.isEmpty() && description.isEmpty())
            return std::nullopt;
    }

    QString line = withoutAX(role);
    const QString subrole = string(el, QStringLiteral("AXSubrole")).value_or(QString());
    // A search field with the role AXTextField reads "TextField(SearchField)"; other subroles
    // aren't shown.
    if (subrole == QLatin1String("AXSearchField") || subrole == QLatin1String("AXSecureTextField"))
        line += u'(' + withoutAX(subrole) + u')';

    QStringList names;
    // Each part is cut on its own before joining: the title Save and the description Save document
    // give "Save — Save document".
    for (const QString& name : {title, description})
        if (!name.isEmpty()) names.append(clip(name, 80));
    if (!names.isEmpty()) line += QStringLiteral(" \"") + names.join(QStringLiteral(" — ")) + u'"';

    const bool textInput = textInputRoles().contains(role);
    // A text field holding Anna adds value="Anna", while a ticked checkbox adds =1.
    if (value.isEmpty()) {
        if (textInput && !placeholder.isEmpty()) line += QStringLiteral(" placeholder=\"") + clip(placeholder, 80) + u'"';
    } else if (value == title) {
        // the title already says it
    } else if (textInput || role == QLatin1String("AXStaticText")) {
        line += QStringLiteral(" value=\"") + clip(value, 120) + u'"';
    } else {
        line += QStringLiteral(" =") + clip(value, 30);
    }

    // An absent attribute equals neither true nor false, so an element that doesn't report its
    // state gets no mark.
    if (readAs<bool>(el, QStringLiteral("AXEnabled")) == false) line += QStringLiteral(" (disabled)");
    if (readAs<bool>(el, QStringLiteral("AXFocused")) == true) line += QStringLiteral(" (focused)");

    if (const auto f = frame(el)) {
        // Anything under one point wide or high is dropped although its line is ready. An element
        // without a frame is kept, only without a position.
        if (f->width() < 1 || f->height() < 1) return std::nullopt;
        // For a position of 100,200 and a size of 50 by 21 the centre is 125,210.5, printed as
        // "@125,210".
        const QPointF centre = f->center();
        // A centre that isn't a real place on any screen is left out rather than made up.
        if (detail::usableCoordinate(centre.x()) && detail::usableCoordinate(centre.y()))
            line += QStringLiteral(" @") + detail::wholeNumber(centre.x()) + u',' + detail::wholeNumber(centre.y());
    }
    return line;
}

QString uiElements(const std::optional<QString>& appName, const std::optional<QString>& query, bool menus) {
    const auto ax = detail::requireTrusted();
    const auto app = runningApp(appName);
    if (!app)
        throw LauncherError::bad(QStringLiteral("No running app named \"%1\"; use open_app first.").arg(appName.value_or(QString())));

    const AXElementRef axApp = ax->application(app->pid);
    axApp->setMessagingTimeout(3);
    // Electron applications offer their controls to accessibility once this attribute is set, so
    // it goes in before the first read. The result is ignored, as other applications needn't know
    // it.
    axApp->setAttribute(QStringLiteral("AXManualAccessibility"), AXValue(true));

    const QString name = !app->name.isEmpty() ? app->name : appName.value_or(QStringLiteral("app"));
    const AXElementRef start = menus ? element(axApp, QStringLiteral("AXMenuBar")) : frontWindow(axApp);
    // Returned as text, not thrown, and before the shared table is touched, so the numbers of the
    // previous listing still hold.
    if (!start) return name + QStringLiteral(" has no open window. Try open_app, or menus: true.");

    Walk walk;
    walk.menus = menus;
    // A query of spaces alone becomes empty and lists everything.
    walk.filter = detail::trimSpaces(query.value_or(QString()).toLower());
    walk.visit(start, 0);

    const qsizetype count = walk.lines.size();
    // Read before the table is moved away below, after which its size means nothing.
    const bool cut = walk.table.size() >= static_cast<size_t>(kMaxListed);
    {
        // The lock covers only the replacement, not the walk, so a slow application doesn't hold
        // up lookups by other calls. A listing without matches still replaces the table, with an
        // empty one.
        std::lock_guard guard(lock());
        elements() = std::move(walk.table);
    }

    QString heading = name + QStringLiteral(", ");
    if (menus) heading += QStringLiteral("menu bar");
    else heading += QStringLiteral("window \"") + string(start, QStringLiteral("AXTitle")).value_or(QString()) + u'"';
    heading += QStringLiteral(": %1 element").arg(count);
    if (count != 1) heading += u's';
    if (cut) heading += QStringLiteral(" (list cut short; pass a query to narrow it)");
    // A filter that isn't empty implies that the query has a value, so it can be dereferenced. The
    // heading shows it as the caller wrote it, not lower-cased.
    if (count == 0 && !walk.filter.isEmpty()) heading += QStringLiteral(" matching \"") + *query + u'"';
    return heading + u'\n' + walk.lines.join(u'\n');
}

}  // namespace pellora::MacControl
