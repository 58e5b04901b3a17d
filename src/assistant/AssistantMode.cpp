/*
 * Finds out from a leading keyword what kind of request was typed, completes keywords as they are
 * typed, and supplies the line that tells the model how to reply in each mode. parse and
 * completion read the same keyword table, so a completed keyword is one that parse accepts. The
 * functions keep no state between calls.
 */
#include "assistant/AssistantMode.h"

#include "core/Text.h"

#include <QUrl>

#include <array>

namespace pellora::assistant_mode {

namespace {

// The word must be lower-case ASCII, because it is compared with lower-cased input and its length
// is used to cut the user's text.
struct Keyword {
    const char* word;
    AssistantMode mode;
};

// Tried in this order by parse and completion.
constexpr std::array<Keyword, 3> kKeywords{{
    {"@execute", AssistantMode::execute},
    {"@search", AssistantMode::search},
    {"@open", AssistantMode::open},
}};

}  // namespace

QString searchPage() { return QStringLiteral("https://www.google.com/search"); }

std::pair<AssistantMode, QString> parse(const QString& text) {
    const QString t = text::trimmed(text);
    const QString lower = t.toLower();
    for (const auto& k : kKeywords) {
        const QString word = QString::fromLatin1(k.word);
        if (!lower.startsWith(word)) continue;
        // Lower-casing keeps the length of these ASCII keywords, so the cut falls in the same
        // place in the user's own text.
        const QString rest = t.mid(word.size());
        // A keyword counts only when a space or the end of the text follows. "@Open docs" gives
        // open with "docs", whereas "@opening hours" matches nothing and becomes a question with
        // its text whole.
        if (rest.isEmpty() || rest.front().isSpace()) return {k.mode, text::trimmed(rest)};
    }
    return {AssistantMode::answer, t};
}

// Works on the text exactly as typed, without trimming: a leading space, a space anywhere or a
// lone "@" gives nothing.
std::optional<QString> completion(const QString& text) {
    if (!text.startsWith('@') || text::characterCount(text) < 2) return std::nullopt;
    for (QChar c : text)
        if (c.isSpace()) return std::nullopt;
    const QString lower = text.toLower();
    for (const auto& k : kKeywords) {
        const QString word = QString::fromLatin1(k.word);
        // Only the missing tail is returned, so the user's capitals stay: "@SE" gets "arch " and
        // the field then reads "@SEarch ". A complete "@open" gets just the space.
        if (word.startsWith(lower)) return word.mid(lower.size()) + ' ';
    }
    return std::nullopt;
}

Action searchAction(const QString& query) {
    // Encoded by hand: a query-item encoder leaves "+", "&", "=", "#" and "%" as they are, which
    // the search engine would read as a space, a new item or a fragment.
    const QByteArray encoded = QUrl::toPercentEncoding(query);
    // For the query "c++ & c#" the address ends in "?q=c%2B%2B%20%26%20c%23".
    Action a;
    a.type = Action::Kind::openURL;
    a.url = searchPage() + "?q=" + QString::fromLatin1(encoded);
    return a;
}

QString instruction(AssistantMode mode) {
    switch (mode) {
    case AssistantMode::answer:
        return QStringLiteral(
            "Mode: answer (this overrides the rules above). Reply here: return no actions and no task, put the "
            "reply in \"say\" and add \"answer\":true. If it's really a request to open or do something, say in a "
            "few words that starting the message with @open does it, or @execute for a job with several steps.");
    case AssistantMode::open:
        return QStringLiteral(
            "Mode: open. Open or do what the user asks with actions (or answer if it's only a question). Never "
            "return a task.");
    case AssistantMode::search:
        // The page address is filled in from searchPage, so the model is pointed at the same page
        // that searchAction opens.
        return QStringLiteral(
                   "Mode: search (this overrides the rules above). Return exactly one open_url action whose url is "
                   "a web search for what the user wants: Google by default (%1?q=\u2026), or a site's own search "
                   "when the user names one (GitHub, YouTube, Amazon, Stack Overflow, \u2026). No task, no answer.")
            .arg(searchPage());
    case AssistantMode::execute:
        return QStringLiteral(
            "Mode: execute (this overrides the rules above). Plan this as a task and return only \"task\", even if "
            "it looks simple: no actions.");
    }
    return {};
}

}  // namespace pellora::assistant_mode

