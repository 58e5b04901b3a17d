// The whole dashboard: its row at both scales, a record dragged from the crate onto the turntable
// (played by a real MPRIS player), the arm toggling the player, and the title row. Renders of the
// dashboard under its header go to review/dashboard-*.png.
#include "MusicFixture.h"

#include "core/Settings.h"
#include "dashboard/DashboardHeader.h"
#include "dashboard/DashboardState.h"
#include "dashboard/DashboardView.h"
#include "dashboard/Favorites.h"
#include "dashboard/LibraryView.h"
#include "dashboard/Notes.h"
#include "dashboard/NotesView.h"
#include "dashboard/Phonograph.h"
#include "dashboard/Shelf.h"
#include "dashboard/ShelfView.h"
#include "dashboard/Sleeve.h"
#include "dashboard/DashboardButton.h"
#include "dashboard/Transport.h"
#include "fakes/FakeFileManager.h"
#include "support/RenderToPng.h"

#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

FavoritePlaylist spotifyRecord(const QString& name, const QString& value) {
    FavoritePlaylist r;
    r.name = name;
    r.source = FavoritePlaylist::Source::spotify;
    r.value = value;
    r.subtitle = QStringLiteral("Spotify playlist");
    return r;
}

class DashboardTest : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        m_files = std::make_shared<fakes::FakeFileManager>();
        auto services = platform::services();
        services.fileManager = m_files;
        platform::install(services);
    }
    std::shared_ptr<fakes::FakeFileManager> m_files;
};

TEST_F(DashboardTest, TheRowLaysOutTheDeckBesideTheToDoListAndTheShelfOrTheCrate) {
    DashboardState state;
    for (double scale : {1.0, 1.4}) {
        DashboardView view(state, model());
        view.setScale(scale);
        view.resize(int(std::lround(720 * scale)), view.heightForWidth(int(720 * scale)));
        view.show();
        const auto at = [&](double points) { return int(std::lround(points * scale)); };
        EXPECT_EQ(view.phonograph()->geometry().topLeft(), QPoint(at(18), at(8)));
        EXPECT_EQ(view.transport()->width(), at(150));
        EXPECT_NEAR(view.notesView()->x(), 18 * scale + 150 * scale + 16 * scale, 1);
        EXPECT_NEAR(view.shelfView()->geometry().right() + 1, (720 - 18) * scale, 1);
        EXPECT_NEAR(view.shelfView()->width(), 210 * scale, 1);
        EXPECT_NEAR(view.notesView()->geometry().right() + 1 + 16 * scale, view.shelfView()->x(), 2);
        EXPECT_TRUE(view.libraryView()->isHidden());
        const QRectF deck = view.deck();
        for (auto [got, want] : {std::pair{deck.x(), 18.0}, {deck.y(), 8.0}, {deck.width(), 150.0}, {deck.height(), 128.0}})
            EXPECT_NEAR(got, want, 0.5);

        state.setLibrary(true);
        EXPECT_TRUE(view.notesView()->isHidden());
        EXPECT_TRUE(view.shelfView()->isHidden());
        EXPECT_FALSE(view.libraryView()->isHidden());
        EXPECT_NEAR(view.libraryView()->x(), view.notesView()->x(), 1);
        state.setLibrary(false);
        EXPECT_FALSE(view.notesView()->isHidden());
    }
}

TEST_F(DashboardTest, ARecordDroppedOnTheTurntablePlaysAndOneBesideItStays) {
    install("spotify");
    m_bus.spotify({{"status", "Paused"}, {"title", "Old"}});
    Favorites::shared().setItems({spotifyRecord("Morning Mix", "spotify:playlist:m1")});
    DashboardState state;
    state.setLibrary(true);
    DashboardView view(state, model());
    view.resize(720, view.heightForWidth(720));
    view.show();
    const QRectF deck = view.deck();

    // Over the deck the floating record shrinks and the edge lights; off it, both go back.
    RecordDrag drag{Favorites::shared().items()[0], QImage(), deck.center()};
    view.setDrag(drag);
    EXPECT_TRUE(view.overDeck());
    EXPECT_EQ(view.dragSize(), 64);
    EXPECT_TRUE(view.phonograph()->highlighted());
    drag.point = QPointF(deck.right() + 20, deck.center().y());
    view.setDrag(drag);
    EXPECT_FALSE(view.overDeck());
    EXPECT_EQ(view.dragSize(), 72);
    EXPECT_FALSE(view.phonograph()->highlighted());
    view.setDrag(std::nullopt);

    // Released 9 points left of the deck: nothing.
    view.drop(Favorites::shared().items()[0], QPointF(deck.left() - 9, deck.center().y()));
    model().waitForPendingWork();
    EXPECT_TRUE(m_bus.commands("spotify").isEmpty());

    // The sleeve dragged with the mouse and released 8 points left of the deck's edge: it plays.
    Sleeve* sleeve = view.libraryView()->sleeves()[0];
    const QPoint start(20, 20);
    const QPoint end = sleeve->mapFrom(&view, QPointF(deck.left() - 8, deck.center().y()).toPoint());
    QTest::mousePress(sleeve, Qt::LeftButton, {}, start);
    QTest::mouseMove(sleeve, start + QPoint(-10, 0));
    ASSERT_TRUE(view.drag());
    EXPECT_TRUE(sleeve->lifted());
    QTest::mouseMove(sleeve, end);
    EXPECT_TRUE(view.overDeck());
    QTest::mouseRelease(sleeve, Qt::LeftButton, {}, end);
    EXPECT_FALSE(view.drag());
    EXPECT_FALSE(sleeve->lifted());
    model().waitForPendingWork();
    EXPECT_EQ(m_bus.commands("spotify"), QStringList({"OpenUri spotify:playlist:m1"}));
    EXPECT_EQ(Favorites::shared().items().size(), 1u);  // the record stays in the crate
}

