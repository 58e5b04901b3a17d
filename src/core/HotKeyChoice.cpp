/*
 * Supplies the fixed lists of launcher hot keys and turns a title's Mac glyphs into Linux key
 * names. Both lists are built on first use and live until exit, so references to them stay valid.
 */
#include "core/HotKeyChoice.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace pellora {

const std::vector<HotKeyChoice>& HotKeyChoice::all() {
    static const std::vector<HotKeyChoice> presets{
        {QStringLiteral("⌥ Space"), 49, optionMask},
        {QStringLiteral("⌘ Space"), 49, commandMask},
    };
    return presets;
}

// The titles are written by hand beside the masks, so the two must be changed together.
const std::vector<HotKeyChoice>& HotKeyChoice::standIns() {
    static const std::vector<HotKeyChoice> keys{
        {QStringLiteral("⌃⌥ Space"), 49, controlMask | optionMask},
        {QStringLiteral("⌥⌘ Space"), 49, optionMask | commandMask},
        {QStringLiteral("⌃⌥⇧ Space"), 49, controlMask | optionMask | shiftMask},
    };
    return keys;
}

QString HotKeyChoice::shownTitle(const QString& title) {
    static const std::array<std::pair<QChar, const char*>, 4> names{{
        {QChar(0x2303), "Ctrl"}, {QChar(0x2325), "Alt"}, {QChar(0x21E7), "Shift"}, {QChar(0x2318), "Super"}}};
    QStringList parts;
    // Stops at the first character that is no modifier glyph: for "⌃⇧⌘ K" that is index 3, and the
    // rest, trimmed, is "K".
    qsizetype at = 0;
    for (; at < title.size(); ++at) {
        const auto name = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == title[at]; });
        if (name == names.end()) break;
        parts << QString::fromLatin1(name->second);
    }
    // Returns before the renaming below, so a plain "Delete" stays "Delete".
    if (parts.isEmpty()) return title;
    QString key = title.mid(at).trimmed();
    // Titles keep the Mac's key names, stored as they are; Linux keyboards call these two
    // Backspace and Delete.
    if (key == QLatin1String("Delete")) key = QStringLiteral("Backspace");
    else if (key == QStringLiteral("\u2326")) key = QStringLiteral("Delete");
    // A title of glyphs alone gets no trailing plus: "⌥" gives "Alt".
    if (!key.isEmpty()) parts << key;
    return parts.join(QLatin1Char('+'));
}

}  // namespace pellora
