// The shelf's box, the to-do column and the library's crate as views over their stores: what they
// show in each state, what their controls do, and renders in review/shelf-*.png, notes-*.png and
// library-*.png.
#include "dashboard/Favorites.h"
#include "dashboard/LibraryView.h"
#include "dashboard/NoteList.h"
#include "dashboard/NoteRow.h"
#include "dashboard/Notes.h"
#include "dashboard/NotesView.h"
#include "dashboard/Shelf.h"
#include "dashboard/ShelfItem.h"
#include "dashboard/ShelfView.h"
#include "dashboard/Sleeve.h"
#include "dashboard/DashboardButton.h"
#include "fakes/FakeFileManager.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualScheduler.h"
#include "support/LocalHttpServer.h"
#include "support/RenderToPng.h"
#include "support/TestPlatform.h"
#include "ui/PlainButton.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

class DashboardViewsTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        m_files = std::make_shared<fakes::FakeFileManager>();
        m_workspace = std::make_shared<fakes::FakeWorkspace>();
        auto services = platform::services();
        services.fileManager = m_files;
        services.workspace = m_workspace;
        platform::install(services);
    }
    // Puts files with these names on the shelf.
    void shelve(const QStringList& names) {
        QTemporaryDir dir;
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& n : names) {
            QFile f(dir.path() + "/" + n);
            f.open(QIODevice::WriteOnly);
            f.write("x");
            urls << QUrl::fromLocalFile(f.fileName());
        }
        data.setUrls(urls);
        Shelf::shared().paste(data);
        Shelf::shared().waitForPendingWork();
    }
    static QString rendered(QWidget& w, const QString& name, double scale) {
        return renderToPng(w, scale == 1.0 ? name : name + "-1.4", QColor(0, 0, 0));
    }

    fakes::ScopedManualScheduler m_clock;
    std::shared_ptr<fakes::FakeFileManager> m_files;
    std::shared_ptr<fakes::FakeWorkspace> m_workspace;
};

TEST_F(DashboardViewsTest, AnEmptyShelfInvitesADropAndHidesClear) {
    for (double scale : {1.0, 1.4}) {
        ShelfView view(Shelf::shared());
        view.setScale(scale);
        view.resize(view.sizeHint());
        EXPECT_TRUE(view.clearButton()->isHidden());
        EXPECT_TRUE(view.cells().empty());
        EXPECT_FALSE(rendered(view, "shelf-empty", scale).isEmpty());
        Shelf::shared().setDropTargeted(true);
        EXPECT_FALSE(rendered(view, "shelf-drop-targeted", scale).isEmpty());
        Shelf::shared().setDropTargeted(false);
    }
}

TEST_F(DashboardViewsTest, AFullShelfScrollsReportsItsFramesAndClears) {
    shelve({"report.pdf", "photo.png", "notes.txt", "a very long file name that will not fit.docx", "archive.zip",
            "slides.odp", "song.mp3", "movie.mkv"});
    for (double scale : {1.0, 1.4}) {
        ShelfView view(Shelf::shared());
        view.setScale(scale);
        view.resize(view.sizeHint());
        view.show();
        QTest::qWait(50);  // thumbnails arrive
        ASSERT_EQ(view.cells().size(), 8u);
        EXPECT_FALSE(view.clearButton()->isHidden());
        EXPECT_EQ(view.cells()[0]->toolTip(), Shelf::shared().items()[0].fileName());
        // Three cells a row; more rows than the box holds: it scrolls.
        EXPECT_NEAR(view.cells()[3]->y(), view.cells()[0]->y() + view.cells()[0]->height() + 6 * scale, 1);
        EXPECT_EQ(view.cells()[2]->y(), view.cells()[0]->y());
        EXPECT_GT(view.scrollArea()->verticalScrollBar()->maximum(), 0);
        // Frames in the window's coordinates, only of cells in view, inside the box.
        const auto& frames = Shelf::shared().itemFrames;
        EXPECT_FALSE(frames.empty());
        EXPECT_LT(frames.size(), 8u);
        for (const auto& [url, frame] : frames) EXPECT_TRUE(Shelf::shared().boxFrame.contains(frame.center()));
        EXPECT_FALSE(rendered(view, "shelf-full", scale).isEmpty());
    }
    ShelfView view(Shelf::shared());
    view.resize(view.sizeHint());
    view.clearButton()->click();
    EXPECT_TRUE(Shelf::shared().items().empty());
    EXPECT_TRUE(view.cells().empty());
    EXPECT_TRUE(view.clearButton()->isHidden());
}

