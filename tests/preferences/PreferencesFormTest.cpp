// The form's own rows: every control writes its setting at once and a new form (as after a
// restart) shows what was stored; the version row, the notch size and the Spotify row.
#include "PreferencesFixture.h"

#include "core/Settings.h"
#include "core/Updates.h"
#include "dashboard/Shelf.h"
#include "assistant/PersonalContext.h"
#include "preferences/LauncherSection.h"
#include "preferences/MemoryNotesSection.h"
#include "preferences/NotchSection.h"
#include "preferences/PreferencesWindow.h"
#include "preferences/SpotifySection.h"
#include "preferences/VersionRow.h"
#include "support/LocalHttpServer.h"
#include "ui/Screens.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::DefaultsValue;

// Drives the preferences form the way a user would and checks two things each time: what its
// controls show and what the defaults store holds. Tests look a control up by its visible name,
// act on it, then read the raw key through stored(). Whatever a form needs when it is made, such
// as defaults, a notched screen or an installed app, has to be arranged before the first call that
// brings the form up, because a change behind its back need not reach a control already made.
// Update checks have a fixture of their own further down, and the last test drives the window
// around the form.
class PreferencesFormTest : public testing::PreferencesTest {
public:
    // Reads the raw store and not Settings, so an empty result means the key was never written,
    // which a default supplied by Settings would hide.
    std::optional<DefaultsValue> stored(const QString& key) { return m_defaults->value(key); }

    // Picks an option of a picker as the user would.
    void pick(const QString& picker, const QString& option) {
        // A failed ASSERT returns from this helper only; the calling test carries on with the
        // failure recorded.
        auto* box = named<QComboBox>(picker);
        ASSERT_NE(box, nullptr);
        // findText gives -1 for an option the picker lacks, which the next check turns into a
        // failure naming the option.
        const int index = box->findText(option);
        ASSERT_GE(index, 0) << option.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, and setCurrentIndex counts as the
        // program's, so the signal is sent by hand for code that listens to it.
        emit box->activated(index);
    }
    QString shownOption(const QString& picker) { return named<QComboBox>(picker)->currentText(); }
    bool isOn(const QString& toggle) { return named<QAbstractButton>(toggle)->isChecked(); }
    void flip(const QString& toggle) { named<QAbstractButton>(toggle)->click(); }

    // Whatever any label of the widget says.
    static QStringList texts(QWidget* w) {
        QStringList out;
        // isHidden is true for a label hidden explicitly, while isVisible would also be false for
        // labels of a form not yet on screen. That lets tests read the texts without showing the
        // form.
        for (auto* l : w->findChildren<QLabel*>())
            if (!l->isHidden()) out << l->text();
        return out;
    }
};

// These strings are the keys by which the switches are found, so rewording a switch in the form
// means changing its string here too.
const QString kHover = "Open when the pointer reaches the top of the screen";
const QString kPeek = "Show the spinning record beside the notch while music plays";
const QString kWheel = "Hold Alt to open the shortcut wheel at the pointer";
const QString kSmart = "With files copied in the file manager, open the smart wheel to convert, compress or share them";
const QString kSpotify = "Play Spotify records in the Spotify app";

// One screen with a notch in its top edge, where the record can peek beside it.
void notchedScreen() {
    // The two 660 wide strips at the top run from 0 to 660 and from 852 to 1512, which leaves a
    // gap of 192 in the middle for the notch.
    screens::setSource([] {
        return std::vector<ScreenInfo>{ScreenInfo{QRectF(0, 0, 1512, 982), QRectF(0, 32, 1512, 950), 32,
                                                  QRectF(0, 0, 660, 32), QRectF(852, 0, 660, 32), true}};
    });
}

