#include "platform/KnownApps.h"

namespace pellora::platform {

const std::vector<KnownApp>& musicBrowsers() {
    static const std::vector<KnownApp> browsers{
        {QStringLiteral("Google Chrome"), QStringLiteral("com.google.Chrome"),
         {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")}},
        {QStringLiteral("Brave Browser"), QStringLiteral("com.brave.Browser"),
         {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser"), QStringLiteral("brave_brave")}},
        {QStringLiteral("Microsoft Edge"), QStringLiteral("com.microsoft.edgemac"),
         {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.Edge")}},
        {QStringLiteral("Arc"), QStringLiteral("company.thebrowser.Browser"), {}},
        {QStringLiteral("Vivaldi"), QStringLiteral("com.vivaldi.Vivaldi"),
         {QStringLiteral("vivaldi-stable"), QStringLiteral("com.vivaldi.Vivaldi")}},
        {QStringLiteral("Chromium"), QStringLiteral("org.chromium.Chromium"),
         {QStringLiteral("chromium"), QStringLiteral("chromium-browser"), QStringLiteral("org.chromium.Chromium"),
          QStringLiteral("chromium_chromium")}},
        {QStringLiteral("Safari"), QStringLiteral("com.apple.Safari"), {}},
    };
    return browsers;
}

const KnownApp& spotifyApp() {
    static const KnownApp spotify{QStringLiteral("Spotify"), QStringLiteral("com.spotify.client"),
                                  {QStringLiteral("spotify"), QStringLiteral("com.spotify.Client")}};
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
