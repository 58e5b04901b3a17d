#pragma once

#include "core/CommandPolicy.h"
#include "core/FavoritePlaylist.h"
#include "core/HotKeyChoice.h"
#include "core/Provider.h"
#include "core/WheelSection.h"
#include "platform/UserDefaults.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace pellora {

// The settings store: typed accessors over the user defaults with the built-in defaults, clamps
// and fallbacks. It keeps no state: every read goes to the defaults again.
class Settings {
public:
    explicit Settings(std::shared_ptr<platform::UserDefaults> defaults);

    // Made on first use over the installed platform defaults. resetShared() drops it so that the
    // next use takes the services installed then (tests).
    static Settings& shared();
    static void resetShared();

    // The defaults object; toggles, the notch scale and the keys owned by single features are
    // written here directly.
    platform::UserDefaults& d() const { return *m_d; }

    // The browsers web pages may open in: the installed ones by name, then "System default".
    // Reads the desktop's applications (cached by the platform while they stay the same).
    static QStringList browsers();
    static const QString systemDefaultBrowser;  // "System default"
    // The stored "browser" while it is one of browsers(), else "System default": a browser that
    // is gone (or one of another system) never swallows web pages.
    QString browser() const;
    static const QStringList& taskModels();  // "sonnet", "opus", "haiku"

    HotKeyChoice hotKey() const;
    void setHotKey(const HotKeyChoice& choice);

    bool hoverToOpen() const;
    bool notchPeek() const;
    bool wheelEnabled() const;
    bool smartWheelEnabled() const;
    bool spotifyInApp() const;

    double notchScale() const;  // 1.0, clamped to 0.8 … 1.4

    Provider provider(AssistantRole role) const;
    void setProvider(Provider provider, AssistantRole role);
    std::vector<Provider> providersInUse() const;

    QString model(Provider provider) const;
    void setModel(const QString& model, Provider provider);

    // Resolved from the older defaults value (moved into the keychain on the way), the keychain,
    // then $GEMINI_API_KEY; empty when none holds one.
    QString geminiKey() const;

    std::vector<FavoritePlaylist> favorites() const;
    void setFavorites(const std::vector<FavoritePlaylist>& list);

    // Missing or unreadable: six new empty slices (nothing is written back).
    std::vector<WheelSection> wheelSections() const;
    void setWheelSections(const std::vector<WheelSection>& list);

    // Write-only: every user of the policy reads "commandPolicy" again at each use.
    void setCommandPolicy(CommandPolicy policy);

private:
    bool toggle(const char* key) const;

    std::shared_ptr<platform::UserDefaults> m_d;
};

}  // namespace pellora
