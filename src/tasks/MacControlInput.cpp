// Synthetic input for the task tools: pressing and clicking elements or points, typing text,
// pressing keys with modifiers, and scrolling.

#include "tasks/MacControl.h"

#include "assistant/LauncherError.h"
#include "core/Text.h"
#include "tasks/MacControlShared.h"

#include <algorithm>

namespace pellora::MacControl {

using platform::SyntheticInput;

namespace {

// The input service, after the accessibility consent (which every input operation needs first).
std::shared_ptr<SyntheticInput> requireInput() {
    // Checked first, so missing consent is reported ahead of missing input support.
    detail::requireTrusted();
    auto input = platform::services().input;
    if (!input) throw LauncherError::bad(QStringLiteral("Synthetic input isn't available on this system."));
    if (const QString reason = input->unavailableReason(); !reason.isEmpty()) throw LauncherError::bad(reason);
    return input;
}

std::uint64_t modifierFlag(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("cmd") || n == QLatin1String("command")) return SyntheticInput::command;
    if (n == QLatin1String("shift")) return SyntheticInput::shift;
    if (n == QLatin1String("option") || n == QLatin1String("alt")) return SyntheticInput::option;
    if (n == QLatin1String("control") || n == QLatin1String("ctrl")) return SyntheticInput::control;
    // Zero adds nothing when press() combines the flags, which is how an unknown name gets
    // ignored.
    return 0;
}

// Modifiers travel as flags on both the down and the up event; no separate key event is sent for
// them here. One key costs 30 ms of pauses.
void pressKey(SyntheticInput& input, std::uint16_t code, std::uint64_t flags) {
    input.key(code, flags, true);
    pause(15);
    input.key(code, flags, false);
    pause(15);
}

void postClick(SyntheticInput& input, QPointF at, bool doubleClick, bool right) {
    const auto button = right ? SyntheticInput::Button::right : SyntheticInput::Button::left;
    // The pointer goes to the place first, and the pause leaves the application time to notice it
    // before the button goes down.
    input.moveMouse(at);
    pause(40);
    const int clicks = doubleClick ? 2 : 1;
    // The last argument counts the clicks: a double click is down and up with 1, then down and up
    // with 2, which marks the second pair as belonging to the first. Its pauses add up to 140 ms.
    for (int state = 1; state <= clicks; ++state) {
        input.mouseButton(button, true, at, state);
        pause(25);
        input.mouseButton(button, false, at, state);
        pause(25);
    }
}

// The element's centre, when it has a usable one.
std::optional<QPointF> centre(const platform::AXElementRef& el) {
    const auto f = frame(el);
    if (!f) return std::nullopt;
    const QPointF c = f->center();
    // The same test as in describe(), so an element listed without a position because of its
    // coordinates can't be clicked by position either.
    if (!detail::usableCoordinate(c.x()) || !detail::usableCoordinate(c.y())) return std::nullopt;
    return c;
}

// The text cut into chunks of at most 16 UTF-16 units, never splitting a surrogate pair.
QStringList chunks(const QString& line) {
    QStringList out;
    qsizetype at = 0;
    // An empty line gives no chunks, so type() sends nothing for it but the line break.
    while (at < line.size()) {
        qsizetype n = std::min<qsizetype>(16, line.size() - at);
        // With 20 units and a pair starting at index 15, the first chunk takes 15 units and the
        // second the other 5, beginning with the whole pair. A chunk shorter than 16 ends the
        // line, so it needs no such check.
        if (n == 16 && line[at + n - 1].isHighSurrogate()) n = 15;
        out.append(line.mid(at, n));
        at += n;
    }
    return out;
}

}  // namespace

