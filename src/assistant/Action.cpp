/*
 * Turns the AI model's JSON reply into typed values and those values back into JSON.
 * ModelReply::decode parses the bytes, and fromJson then works down through actions, remembered
 * aliases and the task. A DecodeError thrown at any of these levels passes straight up, so a
 * caller never gets a partly filled reply. In the other direction unset optionals are left out of
 * the object, which keeps "absent" distinct from "empty" when it is read again.
 */
#include "assistant/Action.h"

namespace pellora {

namespace {

// Both directions of the conversion use this table. A new kind needs a row here: without one,
// rawValue gives an empty text, and toJson would write a type that fromJson refuses.
constexpr std::pair<Action::Kind, const char*> kKinds[] = {
    {Action::Kind::openURL, "open_url"},       {Action::Kind::openApp, "open_app"},
    {Action::Kind::newWindow, "new_window"},   {Action::Kind::openFolder, "open_folder"},
    {Action::Kind::runShortcut, "run_shortcut"}, {Action::Kind::runCommand, "run_command"},
};

// An unset value writes no key at all, not a null. A text that is set but empty is still written.
void putOptional(json::Json& j, const char* key, const std::optional<QString>& v) {
    if (v) j[key] = json::str(*v);
}

}  // namespace

QString Action::rawValue(Kind k) {
    for (const auto& [kind, raw] : kKinds)
        if (kind == k) return QString::fromLatin1(raw);
    return {};
}

// The match is exact, so "Open_URL" is unknown although "open_url" is an action.
std::optional<Action::Kind> Action::kindFromRaw(const QString& raw) {
    for (const auto& [kind, name] : kKinds)
        if (raw == QLatin1String(name)) return kind;
    return std::nullopt;
}

json::Json Action::toJson() const {
    json::Json j{{"type", json::str(rawValue(type))}};
    putOptional(j, "url", url);
    putOptional(j, "app", app);
    putOptional(j, "path", path);
    putOptional(j, "profile", profile);
    putOptional(j, "shortcut", shortcut);
    if (ports) j["ports"] = *ports;
    putOptional(j, "remote", remote);
    putOptional(j, "command", command);
    if (risky) j["risky"] = *risky;
    return j;
}

// Only the type is required. Whether the fields fit the kind isn't checked here: an open_url
// without a url decodes, and whoever carries out the action has to deal with that.
Action Action::fromJson(const json::Json& j) {
    json::requireObject(j, "action");
    Action a;
    const QString raw = json::reqString(j, "type");
    auto kind = kindFromRaw(raw);
    // One action of an unknown type rejects the whole reply, not just that action.
    if (!kind) throw json::DecodeError("unknown action type \"" + raw.toStdString() + "\"");
    a.type = *kind;
    a.url = json::optString(j, "url");
    a.app = json::optString(j, "app");
    a.path = json::optString(j, "path");
    a.profile = json::optString(j, "profile");
    a.shortcut = json::optString(j, "shortcut");
    a.ports = json::optArray<std::int64_t>(j, "ports", [](const json::Json& e) { return json::asInt(e, "port"); });
    a.remote = json::optString(j, "remote");
    a.command = json::optString(j, "command");
    a.risky = json::optBool(j, "risky");
    return a;
}

json::Json TaskPlan::toJson() const {
    json::Json s = json::Json::array();
    for (const auto& step : steps) s.push_back(json::str(step));
    return json::Json{{"title", json::str(title)}, {"steps", std::move(s)}};
}

TaskPlan TaskPlan::fromJson(const json::Json& j) {
    json::requireObject(j, "task");
    TaskPlan t;
    t.title = json::reqString(j, "title");
    t.steps = json::reqArray<QString>(j, "steps", [](const json::Json& e) { return json::asString(e, "step"); });
    return t;
}

json::Json ModelReply::toJson() const {
    json::Json j = json::Json::object();
    // An empty list of actions is written as [], while an unset one leaves the key out.
    if (actions) {
        json::Json a = json::Json::array();
        for (const auto& x : *actions) a.push_back(x.toJson());
        j["actions"] = std::move(a);
    }
    if (remember) {
        json::Json a = json::Json::array();
        for (const auto& r : *remember) {
            json::Json o{{"phrase", json::str(r.phrase)}};
            putOptional(o, "note", r.note);
            a.push_back(std::move(o));
        }
        j["remember"] = std::move(a);
    }
    putOptional(j, "say", say);
    if (answer) j["answer"] = *answer;
    if (task) j["task"] = task->toJson();
    return j;
}

ModelReply ModelReply::fromJson(const json::Json& j) {
    json::requireObject(j, "reply");
    ModelReply r;
    r.actions = json::optArray<Action>(j, "actions", [](const json::Json& e) { return Action::fromJson(e); });
    r.remember = json::optArray<Remembered>(j, "remember", [](const json::Json& e) {
        json::requireObject(e, "remembered alias");
        return Remembered{json::reqString(e, "phrase"), json::optString(e, "note")};
    });
    r.say = json::optString(j, "say");
    r.answer = json::optBool(j, "answer");
    // Without a "task" member r.task stays unset; with one, the plan must decode completely.
    if (const json::Json* t = json::member(j, "task")) r.task = TaskPlan::fromJson(*t);
    return r;
}

ModelReply ModelReply::decode(const QByteArray& utf8) {
    auto j = json::parse(utf8);
    if (!j) throw json::DecodeError("not JSON");
    return fromJson(*j);
}

}  // namespace pellora
