// Claude Code's stream-json output read into a task run: the activity log, and from the final
// result object whether the task succeeded and its summary.
#include "tasks/StreamJson.h"

#include "core/Text.h"
#include "tasks/PeerJson.h"
#include "tasks/TaskRun.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace pellora {

using json::Json;

// The lock covers just the cutting; m_onLine runs after it is released because std::mutex is not
// recursive, and a handler that fed or finished this splitter would otherwise deadlock. Order
// holds within one call, so callers that need order across chunks must not feed from two threads
// at once.
void LineSplitter::feed(const QByteArray& data) {
    QList<QByteArray> lines;
    {
        std::lock_guard lock(m_lock);
        m_buffer.append(data.constData(), std::size_t(data.size()), [&](std::string_view line) {
            // QByteArray(pointer, size) copies the bytes, so the collected lines no longer depend
            // on the buffer once the lock is gone.
            if (!line.empty()) lines.append(QByteArray(line.data(), qsizetype(line.size())));
        });
    }
    for (const QByteArray& line : lines) m_onLine(line);
}

// Takes the unfinished line out under the lock and hands it on outside it, as feed() does. When
// nothing is left over, the handler is not called.
void LineSplitter::finish() {
    std::string rest;
    {
        std::lock_guard lock(m_lock);
        rest = m_buffer.takeRest();
    }
    if (!rest.empty()) m_onLine(QByteArray::fromStdString(rest));
}

// "/home/me/notes//" loses both end slashes and gives "notes". "//" is chopped down to "/",
// because the loop keeps at least one character. Without a slash lastIndexOf gives -1, so mid(0)
// returns the whole text.
QString lastPathComponent(QString path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    if (path == QLatin1String("/")) return path;
    return path.mid(path.lastIndexOf('/') + 1);
}

namespace {

const QString kOwnPrefix = QStringLiteral("mcp__pellora__");

// Any line break (a CRLF pair counts once).
const QRegularExpression& newlines() {
    // The CRLF pair stands first in the alternation: tried after the single characters, it would
    // match as two breaks, and field() would put two spaces where the log should have one.
    static const QRegularExpression re(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x{85}\\x{0B}\\x{0C}]"));
    return re;
}

// A missing member and one of another type both give a null QString, so callers test isEmpty() and
// need no type checks of their own.
QString stringMember(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? json::qs(it->get<std::string>()) : QString();
}

// An input value as the log shows it: one line, at most 100 characters.
QString field(const Json& input, const char* key) {
    QString v = stringMember(input, key);
    // Breaks are replaced before the cut, so a CRLF pair uses up one of the 100 characters, not
    // two.
    v.replace(newlines(), QStringLiteral(" "));
    return text::firstCharacters(v, 100);
}

// A JSON value as plain text: a string as itself, a number as its digits.
QString plainText(const Json& v) {
    if (v.is_string()) return json::qs(v.get<std::string>());
    return json::qs(v.dump());
}

}  // namespace

// Turns a tool call into its log line; nullopt means the call is not logged. With the prefix gone,
// Pellora's own tools and Claude Code's built-in ones share one chain of comparisons:
// "mcp__pellora__click" with {"element":7} becomes "Click element 7". A tool the chain doesn't
// know is logged by its bare name.
std::optional<QString> TaskRun::describe(const QString& tool, const Json& input) {
    QString name = tool;
    name.remove(kOwnPrefix);

    static const QStringList silent{"task_step", "approve", "open_app", "TodoWrite", "ToolSearch"};
    if (silent.contains(name)) return std::nullopt;
    if (name == QLatin1String("Bash")) return "$ " + field(input, "command");
    if (name == QLatin1String("Read") || name == QLatin1String("Edit") || name == QLatin1String("Write") ||
        name == QLatin1String("MultiEdit"))
        return name + ' ' + lastPathComponent(field(input, "file_path"));
    if (name == QLatin1String("Grep") || name == QLatin1String("Glob")) return "Search " + field(input, "pattern");
    if (name == QLatin1String("WebFetch")) return "Fetch " + field(input, "url");
    if (name == QLatin1String("WebSearch")) return "Search the web: " + field(input, "query");
    if (name == QLatin1String("ask_user")) return "Asking you: " + field(input, "question");
    if (name == QLatin1String("list_apps")) return QStringLiteral("Checking open apps");
    if (name == QLatin1String("ui_elements")) {
        const QString app = field(input, "app");
        const QString query = field(input, "query");
        // App "Files" with query "Save" reads: Reading Files for "Save".
        QString line = "Reading " + (app.isEmpty() ? QStringLiteral("the front window") : app);
        if (!query.isEmpty()) line += " for \"" + query + '"';
        return line;
    }
    if (name == QLatin1String("click")) {
        auto it = input.find("element");
        return it == input.end() ? QStringLiteral("Click") : "Click element " + plainText(*it);
    }
    if (name == QLatin1String("type_text")) return "Type \"" + field(input, "text") + '"';
    if (name == QLatin1String("press_key")) {
        QStringList keys;
        auto mods = input.find("modifiers");
        // One modifier that isn't a string leaves out the whole list, since get<std::string>()
        // would throw on it. ["ctrl","shift"] with key "s" gives "Press ctrl+shift+s"; without
        // modifiers it is "Press s".
        if (mods != input.end() && mods->is_array() &&
            std::all_of(mods->begin(), mods->end(), [](const Json& m) { return m.is_string(); }))
            for (const auto& m : *mods) keys.append(json::qs(m.get<std::string>()));
        keys.append(field(input, "key"));
        return "Press " + keys.join('+');
    }
    if (name == QLatin1String("scroll")) return "Scroll " + field(input, "direction");
    if (name == QLatin1String("screenshot")) return QStringLiteral("Look at the screen");
    return name;
}