const std::map<QString, std::uint16_t>& keyCodes() {
    // Built once on first use and not changed afterwards, so threads can read it without a lock.
    static const std::map<QString, std::uint16_t> codes = [] {
        std::map<QString, std::uint16_t> m = {
            {"return", 36}, {"enter", 76}, {"tab", 48}, {"space", 49}, {"delete", 51}, {"forwarddelete", 117},
            {"escape", 53}, {"left", 123}, {"right", 124}, {"down", 125}, {"up", 126}, {"home", 115},
            {"end", 119}, {"pageup", 116}, {"pagedown", 121}, {"f1", 122}, {"f2", 120}, {"f3", 99},
            {"f4", 118}, {"f5", 96}, {"f6", 97}, {"f7", 98}, {"f8", 100}, {"f9", 101},
            {"f10", 109}, {"f11", 103}, {"f12", 111},
        };
        // The US (ANSI) layout's characters, by key code.
        const std::pair<const char*, std::uint16_t> characters[] = {
            {"a", 0},  {"s", 1},  {"d", 2},  {"f", 3},  {"h", 4},  {"g", 5},  {"z", 6},  {"x", 7},
            {"c", 8},  {"v", 9},  {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16},
            {"t", 17}, {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"6", 22}, {"5", 23}, {"=", 24},
            {"9", 25}, {"7", 26}, {"-", 27}, {"8", 28}, {"0", 29}, {"]", 30}, {"o", 31}, {"u", 32},
            {"[", 33}, {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"'", 39}, {"k", 40}, {";", 41},
            {"\\", 42}, {",", 43}, {"/", 44}, {"n", 45}, {"m", 46}, {".", 47}, {" ", 49}, {"`", 50},
        };
        // A single space and the name "space" both lead to code 49.
        for (const auto& [key, code] : characters) m.emplace(QString::fromLatin1(key), code);
        return m;
    }();
    return codes;
}

void mouseClick(QPointF at, bool doubleClick, bool right) {
    const auto input = platform::services().input;
    // Unlike click(), this returns silently when input is unavailable and checks neither the
    // consent nor the point; a caller that needs an error message uses click().
    if (!input || !input->unavailableReason().isEmpty()) return;
    postClick(*input, at, doubleClick, right);
}

QString click(std::optional<qint64> number, std::optional<double> x, std::optional<double> y, bool doubleClick,
              bool right) {
    // Needed here as well as in requireInput(), because a successful press returns before that is
    // reached.
    detail::requireTrusted();
    QPointF point;
    // An element number takes precedence; x and y are then ignored.
    if (number) {
        const auto el = detail::requireListed(*number);
        // A plain left click first asks the element to press itself, which needs neither a
        // position nor synthetic input. If it declines, or for a double or right click, the
        // pointer goes to its centre.
        if (!doubleClick && !right && el->perform(QStringLiteral("AXPress")))
            return QStringLiteral("Pressed element %1.").arg(*number);
        const auto c = centre(el);
        if (!c) throw LauncherError::bad(QStringLiteral("Element %1 has no position; try another one.").arg(*number));
        point = *c;
    } else {
        // Coordinates that aren't a place on a screen (NaN, infinite, absurdly far) count as not given.
        if (!x || !y || !detail::usableCoordinate(*x) || !detail::usableCoordinate(*y))
            throw LauncherError::bad(QStringLiteral("Give an element number, or x and y."));
        point = QPointF(*x, *y);
    }
    const auto input = requireInput();
    postClick(*input, point, doubleClick, right);
    // The reply drops fractions, though the click uses them: a click at 10.9,20 is reported as
    // 10,20.
    return QStringLiteral("Clicked at %1,%2.").arg(detail::wholeNumber(point.x()), detail::wholeNumber(point.y()));
}

