#include "platform/linux/BrowserProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellora::platform::linux_backend {

namespace {

// Profile lists are small; a larger file is no profile list of ours to read.
constexpr qint64 kLongestProfilesIni = 1 << 20;
constexpr qint64 kLongestLocalState = 16 << 20;

enum class Family { firefox, chromium };

// Where a browser keeps its profiles, by how it is installed (its desktop-file id, else its
// program's name): folders relative to the home folder ("@" is the XDG config folder), the first
// that holds a profile list counts.
struct Store {
    QStringList names;
    Family family;
    QStringList folders;
};

const std::vector<Store>& stores() {
    static const std::vector<Store> all{
        {{"firefox", "firefox-esr"}, Family::firefox, {".mozilla/firefox", "@/mozilla/firefox"}},
        {{"org.mozilla.firefox"},
         Family::firefox,
         {".var/app/org.mozilla.firefox/.mozilla/firefox", ".var/app/org.mozilla.firefox/config/mozilla/firefox"}},
        {{"firefox_firefox"}, Family::firefox, {"snap/firefox/common/.mozilla/firefox"}},
        {{"google-chrome", "google-chrome-stable"}, Family::chromium, {"@/google-chrome"}},
        {{"com.google.chrome"}, Family::chromium, {".var/app/com.google.Chrome/config/google-chrome"}},
        {{"chromium", "chromium-browser"}, Family::chromium, {"@/chromium"}},
        {{"org.chromium.chromium"}, Family::chromium, {".var/app/org.chromium.Chromium/config/chromium"}},
        {{"chromium_chromium"}, Family::chromium, {"snap/chromium/common/chromium"}},
        {{"brave-browser", "brave"}, Family::chromium, {"@/BraveSoftware/Brave-Browser"}},
        {{"com.brave.browser", "brave_brave"}, Family::chromium,
         {".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", "snap/brave/current/.config/BraveSoftware/Brave-Browser"}},
        {{"microsoft-edge", "microsoft-edge-stable"}, Family::chromium, {"@/microsoft-edge"}},
        {{"com.microsoft.edge"}, Family::chromium, {".var/app/com.microsoft.Edge/config/microsoft-edge"}},
        {{"vivaldi-stable", "vivaldi"}, Family::chromium, {"@/vivaldi"}},
        {{"com.vivaldi.vivaldi"}, Family::chromium, {".var/app/com.vivaldi.Vivaldi/config/vivaldi"}},
    };
    return all;
}

const Store* storeOf(const DesktopEntry& entry) {
    const QString id = entry.id.toLower();
    for (const Store& s : stores())
        if (s.names.contains(id)) return &s;
    const auto exec = execArguments(entry);
    if (!exec) return nullptr;
    const QString program = QFileInfo(exec->first()).fileName().toLower();
    for (const Store& s : stores())
        if (s.names.contains(program)) return &s;
    return nullptr;
}

QString configFolder() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.startsWith(u'/') ? xdg : QDir::homePath() + QStringLiteral("/.config");
}

QString folderPath(const QString& relative) {
    if (relative.startsWith(u'@')) return configFolder() + relative.mid(1);
    return QDir::homePath() + u'/' + relative;
}

// A regular file's bytes, when it is no longer than `limit`.
std::optional<QByteArray> boundedRead(const QString& path, qint64 limit) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.size() > limit) return std::nullopt;
    QByteArray bytes = f.read(limit + 1);
    if (bytes.size() > limit) return std::nullopt;
    return bytes;
}

// Firefox's profiles.ini: each [ProfileN] section's Name and Path, in the file's order.
std::vector<BrowserProfile> firefoxProfiles(const QString& folder, const QByteArray& ini) {
    std::vector<BrowserProfile> out;
    struct Section {
        QString name, path;
        bool relative = true;
    };
    std::optional<Section> current;
    const auto close = [&] {
        if (!current || current->name.isEmpty()) return;
        // A name that would read as an option goes by its folder instead, which is never one.
        if (current->name.startsWith(u'-')) {
            if (current->path.isEmpty()) return;
            const QString path = current->relative ? folder + u'/' + current->path : current->path;
            if (!path.startsWith(u'/')) return;
            out.push_back({current->name, {QStringLiteral("--profile"), QDir::cleanPath(path), QStringLiteral("--new-window")}});
        } else {
            out.push_back({current->name, {QStringLiteral("-P"), current->name, QStringLiteral("--new-window")}});
        }
    };
    for (const QByteArray& raw : ini.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            close();
            current.reset();
            if (line.startsWith(QLatin1String("[Profile")) && line.endsWith(u']')) current = Section{};
            continue;
        }
        if (!current) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name")) current->name = value;
        else if (key == QLatin1String("Path")) current->path = value;
        else if (key == QLatin1String("IsRelative")) current->relative = value != QLatin1String("0");
    }
    close();
    return out;
}