TEST_F(DashboardViewsTest, AShelfFileOpensCopiesAndShowsInItsFolder) {
    shelve({"report.pdf"});
    const QUrl url = Shelf::shared().items()[0];
    ShelfItem item(url, 1.0);
    QTest::mouseDClick(&item, Qt::LeftButton);
    ASSERT_EQ(m_workspace->calls.size(), 1u);
    EXPECT_EQ(m_workspace->calls[0].arguments, QStringList({url.toLocalFile()}));
    item.reveal();
    EXPECT_EQ(m_files->revealed, std::vector<QStringList>({{url.toLocalFile()}}));

    std::unique_ptr<QMimeData> copied(ShelfItem::clipboardData(url));
    EXPECT_EQ(copied->urls(), QList<QUrl>({url}));
    EXPECT_EQ(copied->formats(), QStringList({"text/uri-list", "x-special/gnome-copied-files"}));
    EXPECT_EQ(copied->data("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
}

TEST_F(DashboardViewsTest, TheToDoColumnCountsAddsTicksEditsAndDeletes) {
    auto& notes = Notes::shared();
    NotesView view(notes, 112);
    view.resize(292, 170);
    view.show();
    EXPECT_TRUE(view.countLabel()->isHidden());
    EXPECT_TRUE(view.clearDoneButton()->isHidden());
    EXPECT_FALSE(view.emptyLabel()->isHidden());
    EXPECT_EQ(view.emptyLabel()->height(), 112);
    EXPECT_FALSE(rendered(view, "notes-empty", 1.0).isEmpty());

    view.addField()->setFocus();
    QTest::keyClicks(view.addField(), "Call the bank");
    QTest::keyClick(view.addField(), Qt::Key_Return);
    QTest::keyClicks(view.addField(), "Buy milk");
    QTest::keyClick(view.addField(), Qt::Key_Return);
    EXPECT_EQ(view.addField()->text(), "");
    EXPECT_TRUE(view.addField()->hasFocus() || !view.isActiveWindow());
    ASSERT_EQ(view.rows().size(), 2u);
    EXPECT_EQ(view.rows()[0]->note().text, "Buy milk");
    EXPECT_EQ(view.countLabel()->text(), "2 to do");

    // Each keystroke is saved; the row and its field stay while editing.
    NoteRow* row = view.rows()[0];
    QLineEdit* field = row->field();
    field->end(false);
    QTest::keyClicks(field, " now");
    EXPECT_EQ(notes.items()[0].text, "Buy milk now");
    EXPECT_EQ(view.rows()[0], row);
    EXPECT_EQ(row->field(), field);

    row->tickButton()->click();
    m_clock->advanceSeconds(0.2);
    EXPECT_EQ(view.rows()[1]->note().text, "Buy milk now");
    EXPECT_TRUE(view.rows()[1]->note().done);
    EXPECT_EQ(view.countLabel()->text(), "1 to do");
    EXPECT_FALSE(view.clearDoneButton()->isHidden());
    EXPECT_EQ(view.rows()[1]->tickButton()->symbol(), "checkmark.circle.fill");

    view.rows()[1]->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "Buy milk now");

    // The delete button only while the pointer is over the row.
    NoteRow* open = view.rows()[0];
    EXPECT_TRUE(open->deleteButton()->isHidden());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(open, &enter);
    EXPECT_FALSE(open->deleteButton()->isHidden());
    EXPECT_EQ(open->deleteButton()->toolTip(), "Delete");
    EXPECT_FALSE(rendered(view, "notes-list", 1.0).isEmpty());

    // Clearing the text of an open task and pressing Return deletes it; spaces count as empty.
    open->field()->setText("   ");
    QTest::keyClick(open->field(), Qt::Key_Return);
    ASSERT_EQ(notes.items().size(), 1u);
    view.clearDoneButton()->click();
    EXPECT_TRUE(notes.items().empty());
    EXPECT_FALSE(view.emptyLabel()->isHidden());
}

TEST_F(DashboardViewsTest, TheToDoColumnRendersAtBothScales) {
    auto& notes = Notes::shared();
    for (const char* t : {"Send the invoice to Marta", "Book train tickets for Friday", "Water the plants",
                          "Review the pull request about the shelf thumbnails before the release"}) {
        notes.setDraft(t);
        notes.add();
    }
    notes.toggle(notes.items()[2].id);
    for (double scale : {1.0, 1.4}) {
        NotesView view(notes, 112);
        view.setScale(scale);
        view.resize(int(292 * scale), int(170 * scale));
        view.show();
        EXPECT_EQ(view.rows().size(), 4u);
        EXPECT_FALSE(rendered(view, "notes-full", scale).isEmpty());
    }
}

TEST_F(DashboardViewsTest, ATickedTaskGlidesToItsPlaceWhileAnotherIsBeingTyped) {
    auto& notes = Notes::shared();
    for (const char* t : {"Water the plants", "Book train tickets", "Send the invoice"}) {
        notes.setDraft(t);
        notes.add();
    }
    NotesView view(notes, 112);
    view.resize(292, 170);
    view.show();
    NoteList* list = view.rowsBox();
    auto rows = view.rows();
    ASSERT_EQ(rows.size(), 3u);
    NoteRow* sent = rows[0];
    NoteRow* water = rows[2];
    const int sentFrom = sent->y(), waterFrom = water->y();
    QLineEdit* field = water->field();
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, " and");

    // The order changes at once; the rows start where they were drawn.
    sent->tickButton()->click();
    rows = view.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], sent);
    EXPECT_EQ(rows[1], water);
    EXPECT_TRUE(list->moving());
    EXPECT_EQ(sent->y(), sentFrom);
    EXPECT_EQ(water->y(), waterFrom);
    const int sentTo = list->restingY(sent), waterTo = list->restingY(water);
    EXPECT_GT(sentTo, sentFrom);
    EXPECT_LT(waterTo, waterFrom);

    // Half-way through in time, each row is between its places and, easing out, past the middle.
    m_clock->advanceSeconds(0.1);
    EXPECT_GT(sent->y(), (sentFrom + sentTo) / 2);
    EXPECT_LT(sent->y(), sentTo);
    EXPECT_LT(water->y(), (waterFrom + waterTo) / 2);
    EXPECT_GT(water->y(), waterTo);

    // Typing on saves every keystroke; the row, its field and its motion carry on.
    QTest::keyClicks(field, " the herbs");
    EXPECT_EQ(notes.items()[2].text, "Water the plants and the herbs");
    EXPECT_EQ(view.rows()[1], water);
    EXPECT_EQ(water->field(), field);
    EXPECT_EQ(field->text(), "Water the plants and the herbs");
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    EXPECT_LT(water->y(), (waterFrom + waterTo) / 2);
    EXPECT_GT(water->y(), waterTo);
    EXPECT_FALSE(rendered(view, "notes-moving", 1.0).isEmpty());

    m_clock->advanceSeconds(0.11);
    EXPECT_FALSE(list->moving());
    int bottom = 0;
    for (NoteRow* row : view.rows()) {
        EXPECT_EQ(row->y(), list->restingY(row));
        EXPECT_GE(row->y(), bottom);
        bottom = row->geometry().bottom() + 1;
    }
    EXPECT_EQ(sent->y(), sentTo);

    // "Mark as not done" from the menu moves the task back without motion.
    notes.toggle(sent->note().id);
    EXPECT_FALSE(list->moving());
    EXPECT_EQ(view.rows()[0], sent);
    for (NoteRow* row : view.rows()) EXPECT_EQ(row->y(), list->restingY(row));
    EXPECT_EQ(sent->y(), sentFrom);
}

