// What Claude Code sees of the task tools: the catalogue and the shapes of their results. The
// descriptions are instructions to the model and go out exactly as written.
#include "tasks/TaskTools.h"

#include "assistant/LauncherError.h"
#include "core/MainThread.h"
#include "tasks/TaskRun.h"

#include <mutex>

namespace pellora::task_tools {

using json::Json;

namespace {

// A null description leaves the key out altogether, as for click's "double", instead of sending an
// empty one.
Json param(const char* type, const char* description = nullptr) {
    Json p{{"type", type}};
    if (description) p["description"] = description;
    return p;
}

// Restricts a text argument to the listed values in the schema. The list is filled item by item so
// that it stays an array whatever the number of values.
Json enumParam(std::initializer_list<const char*> values) {
    Json list = Json::array();
    for (const char* v : values) list.push_back(v);
    return Json{{"type", "string"}, {"enum", list}};
}

Json tool(const char* name, const char* description, Json properties, std::initializer_list<const char*> required) {
    // Starting from an explicit array makes a tool without required arguments send "required": []
    // instead of null. For the same reason, tools without arguments pass Json::object() as their
    // properties.
    Json req = Json::array();
    for (const char* r : required) req.push_back(r);
    return Json{{"name", name},
                {"description", description},
                {"inputSchema", {{"type", "object"}, {"properties", std::move(properties)}, {"required", req}}}};
}

Json buildDefinitions() {
    Json tools = Json::array();
    // dispatch() looks arguments up by these exact names, so a property renamed here alone would
    // count as missing there. For this tool a missing step or status is answered with an error,
    // while note may be left out.
    tools.push_back(tool(
        "task_step",
        R"~(Report progress on a step of the approved plan. Call with "running" when you start a step and with "done", "failed" or "skipped" when it ends, with a short note of what you did or found.)~",
        {{"step", param("integer", "Step number, starting at 1")},
         {"status", enumParam({"running", "done", "failed", "skipped"})},
         {"note", param("string", "One short sentence")}},
        {"step", "status"}));
    // Only question is required. The other fields reach the approval separately, so the app,
    // recipient and message can be told apart there instead of being buried in one sentence.
    tools.push_back(tool(
        "ask_user",
        "Ask the user to approve something risky before you do it: sending a message or email, posting, deleting, "
        "buying, quitting apps with unsaved work, changing settings, anything hard to undo. It shows in the island at "
        "the top of the screen and waits for the answer. For a message, email or post, fill app, recipient and "
        "message, and keep question short.",
        {{"question", param("string", R"~(What you are about to do, as a short question, e.g. "Send this message to Tavi Renner?")~")},
         {"app", param("string", R"~(The app it happens in, e.g. "Microsoft Teams"; shown with its icon)~")},
         {"recipient", param("string", R"~(Who a message or email goes to, e.g. "Tavi Renner (direct chat)")~")},
         {"message", param("string", "The exact text that will be sent or posted, line breaks included, nothing else")},
         {"detail", param("string", "Anything else that matters and isn't in the fields above: the command, the files\u2026")}},
        {"question"}));
    // Listed like the other tools although the model is told not to call it. Its answer is the
    // text that permission() returns for the tool name and input; an input that isn't an object is
    // passed on as an empty one.
    tools.push_back(tool("approve", "Permission check used by the host. Don't call it yourself.",
                         {{"tool_name", param("string", "Tool")}, {"input", param("object")}, {"tool_use_id", param("string", "Id")}},
                         {"tool_name", "input"}));
    tools.push_back(tool("list_apps", "List the running apps and their window titles, and which one is frontmost.",
                         Json::object(), {}));
    tools.push_back(tool("open_app", "Open an app, or bring it to the front if it's already running, so you can operate it.",
                         {{"name", param("string", R"~(App name, e.g. "Slack", "Messages", "Google Chrome")~")}}, {"name"}));
    // Nothing is required here: app and query may be absent, and menus counts as false unless it
    // is a true boolean.
    tools.push_back(tool(
        "ui_elements",
        "List the controls in an app's front window (or its menu bar): buttons, text fields, links, text, with numbers "
        "to use with click and type_text. Numbers change every call; call again after the screen changes.",
        {{"app", param("string", "App name; the frontmost app if omitted")},
         {"query", param("string", "Only list elements whose text contains this")},
         {"menus", param("boolean", "List the menu bar instead of the window")}},
        {}));
    // An element number and a point are alternatives, which a plain list of required names can't
    // express, so none is required. A click passes the send guard first and returns an error if
    // the user declines.
    tools.push_back(tool("click",
                         "Click an element from ui_elements by number, or a point in screen coordinates (as in the screenshot).",
                         {{"element", param("integer", "Element number from ui_elements")},
                          {"x", param("number", "Screen x")},
                          {"y", param("number", "Screen y")},
                          {"double", param("boolean")},
                          {"right", param("boolean")}},
                         {}));
    // The promise about Return has to stay true: dispatch() asks no send question for typing,
    // whereas press_key, the way to press Return, does go through the guard.
    tools.push_back(tool("type_text",
                         "Type text into the focused field, or into an element from ui_elements. Never presses Return: "
                         "line breaks are typed as Shift+Return. Use press_key for Return.",
                         {{"text", param("string", "Text to type")}, {"element", param("integer", "Element to focus first")}},
                         {"text"}));
    // The modifiers schema is written out by hand because param() has no place for the type of an
    // array's items.
    tools.push_back(tool(
        "press_key",
        R"~(Press a key or shortcut in the frontmost app, e.g. key "return", or key "k" with modifiers ["cmd"].)~",
        {{"key", param("string",
                       "return, enter, tab, space, escape, delete, up, down, left, right, home, end, pageup, pagedown, "
                       "f1\u2026f12, or a single character")},
         {"modifiers", Json{{"type", "array"}, {"items", enumParam({"cmd", "shift", "option", "control"})}}}},
        {"key"}));
    // The default of 5 lines is stated here but applied in dispatch(), so the two must change
    // together.
    tools.push_back(tool("scroll", "Scroll the window under a point (or under the pointer).",
                         {{"direction", enumParam({"up", "down", "left", "right"})},
                          {"amount", param("integer", "Lines, default 5")},
                          {"x", param("number", "Screen x")},
                          {"y", param("number", "Screen y")}},
                         {"direction"}));
    tools.push_back(tool("screenshot",
                         "Take a screenshot of the main display to see what's on screen. Its coordinates are screen "
                         "points, usable with click x/y.",
                         Json::object(), {}));
    return tools;
}

// Guards g_dispatcher, which tool calls read from their own threads while it may be replaced.
std::mutex g_dispatcherLock;
Dispatcher g_dispatcher;

}  // namespace

const Json& definitions() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. C++ makes this initialisation happen once even when several threads arrive
    // together.
    static const Json tools = buildDefinitions();
    return tools;
}