// Changes everything in one form first and checks the display only in a second one, so a control
// that shows its own click without storing it fails, and so does one that overwrites another's
// key.
TEST_F(PreferencesFormTest, EveryRowWritesAtOnceAndReadsBackOnReopening) {
    desktopEntry("spotify", "Spotify");  // so that its switch can be used
    notchedScreen();  // so that the peek's can
    struct Row {
        const char* what;
        std::function<void(PreferencesFormTest&)> change;
        QString key;
        DefaultsValue value;
        std::function<bool(PreferencesFormTest&)> shows;
    };
    // Order matters: the smart wheel is flipped before the wheel, because switching the wheel off
    // disables the smart switch and click() does nothing on a disabled button. Each value differs
    // from the default, so a row that writes nothing can't pass. The slider counts in steps of 5%,
    // so 23 stands for 23 x 0.05 = 1.15.
    const Row rows[] = {
        {"hover", [](auto& t) { t.flip(kHover); }, "hoverToOpen", false, [](auto& t) { return !t.isOn(kHover); }},
        {"peek", [](auto& t) { t.flip(kPeek); }, "notchPeek", false, [](auto& t) { return !t.isOn(kPeek); }},
        {"smart wheel", [](auto& t) { t.flip(kSmart); }, "smartWheelEnabled", false,
         [](auto& t) { return !t.isOn(kSmart); }},
        {"wheel", [](auto& t) { t.flip(kWheel); }, "wheelEnabled", false, [](auto& t) { return !t.isOn(kWheel); }},
        {"spotify", [](auto& t) { t.flip(kSpotify); }, "spotifyInApp", false, [](auto& t) { return !t.isOn(kSpotify); }},
        {"notch size", [](auto& t) { t.template named<QSlider>("Island size")->setValue(23); }, "notchScale", 1.15,
         [](auto& t) { return t.template named<QSlider>("Island size")->value() == 23; }},
        {"commands", [](auto& t) { t.pick("Terminal commands", "Run without asking"); }, "commandPolicy",
         QString("trust"), [](auto& t) { return t.shownOption("Terminal commands") == "Run without asking"; }},
        {"replies", [](auto& t) { t.pick("Replies", "Gemini"); }, "provider.chat", QString("gemini"),
         [](auto& t) { return t.shownOption("Replies") == "Gemini"; }},
        {"open", [](auto& t) { t.pick("Open & search", "Claude"); }, "provider.open", QString("claude"),
         [](auto& t) { return t.shownOption("Open & search") == "Claude"; }},
        {"execute", [](auto& t) { t.pick("Execute (plans)", "Codex"); }, "provider.execute", QString("codex"),
         [](auto& t) { return t.shownOption("Execute (plans)") == "Codex"; }},
        {"task model", [](auto& t) { t.pick("Task model", "Opus"); }, "taskModel", QString("opus"),
         [](auto& t) { return t.shownOption("Task model") == "Opus"; }},
    };
    view();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change(*this);
        const auto value = stored(row.key);
        // Ends the test here, since the comparisons below dereference the value.
        ASSERT_TRUE(value.has_value());
        // The size is worked out from slider steps and 1.15 has no exact binary form, so doubles
        // are compared with a tolerance; the other types must match exactly.
        if (std::holds_alternative<double>(row.value)) EXPECT_NEAR(std::get<double>(*value), std::get<double>(row.value), 1e-9);
        else EXPECT_EQ(*value, row.value);
    }
    reopen();
    for (const Row& row : rows) EXPECT_TRUE(row.shows(*this)) << row.what;
}

// The switch is drawn off because the peek is impossible here, not because the setting is off: the
// last two checks show nothing was stored and the setting still reads true.
TEST_F(PreferencesFormTest, WithoutANotchThePeekSwitchSaysWhy) {
    auto* peek = named<form::ToggleSwitch>(kPeek);
    EXPECT_FALSE(peek->isEnabled());
    EXPECT_FALSE(peek->isChecked());
    EXPECT_EQ(peek->accessibleDescription(), "No screen here has a notch");
    EXPECT_TRUE(texts(view().notch()).contains("No screen here has a notch"));
    EXPECT_FALSE(stored("notchPeek").has_value());  // the setting keeps its value
    EXPECT_TRUE(Settings::shared().notchPeek());
}

TEST_F(PreferencesFormTest, MakingTheFormWritesNothingAndShowsTheDefaults) {
    // No option of the picker matches this model, so the picker has to stay blank (index -1) and
    // must not fall back to an option and store it.
    m_defaults->set("taskModel", QString("mythos"));
    m_defaults->set("commandPolicy", QString("Risky"));  // no policy: counts as risky
    notchedScreen();
    view().show();
    EXPECT_EQ(shownOption("Terminal commands"), "Ask only for risky commands");
    EXPECT_EQ(shownOption("Replies"), "Codex");
    EXPECT_EQ(shownOption("Open & search"), "Codex");
    EXPECT_EQ(shownOption("Execute (plans)"), "Claude");
    EXPECT_EQ(named<QComboBox>("Task model")->currentIndex(), -1);
    for (const QString& t : {kHover, kPeek, kWheel, kSmart, kSpotify}) EXPECT_TRUE(isOn(t)) << t.toStdString();
    // Both odd values survive as they were written, although the form shows one as the risky
    // policy and the other as no choice.
    EXPECT_EQ(stored("taskModel"), DefaultsValue(QString("mythos")));
    EXPECT_EQ(stored("commandPolicy"), DefaultsValue(QString("Risky")));
    for (const char* key : {"hoverToOpen", "notchScale", "provider.chat", "wheelEnabled", "spotifyInApp"})
        EXPECT_FALSE(stored(key)) << key;
}

