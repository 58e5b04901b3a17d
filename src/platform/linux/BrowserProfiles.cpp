#include "platform/linux/BrowserProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>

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

// Firefox's profiles.ini: each [ProfileN] section's Name and Path, in the file's order. Read line
// by line in place: nothing is kept of a line that isn't a profile's. A name that isn't UTF-8 shows
// with U+FFFD in place of what can't be read.
std::vector<BrowserProfile> firefoxProfiles(const QString& folder, const QByteArray& ini) {
    std::vector<BrowserProfile> out;
    struct Section {
        QString name, path;
        bool relative = true;
        bool nameRead = true;  // the name is the one written: it can be handed to Firefox
    };
    std::optional<Section> current;
    const auto close = [&] {
        if (!current || current->name.isEmpty()) return;
        // A name that would read as an option, or that can't be handed over as written, goes by
        // its folder instead, which is never an option.
        if (current->name.startsWith(u'-') || !current->nameRead) {
            if (current->path.isEmpty()) return;
            const QString path = current->relative ? folder + u'/' + current->path : current->path;
            if (!path.startsWith(u'/')) return;
            out.push_back({current->name, BrowserProfile::By::path, QDir::cleanPath(path)});
        } else {
            out.push_back({current->name, BrowserProfile::By::name, current->name});
        }
    };
    // A byte-order mark, as some editors write, is no part of the first line.
    for (qsizetype start = ini.startsWith("\xEF\xBB\xBF") ? 3 : 0; start < ini.size();) {
        qsizetype end = ini.indexOf('\n', start);
        if (end < 0) end = ini.size();
        const QByteArrayView line = QByteArrayView(ini).sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.startsWith('[')) {
            close();
            current.reset();
            if (line.startsWith("[Profile") && line.endsWith(']')) current = Section{};
            continue;
        }
        if (!current) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArrayView key = line.first(eq).trimmed();
        const auto value = [&] { return QString::fromUtf8(line.sliced(eq + 1).trimmed()); };
        if (key == "Name") {
            current->name = value();
            current->nameRead = line.sliced(eq + 1).isValidUtf8();
        } else if (key == "Path") {
            current->path = value();
        } else if (key == "IsRelative") {
            current->relative = line.sliced(eq + 1).trimmed() != "0";
        }
    }
    close();
    return out;
}

// Local State nests a few levels deep; a file nested deeper is no browser's.
constexpr std::size_t kDeepestLocalState = 64;

// Reads of a Local State only what names the profiles (profile.info_cache.<folder>.name and
// profile.profiles_order) as the parser passes, keeping nothing else; nesting past
// kDeepestLocalState ends the read. A key given twice counts as its last value, as in a parsed tree.
class LocalStateReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::map<std::string, std::string> names;  // folder → shown name
    std::vector<std::string> order;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool string(string_t& value) override {
        const At at = next();
        if (at == At::name) names[m_folder] = std::move(value);
        else if (at == At::orderItem) order.push_back(std::move(value));
        return true;
    }
    bool key(string_t& key) override {
        m_key = std::move(key);
        return true;
    }
    bool start_object(std::size_t) override {
        At at = next();
        if (at == At::top) at = At::root;
        else if (at != At::profile && at != At::cache && at != At::folder) at = At::other;
        return enter(at);
    }
    bool start_array(std::size_t) override { return enter(next() == At::order ? At::order : At::other); }
    bool end_object() override { return leave(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // What a value (or the container it opens) is to the reader.
    enum class At : unsigned char { top, root, profile, cache, folder, name, order, orderItem, other };

    // The place of the value that begins now; a later value of a key forgets the earlier one's.
    At next() {
        const At in = m_open.empty() ? At::top : m_open.back();
        At at = At::other;
        if (in == At::top) at = At::top;
        else if (in == At::root && m_key == "profile") at = At::profile;
        else if (in == At::profile && m_key == "info_cache") at = At::cache;
        else if (in == At::profile && m_key == "profiles_order") at = At::order;
        else if (in == At::cache) at = At::folder;
        else if (in == At::folder && m_key == "name") at = At::name;
        else if (in == At::order) at = At::orderItem;
        if (at == At::profile) {
            names.clear();
            order.clear();
        } else if (at == At::cache) {
            names.clear();
        } else if (at == At::order) {
            order.clear();
        } else if (at == At::folder) {
            m_folder = m_key;
            names.erase(m_folder);
        } else if (at == At::name) {
            names.erase(m_folder);
        }
        return at;
    }
    bool scalar() {
        next();
        return true;
    }
    bool enter(At at) {
        if (m_open.size() >= kDeepestLocalState) return false;
        m_open.push_back(at);
        return true;
    }
    bool leave() {
        m_open.pop_back();
        return true;
    }

    std::vector<At> m_open;  // the containers the parser is in, outermost first
    std::string m_key;  // the last key read; every value in an object follows its own
    std::string m_folder;  // the info_cache entry being read
};

// The length of the well-formed UTF-8 sequence at `at` (1 for ASCII), 0 when there is none.
qsizetype sequenceAt(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return at + i < bytes.size() ? uchar(bytes[at + i]) : 0u; };
    const uchar lead = byte(0);
    if (lead < 0x80) return 1;
    const auto tail = [&](qsizetype n) {
        for (qsizetype i = 2; i <= n; ++i)
            if ((byte(i - 1) & 0xC0) != 0x80) return qsizetype(0);
        return n;
    };
    const uchar second = byte(1);
    if (lead >= 0xC2 && lead <= 0xDF) return tail(2);
    if (lead == 0xE0) return second >= 0xA0 ? tail(3) : 0;
    if (lead == 0xED) return second <= 0x9F ? tail(3) : 0;  // no surrogates
    if (lead >= 0xE1 && lead <= 0xEF) return tail(3);
    if (lead == 0xF0) return second >= 0x90 ? tail(4) : 0;
    if (lead == 0xF4) return second <= 0x8F ? tail(4) : 0;  // nothing past U+10FFFF
    if (lead >= 0xF1 && lead <= 0xF3) return tail(4);
    return 0;
}