// The Chromium family's Local State: the profiles' shown names under profile.info_cache, in the
// order of profile.profiles_order (else by folder).
std::vector<BrowserProfile> chromiumProfiles(const QByteArray& localState) {
    std::vector<BrowserProfile> out;
    const auto state = nlohmann::json::parse(localState.constData(), localState.constData() + localState.size(), nullptr, false);
    if (!state.is_object()) return out;
    const auto profile = state.find("profile");
    if (profile == state.end() || !profile->is_object()) return out;
    const auto cache = profile->find("info_cache");
    if (cache == profile->end() || !cache->is_object()) return out;
    std::vector<std::string> folders;
    if (const auto order = profile->find("profiles_order"); order != profile->end() && order->is_array())
        for (const auto& f : *order)
            if (f.is_string() && cache->contains(f.get<std::string>())) folders.push_back(f.get<std::string>());
    for (const auto& [folder, info] : cache->items())
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    for (const std::string& folder : folders) {
        const auto& info = cache->at(folder);
        if (!info.is_object() || !info.contains("name") || !info["name"].is_string()) continue;
        const QString name = QString::fromStdString(info["name"].get<std::string>());
        if (name.isEmpty()) continue;
        // One argument with "=": the folder can never read as an option of its own.
        out.push_back({name, {QStringLiteral("--profile-directory=") + QString::fromStdString(folder),
                              QStringLiteral("--new-window")}});
    }
    return out;
}

}  // namespace

std::optional<std::vector<BrowserProfile>> browserProfiles(const DesktopEntry& entry) {
    const Store* store = storeOf(entry);
    if (!store) return std::nullopt;
    const char* list = store->family == Family::firefox ? "profiles.ini" : "Local State";
    const qint64 limit = store->family == Family::firefox ? kLongestProfilesIni : kLongestLocalState;
    for (const QString& relative : store->folders) {
        const QString folder = folderPath(relative);
        const auto bytes = boundedRead(folder + u'/' + QLatin1String(list), limit);
        if (!bytes) continue;
        return store->family == Family::firefox ? firefoxProfiles(folder, *bytes) : chromiumProfiles(*bytes);
    }
    return std::vector<BrowserProfile>{};
}

std::optional<DesktopEntry> browserEntry(const QString& name) {
    const QString wanted = name.toLower();
    const auto entries = desktopEntries();
    const auto isBrowser = [](const DesktopEntry& e) {
        return !e.noDisplay && e.categories.contains(QStringLiteral("WebBrowser"));
    };
    for (const DesktopEntry& e : entries)
        if (isBrowser(e) && (e.name.toLower() == wanted || e.plainName.toLower() == wanted)) return e;
    for (const DesktopEntry& e : entries)
        if (isBrowser(e) && e.id.toLower() == wanted) return e;
    return std::nullopt;
}

std::optional<QString> openInBrowserProfile(const QString& browser, const QString& profile, const QString& address) {
    const auto entry = browserEntry(browser);
    if (!entry) return QStringLiteral("Unable to find application named '%1'").arg(browser);
    const auto profiles = browserProfiles(*entry);
    if (!profiles) return QStringLiteral("%1 has no profiles to open \"%2\" in.").arg(entry->name, profile);
    QStringList names;
    for (const BrowserProfile& p : *profiles) {
        if (p.name.toLower() == profile.toLower()) return launchEntry(*entry, p.arguments + QStringList{address});
        names << p.name;
    }
    return QStringLiteral("No %1 profile named \"%2\". Found: %3")
        .arg(entry->name, profile, names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
}

}  // namespace pellora::platform::linux_backend
