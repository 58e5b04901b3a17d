#include "core/Settings.h"

#include "platform/linux/XdgWorkspace.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::DefaultsValue;

class SettingsTest : public testing::PlatformTest {
protected:
    Settings& s() { return Settings::shared(); }
    void put(const QString& key, const DefaultsValue& v) { m_defaults->set(key, v); }
    void putData(const QString& key, const char* json) { m_defaults->set(key, QByteArray(json)); }
};

// Only browsers this desktop has are offered; a stored one that isn't there gives way to the
// system's default browser.
TEST_F(SettingsTest, BrowsersAreTheInstalledOnesAndTheSystemDefault) {
    testing::ScopedEnv home("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
    testing::ScopedEnv dirs("XDG_DATA_DIRS", m_dir.filePath("system").toUtf8());
    const auto install = [this](const QString& folder, const QString& file, const QByteArray& fields) {
        QDir().mkpath(m_dir.filePath(folder + "/applications"));
        QFile f(m_dir.filePath(folder + "/applications/" + file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nExec=true\n" + fields);
    };
    install("system", "firefox.desktop", "Name=Firefox\nCategories=Network;WebBrowser;\n");
    install("data", "org.chromium.Chromium.desktop", "Name=Chromium\nCategories=Network;WebBrowser;\n");
    install("system", "url-helper.desktop", "Name=URL Helper\nNoDisplay=true\nCategories=WebBrowser;\n");
    install("system", "gedit.desktop", "Name=Text Editor\nCategories=Utility;TextEditor;\n");
    auto services = platform::services();
    services.workspace = std::make_shared<platform::linux_backend::XdgWorkspace>(nullptr);
    platform::install(services);

    EXPECT_EQ(Settings::browsers(), (QStringList{"Chromium", "Firefox", "System default"}));
    const struct {
        std::optional<QString> stored;
        QString used;
    } cases[] = {
        {std::nullopt, "System default"},
        {QString("Firefox"), "Firefox"},
        {QString("System default"), "System default"},
        {QString("Google Chrome"), "System default"},  // not installed
        {QString("Safari"), "System default"},
        {QString(""), "System default"},
    };
    for (const auto& c : cases) {
        if (c.stored) put("browser", *c.stored);
        else m_defaults->remove("browser");
        EXPECT_EQ(s().browser(), c.used) << c.stored.value_or("(none)").toStdString();
    }

    // One installed later is offered at once.
    install("data", "google-chrome.desktop", "Name=Google Chrome\nCategories=Network;WebBrowser;\n");
    put("browser", QString("Google Chrome"));
    EXPECT_EQ(Settings::browsers(), (QStringList{"Chromium", "Firefox", "Google Chrome", "System default"}));
    EXPECT_EQ(s().browser(), "Google Chrome");
}

TEST_F(SettingsTest, EmptyDefaults) {
    EXPECT_EQ(s().hotKey(), (HotKeyChoice{"⌥ Space", 49, 0x800}));
    EXPECT_TRUE(s().hoverToOpen());
    EXPECT_TRUE(s().notchPeek());
    EXPECT_TRUE(s().wheelEnabled());
    EXPECT_TRUE(s().smartWheelEnabled());
    EXPECT_TRUE(s().spotifyInApp());
    EXPECT_EQ(s().notchScale(), 1.0);
    EXPECT_EQ(s().provider(AssistantRole::chat), Provider::codex);
    EXPECT_EQ(s().provider(AssistantRole::open), Provider::codex);
    EXPECT_EQ(s().provider(AssistantRole::execute), Provider::claude);
    EXPECT_EQ(s().model(Provider::claude), "haiku");
    EXPECT_EQ(s().model(Provider::codex), "gpt-6-luna");
    EXPECT_EQ(s().model(Provider::gemini), "gemini-2.5-flash");
    EXPECT_EQ(s().providersInUse(), (std::vector<Provider>{Provider::claude, Provider::codex}));
    EXPECT_TRUE(s().favorites().empty());
    const auto slices = s().wheelSections();
    ASSERT_EQ(slices.size(), 6u);
    for (const auto& slice : slices) EXPECT_TRUE(slice.apps.empty());
    EXPECT_EQ(Settings::browsers(), (QStringList{"System default"}));  // no desktop here
    EXPECT_EQ(s().browser(), "System default");
    EXPECT_EQ(Settings::taskModels(), (QStringList{"sonnet", "opus", "haiku"}));
}

TEST_F(SettingsTest, HotKeyResolution) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, DefaultsValue>> stored;
        HotKeyChoice expected;
    };
    const std::vector<Case> cases{
        {"title and code without mods",
         {{"hotkey.title", QString("⌃ K")}, {"hotkey.code", std::int64_t{40}}},
         {"⌃ K", 40, 0}},
        {"all three",
         {{"hotkey.title", QString("⌃ ⌥ K")}, {"hotkey.code", std::int64_t{40}}, {"hotkey.mods", std::int64_t{0x1800}}},
         {"⌃ ⌥ K", 40, 0x1800}},
        {"title without code falls to the older key",
         {{"hotkey.title", QString("⌃ K")}, {"hotkey", QString("⌘ Space")}},
         {"⌘ Space", 49, 0x100}},
        {"title without code and no older key", {{"hotkey.title", QString("⌃ K")}}, {"⌥ Space", 49, 0x800}},
        {"older key with another text", {{"hotkey", QString("⌃ Space")}}, {"⌥ Space", 49, 0x800}},
        {"title that is not a text", {{"hotkey.title", std::int64_t{3}}, {"hotkey.code", std::int64_t{40}}},
         {"⌥ Space", 49, 0x800}},
    };
    for (const auto& c : cases) {
        for (const char* k : {"hotkey.title", "hotkey.code", "hotkey.mods", "hotkey"}) m_defaults->remove(k);
        for (const auto& [k, v] : c.stored) put(k, v);
        EXPECT_EQ(s().hotKey(), c.expected) << c.name;
    }
}

TEST(HotKeyChoiceShown, GlyphsBecomeLinuxModifierNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"⌥ Space", "Alt+Space"},
        {"⌘ Space", "Super+Space"},
        {"⌃⌥⇧⌘ K", "Ctrl+Alt+Shift+Super+K"},
        {"⇧ F5", "Shift+F5"},
        {"⌃ Delete", "Ctrl+Backspace"},  // the Mac's names of these two keys
        {"⌃ ⌦", "Ctrl+Delete"},
        {"Space", "Space"},  // no glyphs: as it is
        {"", ""},
        {"⌥", "Alt"},
    };
    for (const auto& [title, shown] : cases) EXPECT_EQ(HotKeyChoice::shownTitle(QString::fromUtf8(title)), shown) << title;
}