// The code unit of a "\uXXXX" escape at `at`, or -1.
int escapedUnit(const QByteArray& bytes, qsizetype at) {
    if (at + 6 > bytes.size() || bytes[at] != '\\' || bytes[at + 1] != 'u') return -1;
    bool ok = false;
    const int unit = QByteArrayView(bytes).sliced(at + 2, 4).toInt(&ok, 16);
    return ok ? unit : -1;
}

// Chromium writes Local State as UTF-8, but a name that isn't (bytes of another encoding, or half
// of a surrogate pair written as an escape) would fail the whole file: each such byte, and each
// such escape, reads as U+FFFD instead. Nothing is copied while there is none.
void replaceUnreadable(QByteArray& json) {
    // Nearly always there is none: that is seen first, at the speed of a search.
    const auto halfPairEscape = [&json] {
        for (qsizetype at = json.indexOf('\\'); at >= 0 && at + 2 < json.size(); at = json.indexOf('\\', at + 2))
            if (json.at(at + 1) == 'u' && (json.at(at + 2) == 'd' || json.at(at + 2) == 'D')) return true;
        return false;
    };
    if (json.isValidUtf8() && !halfPairEscape()) return;
    static const QByteArray replacement = "\xEF\xBF\xBD", escapedReplacement = "\\ufffd";
    QByteArray out;
    qsizetype kept = 0;  // json[0, kept) is in `out`
    const auto replace = [&](qsizetype at, qsizetype length, const QByteArray& with) {
        out.append(QByteArrayView(json).sliced(kept, at - kept)).append(with);
        kept = at + length;
    };
    bool inString = false;
    for (qsizetype i = 0; i < json.size();) {
        const char c = json.at(i);
        if (uchar(c) >= 0x80) {
            const qsizetype n = sequenceAt(json, i);
            if (n == 0) replace(i, 1, replacement);
            i += std::max<qsizetype>(n, 1);
        } else if (!inString || c != '\\') {
            if (c == '"') inString = !inString;
            ++i;
        } else if (const int unit = escapedUnit(json, i); unit < 0xD800 || unit > 0xDFFF) {
            i += unit < 0 ? 2 : 6;
        } else if (const int low = escapedUnit(json, i + 6); unit <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
            i += 12;
        } else {
            replace(i, 6, escapedReplacement);
            i += 6;
        }
    }
    if (kept == 0) return;
    out.append(QByteArrayView(json).sliced(kept));
    json = std::move(out);
}

// The Chromium family's Local State: the profiles' shown names under profile.info_cache, in the
// order of profile.profiles_order (else by folder). A profile whose folder can't be read as
// written can't be named to the browser, and is left out.
std::vector<BrowserProfile> chromiumProfiles(QByteArray localState) {
    replaceUnreadable(localState);
    LocalStateReader reader;
    if (!nlohmann::json::sax_parse(localState.constData(), localState.constData() + localState.size(), &reader)) return {};
    std::vector<BrowserProfile> out;
    out.reserve(reader.names.size());
    // Each entry leaves the reader as it is listed: a folder the order names twice is listed once,
    // and what is read is never held twice.
    const auto add = [&out](const std::string& folder, const std::string& name) {
        if (name.empty() || folder.find("\xEF\xBF\xBD") != std::string::npos) return;
        out.push_back({QString::fromStdString(name), BrowserProfile::By::folder, QString::fromStdString(folder)});
    };
    for (const std::string& folder : reader.order)
        if (const auto entry = reader.names.extract(folder)) add(entry.key(), entry.mapped());
    while (!reader.names.empty()) {
        const auto entry = reader.names.extract(reader.names.begin());
        add(entry.key(), entry.mapped());
    }
    return out;
}

}  // namespace

QStringList BrowserProfile::arguments() const {
    switch (by) {
    case By::name: return {QStringLiteral("-P"), target, QStringLiteral("--new-window")};
    case By::path: return {QStringLiteral("--profile"), target, QStringLiteral("--new-window")};
    // One argument with "=": the folder can never read as an option of its own.
    case By::folder: return {QStringLiteral("--profile-directory=") + target, QStringLiteral("--new-window")};
    }
    return {};
}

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
    const QString wanted = profile.toLower();
    QStringList names;
    for (const BrowserProfile& p : *profiles) {
        if (p.name.toLower() == wanted) return launchEntry(*entry, p.arguments() + QStringList{address});
        names << p.name;
    }
    return QStringLiteral("No %1 profile named \"%2\". Found: %3")
        .arg(entry->name, profile, names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
}

}  // namespace pellora::platform::linux_backend
