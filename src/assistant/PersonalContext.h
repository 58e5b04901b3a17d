#pragma once

// The personal context: what the user tells the assistant about their own world in
// context.json, which they write by hand. The system only reads it, afresh on every use.

#include "core/Json.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace pellora {

// Field names are the file's keys.
struct PersonalContext {
    struct GitHub {
        struct Repo {
            QString name;
            QString description;
            bool operator==(const Repo&) const = default;
        };
        QString org;
        std::optional<QString> user;
        // Named address patterns, in ascending order of name (code-point order).
        std::vector<std::pair<QString, QString>> url_patterns;
        std::vector<Repo> repos;
        bool operator==(const GitHub&) const = default;
    };
    struct Shortcut {
        QString name;
        QString does;
        std::optional<QString> command;
        std::optional<bool> forward;
        std::optional<bool> remote;
        std::optional<bool> port_args;
        std::optional<bool> confirm;
        std::optional<QString> cwd;
        bool operator==(const Shortcut&) const = default;
    };
    struct Server {
        QString name;
        std::optional<QString> vm;
        std::optional<QString> cloud;
        std::optional<QString> host;
        std::optional<QString> note;
        bool operator==(const Server&) const = default;
        json::Json toJson() const;
    };
    struct Link {
        QString name;
        QString url;
        bool operator==(const Link&) const = default;
    };

    std::optional<GitHub> github;
    std::optional<QString> projects_root;
    std::optional<QString> editor;
    std::optional<std::vector<Shortcut>> terminal_shortcuts;
    std::optional<std::vector<Server>> servers;
    std::optional<std::vector<Link>> links;
    std::optional<std::vector<QString>> safari_profiles;  // the chosen browser's profiles, by name

    bool operator==(const PersonalContext&) const = default;

    // The whole document or nothing: any rule broken anywhere throws json::DecodeError.
    static PersonalContext fromJson(const json::Json& j);
};

namespace ContextStore {

// context.json beside memory.json.
QString url();

// The context as the file holds it now; nullopt when there is no usable file (nothing reported).
// Decoded again only when the file's modification time, size or inode changed. With `sections`,
// also the block's text of every section but the project folders (the terminal shortcuts only
// `withShortcuts`).
std::optional<PersonalContext> load();
std::optional<PersonalContext> load(QString* sections, bool withShortcuts);

// "projects_root" as written (a leading "~" is not expanded), else the user's desktop folder (the
// XDG one, when it exists) or else the home folder, with symbolic links resolved when it exists.
// Read from the file afresh.
QString projectsRoot();
// "editor", else "Visual Studio Code". Read from the file afresh.
QString editor();

// The context as a block of text for an AI request; empty when there is no context. The terminal
// shortcuts are left out while there is no terminal to run them in.
QString promptBlock();

}  // namespace ContextStore

}  // namespace pellora
