// The status menu as built when it opens, and its actions.
#include "app/AppDelegate.h"
#include "app/AppIcon.h"
#include "assistant/Memory.h"
#include "core/Keychain.h"
#include "core/Text.h"
#include "core/Updates.h"
#include "dashboard/DashboardButton.h"
#include "dashboard/DashboardHeader.h"
#include "fakes/FakeSessionInput.h"
#include "support/LocalHttpServer.h"
#include "support/RenderToPng.h"
#include "support/SkipOrFail.h"
#include "ShellFixture.h"
#include "fakes/FakeWorkspace.h"
#include "ui/Screens.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QPainter>
#include <QTemporaryDir>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using testing::openApp;
using testing::openURL;

// Each test starts with a launched AppDelegate and no menu; build() makes one and fills it through
// menuNeedsUpdate. State changes show up only in the next build(), so the tests act, rebuild, then
// look. A rebuild destroys the former menu, so items and submenus must be looked up again by title
// after it.
class StatusMenuTest : public testing::ShellTest {
protected:
    // Order matters here. The base fixture comes first because Settings and the clock are used
    // right after it. The setup guide flag is stored before launch so that launching finds it set,
    // and the open function is in place before anything could call it. runDue() then runs the work
    // that is already due once launching has returned.
    void SetUp() override {
        ShellTest::SetUp();
        Settings::shared().d().set("setupGuideShown", true);
        app = std::make_unique<AppDelegate>();
        // Stands in for opening a file on the desktop: it records the URL and reports success, so
        // a test can check what would have been opened.
        app->setOpenFile([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        app->applicationDidFinishLaunching();
        clock().runDue();
    }
    // The reverse of SetUp: the menu was filled by the app, so it goes first, and both are gone
    // before the base fixture takes down what they ran on.
    void TearDown() override {
        menu.reset();
        app.reset();
        ShellTest::TearDown();
    }

    // The desktop has these browsers installed, those of `profiles` with these profiles.
    void installBrowsers(const QStringList& names, const std::map<QString, QStringList>& profiles = {}) {
        auto workspace = std::make_shared<fakes::FakeWorkspace>();
        workspace->browsers = names;
        workspace->profiles = profiles;
        auto services = platform::services();
        services.workspace = workspace;
        platform::install(services);
    }

    // Opens the menu afresh and returns its top-level titles ("-" for a separator).
    QStringList build() {
        menu = std::make_unique<QMenu>();
        app->menuNeedsUpdate(*menu);
        return titles(*menu);
    }
    // What the menu shows for an item, as Qt works it out from the item's text (the name a screen
    // reader reads): mnemonic marks taken out, "&&" shown as "&".
    static QString shown(const QMenu& m, QAction* a) {
        // The accessible children of a QMenu follow its actions() by index, separators included,
        // which is why the action's index picks the right child. The const_cast is needed because
        // the query takes a non-const QObject. With no interface, the marker text makes a
        // comparison fail readably instead of dereferencing null.
        QAccessibleInterface* menuInterface = QAccessible::queryAccessibleInterface(const_cast<QMenu*>(&m));
        QAccessibleInterface* itemInterface = menuInterface ? menuInterface->child(m.actions().indexOf(a)) : nullptr;
        return itemInterface ? itemInterface->text(QAccessible::Name) : QStringLiteral("<not accessible>");
    }
    static QStringList titles(const QMenu& m) {
        QStringList out;
        // Separators keep a place in the list, so an index in the result is also an index in
        // actions(). Tests that look at the row after an item depend on this.
        for (QAction* a : m.actions()) out << (a->isSeparator() ? QStringLiteral("-") : shown(m, a));
        return out;
    }
    // Matches the title as displayed, not QAction::text(), so callers write a plain "&". The first
    // match wins, and null means there is no such item, which several tests check for. Without a
    // second argument it searches the menu from the last build().
    QAction* item(const QString& title, QMenu* in = nullptr) {
        QMenu* m = in ? in : menu.get();
        for (QAction* a : m->actions())
            if (!a->isSeparator() && shown(*m, a) == title) return a;
        return nullptr;
    }
    // Null has two meanings here: no item has this title, or the item has no submenu.
    QMenu* submenu(const QString& title, QMenu* in = nullptr) {
        QAction* a = item(title, in);
        return a ? a->menu() : nullptr;
    }
    // For items whose title ends in a value that varies, such as a version or a model. It looks at
    // the top level of the last built menu only, not inside submenus.
    QAction* itemStartingWith(const QString& prefix) {
        for (QAction* a : menu->actions())
            if (shown(*menu, a).startsWith(prefix)) return a;
        return nullptr;
    }
    // Replaces the whole file as a user's editor would, going past Memory. The QFile closes when
    // the function returns, so the bytes are written out before the next build(). A failed ASSERT
    // leaves just this helper, not the calling test.
    void writeMemoryFile(const QByteArray& bytes) {
        QFile f(Memory::shared().url());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<QMenu> menu;
    std::vector<QUrl> opened;
};

TEST_F(StatusMenuTest, TheDefaultMenuTopToBottom) {
    // Model rows follow the providers in use: Codex serves replies and search and Claude executes,
    // so both have one, while Gemini has neither a model row nor a key item. The comparison covers
    // the complete list, so a new, moved or renamed item has to be entered here too.
    EXPECT_EQ(build(), QStringList({
                           "Open launcher (Alt+Space)",
                           "Open island dashboard",
                           "Open island on hover",
                           "Show music beside the notch",
                           "No screen here has a notch",
                           "Shortcut wheel (hold Alt)",
                           "Preferences\u2026",
                           "Setup guide\u2026",
                           "Permissions\u2026",
                           "-",
                           "Replies: Codex",
                           "Open & search: Codex",
                           "Execute: Claude",
                           "Claude model: haiku",
                           "Codex model: gpt-6-luna",
                           "Browser: System default",
                           "Shortcut: Alt+Space",
                           "-",
                           "Memory (0)",
                           "Edit memory file\u2026",
                           "Launch at login",
                           "-",
                           "Quit",
                       }));
    for (const char* toggle : {"Open island on hover", "Shortcut wheel (hold Alt)"})
        EXPECT_TRUE(item(toggle)->isChecked()) << toggle;
    EXPECT_FALSE(item("Launch at login")->isChecked());
    EXPECT_EQ(item("Preferences\u2026")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(item("Quit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(titles(*submenu("Memory (0)")), QStringList{"Nothing learned yet"});
    // The placeholder is an ordinary action, so it must be disabled to keep it from being picked.
    EXPECT_FALSE(submenu("Memory (0)")->actions()[0]->isEnabled());
}

TEST_F(StatusMenuTest, ProvidersAndModelsInUse) {
    // With every role on Codex the Claude row from the default menu must disappear as well.
    for (AssistantRole r : allRoles) Settings::shared().setProvider(Provider::codex, r);
    build();
    EXPECT_TRUE(item("Codex model: gpt-6-luna"));
    EXPECT_FALSE(itemStartingWith("Claude model"));
    EXPECT_FALSE(itemStartingWith("Gemini model"));
    EXPECT_FALSE(itemStartingWith("Set Gemini"));

    // Picking Gemini for replies in the role's submenu adds its model and the key item.
    QMenu* replies = submenu("Replies: Codex");
    ASSERT_TRUE(replies);
    EXPECT_EQ(titles(*replies), QStringList({"Claude", "Codex", "Gemini"}));
    EXPECT_TRUE(item("Codex", replies)->isChecked());
    // The item carries the role and the provider as a pair of strings, the same form that
    // pickProvider takes further down.
    EXPECT_EQ(item("Gemini", replies)->data().toStringList(), QStringList({"chat", "gemini"}));
    item("Gemini", replies)->trigger();
    build();
    EXPECT_TRUE(item("Replies: Gemini"));
    QMenu* gemini = submenu("Gemini model: gemini-2.5-flash");
    ASSERT_TRUE(gemini);
    EXPECT_EQ(titles(*gemini), QStringList({"gemini-2.5-flash", "gemini-2.5-pro", "gemini-2.0-flash"}));
    EXPECT_TRUE(item("Set Gemini API key\u2026"));

    item("gemini-2.5-pro", gemini)->trigger();
    // The submenu's title still shows the custom model, although no row inside can be ticked for
    // it.
    Settings::shared().setModel("gpt-custom", Provider::codex);  // outside the list: nothing marked
    build();
    EXPECT_TRUE(item("Gemini model: gemini-2.5-pro"));
    for (QAction* a : submenu("Codex model: gpt-custom")->actions()) EXPECT_FALSE(a->isChecked());

    // Represented objects of another form change nothing.
    app->pickProvider(QStringList{"chat"});
    app->pickProvider(QStringList{"Chat", "claude"});
    app->pickProvider(QStringList{"chat", "claude", "x"});
    app->pickModel(QString("haiku"));
    app->pickModel(QStringList{"nobody", "m"});
    EXPECT_EQ(Settings::shared().provider(AssistantRole::chat), Provider::gemini);
}

TEST_F(StatusMenuTest, TheUpdateItemOnlyForANewerRelease) {
    QByteArray version;
    // The handler reads version by reference at each request, so one server can announce a
    // different release for each check. version is declared first so that it outlives the server.
    testing::LocalHttpServer feed([&](const auto&) {
        return testing::HttpResponse{200, "application/json", "{\"version\": \"" + version + "\"}"};
    });
    auto& updates = Updates::shared();
    // The check begun at launch has to finish before the address changes; otherwise the waits
    // below could end on its result instead of that of the check just started.
    ASSERT_TRUE(testing::waitUntil([&] { return !updates.checking(); }));  // the start-up check
    Settings::shared().d().set("updateSiteURL", feed.url("/").toString());
    // Publishes v, checks, waits for the end, then rebuilds, because the item appears only when
    // the menu is filled. The returned action belongs to that new menu and is gone after the next
    // call.
    auto latestAfterCheck = [&](const QByteArray& v) {
        version = v;
        updates.check();
        EXPECT_TRUE(testing::waitUntil([&] { return !updates.checking(); }));
        build();
        return itemStartingWith("Update available");
    };

    // The two cases without an item: the same version as installed, then an older one. 999.1
    // stands for any newer release.
    EXPECT_FALSE(latestAfterCheck(Updates::installed().toUtf8()));
    EXPECT_FALSE(latestAfterCheck("0.0.1"));
    QAction* update = latestAfterCheck("999.1");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->text(), "Update available: 999.1\u2026");
    // The item goes directly above Preferences, and triggering it opens that window.
    EXPECT_EQ(menu->actions().indexOf(update), menu->actions().indexOf(item("Preferences\u2026")) - 1);
    update->trigger();
    EXPECT_TRUE(app->preferences().window()->isVisible());
}

// The browsers this desktop has, by the names it shows them by; no Safari profile is offered,
// whatever a browser is called.
TEST_F(StatusMenuTest, TheBrowserItemOffersTheInstalledBrowsers) {
    installBrowsers({"Firefox ESR", "Safari"});
    // One that isn't installed (any more) is not offered, and pages go to the default browser.
    Settings::shared().d().set("browser", QString("Google Chrome"));
    build();
    QMenu* browsers = submenu("Browser: System default");
    ASSERT_TRUE(browsers);
    // The installed browsers come first in the order the workspace gives them, and the system
    // default closes the list.
    EXPECT_EQ(titles(*browsers), QStringList({"Firefox ESR", "Safari", "System default"}));
    EXPECT_TRUE(item("System default", browsers)->isChecked());
    item("Firefox ESR", browsers)->trigger();
    build();
    EXPECT_TRUE(item("Firefox ESR", submenu("Browser: Firefox ESR"))->isChecked());

    item("Safari", submenu("Browser: Firefox ESR"))->trigger();
    build();
    EXPECT_TRUE(item("Browser: Safari"));
    EXPECT_FALSE(itemStartingWith("Safari profile"));

    app->pickBrowser(QStringList{"Firefox ESR"});  // not a text: ignored
    item("System default", submenu("Browser: Safari"))->trigger();
    build();
    EXPECT_TRUE(item("Browser: System default"));
}

// A browser with profiles offers its default profile under the browser item; the question names
// the profiles it has, and the answer is kept without its surrounding spaces and tabs.
TEST_F(StatusMenuTest, TheChosenBrowsersProfileItem) {
    // Only Firefox ESR has an entry in the profile map; GNOME Web is installed without one and
    // serves as the counterexample at the end.
    installBrowsers({"Firefox ESR", "GNOME Web"}, {{"Firefox ESR", {"default-esr", "Work"}}});
    Settings::shared().d().set("browser", QString("Firefox ESR"));
    QStringList top = build();
    const qsizetype at = top.indexOf("Browser: Firefox ESR");
    ASSERT_GE(at, 0);
    // value() returns an empty string past the end, so a missing row fails the comparison instead
    // of reading out of range.
    EXPECT_EQ(top.value(at + 1), "Profile\u2026");
    dialogs->textAnswer = QString(" \tWork team \t");
    item("Profile\u2026")->trigger();
    ASSERT_EQ(dialogs->textAsked.size(), 1u);
    EXPECT_EQ(dialogs->textAsked[0].message, "Default Firefox ESR profile");
    EXPECT_EQ(dialogs->textAsked[0].detail,
              "Links open in a new window of this profile (e.g. Work). Leave empty to open them as Firefox ESR does by "
              "itself.\nIts profiles: default-esr, Work.");
    EXPECT_EQ(dialogs->textAsked[0].text, "");
    // The key's name notwithstanding, it holds the profile of whichever browser is chosen, here
    // Firefox ESR.
    EXPECT_EQ(platform::stringValue(Settings::shared().d(), "safariProfile"), QString("Work team"));
    build();
    ASSERT_TRUE(item("Profile: Work team\u2026"));
    dialogs->textAnswer = std::nullopt;  // Cancel keeps it
    item("Profile: Work team\u2026")->trigger();
    // The second question starts with the stored profile filled in, where the first started empty.
    EXPECT_EQ(dialogs->textAsked.back().text, "Work team");
    EXPECT_EQ(platform::stringValue(Settings::shared().d(), "safariProfile"), QString("Work team"));

    // Browsers without profiles, and the system default, have none to offer.
    for (const char* other : {"GNOME Web", "System default"}) {
        Settings::shared().d().set("browser", QString(other));
        build();
        EXPECT_FALSE(itemStartingWith("Profile")) << other;
    }
}

TEST_F(StatusMenuTest, ShortcutPresetsAndACustomHotKey) {
    build();
    QMenu* shortcut = submenu("Shortcut: Alt+Space");
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(titles(*shortcut), QStringList({"Alt+Space", "Super+Space (free it in the desktop's keyboard settings first)",
                                              "-", "Custom\u2026"}));
    EXPECT_TRUE(item("Alt+Space", shortcut)->isChecked());
    EXPECT_FALSE(item("Custom\u2026", shortcut)->isChecked());
    item("Super+Space (free it in the desktop's keyboard settings first)", shortcut)->trigger();
    EXPECT_EQ(Settings::shared().hotKey(), HotKeyChoice::all()[1]);

    // The title is stored with modifier glyphs but shown in words: the two glyphs before K become
    // Ctrl and Alt, giving "Ctrl+Alt+K" in the launcher item, the submenu title and the custom
    // row.
    Settings::shared().setHotKey({"\u2303\u2325 K", 40, HotKeyChoice::controlMask | HotKeyChoice::optionMask});
    build();
    EXPECT_EQ(titles(*menu)[0], "Open launcher (Ctrl+Alt+K)");
    shortcut = submenu("Shortcut: Ctrl+Alt+K");
    ASSERT_TRUE(shortcut);
    for (QAction* a : shortcut->actions())
        EXPECT_EQ(a->isChecked(), shown(*shortcut, a) == "Custom: Ctrl+Alt+K\u2026") << a->text().toStdString();
    EXPECT_TRUE(item("Custom: Ctrl+Alt+K\u2026", shortcut));
    // The stored title keeps its glyphs: other files rely on it.
    EXPECT_TRUE(Settings::shared().d().value("hotkey.title") == platform::DefaultsValue(QString("\u2303\u2325 K")));
}

TEST_F(StatusMenuTest, LearnedPhrasesMostUsedFirstWithTheirSummaries) {
    auto& memory = Memory::shared();
    // These two lengths straddle the limit for a title. 48 characters are shown whole; 49 are cut
    // to 47 plus the ellipsis, which again makes 48.
    const QString phrase48 = QString("a").repeated(48);
    const QString phrase49 = QString("b").repeated(49);
    memory.upsert(phrase48, std::nullopt, std::vector<Action>{openApp("Mail")});
    // Without its scheme this address is 12 + 80 = 92 characters, past the 70 allowed for a
    // summary, so 69 of them and an ellipsis remain.
    memory.upsert(phrase49, std::nullopt, std::vector<Action>{openURL("https://example.com/" + QString("p").repeated(80))});
    memory.upsert("gh", QString("GitHub"), std::nullopt);
    // A repeated phrase adds a use instead of an entry, so the count is 4 after five calls.
    // Passing nullopt keeps the "GitHub" given before. The other phrases have one use each and
    // stay in the order they were added.
    memory.upsert("gh", std::nullopt, std::nullopt);  // two uses: first in the menu
    memory.upsert("note only", std::nullopt, std::nullopt);
    build();
    QMenu* list = submenu("Memory (4)");
    ASSERT_TRUE(list);
    EXPECT_EQ(titles(*list), QStringList({"gh", phrase48, QString("b").repeated(47) + "\u2026", "note only", "-",
                                          "Delete all\u2026"}));
    EXPECT_EQ(titles(*submenu("gh", list)), QStringList({"GitHub", "-", "Delete"}));
    // With neither a text nor actions to summarise, a disabled placeholder takes the first row.
    EXPECT_EQ(titles(*submenu("note only", list)), QStringList({"(no actions)", "-", "Delete"}));
    EXPECT_FALSE(submenu("note only", list)->actions()[0]->isEnabled());
    QMenu* longOne = submenu(QString("b").repeated(47) + "\u2026", list);
    const QString summary = shown(*longOne, longOne->actions()[0]);
    EXPECT_EQ(text::characterCount(summary), 70);
    EXPECT_TRUE(summary.endsWith(u'\u2026'));

    // "Delete" carries the whole phrase.
    QAction* remove = item("Delete", submenu(QString("b").repeated(47) + "\u2026", list));
    EXPECT_EQ(remove->data().toString(), phrase49);
    remove->trigger();
    EXPECT_EQ(memory.entries().size(), 3u);
}

// Qt reads "&" in a menu text as the mark of a mnemonic; every title shows its "&" as typed.
TEST_F(StatusMenuTest, AmpersandsShowAsTyped) {
    Memory::shared().upsert("r&d wiki", QString("R&D pages"), std::nullopt);
    // Covers the summary row too, where the "&" comes from an address instead of a typed phrase.
    Memory::shared().upsert("q&a", std::nullopt, std::vector<Action>{openURL("https://example.com/q&a")});
    installBrowsers({"Tom & Jerry Browser"});
    Settings::shared().d().set("browser", QString("Tom & Jerry Browser"));
    build();
    EXPECT_TRUE(item("Open & search: Codex"));
    EXPECT_TRUE(item("Browser: Tom & Jerry Browser"));
    QMenu* list = submenu("Memory (2)");
    ASSERT_TRUE(list);
    EXPECT_EQ(titles(*list), QStringList({"r&d wiki", "q&a", "-", "Delete all\u2026"}));
    EXPECT_EQ(titles(*submenu("r&d wiki", list)), QStringList({"R&D pages", "-", "Delete"}));
    EXPECT_EQ(titles(*submenu("q&a", list)).first(), "example.com/q&a");
    EXPECT_EQ(titles(*submenu("Open & search: Codex")), QStringList({"Claude", "Codex", "Gemini"}));
    // "Delete" still hands over the phrase as stored.
    EXPECT_EQ(item("Delete", submenu("r&d wiki", list))->data().toString(), "r&d wiki");
}

TEST_F(StatusMenuTest, TheMemoryFileIsReadAgainWhenTheMenuOpens) {
    Memory::shared().upsert("kept", std::nullopt, std::vector<Action>{openApp("Notes")});
    // The file now differs from memory: it has a second entry, and its three uses must put it
    // above "kept" with one. A count of 2 can therefore come only from reading the file again.
    writeMemoryFile(R"([{"phrase":"kept","uses":1},{"phrase":"added by hand","uses":3,"note":"x"}])");
    build();
    EXPECT_EQ(titles(*submenu("Memory (2)")).first(), "added by hand");

    writeMemoryFile("[{\"phrase\": ");  // a syntax error: the list in memory stays
    build();
    EXPECT_TRUE(submenu("Memory (2)"));
}

TEST_F(StatusMenuTest, DeleteAllAsksFirst) {
    Memory::shared().upsert("one", std::nullopt, std::vector<Action>{openApp("Mail")});
    Memory::shared().upsert("two", std::nullopt, std::vector<Action>{openApp("Notes")});
    // The file is compared byte for byte before and after the refusal, so a needless rewrite with
    // other contents would show as well. The same QFile is reopened for each reading and must be
    // closed in between, as an open one can't be opened again.
    QFile file(Memory::shared().url());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    dialogs->answer = false;
    build();
    item("Delete all\u2026", submenu("Memory (2)"))->trigger();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].message, "Delete all 2 learned shortcuts?");
    EXPECT_EQ(dialogs->asked[0].detail, "Your GitHub, server and folder context is not affected.");
    EXPECT_EQ(dialogs->asked[0].confirmTitle, "Delete all");
    EXPECT_EQ(dialogs->asked[0].cancelTitle, "Cancel");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    // Goes straight to the method behind the item, this time confirmed. The file stays and holds
    // an empty array; trimmed() allows for a line break at its end.
    dialogs->answer = true;
    app->deleteAllMemory();
    EXPECT_TRUE(Memory::shared().entries().empty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed(), "[]");
}

TEST_F(StatusMenuTest, EditMemoryWritesTheFileAndOpensIt) {
    // Removing the file first means that its existence afterwards proves the item wrote it. The
    // menu must also build while there is no file.
    QFile::remove(Memory::shared().url());
    build();
    item("Edit memory file\u2026")->trigger();
    EXPECT_TRUE(QFile::exists(Memory::shared().url()));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(Memory::shared().url()));
}

TEST_F(StatusMenuTest, LaunchAtLogin) {
    build();
    item("Launch at login")->trigger();
    EXPECT_TRUE(login->enabled);
    // A rebuilt menu takes its tick from the login state, so this checks more than the old action
    // having toggled itself.
    build();
    EXPECT_TRUE(item("Launch at login")->isChecked());
    item("Launch at login")->trigger();
    EXPECT_FALSE(login->enabled);
    login->fails = true;  // not reported
    app->toggleLogin();
    EXPECT_FALSE(login->enabled);
}

// One screen with a notch in its top edge, for as long as the guard lives.
auto notchedScreen() {
    screens::setSource([] {
        // The screen is 1512 by 982 with its usable area starting 32 lower, 32 + 950 = 982. The
        // two strips beside the notch are 660 wide each, which leaves 852 - 660 = 192 in the
        // middle for the notch.
        ScreenInfo s{QRectF(0, 0, 1512, 982), QRectF(0, 32, 1512, 950), 32, QRectF(0, 0, 660, 32),
                     QRectF(852, 0, 660, 32), true};
        return std::vector<ScreenInfo>{s};
    });
    // The caller must keep the guard in a named variable: a discarded one would put the default
    // source back at once.
    return qScopeGuard([] { screens::setSource(nullptr); });
}

TEST_F(StatusMenuTest, TogglesWriteTheirSettings) {
    // The notch has to be there before build(), since the music item is disabled without one and
    // could not be toggled.
    const auto notch = notchedScreen();
    build();
    item("Open island on hover")->trigger();
    item("Shortcut wheel (hold Alt)")->trigger();
    item("Show music beside the notch")->trigger();
    EXPECT_FALSE(Settings::shared().hoverToOpen());
    EXPECT_FALSE(Settings::shared().wheelEnabled());
    EXPECT_FALSE(Settings::shared().notchPeek());
    // The second round shows that a toggle goes both ways: the rebuilt item starts unticked and
    // writes true.
    build();
    EXPECT_FALSE(item("Open island on hover")->isChecked());
    item("Open island on hover")->trigger();
    EXPECT_TRUE(Settings::shared().hoverToOpen());
}

TEST_F(StatusMenuTest, WhereTheWheelCantOpenItsItemSaysWhy) {
    auto input = std::make_shared<fakes::FakeSessionInput>();
    input->reason = "The keyboard and mouse of the session aren't available on this system (no X display).";
    auto services = platform::services();
    // Replaces only the session input. The test and the services share this one object, so
    // clearing its reason later takes effect at the next build() without another install.
    services.sessionInput = input;
    platform::install(services);
    const QStringList items = build();
    QAction* wheel = item("Shortcut wheel (hold Alt)");
    ASSERT_NE(wheel, nullptr);
    EXPECT_FALSE(wheel->isEnabled());
    EXPECT_FALSE(wheel->isChecked());  // not ticked, though the setting stays on
    EXPECT_TRUE(Settings::shared().wheelEnabled());
    const auto at = items.indexOf("Shortcut wheel (hold Alt)");
    // Guards the index below: the reason is expected in the row right after the item, so that row
    // has to exist.
    ASSERT_LT(at + 1, items.size());
    EXPECT_EQ(items[at + 1], input->reason);
    EXPECT_FALSE(menu->actions()[at + 1]->isEnabled());

    input->reason.clear();
    build();
    EXPECT_TRUE(item("Shortcut wheel (hold Alt)")->isEnabled());
    EXPECT_TRUE(item("Shortcut wheel (hold Alt)")->isChecked());
}

TEST_F(StatusMenuTest, WhereNoScreenHasANotchThePeekItemSaysWhy) {
    const QStringList items = build();
    QAction* peek = item("Show music beside the notch");
    ASSERT_NE(peek, nullptr);
    EXPECT_FALSE(peek->isEnabled());
    EXPECT_FALSE(peek->isChecked());
    const auto at = items.indexOf("Show music beside the notch");
    ASSERT_LT(at + 1, items.size());
    EXPECT_EQ(items[at + 1], "No screen here has a notch");
    EXPECT_FALSE(menu->actions()[at + 1]->isEnabled());
    EXPECT_TRUE(Settings::shared().notchPeek());  // kept for a screen that has one

    // Installed midway on purpose: the same stored setting now yields an enabled, ticked item. The
    // guard lasts to the end of the test.
    const auto notch = notchedScreen();
    build();
    EXPECT_TRUE(item("Show music beside the notch")->isEnabled());
    EXPECT_TRUE(item("Show music beside the notch")->isChecked());
}

TEST_F(StatusMenuTest, TheGeminiKeyGoesToTheKeyringOrTheUserHearsItFailed) {
    // One role on Gemini is enough for the key item to appear.
    Settings::shared().setProvider(Provider::gemini, AssistantRole::open);
    dialogs->textAnswer = QString("  AIza-secret \n");
    build();
    item("Set Gemini API key\u2026")->trigger();
    ASSERT_EQ(dialogs->textAsked.size(), 1u);
    EXPECT_EQ(dialogs->textAsked[0].message, "Gemini API key");
    EXPECT_TRUE(dialogs->textAsked[0].secret);
    EXPECT_EQ(dialogs->textAsked[0].fieldSize, QSize(300, 24));
    // The surrounding spaces and the line break of a pasted key are trimmed before it is stored.
    EXPECT_EQ(Keychain::get("geminiKey"), QString("AIza-secret"));
    EXPECT_TRUE(dialogs->notices.empty());
    build();
    // The item's title tells whether a key is stored: "Set" before, "Change" after.
    EXPECT_TRUE(item("Change Gemini API key\u2026"));

    // No keyring answers: an alert says so, and the key is written nowhere else.
    m_secrets->available = false;
    dialogs->textAnswer = QString("AIza-other");
    app->setGeminiKey();
    ASSERT_EQ(dialogs->notices.size(), 1u);
    EXPECT_EQ(dialogs->notices[0].message, "The Gemini API key couldn't be saved.");
    // Reads the settings file itself and searches for the beginning both test keys share, so
    // neither the saved key nor the rejected one may have ended up there.
    QFile defaults(defaultsFile());
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_FALSE(defaults.readAll().contains("AIza"));
}

// No tray host runs in the test session: the dashboard header's Pellora icon opens the menu.
TEST_F(StatusMenuTest, WithoutATrayTheDashboardHeaderOpensTheMenu) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) SKIP_OR_FAIL_UNDER_CI() << "a tray host runs here";
    ASSERT_TRUE(app->statusMenuInIsland());
    app->openDashboard();
    advance(0);
    auto* header = app->panel().findChild<DashboardHeader*>();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->menuButton()->isVisible());
    EXPECT_EQ(header->menuButton()->accessibleName(), "Pellora menu");
    header->menuButton()->click();
    // This is the app's own menu, not the fixture's; build() was not called, so its items come
    // from opening it.
    ASSERT_TRUE(app->statusMenu()->isVisible());
    EXPECT_TRUE(titles(*app->statusMenu()).contains("Quit"));
    // Closes the popup so that it isn't still open when TearDown destroys the app.
    app->statusMenu()->hide();
}

