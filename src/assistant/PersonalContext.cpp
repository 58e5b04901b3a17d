#include "assistant/PersonalContext.h"

#include "assistant/Commands.h"
#include "assistant/Memory.h"
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace pellora {

namespace {

using json::Json;

template <typename T, typename F>
std::vector<T> reqObjects(const Json& obj, const char* key, F&& element) {
    return json::reqArray<T>(obj, key, [&](const Json& e) {
        json::requireObject(e, key);
        return element(e);
    });
}

template <typename T, typename F>
std::optional<std::vector<T>> optObjects(const Json& obj, const char* key, F&& element) {
    return json::optArray<T>(obj, key, [&](const Json& e) {
        json::requireObject(e, key);
        return element(e);
    });
}

PersonalContext::GitHub decodeGitHub(const Json& j) {
    json::requireObject(j, "github");
    PersonalContext::GitHub g;
    g.org = json::reqString(j, "org");
    g.user = json::optString(j, "user");
    const Json* patterns = json::member(j, "url_patterns");
    if (!patterns) throw json::DecodeError("\"url_patterns\" is missing");
    json::requireObject(*patterns, "url_patterns");
    // The map keeps its keys in UTF-8 byte order, which is code-point order.
    for (const auto& [name, value] : patterns->items())
        g.url_patterns.emplace_back(json::qs(name), json::asString(value, "url pattern"));
    g.repos = reqObjects<PersonalContext::GitHub::Repo>(j, "repos", [](const Json& r) {
        return PersonalContext::GitHub::Repo{json::reqString(r, "name"), json::reqString(r, "description")};
    });
    return g;
}

PersonalContext::Shortcut decodeShortcut(const Json& j) {
    PersonalContext::Shortcut s;
    s.name = json::reqString(j, "name");
    s.does = json::reqString(j, "does");
    s.command = json::optString(j, "command");
    s.forward = json::optBool(j, "forward");
    s.remote = json::optBool(j, "remote");
    s.port_args = json::optBool(j, "port_args");
    s.confirm = json::optBool(j, "confirm");
    s.cwd = json::optString(j, "cwd");
    return s;
}

PersonalContext::Server decodeServer(const Json& j) {
    return PersonalContext::Server{json::reqString(j, "name"), json::optString(j, "vm"), json::optString(j, "cloud"),
                                   json::optString(j, "host"), json::optString(j, "note")};
}

// The desktop folder the user's XDG folders name (user-dirs.dirs, else ~/Desktop) when it exists;
// an account without one works in its home folder.
QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString rootOf(const std::optional<PersonalContext>& ctx) {
    const QString written = ctx && ctx->projects_root ? *ctx->projects_root : desktopFolder();
    // A relative root (such as one starting with "~") is kept as written and names no folder.
    if (!QDir::isAbsolutePath(written)) return written;
    const QString resolved = QFileInfo(written).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(written) : resolved;
}

QString editorOf(const std::optional<PersonalContext>& ctx) {
    return ctx && ctx->editor ? *ctx->editor : QStringLiteral("Visual Studio Code");
}

QStringList projectFolders(const QString& root) {
    if (!QDir::isAbsolutePath(root)) return {};
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(root).constData());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;  // hidden entries, "." and ".." are left out
        bool folder = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            // Links to folders count as folders.
            struct stat st {};
            folder = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder) names << QFile::decodeName(e->d_name);
    }
    ::closedir(dir);
    // Code-point order, as UTF-8 bytes compare; each name encoded once.
    std::vector<std::pair<QByteArray, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& n : names) keyed.emplace_back(n.toUtf8(), n);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const auto& k : keyed) sorted << k.second;
    return sorted;
}

}  // namespace

json::Json PersonalContext::Server::toJson() const {
    Json j{{"name", json::str(name)}};
    if (vm) j["vm"] = json::str(*vm);
    if (cloud) j["cloud"] = json::str(*cloud);
    if (host) j["host"] = json::str(*host);
    if (note) j["note"] = json::str(*note);
    return j;
}

PersonalContext PersonalContext::fromJson(const Json& j) {
    json::requireObject(j, "context");
    PersonalContext c;
    if (const Json* g = json::member(j, "github")) c.github = decodeGitHub(*g);
    c.projects_root = json::optString(j, "projects_root");
    c.editor = json::optString(j, "editor");
    c.terminal_shortcuts = optObjects<Shortcut>(j, "terminal_shortcuts", decodeShortcut);
    c.servers = optObjects<Server>(j, "servers", decodeServer);
    c.links = optObjects<Link>(j, "links", [](const Json& l) {
        return Link{json::reqString(l, "name"), json::reqString(l, "url")};
    });
    c.safari_profiles =
        json::optArray<QString>(j, "safari_profiles", [](const Json& p) { return json::asString(p, "browser profile"); });
    return c;
}