// The common result shape: text("ok") gives {"content": [{"type": "text", "text": "ok"}]}.
Json text(const QString& message) {
    return Json{{"content", Json::array({Json{{"type", "text"}, {"text", json::str(message)}}})}};
}

Json error(const QString& message) {
    Json result = text(message);
    // A failure is an ordinary text result with this flag added, so the model can still read the
    // reason.
    result["isError"] = true;
    return result;
}

Json image(const QByteArray& jpeg, const QString& description) {
    // JSON can't carry raw bytes, hence the Base64 text. The image comes first and its description
    // follows as a second content item.
    return Json{{"content", Json::array({Json{{"type", "image"},
                                              {"data", jpeg.toBase64().toStdString()},
                                              {"mimeType", "image/jpeg"}},
                                         Json{{"type", "text"}, {"text", json::str(description)}}})}};
}

void log(const QString& line) {
    // The line is captured by reference, which relies on main_thread::run finishing the work
    // before it returns. With no current run the line is dropped.
    main_thread::run([&] {
        if (auto run = TaskRun::current()) run->appendLog(line);
    });
}

void reportStep(qint64 step, const QString& status, const Json& arguments) {
    // Stays unset when the note is missing or not a string, so update() can tell that apart from a
    // note that is an empty text.
    std::optional<QString> note;
    if (auto it = arguments.find("note"); it != arguments.end() && it->is_string())
        note = json::qs(it->get<std::string>());
    main_thread::run([&] {
        if (auto run = TaskRun::current()) run->update(step, status, note);
    });
}

// Replaces the previous dispatcher. Installing an empty one makes later calls answer that no task
// is running.
void installDispatcher(Dispatcher dispatcher) {
    std::lock_guard lock(g_dispatcherLock);
    g_dispatcher = std::move(dispatcher);
}

Json call(const QString& name, const Json& arguments) {
    Dispatcher dispatcher;
    {
        std::lock_guard lock(g_dispatcherLock);
        // The copy lets the tool run without the lock. ask_user can wait for the user's answer,
        // and holding the lock that long would block other calls and installDispatcher(). A call
        // already under way keeps its copy even if the dispatcher is replaced.
        dispatcher = g_dispatcher;
    }
    if (!dispatcher) return error(QStringLiteral("No Pellora task is running."));
    // Whatever a tool throws becomes an error result, so no exception leaves call(). LauncherError
    // is caught before std::exception so that its own description is the one used.
    try {
        return dispatcher(name, arguments);
    } catch (const LauncherError& e) {
        return error(e.errorDescription());
    } catch (const std::exception& e) {
        return error(QString::fromUtf8(e.what()));
    } catch (...) {
        return error(QStringLiteral("The tool failed."));
    }
}

}  // namespace pellora::task_tools