TEST_F(SettingsTest, HotKeyWriteStoresThreeKeysAndLeavesTheOlderOne) {
    put("hotkey", QString("⌘ Space"));
    s().setHotKey({"⌃ ⇧ J", 38, 0x1200});
    reopenDefaults();
    EXPECT_EQ(platform::stringValue(*m_defaults, "hotkey.title"), "⌃ ⇧ J");
    EXPECT_EQ(platform::integerValue(*m_defaults, "hotkey.code"), 38);
    EXPECT_EQ(platform::integerValue(*m_defaults, "hotkey.mods"), 0x1200);
    EXPECT_EQ(platform::stringValue(*m_defaults, "hotkey"), "⌘ Space");
    EXPECT_EQ(s().hotKey(), (HotKeyChoice{"⌃ ⇧ J", 38, 0x1200}));
}

TEST_F(SettingsTest, TogglesReadNonBooleansAsTrue) {
    const std::vector<std::pair<DefaultsValue, bool>> cases{
        {false, false}, {true, true}, {std::int64_t{0}, true}, {QString("NO"), true}, {0.0, true}};
    for (const auto& [stored, expected] : cases) {
        for (const char* key : {"hoverToOpen", "notchPeek", "wheelEnabled", "smartWheelEnabled", "spotifyInApp"})
            put(key, stored);
        EXPECT_EQ(s().hoverToOpen(), expected);
        EXPECT_EQ(s().notchPeek(), expected);
        EXPECT_EQ(s().wheelEnabled(), expected);
        EXPECT_EQ(s().smartWheelEnabled(), expected);
        EXPECT_EQ(s().spotifyInApp(), expected);
    }
}

TEST_F(SettingsTest, NotchScaleClamps) {
    const std::vector<std::pair<DefaultsValue, double>> cases{
        {2.0, 1.4}, {0.5, 0.8}, {QString("1.2"), 1.0}, {1.15, 1.15}, {std::int64_t{1}, 1.0}, {true, 1.0}};
    for (const auto& [stored, expected] : cases) {
        put("notchScale", stored);
        EXPECT_DOUBLE_EQ(s().notchScale(), expected);
    }
}