namespace ContextStore {

QString url() { return Memory::folder() + QStringLiteral("/context.json"); }

namespace {

std::optional<PersonalContext> decodeFile(const QString& path) {
    // A FIFO or device in its place is refused, never waited on.
    const auto bytes = private_files::readRegularFile(path);
    if (!bytes) return std::nullopt;
    const auto j = json::parse(*bytes);
    if (!j) return std::nullopt;
    try {
        return PersonalContext::fromJson(*j);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

// Every request reads the context: the decoded file is kept while its path, modification time,
// size and inode stay the same, so an edit still counts from the next request on.
struct ContextCache {
    std::mutex mutex;
    QString path;
    std::optional<private_files::Stamp> stamp;
    std::optional<PersonalContext> context;
    std::optional<QString> sections[2];  // without and with the shortcuts, each made on first use
};

QString sectionsOf(const PersonalContext& context, bool withShortcuts);

}  // namespace

std::optional<PersonalContext> load() { return load(nullptr, false); }

std::optional<PersonalContext> load(QString* sections, bool withShortcuts) {
    static ContextCache cache;
    const QString path = url();
    const auto stamp = private_files::stampOf(path);
    if (!stamp) return std::nullopt;
    std::lock_guard lock(cache.mutex);
    if (cache.path != path || cache.stamp != stamp) {
        // Stamped before the read: a change made meanwhile shows up next time.
        cache.context = decodeFile(path);
        for (auto& s : cache.sections) s.reset();
        cache.path = path;
        cache.stamp = stamp;
    }
    if (sections && cache.context) {
        auto& kept = cache.sections[withShortcuts];
        if (!kept) kept = sectionsOf(*cache.context, withShortcuts);
        *sections = *kept;
    }
    return cache.context;
}

QString projectsRoot() { return rootOf(load()); }

QString editor() { return editorOf(load()); }

namespace {

// Every section of the block but the project folders, which are listed afresh each time.
QString sectionsOf(const PersonalContext& context, bool withShortcuts) {
    const PersonalContext* ctx = &context;
    QString r;

    if (const auto& g = ctx->github) {
        r += "GitHub org \"" + g->org + "\" (user " + g->user.value_or(QStringLiteral("?")) + "). URL patterns:\n";
        for (const auto& [name, pattern] : g->url_patterns) r += "  " + name + ": " + pattern + "\n";
        r += QStringLiteral("Repos (name \u2014 description):\n");
        for (const auto& repo : g->repos) {
            r += "  " + repo.name;
            if (!repo.description.isEmpty()) r += QStringLiteral(" \u2014 ") + repo.description;
            r += "\n";
        }
    }

    if (withShortcuts && ctx->terminal_shortcuts && !ctx->terminal_shortcuts->empty()) {
        QStringList lines;
        for (const auto& s : *ctx->terminal_shortcuts) {
            const QString tag = !s.command                ? QStringLiteral(" [no-run]")
                                : s.remote.value_or(false) ? QStringLiteral(" [takes a remote command]")
                                                           : QString();
            lines << "  " + s.name + tag + ": " + s.does;
        }
        r += "Terminal shortcuts (run with run_shortcut by name; ones marked [no-run] are context only):\n" +
             lines.join(u'\n') + "\n";
    }

    if (ctx->servers && !ctx->servers->empty()) {
        Json a = Json::array();
        for (const auto& s : *ctx->servers) a.push_back(s.toJson());
        try {
            r += "Servers: " + QString::fromStdString(a.dump()) + "\n";
        } catch (const Json::exception&) {
            // Text that cannot be encoded leaves the line out.
        }
    }

    if (ctx->safari_profiles && !ctx->safari_profiles->empty())
        r += "Browser profiles: " + json::toStringList(*ctx->safari_profiles).join(QStringLiteral(", ")) + "\n";

    if (ctx->links && !ctx->links->empty()) {
        QStringList lines;
        for (const auto& l : *ctx->links) lines << "  " + l.name + ": " + l.url;
        r += "Saved links:\n" + lines.join(u'\n') + "\n";
    }
    return r;
}

}  // namespace

QString promptBlock() {
    // One load serves every section: the text is the same as loading per section while the file
    // does not change.
    QString r;
    const std::optional<PersonalContext> ctx = load(&r, terminalMissing().isEmpty());
    if (!ctx) return {};

    const QString root = rootOf(ctx);
    r += "Project folders under " + root + " (open with open_folder, editor default " + editorOf(ctx) + "):\n  " +
         projectFolders(root).join(QStringLiteral(", ")) + "\n";
    return r;
}

}  // namespace ContextStore

}  // namespace pellora
