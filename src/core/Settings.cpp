#include "core/Settings.h"

#include "core/Keychain.h"
#include "platform/Platform.h"

#include <QtGlobal>

#include <cmath>

#include <algorithm>
#include <mutex>

namespace pellora {

namespace {

std::mutex sharedMutex;
std::unique_ptr<Settings>& sharedSlot() {
    static std::unique_ptr<Settings> s;
    return s;
}

const QString kTitle = QStringLiteral("hotkey.title");
const QString kCode = QStringLiteral("hotkey.code");
const QString kMods = QStringLiteral("hotkey.mods");
const QString kOldHotKey = QStringLiteral("hotkey");
const QString kGeminiKey = QStringLiteral("geminiKey");
const QString kFavorites = QStringLiteral("favorites");
const QString kWheelSections = QStringLiteral("wheelSections");

template <typename T, typename Decode>
std::optional<std::vector<T>> decodeList(const platform::UserDefaults& d, const QString& key, Decode decode) {
    auto data = platform::dataValue(d, key);
    if (!data) return std::nullopt;
    auto j = json::parse(*data);
    if (!j || !j->is_array()) return std::nullopt;
    try {
        std::vector<T> out;
        for (const auto& e : *j) out.push_back(decode(e));
        return out;
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

template <typename T>
void encodeList(platform::UserDefaults& d, const QString& key, const std::vector<T>& list) {
    json::Json a = json::Json::array();
    for (const auto& e : list) a.push_back(e.toJson());
    // The encoder can only fail on text that is not valid UTF-8; the key is then removed.
    try {
        d.set(key, QByteArray::fromStdString(a.dump()));
    } catch (const json::Json::exception&) {
        d.remove(key);
    }
}

}  // namespace

Settings::Settings(std::shared_ptr<platform::UserDefaults> defaults) : m_d(std::move(defaults)) {}

Settings& Settings::shared() {
    std::lock_guard lock(sharedMutex);
    auto& s = sharedSlot();
    if (!s) s = std::make_unique<Settings>(platform::services().defaults);
    return *s;
}

void Settings::resetShared() {
    std::lock_guard lock(sharedMutex);
    sharedSlot().reset();
}

const QString Settings::systemDefaultBrowser = QStringLiteral("System default");

QStringList Settings::browsers() {
    QStringList list;
    if (const auto& workspace = platform::services().workspace) list = workspace->browserNames();
    list.removeAll(systemDefaultBrowser);
    list << systemDefaultBrowser;
    return list;
}

QString Settings::browser() const {
    const auto stored = platform::stringValue(*m_d, QStringLiteral("browser"));
    if (stored && browsers().contains(*stored)) return *stored;
    return systemDefaultBrowser;
}

const QStringList& Settings::taskModels() {
    static const QStringList list{"sonnet", "opus", "haiku"};
    return list;
}

HotKeyChoice Settings::hotKey() const {
    auto title = platform::stringValue(*m_d, kTitle);
    if (title && m_d->value(kCode)) {
        // Values the setter never writes (negative, wider than 32 bits) wrap like the C cast.
        return HotKeyChoice{*title, static_cast<std::uint32_t>(platform::integerValue(*m_d, kCode)),
                            static_cast<std::uint32_t>(platform::integerValue(*m_d, kMods))};
    }
    if (auto old = platform::stringValue(*m_d, kOldHotKey)) {
        for (const auto& preset : HotKeyChoice::all())
            if (preset.title == *old) return preset;
    }
    return HotKeyChoice::all().front();
}

void Settings::setHotKey(const HotKeyChoice& choice) {
    m_d->set(kTitle, choice.title);
    m_d->set(kCode, static_cast<std::int64_t>(choice.keyCode));
    m_d->set(kMods, static_cast<std::int64_t>(choice.carbonModifiers));
}

bool Settings::toggle(const char* key) const { return platform::boolValue(*m_d, key).value_or(true); }

bool Settings::hoverToOpen() const { return toggle("hoverToOpen"); }
bool Settings::notchPeek() const { return toggle("notchPeek"); }
bool Settings::wheelEnabled() const { return toggle("wheelEnabled"); }
bool Settings::smartWheelEnabled() const { return toggle("smartWheelEnabled"); }
bool Settings::spotifyInApp() const { return toggle("spotifyInApp"); }

double Settings::notchScale() const {
    auto v = m_d->value("notchScale");
    if (!v) return 1.0;
    double n;
    if (auto* f = std::get_if<double>(&*v)) n = *f;
    else if (auto* i = std::get_if<std::int64_t>(&*v)) n = static_cast<double>(*i);
    else return 1.0;
    if (std::isnan(n)) return 1.0;
    return std::clamp(n, 0.8, 1.4);
}

Provider Settings::provider(AssistantRole role) const {
    if (auto raw = platform::stringValue(*m_d, "provider." + rawValue(role)))
        if (auto p = providerFromRaw(*raw)) return *p;
    return role == AssistantRole::execute ? Provider::claude : Provider::codex;
}

void Settings::setProvider(Provider provider, AssistantRole role) {
    m_d->set("provider." + rawValue(role), rawValue(provider));
}

std::vector<Provider> Settings::providersInUse() const {
    std::vector<Provider> chosen;
    for (AssistantRole r : allRoles) chosen.push_back(provider(r));
    std::vector<Provider> out;
    for (Provider p : allProviders)
        if (std::find(chosen.begin(), chosen.end(), p) != chosen.end()) out.push_back(p);
    return out;
}

QString Settings::model(Provider provider) const {
    if (auto stored = platform::stringValue(*m_d, "model." + rawValue(provider))) return *stored;
    return models(provider).front();
}

void Settings::setModel(const QString& model, Provider provider) { m_d->set("model." + rawValue(provider), model); }

QString Settings::geminiKey() const {
    if (auto older = platform::stringValue(*m_d, kGeminiKey)) {
        if (Keychain::set(*older, kGeminiKey)) m_d->remove(kGeminiKey);
        return *older;
    }
    if (auto stored = Keychain::get(kGeminiKey)) return *stored;
    if (qEnvironmentVariableIsSet("GEMINI_API_KEY")) return qEnvironmentVariable("GEMINI_API_KEY");
    return {};
}

std::vector<FavoritePlaylist> Settings::favorites() const {
    return decodeList<FavoritePlaylist>(*m_d, kFavorites, FavoritePlaylist::fromJson).value_or(std::vector<FavoritePlaylist>{});
}

void Settings::setFavorites(const std::vector<FavoritePlaylist>& list) { encodeList(*m_d, kFavorites, list); }

std::vector<WheelSection> Settings::wheelSections() const {
    if (auto list = decodeList<WheelSection>(*m_d, kWheelSections, WheelSection::fromJson)) return *list;
    return std::vector<WheelSection>(6);
}

void Settings::setWheelSections(const std::vector<WheelSection>& list) { encodeList(*m_d, kWheelSections, list); }

void Settings::setCommandPolicy(CommandPolicy policy) { m_d->set(QStringLiteral("commandPolicy"), rawValue(policy)); }

}  // namespace pellora