TEST_F(DashboardTest, TheArmStartsAndPausesThePlayer) {
    m_bus.spotify({{"status", "Paused"}, {"title", "Night Drive"}, {"artist", "Band"}, {"length", 240000000}});
    pollNow();
    ASSERT_TRUE(model().track());
    DashboardState state;
    DashboardView view(state, model());
    view.resize(720, view.heightForWidth(720));
    Phonograph& deck = *view.phonograph();
    EXPECT_FALSE(deck.playing());
    // Set down on the record: the player is told and the deck shows it playing at once.
    deck.armDragChanged(Phonograph::kPivot + QPointF(0, 60));
    deck.armDragChanged(Phonograph::kPivot + QPointF(-30, 55));
    deck.armDragEnded();
    EXPECT_TRUE(deck.playing());
    EXPECT_EQ(deck.armAngle(), 20);
    model().waitForPendingWork();
    EXPECT_EQ(m_bus.commands("spotify"), QStringList({"PlayPause"}));
    // Lifted off again: paused.
    deck.armDragChanged(Phonograph::kPivot + QPointF(-30, 55));
    deck.armDragChanged(Phonograph::kPivot + QPointF(0, 60));
    deck.armDragEnded();
    EXPECT_FALSE(deck.playing());
    model().waitForPendingWork();
    EXPECT_EQ(m_bus.commands("spotify"), QStringList({"PlayPause", "PlayPause"}));
}

TEST_F(DashboardTest, TheProgressMovesFromThePollOnTheInjectedClock) {
    m_bus.spotify({{"status", "Playing"}, {"title", "Song"}, {"length", 200000000}, {"position", 100000000}});
    pollNow();
    ASSERT_TRUE(model().track());
    ASSERT_DOUBLE_EQ(model().track()->duration, 200);
    const double polledPosition = model().track()->position;
    m_clock->advanceSeconds(0.5);
    EXPECT_NEAR(Transport::progress(*model().track(), model().polledAt(), m_clock->now()), polledPosition + 0.5, 1e-9);
}

TEST_F(DashboardTest, TheHeaderNamesWhatPlaysAndItsButtonsCallOut) {
    DashboardState state;
    int searches = 0, settings = 0;
    DashboardHeader header(state, model());
    EXPECT_EQ(header.titleLabel()->text(), "Pellora");
    EXPECT_EQ(header.titleLabel()->toolTip(), "");
    EXPECT_EQ(header.stateSymbolName(), "music.note");
    EXPECT_TRUE(header.appIcon()->isHidden());
    EXPECT_EQ(header.libraryButton()->toolTip(), "Music library");
    EXPECT_EQ(header.searchButton()->toolTip(), "Search (Alt+Space)");
    EXPECT_EQ(header.height(), 32);

    header.searchButton()->click();  // not set: nothing
    header.settingsButton()->click();
    state.onSearch = [&] { ++searches; };
    state.onOpenSettings = [&] { ++settings; };
    header.searchButton()->click();
    header.settingsButton()->click();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(settings, 1);
    header.shelfButton()->click();
    EXPECT_EQ(m_files->folders, std::vector<QString>({Shelf::shared().folder()}));
    header.libraryButton()->click();
    EXPECT_TRUE(state.library());
    EXPECT_EQ(header.libraryButton()->toolTip(), "Back to now playing");
    EXPECT_EQ(header.libraryButton()->color(), QColor(Qt::white));
    header.libraryButton()->click();
    EXPECT_FALSE(state.library());

    Track t;
    t.title = "Song";
    t.album = "Album";
    t.playing = true;
    t.app = MusicApp::spotify();
    model().setTrack(t);
    // Each field in an isolate of its own (FSI … PDI).
    EXPECT_EQ(header.titleLabel()->text(), "\u2068Song\u2069");
    EXPECT_EQ(header.titleLabel()->toolTip(), "\u2068Song\u2069 — \u2068Album\u2069");
    EXPECT_EQ(header.stateSymbolName(), "waveform");
    EXPECT_TRUE(header.appIcon()->isHidden());  // Spotify isn't installed here
    t.artist = "Artist";
    model().setTrack(t);
    EXPECT_EQ(header.titleLabel()->text(), "\u2068Song\u2069 · \u2068Artist\u2069");
    EXPECT_EQ(header.titleLabel()->toolTip(), "\u2068Song\u2069 — \u2068Artist\u2069 — \u2068Album\u2069");
}