namespace {

// Adds log lines for the text and tool_use items of one assistant message. The content pointer
// starts at a static empty array and moves to the real one after the shape is checked, so a
// malformed message simply yields no items, and nothing is copied.
void readAssistant(const Json& object, QStringList& activity) {
    static const Json empty = Json::array();
    const Json* content = &empty;
    auto message = object.find("message");
    if (message != object.end() && message->is_object()) {
        auto c = message->find("content");
        if (c != message->end() && c->is_array()) content = &*c;
    }
    for (const Json& item : *content) {
        if (!item.is_object()) continue;
        const QString type = stringMember(item, "type");
        if (type == QLatin1String("text")) {
            auto t = item.find("text");
            if (t == item.end() || !t->is_string()) continue;
            // Trimming comes before the cut at the first break, otherwise a text that starts with
            // a blank line would give an empty first line and not be logged: "\nDone.\nMore" gives
            // "Done.".
            const QString first = text::trimmed(json::qs(t->get<std::string>())).section(newlines(), 0, 0);
            if (!first.isEmpty()) activity.append(text::firstCharacters(first, 200));
        } else if (type == QLatin1String("tool_use")) {
            auto n = item.find("name");
            if (n == item.end() || !n->is_string()) continue;
            static const Json none = Json::object();
            auto in = item.find("input");
            // A call without an input object is still logged, with every field read as empty.
            const Json& input = in != item.end() && in->is_object() ? *in : none;
            if (auto line = TaskRun::describe(json::qs(n->get<std::string>()), input)) activity.append(*line);
        }
    }
}

// Success needs both signs: subtype "success" and no is_error of true. A missing is_error does not
// count against it, a missing subtype does.
void readResult(const Json& object, StreamLine& out) {
    auto isError = object.find("is_error");
    const QString subtype = stringMember(object, "subtype");
    auto hasSubtype = object.find("subtype");
    const bool subtypeIsText = hasSubtype != object.end() && hasSubtype->is_string();
    const bool succeeded = !(isError != object.end() && isError->is_boolean() && isError->get<bool>()) &&
                           subtypeIsText && subtype == QLatin1String("success");
    out.succeeded = succeeded;

    const QString result = stringMember(object, "result");
    // The result's own text wins, even for a failure. A success without text leaves the summary
    // unset, which tells the caller to keep the one it has.
    if (!result.isEmpty())
        out.summary = result;
    else if (!succeeded)
        out.summary = subtype == QLatin1String("error_max_turns")
                          ? QStringLiteral("The task took too many steps and was stopped.")
                          : "The task ended with an error (" + subtype + ").";
}

}  // namespace

// An object of another type gives an empty StreamLine rather than nullopt: it was readable but has
// nothing to report.
std::optional<StreamLine> readStreamLine(const QByteArray& line) {
    auto parsed = peer_json::parse(std::string_view(line.constData(), std::size_t(line.size())));
    if (!parsed.value || !parsed.value->is_object()) return std::nullopt;
    const Json& object = *parsed.value;

    StreamLine out;
    auto type = object.find("type");
    if (type != object.end() && type->is_string()) {
        const std::string& t = type->get_ref<const std::string&>();
        if (t == "assistant")
            readAssistant(object, out.activity);
        else if (t == "result")
            readResult(object, out);
    }
    return out;
}

}  // namespace pellora
