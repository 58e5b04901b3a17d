/*
 * Builds the user half of an AI request and reads the model's raw answer back into a ModelReply.
 * user() joins its sections in a fixed order, from the personal context to the typed request at
 * the very end; the installed apps come in as an argument, and installedApps() makes such a list.
 * parse() handles the way back and turns an undecodable answer into a provider error. Nothing is
 * kept here between calls.
 */
#include "assistant/Prompt.h"

#include "assistant/LauncherError.h"
#include "assistant/MemoryNotes.h"
#include "assistant/PersonalContext.h"
#include "core/Text.h"
#include "platform/Platform.h"

#include <QDir>

#include <algorithm>
#include <utility>
#include <vector>

namespace pellora::Prompt {

namespace {

// Cut from the front of the list, so its order decides which apps the model sees: of 300 names,
// those at 0 to 119 go in.
constexpr qsizetype kAppSample = 120;
constexpr std::size_t kHistory = 8;
constexpr qsizetype kQuoted = 120;

// Compact, with each action's keys in the order of its fields (as the reply format lists them).
std::string compactActions(const std::vector<Action>& actions) {
    static const char* const order[] = {"type", "url", "app", "path", "profile", "shortcut", "ports", "remote", "command", "risky"};
    // ordered_json keeps keys as they are inserted; a plain nlohmann object would sort them by
    // name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Action& a : actions) {
        const json::Json fields = a.toJson();
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        // A key missing from this list is dropped silently, so a new Action field must be added to
        // it to reach the model.
        for (const char* key : order)
            if (const auto it = fields.find(key); it != fields.end()) out[key] = *it;
        list.push_back(std::move(out));
    }
    // dump() throws on text that is not valid UTF-8; memoryLine() catches that before anything of
    // the actions has been appended.
    return list.dump();
}

QString memoryLine(const MemoryEntry& e) {
    QString line = QStringLiteral("- \"") + e.phrase + u'"';
    if (e.note) line += QStringLiteral(" = ") + *e.note;
    if (e.actions) {
        try {
            line += QStringLiteral(" -> ") + json::qs(compactActions(*e.actions));
        } catch (const nlohmann::json::exception&) {
            // An action that cannot be written leaves the actions out, not the entry.
        }
    }
    return line + u'\n';
}

QStringList appBundles(const QString& folder) {
    QStringList names;
    // A folder that doesn't exist gives an empty list, not an error. The suffix match is
    // case-sensitive, and 4 is the length of ".app".
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.endsWith(QLatin1String(".app"))) names << entry.chopped(4);
    }
    return names;
}

}  // namespace

QString user(const QString& query, const std::vector<MemoryEntry>& memory, const QStringList& apps,
             const std::vector<Exchange>& history, AssistantMode mode) {
    QString r = ContextStore::promptBlock();

    r += QStringLiteral("\nSaved memory (learned aliases):\n");
    if (memory.empty()) r += QStringLiteral("(empty)\n");
    for (const MemoryEntry& e : memory) r += memoryLine(e);

    r += QStringLiteral("\nInstalled apps (sample): ") + apps.mid(0, kAppSample).join(QStringLiteral(", ")) + u'\n';

    r += MemoryNotes::promptBlock(query, false);

    if (!history.empty()) {
        r += QStringLiteral("\nConversation so far (the new message may be a follow-up to it):\n");
        // With 11 exchanges this starts at 3 and sends 3 to 10. The size is compared first because
        // the unsigned subtraction would wrap for a short history.
        const std::size_t from = history.size() > kHistory ? history.size() - kHistory : 0;
        for (std::size_t i = from; i < history.size(); ++i)
            r += QStringLiteral("User: ") + history[i].question + QStringLiteral("\nYou: ") + history[i].answer + u'\n';
    }

    r += assistant_mode::instruction(mode) + u'\n';
    r += QStringLiteral("\nUser typed: ") + query + u'\n';
    return r;
}

QStringList installedApps() {
    QStringList names;
    for (const QString& folder : {QStringLiteral("/Applications"), QStringLiteral("/System/Applications"),
                                  QDir::homePath() + QStringLiteral("/Applications")})
        names += appBundles(folder);
    if (const auto& workspace = platform::services().workspace) names += workspace->applicationNames();
    // Code-point order, as UTF-8 bytes compare: capitals before small letters. Each name is
    // encoded once, not at every comparison.
    std::vector<std::pair<QByteArray, qsizetype>> keys;
    keys.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) keys.emplace_back(names[i].toUtf8(), i);
    // Each key carries its index into names, and equal names stay in the order they were found.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const auto& key : keys) sorted << names[key.second];
    return sorted;
}

ModelReply parse(const QString& raw) {
    const qsizetype open = raw.indexOf(u'{');
    const qsizetype close = raw.lastIndexOf(u'}');
    // Text around the object is skipped: in 'ok {"a":1}' the braces are at 3 and 9, so 7
    // characters are decoded. A "}" that comes before the only "{" is refused here.
    if (open < 0 || close < 0 || close <= open)
        throw LauncherError::provider(QStringLiteral("No JSON in reply: ") + text::firstCharacters(raw, kQuoted));
    try {
        return ModelReply::decode(raw.mid(open, close - open + 1).toUtf8());
    } catch (const json::DecodeError&) {
    } catch (const json::Json::exception&) {
    }
    // Both empty handlers above lead here, so a JSON syntax error and a broken reply rule look the
    // same to the caller.
    throw LauncherError::provider(QStringLiteral("Bad reply format: ") + text::firstCharacters(raw, kQuoted));
}

}  // namespace pellora::Prompt
