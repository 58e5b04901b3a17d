// Renders the preferences' sections to PNG files (build/test/review/) for a reviewer to look at:
// every section filled as a user would have it, the recorder's message and the note editor.
#include "PreferencesFixture.h"

#include "core/Settings.h"
#include "dashboard/Favorites.h"
#include "preferences/LauncherSection.h"
#include "preferences/MemoryNotesSection.h"
#include "preferences/MusicLibrarySection.h"
#include "preferences/NotchSection.h"
#include "preferences/NoteEditor.h"
#include "preferences/ShortcutWheelSection.h"
#include "preferences/SpotifySection.h"
#include "preferences/VersionRow.h"
#include "support/RenderToPng.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Draws each section of the preferences, the whole form and the note editor to pictures meant to
// be judged by eye. SetUp fills the notes, wheel slices and favourites before the form is made, so
// that the sections have content to show. The test then walks one form through its states in
// order, ending each state before drawing the next section. Its checks cover little more than
// whether a picture was written.
class PreferencesRenderTest : public testing::PreferencesTest {
public:
    void SetUp() override {
        PreferencesTest::SetUp();
        // QFile creates no missing folders, so without this the notes below would not be written.
        QDir().mkpath(MemoryNotes::folder());
        // The file closes when f goes out of scope, so each note is on disk before the form reads
        // it.
        const auto note = [](const QString& name, const QByteArray& text) {
            QFile f(MemoryNotes::folder() + "/" + name);
            f.open(QIODevice::WriteOnly);
            f.write(text);
        };
        note("How I write PR descriptions.md",
             "Start with why, then what changed.\nKeep it under ten lines; list risky parts last.");
        note("Slack messages.md", "Lower case, short, no emoji.");
        // Four slices, of which the third (index 2) stays empty, so the picture shows an unfilled
        // slice beside ones with one, two and three apps.
        std::vector<WheelSection> slices(4);
        slices[0].apps = {{desktopEntry("org.gnome.Nautilus", "Files"), "org.gnome.Nautilus"},
                          {desktopEntry("firefox-esr", "Firefox ESR"), "firefox-esr"}};
        slices[1].apps = {{desktopEntry("org.gnome.Terminal", "Terminal"), "org.gnome.Terminal"}};
        slices[3].apps = {{desktopEntry("code", "Visual Studio Code"), "code"},
                          {desktopEntry("slack", "Slack"), "slack"},
                          {desktopEntry("spotify", "Spotify"), "spotify"}};
        Settings::shared().setWheelSections(slices);
        FavoritePlaylist a;
        a.name = "Focus mix";
        a.source = FavoritePlaylist::Source::spotify;
        a.value = "spotify:playlist:37i9dQZF1DX8NTLI2TtZa6";
        FavoritePlaylist b;
        b.name = "Morning radio";
        b.value = "https://music.youtube.com/playlist?list=RDCLAK5uy";
        // Has a source and a name but no value, unlike the other two, so the list is also drawn
        // with such an entry.
        FavoritePlaylist c;
        c.source = FavoritePlaylist::Source::appleMusic;
        c.name = "Old library";
        Settings::shared().setFavorites({a, b, c});
        desktopEntry("spotify", "Spotify");
    }

    // The section as the form lays it out.
    void render(QWidget& section, const QString& name) {
        QCoreApplication::processEvents();  // the layouts catch up with what changed
        // The section is drawn apart from the form around it, so the window colour is passed along
        // as the background.
        const QString path = testing::renderToPng(section, name, section.palette().color(QPalette::Window));
        EXPECT_FALSE(path.isEmpty()) << name.toStdString();
    }
};

TEST_F(PreferencesRenderTest, EverySection) {
    auto& form = view();
    form.resize(620, 900);
    form.show();
    // Runs the event loop for a moment so that the form is shown and laid out before the first
    // picture.
    QTest::qWait(50);
    // The section is reached as the row's grandparent; another widget nested between them would
    // make this draw the wrong part.
    QWidget* versionSection = form.versionRow()->parentWidget()->parentWidget();
    render(*versionSection, "preferences-version");
    render(*form.notch(), "preferences-notch");
    m_recorder->begin();
    m_recorder->finish(HotKeyChoice{QString::fromUtf8("\u2303\u2325 K"), 40, 0x1800});  // no registration: taken
    render(*form.launcher(), "preferences-launcher");
    // Starts a second recording for the picture of the prompt; finishing with no key ends it, so
    // the later pictures don't show a recorder still waiting.
    m_recorder->begin();
    render(*form.launcher(), "preferences-launcher-recording");
    m_recorder->finish(std::nullopt);
    render(*form.memoryNotes(), "preferences-memory-notes");
    render(*form.wheel(), "preferences-shortcut-wheel");
    render(*form.spotify(), "preferences-spotify");
    render(*form.musicLibrary(), "preferences-music-library");
    QCoreApplication::processEvents();
    EXPECT_FALSE(testing::renderToPng(*form.widget(), "preferences-window", form.palette().color(QPalette::Window))
                     .isEmpty());

    // The clash below needs the first note to be the one about PR descriptions, since "Slack
    // messages" is then taken by the other.
    form.memoryNotes()->edit(MemoryNotes::shared().notes().front());
    NoteEditor* editor = form.memoryNotes()->editor();
    ASSERT_NE(editor, nullptr);
    editor->titleField()->setText("Slack messages");
    editor->save();  // the title of another note
    // Fits the editor to its content again after the refused save, before it is drawn.
    editor->adjustSize();
    EXPECT_FALSE(testing::renderToPng(*editor, "preferences-note-editor", editor->palette().color(QPalette::Window)).isEmpty());
}

}  // namespace
}  // namespace pellora