TEST_F(PreferencesFormTest, SmartWheelSwitchWaitsForTheWheelAndKeepsItsValue) {
    // Stored as off beforehand, so that the switch coming back checked after the wheel returns
    // would reveal a lost value.
    m_defaults->set("smartWheelEnabled", false);
    view();
    auto* smart = named<QAbstractButton>(kSmart);
    flip(kWheel);
    EXPECT_FALSE(smart->isEnabled());
    EXPECT_FALSE(smart->isChecked());
    flip(kWheel);
    EXPECT_TRUE(smart->isEnabled());
    EXPECT_FALSE(smart->isChecked());
    EXPECT_EQ(stored("smartWheelEnabled"), DefaultsValue(false));
}

TEST_F(PreferencesFormTest, NotchSizeStepsStoreAndOnlyLettingGoPreviews) {
    // Above the slider's range: it shows the top step, 28 x 5% = 140%.
    m_defaults->set("notchScale", 2.0);
    std::vector<bool> posted;
    view().setNotchScaleChanged([&](bool preview) { posted.push_back(preview); });
    auto* slider = named<QSlider>("Island size");
    auto* reset = named<QPushButton>("Reset island size");
    EXPECT_EQ(slider->value(), 28);
    EXPECT_TRUE(texts(view().notch()).contains("140%"));
    // Placing the slider at its start value must not count as a change, or opening the form would
    // resize the notch.
    EXPECT_TRUE(posted.empty());

    // Marks the slider as held, as in a drag. Each of the two moves then reports false, and
    // letting go adds a single true.
    slider->setSliderDown(true);
    slider->setValue(27);
    slider->setValue(21);
    slider->setSliderDown(false);  // lets go
    EXPECT_EQ(posted, (std::vector<bool>{false, false, true}));
    // Step 21 gives 21 x 0.05 = 1.05.
    EXPECT_NEAR(*platform::numberValue(*m_defaults, "notchScale"), 1.05, 1e-9);
    EXPECT_TRUE(texts(view().notch()).contains("105%"));

    posted.clear();
    ASSERT_TRUE(reset->isEnabled());
    reset->click();
    // Reset reports in the opposite order to a drag: the preview comes first, then the plain
    // change.
    EXPECT_EQ(posted, (std::vector<bool>{true, false}));
    EXPECT_EQ(*platform::numberValue(*m_defaults, "notchScale"), 1.0);
    EXPECT_FALSE(reset->isEnabled());
    slider->setValue(16);
    EXPECT_TRUE(texts(view().notch()).contains("80%"));
    // 1.125 is exact in binary, so this is a true tie at 112.5; rounding halves to even would give
    // 112%.
    EXPECT_EQ(NotchSection::percent(1.125), "113%");  // halves away from zero
}

TEST_F(PreferencesFormTest, SpotifyRowFollowsWhetherTheAppIsInstalled) {
    view().show();
    // The same section is used before and after hiding, so the row must update in place when shown
    // again.
    auto* section = view().spotify();
    EXPECT_FALSE(section->toggle()->isEnabled());
    EXPECT_EQ(section->footer()->text(), SpotifySection::missingFooter());
    desktopEntry("com.spotify.Client", "Spotify");
    view().hide();
    view().show();  // the next time it comes on screen
    EXPECT_TRUE(section->toggle()->isEnabled());
    EXPECT_EQ(section->footer()->text(), SpotifySection::installedFooter());
}

TEST_F(PreferencesFormTest, FolderButtonsShowTheirFoldersInTheFileManager) {
    named<QPushButton>("Show the shelf folder in the file manager")->click();
    named<QPushButton>("Show the notes folder in the file manager")->click();
    // Comparing whole lists also proves that each button made one request: the shelf folder is
    // opened, while the notes folder is revealed as an item.
    EXPECT_EQ(m_files->folders, std::vector<QString>{Shelf::shared().folder()});
    EXPECT_EQ(m_files->revealed, std::vector<QStringList>{{MemoryNotes::folder()}});
}