QString type(const QString& text, std::optional<qint64> number) {
    detail::requireTrusted();
    platform::AXElementRef el;
    if (number) el = detail::requireListed(*number);
    const auto input = requireInput();
    // Refused before anything is typed, so the text never arrives in part.
    if (const QString reason = input->untypeable(QString(text).remove(u'\n')); !reason.isEmpty())
        throw LauncherError::bad(reason);

    if (el) {
        // An element that won't take the focus as an attribute gets a left click at its centre
        // instead.
        if (!el->setAttribute(QStringLiteral("AXFocused"), platform::AXValue(true))) {
            if (const auto c = centre(el)) postClick(*input, *c, false, false);
        }
        // Gives the focus time to arrive, or the first characters could land elsewhere.
        pause(150);
    }
    const QStringList lines = text.split(u'\n');
    qsizetype typed = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The break goes before every line but the first: "a\n\nb" splits into three lines and
        // sends a, Return, Return, b, counted as 4. In many fields Return alone would submit,
        // where Shift+Return only breaks the line.
        if (i > 0) {
            pressKey(*input, keyCodes().at(QStringLiteral("return")), SyntheticInput::shift);
            ++typed;
        }
        for (const QString& chunk : chunks(lines[i])) {
            // Text that stops arriving midway is reported, never counted as typed.
            if (!input->typeText(chunk))
                throw LauncherError::bad(QStringLiteral("Typing stopped after %1 of %2 characters; the keyboard "
                                                        "events didn't go through. Check the field before retrying.")
                                             .arg(typed)
                                             .arg(text::characterCount(text)));
            // Added after the chunk went through: with plain letters, a failure in the third chunk
            // of a line of 40 reports 32 of 40.
            typed += text::characterCount(chunk);
            pause(12);
        }
    }
    return QStringLiteral("Typed %1 characters.").arg(text::characterCount(text));
}

QString press(const QString& key, const QStringList& modifiers) {
    detail::requireTrusted();
    std::uint64_t flags = 0;
    for (const QString& m : modifiers) flags |= modifierFlag(m);
    QString name = key.toLower();
    // "A" becomes the key "a" with shift added. Longer names such as "F5" are only lower-cased.
    if (key.size() == 1 && name != key) flags |= SyntheticInput::shift;
    if (name == QLatin1String("esc")) name = QStringLiteral("escape");
    if (name == QLatin1String("backspace")) name = QStringLiteral("delete");
    const auto it = keyCodes().find(name);
    // The key is looked up before input is requested, so an unknown one presses nothing.
    if (it == keyCodes().end()) throw LauncherError::bad(QStringLiteral("Unknown key \"%1\"").arg(key));

    const auto input = requireInput();
    pressKey(*input, it->second, flags);
    // Repeats the caller's own spelling, key first: "s" with "cmd" gives "Pressed s+cmd."
    return QStringLiteral("Pressed ") + (QStringList{key} + modifiers).join(u'+') + u'.';
}

QString scroll(const QString& direction, qint64 amount, std::optional<double> x, std::optional<double> y) {
    // Zero and negative amounts become 1, so a sign can't reverse the direction, and 200 becomes
    // 50. The range also makes the later cast to int lossless.
    const qint64 lines = std::clamp<qint64>(amount, 1, 50);
    detail::requireTrusted();
    // Each coordinate is checked on its own, so a bad x is refused even when y is absent and no
    // move would follow.
    if ((x && !detail::usableCoordinate(*x)) || (y && !detail::usableCoordinate(*y)))
        throw LauncherError::bad(QStringLiteral("Give x and y as screen points, or leave them out."));
    const auto input = requireInput();
    // With only one coordinate, or none, the pointer stays where it is and the scrolling happens
    // there.
    if (x && y) {
        input->moveMouse(QPointF(*x, *y));
        pause(50);
    }
    const int n = static_cast<int>(lines);
    // The first argument is vertical and the second horizontal, with up and left positive: 3 lines
    // down is scroll(-3, 0), 3 to the right is scroll(0, -3).
    if (direction == QLatin1String("up")) input->scroll(n, 0);
    else if (direction == QLatin1String("left")) input->scroll(0, n);
    else if (direction == QLatin1String("right")) input->scroll(0, -n);
    else input->scroll(-n, 0);
    return QStringLiteral("Scrolled ") + direction + u'.';
}

}  // namespace pellora::MacControl