FavoritePlaylist record(const QString& name, const QString& value, std::optional<QString> subtitle = {}) {
    FavoritePlaylist r;
    r.name = name;
    r.source = FavoritePlaylist::Source::spotify;
    r.value = value;
    r.subtitle = std::move(subtitle);
    return r;
}

TEST_F(DashboardViewsTest, TheLibraryAddsLinksAndShowsNotesForTheirTime) {
    QWidget space;
    LibraryView view(Favorites::shared(), &space);
    view.resize(504, 128);
    EXPECT_FALSE(view.placeholder()->isHidden());
    EXPECT_FALSE(rendered(view, "library-empty", 1.0).isEmpty());

    view.linkField()->setText("   ");
    view.addLink();
    EXPECT_TRUE(view.noteLabel()->isHidden());

    view.linkField()->setText("https://open.spotify.com/playlist/abc");
    view.addLink();
    EXPECT_EQ(view.linkField()->text(), "");
    EXPECT_EQ(view.noteLabel()->text(), "Added");
    ASSERT_EQ(view.sleeves().size(), 1u);
    EXPECT_TRUE(view.placeholder()->isHidden());

    view.linkField()->setText("https://open.spotify.com/playlist/abc");
    m_clock->advanceSeconds(2);
    view.addLink();
    EXPECT_EQ(view.noteLabel()->text(), "Already in your library");
    EXPECT_EQ(view.linkField()->text(), "https://open.spotify.com/playlist/abc");
    m_clock->advanceSeconds(1);  // the first note's timer finds another note
    EXPECT_FALSE(view.noteLabel()->isHidden());
    m_clock->advanceSeconds(1.6);
    EXPECT_TRUE(view.noteLabel()->isHidden());

    view.addPlayingButton()->click();
    EXPECT_EQ(view.noteLabel()->text(), "Nothing is playing");
}