// The shortcuts the open menu shows beside its items work while it is open.
TEST_F(StatusMenuTest, TheShortcutsShownInTheOpenMenuWork) {
    QMenu* open = app->statusMenu();
    app->popUpStatusMenu(QPoint(200, 200));
    ASSERT_TRUE(testing::waitUntil([&] { return open->isVisible(); }));
    EXPECT_EQ(item("Preferences\u2026", open)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The key goes to the menu itself, since an open popup receives the keyboard input. It must do
    // both things a click would: close the menu and run the item.
    QTest::keyClick(open, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_FALSE(open->isVisible());
    EXPECT_TRUE(app->preferences().window()->isVisible());
}

// The tray icon reads on a light and on a dark panel alike (review/tray-icon-on-light.png,
// review/tray-icon-on-dark.png): a good part of it stands out from either.
TEST_F(StatusMenuTest, TheTrayIconReadsOnLightAndDarkPanels) {
    for (const auto& [panel, name] :
         {std::pair{QColor(0xee, 0xee, 0xee), "light"}, std::pair{QColor(Qt::black), "dark"}}) {
        SCOPED_TRACE(name);
        QImage shown(22, 22, QImage::Format_ARGB32);
        // The panel colour lies under the icon, so transparent parts keep it and don't count as
        // standing out.
        shown.fill(panel);
        QPainter p(&shown);
        p.drawPixmap(0, 0, app->statusItem()->icon().pixmap(22, 22));
        // Painting has to end before the image is saved and its pixels are read.
        p.end();
        testing::savePng(shown.scaled(88, 88), QStringLiteral("tray-icon-on-%1").arg(name));
        int standing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // The largest difference of the three colour channels decides, and exactly 96 is
                // not enough. A grey of 120 would count on both panels: 120 away from black and
                // 238 - 120 = 118 from the light one.
                if (std::max({std::abs(c.red() - panel.red()), std::abs(c.green() - panel.green()),
                              std::abs(c.blue() - panel.blue())}) > 96)
                    ++standing;
            }
        // An eighth of the 484 pixels, rounded down by integer division: at least 60 must stand
        // out.
        EXPECT_GE(standing, 22 * 22 / 8);
    }
}

// Where the icon theme has the installed icon, the tray gets it by name (trays that take names
// draw it at their own size), in either layout of a theme's folders; elsewhere it keeps the
// drawn one.
TEST_F(StatusMenuTest, TheInstalledThemeIconIsUsedByName) {
    // Search paths and theme name apply to the whole process, so they are kept here and put back
    // at the end of each pass.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    // The empty entry is the theme without the icon; the other two put the size before the
    // category and the category before the size.
    for (const char* folder : {"", "64x64/apps", "apps/64"}) {
        SCOPED_TRACE(folder);
        QTemporaryDir icons;
        // Made in every pass, whatever the layout, because it also creates the hicolor folder that
        // index.theme is written into.
        QDir().mkpath(icons.filePath("hicolor/64x64/apps"));
        QFile index(icons.filePath("hicolor/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // A theme folder is searched only if the index lists it and describes it in a section of
        // the same name. For "apps/64" this writes "Directories=apps/64" and then a section
        // "[apps/64]" with size 64, matching the 64 pixel image saved below.
        index.write(QByteArray("[Icon Theme]\nName=Hicolor\nDirectories=") + folder + "\n\n[" + folder +
                    "]\nSize=64\nType=Fixed\n");
        index.close();
        if (*folder) {
            QDir().mkpath(icons.filePath(QString("hicolor/") + folder));
            ASSERT_TRUE(app_icon::drawn(64).save(icons.filePath(QString("hicolor/") + folder + "/dev.corvane.pellora.png")));
        }
        QIcon::setThemeSearchPaths({icons.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        // QIcon::name() is empty for an icon that was not taken from a theme, which is how the
        // drawn one is recognised.
        const QString expected = *folder ? "dev.corvane.pellora" : "";
        EXPECT_EQ(app_icon::icon().name(), expected);
        // The tray starts with the drawn icon and takes the theme's once it shows.
        app_icon::useThemeIcon(app->statusItem());
        EXPECT_EQ(app->statusItem()->icon().name(), expected);
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(theme);
    }
}

}  // namespace
}  // namespace pellora