// A title that turns the text right to left (an override left open, a closing isolate that closes
// nothing, an isolate left open, a line break) turns only itself: the artist after it still reads
// left to right, after the whole title, as the header's label lays the line out.
TEST_F(DashboardTest, ATitlesDirectionNeverReachesTheArtist) {
    DashboardState state;
    DashboardHeader header(state, model());
    header.resize(720, header.height());
    Track t;
    t.app = MusicApp::spotify();
    t.playing = true;
    t.artist = "The Band";
    const QString titles[] = {"\u202Eevil song", "\u2069\u202Eevil song", "\u2067evil song", "evil\n\u202Esong",
                              "\u05e9\u05dc\u05d5\u05dd \u202E\u2067\u2069\u2069song"};
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        t.title = title;
        model().setTrack(t);
        const QString text = header.titleLabel()->text();
        QTextLayout layout(text, header.titleLabel()->font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        const qsizetype artist = text.lastIndexOf("The Band");
        ASSERT_GT(artist, 0);
        for (qsizetype i = artist; i < artist + 7; ++i) EXPECT_LT(line.cursorToX(i), line.cursorToX(i + 1)) << i;
        for (qsizetype i = 0; i < text.indexOf(u'\u00b7'); ++i) EXPECT_LT(line.cursorToX(i), line.cursorToX(artist)) << i;
    }
    t.title = "\u202Eevil song";
    model().setTrack(t);
    EXPECT_FALSE(renderToPng(header, "dashboard-header-override", Qt::black).isEmpty());
    t.title = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd";
    model().setTrack(t);
    EXPECT_FALSE(renderToPng(header, "dashboard-header-hebrew", Qt::black).isEmpty());
}

// The dashboard under its header on the island's black, as the notch shows it.
QString renderIsland(DashboardState& state, NowPlaying& player, double scale, const QString& name) {
    state.setScale(scale);
    QWidget island;
    island.setAutoFillBackground(false);
    auto* column = new QVBoxLayout(&island);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new DashboardHeader(state, player);
    header->setScale(scale);
    auto* view = new DashboardView(state, player);
    view->setScale(scale);
    column->addWidget(header);
    column->addWidget(view);
    const int width = int(std::lround(720 * scale));
    island.resize(width, header->height() + view->heightForWidth(width));
    island.show();
    QTest::qWait(100);  // covers and thumbnails arrive
    return renderToPng(island, scale == 1.0 ? name : name + "-1.4", Qt::black);
}

TEST_F(DashboardTest, TheDashboardRendersWithDeckToDoShelfAndLibrary) {
    auto& notes = Notes::shared();
    for (const char* task : {"Send the invoice to Marta", "Book train tickets", "Water the plants"}) {
        notes.setDraft(task);
        notes.add();
    }
    notes.toggle(notes.items()[2].id);
    QTemporaryDir dir;
    QMimeData files;
    QList<QUrl> urls;
    for (const char* n : {"report.pdf", "notes.txt", "budget.ods"}) {
        QFile f(dir.path() + "/" + n);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        urls << QUrl::fromLocalFile(f.fileName());
    }
    files.setUrls(urls);
    Shelf::shared().paste(files);
    Shelf::shared().waitForPendingWork();
    Favorites::shared().setItems({spotifyRecord("Morning Mix", "spotify:playlist:1"),
                                  spotifyRecord("Deep Focus", "spotify:playlist:2"),
                                  spotifyRecord("Late Night Jazz", "spotify:album:3")});
    m_bus.spotify({{"status", "Playing"}, {"title", "Night Drive"}, {"artist", "The Band"}, {"album", "Roads"},
                   {"length", 240000000}, {"position", 80000000}});
    pollNow();
    DashboardState state;
    for (double scale : {1.0, 1.4}) {
        state.setLibrary(false);
        EXPECT_FALSE(renderIsland(state, model(), scale, "dashboard-deck-notes-shelf").isEmpty());
        state.setLibrary(true);
        EXPECT_FALSE(renderIsland(state, model(), scale, "dashboard-library").isEmpty());
    }
    m_bus.stop("spotify");
    model().setTrack(std::nullopt);
    state.setLibrary(false);
    EXPECT_FALSE(renderIsland(state, model(), 1.0, "dashboard-nothing-playing").isEmpty());
}

}  // namespace
}  // namespace pellora::testing
