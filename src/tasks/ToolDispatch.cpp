// The task tools behind "tools/call": which arguments count, what is refused with which words, and
// which service carries each tool out. Runs on the tool call's own thread and goes to the main
// thread only for the gate, step reports, approvals and activity lines.
#include "tasks/TaskTools.h"

#include "core/MainThread.h"
#include "tasks/Approvals.h"
#include "tasks/MacControl.h"
#include "tasks/SendGuard.h"
#include "tasks/TaskRun.h"

#include <cmath>
#include <limits>

namespace pellora::task_tools {

using json::Json;

namespace {

// Arguments are read by kind; a value of another kind counts as missing.
using json::member;

std::optional<QString> textArg(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_string()) return std::nullopt;
    return json::qs(v->get<std::string>());
}

// A JSON number's integer value: the fraction cut off, held within the integer range.
std::optional<qint64> integerArg(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_number()) return std::nullopt;
    if (v->is_number_integer()) return v->get<qint64>();
    if (v->is_number_unsigned()) return static_cast<qint64>(std::min<std::uint64_t>(v->get<std::uint64_t>(),
                                                                                    std::numeric_limits<qint64>::max()));
    const double d = std::trunc(v->get<double>());
    constexpr double kLimit = 9.2e18;
    if (std::isnan(d)) return std::nullopt;
    if (d >= kLimit) return std::numeric_limits<qint64>::max();
    if (d <= -kLimit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

std::optional<double> numberArg(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

bool boolArg(const Json& args, const char* key) {
    const Json* v = member(args, key);
    return v && v->is_boolean() && v->get<bool>();
}

// A list of texts only; anything else (a number among them included) counts as empty.
QStringList textListArg(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_array()) return {};
    QStringList out;
    for (const Json& item : *v) {
        if (!item.is_string()) return {};
        out.append(json::qs(item.get<std::string>()));
    }
    return out;
}

bool taskIsRunning() {
    bool running = false;
    main_thread::run([&] {
        const auto run = TaskRun::current();
        running = run && run->isRunning();
    });
    return running;
}

const QString kSendDeclined = QStringLiteral("The user declined sending. Don't send it.");

// The send guard before a click or key press: nothing to ask, or the user's answer.
bool sendAllowed(const std::optional<QString>& question) { return !question || allowSend(*question); }

}  // namespace

Json dispatch(const QString& name, const Json& args) {
    if (!taskIsRunning()) return error(QStringLiteral("No Pellora task is running."));

    if (name == QLatin1String("task_step")) {
        const auto step = integerArg(args, "step");
        const auto status = textArg(args, "status");
        if (!step || !status) return error(QStringLiteral("step and status are required"));
        reportStep(*step, *status, args);
        return text(QStringLiteral("ok"));
    }
    if (name == QLatin1String("ask_user")) {
        const bool allowed = Approvals::askAndWait(textArg(args, "question").value_or(QStringLiteral("Allow this?")),
                                                   textArg(args, "detail").value_or(QString()), textArg(args, "app"),
                                                   textArg(args, "recipient"), textArg(args, "message"),
                                                   QStringLiteral("Allow"));
        return text(allowed ? QStringLiteral("The user approved. Go ahead.")
                            : QStringLiteral("The user declined. Don't do it; carry on without it or finish."));
    }
    if (name == QLatin1String("approve")) {
        const Json* input = member(args, "input");
        return text(permission(textArg(args, "tool_name").value_or(QString()),
                               input && input->is_object() ? *input : Json::object()));
    }
    if (name == QLatin1String("list_apps")) return text(MacControl::listApps());
    if (name == QLatin1String("open_app")) {
        const QString app = textArg(args, "name").value_or(QString());
        if (app.isEmpty()) return error(QStringLiteral("name is required"));
        log(QStringLiteral("Opening ") + app);
        return text(MacControl::openApp(app));
    }
    if (name == QLatin1String("ui_elements"))
        return text(MacControl::uiElements(textArg(args, "app"), textArg(args, "query"), boolArg(args, "menus")));
    if (name == QLatin1String("click")) {
        const auto element = integerArg(args, "element");
        if (!sendAllowed(MacControl::sendRisk(element))) return error(kSendDeclined);
        return text(MacControl::click(element, numberArg(args, "x"), numberArg(args, "y"), boolArg(args, "double"),
                                      boolArg(args, "right")));
    }
    if (name == QLatin1String("type_text")) {
        const auto typed = textArg(args, "text");
        if (!typed) return error(QStringLiteral("text is required"));
        // Typing never presses Return (a line break goes as Shift+Return), so it isn't guarded.
        return text(MacControl::type(*typed, integerArg(args, "element")));
    }
    if (name == QLatin1String("press_key")) {
        const auto key = textArg(args, "key");
        if (!key) return error(QStringLiteral("key is required"));
        const QStringList modifiers = textListArg(args, "modifiers");
        if (!sendAllowed(MacControl::sendRisk(*key, modifiers))) return error(kSendDeclined);
        return text(MacControl::press(*key, modifiers));
    }
    if (name == QLatin1String("scroll"))
        return text(MacControl::scroll(textArg(args, "direction").value_or(QStringLiteral("down")),
                                       integerArg(args, "amount").value_or(5), numberArg(args, "x"),
                                       numberArg(args, "y")));
    if (name == QLatin1String("screenshot")) {
        const auto shot = MacControl::screenshot();
        return image(shot.jpeg, shot.description);
    }
    return error(QStringLiteral("Unknown tool ") + name);
}

}  // namespace pellora::task_tools