TEST_F(DashboardViewsTest, SleevesShowTheirRecordAndLiftWhileDragged) {
    Favorites::shared().setItems({record("Morning Mix", "spotify:playlist:1", QString("Spotify playlist")),
                                  record("", "spotify:album:2"), record("Deep Focus", "spotify:playlist:3")});
    QWidget space;
    space.resize(700, 200);
    LibraryView view(Favorites::shared(), &space, &space);
    view.move(180, 8);
    view.resize(504, 128);
    ASSERT_EQ(view.sleeves().size(), 3u);
    Sleeve* first = view.sleeves()[0];
    EXPECT_EQ(first->accessibleName(), "Morning Mix");
    EXPECT_EQ(view.sleeves()[1]->accessibleName(), "spotify:album:2");  // no name: the URI
    EXPECT_GT(first->height(), view.sleeves()[1]->height());             // the subtitle's line
    EXPECT_EQ(first->toolTip(), "Drag onto the turntable to play");

    std::vector<std::optional<RecordDrag>> drags;
    std::optional<std::pair<QString, QPointF>> dropped;
    view.onDrag = [&](std::optional<RecordDrag> d) {
        drags.push_back(d);
        view.setDrag(d);
    };
    view.onDrop = [&](const FavoritePlaylist& r, QPointF at) { dropped = {r.value, at}; };
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(first, QPoint(22, 21));  // under 4 points: nothing
    EXPECT_TRUE(drags.empty());
    QTest::mouseMove(first, QPoint(10, 30));
    ASSERT_EQ(drags.size(), 1u);
    ASSERT_TRUE(drags[0]);
    EXPECT_EQ(drags[0]->record.value, "spotify:playlist:1");
    EXPECT_EQ(drags[0]->point, first->mapTo(&space, QPointF(10, 30)));
    EXPECT_TRUE(first->lifted());
    EXPECT_FALSE(view.sleeves()[2]->lifted());
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(-100, 40));
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_FALSE(drags[1]);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->second, first->mapTo(&space, QPointF(-100, 40)));
    EXPECT_FALSE(first->lifted());

    first->removeFromLibrary();
    EXPECT_EQ(Favorites::shared().items().size(), 2u);

    // A cover is fetched when its sleeve is first drawn, and shown on the sleeve and its vinyl.
    QImage art(64, 64, QImage::Format_RGB32);
    QPainter painter(&art);
    QLinearGradient g(0, 0, 64, 64);
    g.setColorAt(0, QColor(230, 90, 60));
    g.setColorAt(1, QColor(60, 40, 160));
    painter.fillRect(art.rect(), g);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    art.save(&buffer, "PNG");
    LocalHttpServer covers([&](const HttpRequest&) { return HttpResponse{200, "image/png", png, 0}; });
    auto items = Favorites::shared().items();
    items[0].artwork = covers.url("/cover.png").toString();
    Favorites::shared().setItems(items);
    EXPECT_TRUE(covers.requests().empty());
    for (double scale : {1.0, 1.4}) {
        LibraryView shown(Favorites::shared(), &space);
        shown.setScale(scale);
        shown.resize(int(504 * scale), shown.sizeHint().height());
        renderWidget(shown);  // drawing asks for the cover
        ASSERT_TRUE(waitUntil([&] { return !shown.sleeves()[0]->art().isNull(); }));
        EXPECT_FALSE(rendered(shown, "library-sleeves", scale).isEmpty());
    }
}

