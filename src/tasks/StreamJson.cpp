// Claude Code's stream-json output read into a task run: the activity log, and from the final
// result object whether the task succeeded and its summary.
#include "tasks/StreamJson.h"

#include "core/Text.h"
#include "tasks/TaskRun.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace pellora {

using json::Json;

void LineSplitter::feed(const QByteArray& data) {
    QList<QByteArray> lines;
    {
        std::lock_guard lock(m_lock);
        m_buffer.append(data);
        qsizetype start = 0;
        for (qsizetype nl; (nl = m_buffer.indexOf('\n', start)) >= 0; start = nl + 1)
            lines.append(m_buffer.mid(start, nl - start));
        m_buffer.remove(0, start);
    }
    for (const QByteArray& line : lines)
        if (!line.isEmpty()) m_onLine(line);
}

void LineSplitter::finish() {
    QByteArray rest;
    {
        std::lock_guard lock(m_lock);
        rest.swap(m_buffer);
    }
    if (!rest.isEmpty()) m_onLine(rest);
}

QString lastPathComponent(QString path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    if (path == QLatin1String("/")) return path;
    return path.mid(path.lastIndexOf('/') + 1);
}

namespace {

const QString kOwnPrefix = QStringLiteral("mcp__pellora__");

// Any line break (a CRLF pair counts once).
const QRegularExpression& newlines() {
    static const QRegularExpression re(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x{85}\\x{0B}\\x{0C}]"));
    return re;
}

QString stringMember(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? json::qs(it->get<std::string>()) : QString();
}

// An input value as the log shows it: one line, at most 100 characters.
QString field(const Json& input, const char* key) {
    QString v = stringMember(input, key);
    v.replace(newlines(), QStringLiteral(" "));
    return text::firstCharacters(v, 100);
}

// A JSON value as plain text: a string as itself, a number as its digits.
QString plainText(const Json& v) {
    if (v.is_string()) return json::qs(v.get<std::string>());
    return json::qs(v.dump());
}

}  // namespace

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

void TaskRun::handleAssistant(const Json& object) {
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
            const QString first = text::trimmed(json::qs(t->get<std::string>())).section(newlines(), 0, 0);
            if (!first.isEmpty()) m_log.append(text::firstCharacters(first, 200));
        } else if (type == QLatin1String("tool_use")) {
            auto n = item.find("name");
            if (n == item.end() || !n->is_string()) continue;
            auto in = item.find("input");
            const Json input = in != item.end() && in->is_object() ? *in : Json::object();
            if (auto line = describe(json::qs(n->get<std::string>()), input)) m_log.append(*line);
        }
    }
}

void TaskRun::handleResult(const Json& object) {
    auto isError = object.find("is_error");
    const QString subtype = stringMember(object, "subtype");
    auto hasSubtype = object.find("subtype");
    const bool subtypeIsText = hasSubtype != object.end() && hasSubtype->is_string();
    if (isError != object.end() && isError->is_boolean() && isError->get<bool>())
        m_succeeded = false;
    else
        m_succeeded = subtypeIsText && subtype == QLatin1String("success");

    const QString result = stringMember(object, "result");
    if (!result.isEmpty())
        m_summary = result;
    else if (!m_succeeded)
        m_summary = subtype == QLatin1String("error_max_turns")
                        ? QStringLiteral("The task took too many steps and was stopped.")
                        : "The task ended with an error (" + subtype + ").";
}

void TaskRun::handle(const QByteArray& line) {
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) return;
    const Json& object = *parsed;

    auto type = object.find("type");
    if (type != object.end() && type->is_string()) {
        const std::string& t = type->get_ref<const std::string&>();
        if (t == "assistant")
            handleAssistant(object);
        else if (t == "result")
            handleResult(object);
    }
    if (m_log.size() > kLogLimit) m_log.remove(0, m_log.size() - kLogLimit);
    emit changed();
}

}  // namespace pellora