TEST_F(SettingsTest, ProvidersAndModels) {
    put("provider.open", QString("Gemini"));
    EXPECT_EQ(s().provider(AssistantRole::open), Provider::codex);
    s().setProvider(Provider::gemini, AssistantRole::open);
    EXPECT_EQ(platform::stringValue(*m_defaults, "provider.open"), "gemini");
    EXPECT_EQ(s().provider(AssistantRole::open), Provider::gemini);
    EXPECT_EQ(s().providersInUse(), (std::vector<Provider>{Provider::claude, Provider::codex, Provider::gemini}));
    for (AssistantRole r : allRoles) s().setProvider(Provider::gemini, r);
    EXPECT_EQ(s().providersInUse(), (std::vector<Provider>{Provider::gemini}));

    s().setModel("", Provider::codex);
    EXPECT_EQ(s().model(Provider::codex), "");
    s().setModel("not-listed", Provider::claude);
    EXPECT_EQ(s().model(Provider::claude), "not-listed");
    put("model.gemini", std::int64_t{2});
    EXPECT_EQ(s().model(Provider::gemini), "gemini-2.5-flash");
}

TEST_F(SettingsTest, FavoritesDecodeWholeOrNothing) {
    putData("favorites", R"([{"id":"0E3B0F6C-6A4B-4B8E-9C45-1F2A3B4C5D6E","name":"Focus","source":"spotify",
        "value":"spotify:playlist:1","artwork":"https://i/a.jpg","extra":1}])");
    auto list = s().favorites();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Focus");
    EXPECT_EQ(list[0].source, FavoritePlaylist::Source::spotify);
    EXPECT_EQ(list[0].artwork, "https://i/a.jpg");
    EXPECT_FALSE(list[0].subtitle);

    for (const char* bad : {
             R"([{"id":"0E3B0F6C-6A4B-4B8E-9C45-1F2A3B4C5D6E","name":"a","source":"spotify","value":"x"},
                 {"id":"1E3B0F6C-6A4B-4B8E-9C45-1F2A3B4C5D6E","name":"b","source":"spotify"}])",
             R"([{"id":"0E3B0F6C-6A4B-4B8E-9C45-1F2A3B4C5D6E","name":"a","source":"tidal","value":"x"}])",
             R"([{"id":"not-a-uuid","name":"a","source":"link","value":"x"}])",
             R"({"not":"an array"})",
             "garbage"}) {
        putData("favorites", bad);
        EXPECT_TRUE(s().favorites().empty()) << bad;
    }
}

TEST_F(SettingsTest, FavoritesRoundTripOmitsAbsentKeys) {
    FavoritePlaylist f;
    f.name = "Link";
    f.source = FavoritePlaylist::Source::link;
    f.value = "https://music.youtube.com/playlist?list=1";
    s().setFavorites({f});
    const auto data = *platform::dataValue(*m_defaults, "favorites");
    EXPECT_FALSE(data.contains("artwork"));
    EXPECT_FALSE(data.contains("subtitle"));
    EXPECT_TRUE(data.contains(f.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    EXPECT_EQ(s().favorites(), std::vector<FavoritePlaylist>{f});
}

TEST_F(SettingsTest, WheelSections) {
    const auto first = s().wheelSections();
    const auto second = s().wheelSections();
    EXPECT_NE(first[0].id, second[0].id);  // nothing is written back for a missing list
    EXPECT_FALSE(m_defaults->value("wheelSections"));

    putData("wheelSections", R"([{"id":"0E3B0F6C-6A4B-4B8E-9C45-1F2A3B4C5D6E"}])");  // no "apps"
    EXPECT_EQ(s().wheelSections().size(), 6u);

    WheelSection slice;
    slice.apps = {WheelApp{"/usr/share/applications/firefox-esr.desktop", std::nullopt},
                  WheelApp{"/usr/share/applications/org.gnome.Nautilus.desktop", QString("org.gnome.Nautilus")}};
    s().setWheelSections({slice, WheelSection{}});
    const auto data = *platform::dataValue(*m_defaults, "wheelSections");
    EXPECT_EQ(data.count("bundleID"), 1);
    EXPECT_TRUE(data.contains("\"apps\":[]"));
    EXPECT_EQ(s().wheelSections(), (std::vector<WheelSection>{slice, WheelSection{s().wheelSections()[1].id, {}}}));
}

}  // namespace
}  // namespace pellora
