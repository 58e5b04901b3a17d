/*
 * Value types for what the model answers, with their JSON conversions. Optional fields keep "not
 * given" apart from an empty text, an empty list or false, and the defaulted comparisons respect
 * that difference. A ModelReply owns its actions, aliases and task by value, so copies are
 * independent of each other.
 */
#pragma once

// The AI reply and the values it carries: actions, remembered aliases, task plans, and the
// exchanges of a conversation.

#include "core/Json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellora {

// One flat struct serves all the kinds: type says which action it is, and the struct itself
// doesn't enforce which of the optional fields go with it.
struct Action {
    enum class Kind { openURL, openApp, newWindow, openFolder, runShortcut, runCommand };

    Kind type = Kind::openURL;
    std::optional<QString> url;
    std::optional<QString> app;
    std::optional<QString> path;
    std::optional<QString> profile;
    std::optional<QString> shortcut;
    std::optional<std::vector<std::int64_t>> ports;
    std::optional<QString> remote;
    std::optional<QString> command;
    // Unset means that the model gave no opinion, which is not equal to false in a comparison.
    std::optional<bool> risky;

    bool operator==(const Action&) const = default;

    static QString rawValue(Kind k);
    static std::optional<Kind> kindFromRaw(const QString& raw);

    json::Json toJson() const;
    static Action fromJson(const json::Json& j);  // throws json::DecodeError
};

struct TaskPlan {
    QString title;
    std::vector<QString> steps;

    bool operator==(const TaskPlan&) const = default;

    json::Json toJson() const;
    static TaskPlan fromJson(const json::Json& j);
};

// Has no JSON form here, unlike the other values.
struct Exchange {
    QString question;
    QString answer;

    bool operator==(const Exchange&) const = default;
};

struct ModelReply {
    struct Remembered {
        QString phrase;
        std::optional<QString> note;

        bool operator==(const Remembered&) const = default;
    };

    std::optional<std::vector<Action>> actions;
    std::optional<std::vector<Remembered>> remember;
    std::optional<QString> say;
    std::optional<bool> answer;
    std::optional<TaskPlan> task;

    bool operator==(const ModelReply&) const = default;

    json::Json toJson() const;
    // The whole document or nothing: any rule broken anywhere throws json::DecodeError.
    static ModelReply fromJson(const json::Json& j);
    // Throws json::DecodeError for bytes that aren't JSON as well as for JSON that breaks the
    // rules.
    static ModelReply decode(const QByteArray& utf8);
};

}  // namespace pellora