TEST_F(DashboardViewsTest, ASleeveBeingDraggedSurvivesAChangeToTheLibrary) {
    Favorites::shared().setItems({record("Morning Mix", "spotify:playlist:1"), record("", "spotify:album:2")});
    QWidget space;
    space.resize(700, 200);
    LibraryView view(Favorites::shared(), &space, &space);
    view.resize(504, 128);
    Sleeve* dragged = view.sleeves()[0];
    std::optional<QString> dropped;
    view.onDrag = [&](std::optional<RecordDrag> d) { view.setDrag(d); };
    view.onDrop = [&](const FavoritePlaylist& r, QPointF) { dropped = r.value; };
    QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(dragged, QPoint(10, 40));
    ASSERT_TRUE(dragged->lifted());

    // The other record's look-up answers meanwhile; this one is renamed too.
    auto items = Favorites::shared().items();
    items[1].name = "Album Two";
    items[1].artwork = "https://example.invalid/cover.jpg";
    items[0].name = "Morning Mix (2024)";
    Favorites::shared().setItems(items);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(view.sleeves().size(), 2u);
    EXPECT_EQ(view.sleeves()[0], dragged);
    EXPECT_FALSE(dragged->isHidden());
    EXPECT_TRUE(dragged->lifted());
    EXPECT_EQ(dragged->accessibleName(), "Morning Mix (2024)");
    EXPECT_EQ(view.sleeves()[1]->accessibleName(), "Album Two");
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(-100, 40));
    EXPECT_EQ(dropped, "spotify:playlist:1");

    // A record that leaves the library takes its sleeve with it.
    Favorites::shared().setItems({items[1]});
    ASSERT_EQ(view.sleeves().size(), 1u);
    EXPECT_EQ(view.sleeves()[0]->record().value, "spotify:album:2");
}

}  // namespace
}  // namespace pellora::testing
