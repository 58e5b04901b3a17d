#include "platform/KnownApps.h"

namespace pellora::platform {

const std::vector<KnownApp>& musicBrowsers() {
    // Firefox calls its sessions "Mozilla " and its remoting name ("Mozilla firefox-esr" for
    // Debian's); GNOME Web calls them by its program, "epiphany".
    static const std::vector<KnownApp> browsers{
        {QStringLiteral("Google Chrome"), QStringLiteral("com.google.Chrome"),
         {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")}, {}, true},
        {QStringLiteral("Brave Browser"), QStringLiteral("com.brave.Browser"),
         {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser"), QStringLiteral("brave_brave")},
         {QStringLiteral("Brave")}, true},
        {QStringLiteral("Microsoft Edge"), QStringLiteral("com.microsoft.edgemac"),
         {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.Edge")}, {}, true},
        {QStringLiteral("Vivaldi"), QStringLiteral("com.vivaldi.Vivaldi"),
         {QStringLiteral("vivaldi-stable"), QStringLiteral("com.vivaldi.Vivaldi")}, {}, true},
        {QStringLiteral("Chromium"), QStringLiteral("org.chromium.Chromium"),
         {QStringLiteral("chromium"), QStringLiteral("chromium-browser"), QStringLiteral("org.chromium.Chromium"),
          QStringLiteral("chromium_chromium")},
         {}, true},
        {QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox"),
         {QStringLiteral("firefox-esr"), QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox"),
          QStringLiteral("firefox_firefox")},
         {QStringLiteral("Mozilla Firefox"), QStringLiteral("Mozilla firefox-esr"), QStringLiteral("Firefox ESR")}},
        {QStringLiteral("GNOME Web"), QStringLiteral("org.gnome.Epiphany"), {QStringLiteral("org.gnome.Epiphany")},
         {QStringLiteral("Epiphany")}},
    };
    return browsers;
}

const KnownApp& spotifyApp() {
    static const KnownApp spotify{QStringLiteral("Spotify"), QStringLiteral("com.spotify.client"),
                                  {QStringLiteral("spotify"), QStringLiteral("com.spotify.Client")}, {}};
    return spotify;
}

const KnownApp* knownAppNamed(const QString& name) {
    if (name == spotifyApp().name) return &spotifyApp();
    for (const KnownApp& app : musicBrowsers())
        if (app.name == name) return &app;
    return nullptr;
}

const KnownApp* knownAppWithBundleID(const QString& bundleID) {
    if (bundleID == spotifyApp().bundleID) return &spotifyApp();
    for (const KnownApp& app : musicBrowsers())
        if (app.bundleID == bundleID) return &app;
    return nullptr;
}

}  // namespace pellora::platform
