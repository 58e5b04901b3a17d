#include "setup/Permissions.h"

#include "platform/KnownApps.h"
#include "platform/Platform.h"
#include "setup/Background.h"
#include "setup/PermissionsPasses.h"

#include <algorithm>

namespace pellora {

namespace {

std::unique_ptr<Permissions>& sharedSlot() {
    static std::unique_ptr<Permissions> s;
    return s;
}

const QString kBrowserWhy =
    QStringLiteral("Opening links, and showing and controlling YouTube Music or Spotify playing in a tab");

}  // namespace

QString rawValue(Permissions::State state) {
    switch (state) {
    case Permissions::State::granted: return QStringLiteral("granted");
    case Permissions::State::denied: return QStringLiteral("denied");
    case Permissions::State::notAsked: return QStringLiteral("notAsked");
    case Permissions::State::unknown: return QStringLiteral("unknown");
    case Permissions::State::noAnswer: return QStringLiteral("noAnswer");
    }
    return {};
}

Permissions& Permissions::shared() {
    auto& s = sharedSlot();
    if (!s) s = std::make_unique<Permissions>();
    return *s;
}

void Permissions::resetShared() { sharedSlot().reset(); }

Permissions::Permissions() = default;

Permissions::~Permissions() = default;

const std::vector<Permissions::Target>& Permissions::automationTargets() {
    static const std::vector<Target> targets = [] {
        std::vector<Target> t{
            {QStringLiteral("System Events"), QStringLiteral("com.apple.systemevents"),
             QStringLiteral("Opening links in a Safari profile, and launcher commands that control windows and settings")},
            {QStringLiteral("Terminal"), QStringLiteral("com.apple.Terminal"), QStringLiteral("Running your terminal shortcuts")},
        };
        for (const platform::KnownApp& app : platform::musicBrowsers())
            t.push_back({app.name, app.bundleID, kBrowserWhy});
        t.push_back({platform::spotifyApp().name, platform::spotifyApp().bundleID,
                     QStringLiteral("Showing what's playing, and playing your library records")});
        t.push_back({QStringLiteral("Music"), QStringLiteral("com.apple.Music"),
                     QStringLiteral("Showing and controlling what's playing in Apple Music")});
        return t;
    }();
    return targets;
}

std::vector<Permissions::Target> Permissions::installedTargets() const {
    std::vector<Target> out;
    const auto privacy = platform::services().privacy;
    if (!privacy) return out;
    for (const auto& t : automationTargets())
        if (privacy->isInstalled(t.bundleID)) out.push_back(t);
    return out;
}

Permissions::State Permissions::state(const QString& bundleID) const {
    const auto it = m_automation.find(bundleID);
    return it == m_automation.end() ? State::unknown : it->second;
}

QString Permissions::automationUnavailableReason() const {
    const auto privacy = platform::services().privacy;
    if (!privacy) return QStringLiteral("Automation isn't available on this system");
    return privacy->automationUnavailableReason();
}

bool Permissions::needsGrant(const Target& target) const {
    return state(target.bundleID) != State::granted && automationUnavailableReason().isEmpty();
}

bool Permissions::everythingGranted() const {
    if (!m_accessibility) return false;
    const auto targets = installedTargets();
    return std::none_of(targets.begin(), targets.end(), [&](const Target& t) { return needsGrant(t); });
}

bool Permissions::anyDenied() const {
    return std::any_of(m_automation.begin(), m_automation.end(), [](const auto& e) { return e.second == State::denied; });
}

void Permissions::refresh() {
    // The trust test talks to the session bus, so it too runs in the background; one at a time.
    if (!m_trustProbeRunning) {
        m_trustProbeRunning = true;
        const auto accessibility = platform::services().accessibility;
        background::run<bool>(
            this, [accessibility] { return accessibility && accessibility->isTrusted(); },
            [this](bool trusted) {
                m_trustProbeRunning = false;
                setAccessibility(trusted);
            });
    }
    if (m_busy) return;
    ++m_refreshPasses;
    std::make_shared<RefreshPass>(*this, installedTargets())->start();
}

void Permissions::requestAll() {
    if (m_busy) return;
    m_busy = true;
    m_cancelled = false;
    std::vector<Target> pending;
    if (automationUnavailableReason().isEmpty())
        for (const auto& t : installedTargets())
            if (state(t.bundleID) != State::granted) pending.push_back(t);
    emit changed();
    // A pass keeps itself alive through the callbacks it waits on.
    std::make_shared<RequestPass>(*this, std::move(pending))->start();
}

void Permissions::stop() {
    m_cancelled = true;
    setProgress(QStringLiteral("Stopping…"));
}

void Permissions::requestAccessibility() {
    const auto accessibility = platform::services().accessibility;
    background::run<bool>(
        this, [accessibility] { return accessibility && accessibility->requestTrust(); },
        [this](bool trusted) { setAccessibility(trusted); });
}

std::optional<QString> Permissions::openPrivacySettings(const QString& anchor) {
    const auto privacy = platform::services().privacy;
    if (!privacy) return QStringLiteral("There is no settings pane for this on this system.");
    return privacy->openSettingsPane(anchor);
}

void Permissions::setAccessibility(bool trusted) {
    if (m_accessibility == trusted) return;
    m_accessibility = trusted;
    emit changed();
}

void Permissions::setProgress(const QString& text) {
    if (m_progress == text) return;
    m_progress = text;
    emit changed();
}

void Permissions::mergeRefresh(const std::map<QString, State>& results) {
    --m_refreshPasses;
    if (m_busy) return;
    bool any = false;
    for (const auto& [bundleID, s] : results) {
        const auto it = m_automation.find(bundleID);
        if (it == m_automation.end()) {
            m_automation.emplace(bundleID, s);
            any = true;
            continue;
        }
        // A vague answer never hides a verdict already known.
        if (s == State::unknown || s == State::noAnswer || it->second == s) continue;
        it->second = s;
        any = true;
    }
    if (any) emit changed();
}

void Permissions::writeState(const QString& bundleID, State s) {
    m_automation[bundleID] = s;
    emit changed();
}

void Permissions::passEnded() {
    const bool stopped = m_cancelled;
    m_progress.clear();
    m_busy = false;
    emit changed();
    if (stopped) return;
    const auto accessibility = platform::services().accessibility;
    background::run<bool>(
        this,
        [accessibility] {
            if (!accessibility) return false;
            return accessibility->isTrusted() || accessibility->requestTrust();
        },
        [this](bool trusted) { setAccessibility(trusted); });
}

}  // namespace pellora