// The personal context is a hand-written file: the launcher section leads to it, or to its folder
// while there is none.
TEST_F(PreferencesFormTest, ThePersonalContextRowShowsContextJson) {
    const QString path = ContextStore::url();
    named<QPushButton>("Show context.json in the file manager")->click();
    EXPECT_EQ(m_files->folders, std::vector<QString>{QFileInfo(path).absolutePath()});
    // The folder has to exist after the click even without the file; opening the file for writing
    // below would not create it.
    EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath()).isDir());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
    named<QPushButton>("Show context.json in the file manager")->click();
    EXPECT_EQ(m_files->revealed, std::vector<QStringList>{{path}});
}

class VersionRowTest : public testing::PreferencesTest {
protected:
    QString status() {
        for (auto* l : view().versionRow()->findChildren<QLabel*>())
            if (!l->text().startsWith("Pellora ")) return l->text();
        return "<none>";
    }
    // Hidden buttons count as absent, so a null result is how the test sees that one button has
    // replaced another.
    QPushButton* button(const QString& text) {
        for (auto* b : view().versionRow()->findChildren<QPushButton*>())
            if (b->text() == text && !b->isHidden()) return b;
        return nullptr;
    }
    // The address is stored before the click that starts the check. The check button must be
    // showing, so this can't follow a check that found a new version.
    void checkAgainst(const testing::LocalHttpServer& server) {
        m_defaults->set("updateSiteURL", server.url("/").toString());
        button("Check for updates")->click();
    }
};

TEST_F(VersionRowTest, SaysWhatTheLastCheckLearned) {
    QByteArray body = R"({"version":"0"})";
    int code = 200;
    // The handler holds code and body by reference, so assigning to them later changes the next
    // answer without a new server.
    testing::LocalHttpServer server([&](const auto&) { return testing::HttpResponse{code, "application/json", body, 150}; });
    view();
    EXPECT_EQ(status(), "");
    ASSERT_NE(button("Check for updates"), nullptr);

    checkAgainst(server);
    EXPECT_EQ(status(), QString::fromUtf8("Checking\u2026"));
    EXPECT_FALSE(button("Check for updates")->isEnabled());
    button("Check for updates")->click();  // disabled: no second request
    // Waiting lets the event loop run, without which the reply would not be handled.
    ASSERT_TRUE(testing::waitUntil([] { return !Updates::shared().checking(); }));
    EXPECT_EQ(status(), "You're up to date");
    EXPECT_EQ(server.requests().size(), 1u);

    // A check that fails says so; it never claims all is well.
    code = 404;
    body = "<html>gone</html>";
    checkAgainst(server);
    ASSERT_TRUE(testing::waitUntil([] { return !Updates::shared().checking(); }));
    EXPECT_EQ(status(), VersionRow::failedText());

    code = 200;
    body = R"({"version":"999.1"})";
    checkAgainst(server);
    ASSERT_TRUE(testing::waitUntil([] { return !Updates::shared().checking(); }));
    EXPECT_EQ(status(), "Version 999.1 is available");
    ASSERT_NE(button("Download"), nullptr);
    EXPECT_EQ(button("Check for updates"), nullptr);
    button("Download")->click();
    EXPECT_EQ(m_workspace->browserOpens, std::vector<QUrl>{Updates::downloadURL()});
}

TEST_F(PreferencesFormTest, ShowingAgainKeepsTheWindowAndRefreshesOnlyTheHotKey) {
    PreferencesWindow window;
    std::vector<bool> told;
    window.onNotchScaleChanged = [&](bool preview) { told.push_back(preview); };
    window.show();
    QWidget* first = window.window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "Pellora Preferences");
    form::ToggleSwitch* hover = nullptr;
    for (auto* s : window.view()->findChildren<form::ToggleSwitch*>())
        if (s->accessibleName() == kHover) hover = s;
    ASSERT_TRUE(hover && hover->isChecked());
    // Closing must only hide the window: the same window is expected below, and the hover switch
    // is still read through its old pointer.
    first->close();
    Settings::shared().setHotKey(HotKeyChoice::all()[1]);
    m_defaults->set("hoverToOpen", false);  // changed elsewhere
    window.show();
    EXPECT_EQ(window.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(window.recorder().title(), QString::fromUtf8("\u2318 Space"));
    // Still on although the store now says off: showing again refreshes the hot key, while the
    // other controls keep what they had until a new form is made.
    EXPECT_TRUE(hover->isChecked());

    // The window passes the notch size on to whoever the application made listen.
    for (auto* slider : window.view()->findChildren<QSlider*>()) slider->setValue(slider->value() + 1);
    // The slider isn't held, so one step gives one plain change and no preview.
    EXPECT_EQ(told, std::vector<bool>{false});
}

}  // namespace
}  // namespace pellora
