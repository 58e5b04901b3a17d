// Files and Spotify links dropped on the island reach the shelf and the music library; drags
// that reach a closed island open the dashboard; drops beside the island are refused.
#include "dashboard/Favorites.h"
#include "dashboard/Shelf.h"
#include "launcher/NotchHostingView.h"
#include "IslandFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QSignalSpy>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pellora {
namespace {

class NotchDropTest : public testing::IslandTest {
protected:
    void SetUp() override {
        IslandTest::SetUp();
        panel = std::make_unique<LauncherPanel>();
        m_pointer->location = QPoint(720, 10);
        // Place the (hidden) panel where it opens, so the island's rectangle is known.
        panel->present(NotchMode::launcher, false);
        clock().runDue();
        panel->dismiss();
        advance(0.4);
        ASSERT_FALSE(panel->isVisible());
    }
    void TearDown() override {
        panel.reset();
        IslandTest::TearDown();
    }
    NotchHostingView* host() { return panel->hostingView(); }
    QPoint overIsland() { return host()->mapFromGlobal(QPointF(720, 12)).toPoint(); }
    QPoint besideIsland() { return host()->mapFromGlobal(QPointF(720 + 400, 12)).toPoint(); }

    // One drag moved to `at` and released there; the drop's acceptance.
    bool drag(QMimeData& data, QPoint at, bool* moveAccepted = nullptr) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(host(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(host(), &move);
        if (moveAccepted) *moveAccepted = move.isAccepted();
        highlighted = Shelf::shared().dropTargeted();
        clock().runDue();
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(host(), &drop);
        return drop.isAccepted();
    }

    std::unique_ptr<LauncherPanel> panel;
    bool highlighted = false;
    QTemporaryDir m_files;
};

TEST_F(NotchDropTest, AFileDroppedOnTheHiddenIslandOpensTheDashboardAndLandsOnTheShelf) {
    const QString file = m_files.filePath("report.pdf");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 test");
    f.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});

    bool accepted = false;
    EXPECT_TRUE(drag(data, overIsland(), &accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(highlighted);
    EXPECT_FALSE(Shelf::shared().dropTargeted());  // cleared by the drop
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->model().mode(), NotchMode::dashboard);
    EXPECT_TRUE(panel->model().openedByHover);
    Shelf::shared().waitForPendingWork();
    ASSERT_EQ(Shelf::shared().items().size(), 1u);
    EXPECT_EQ(Shelf::shared().items()[0].fileName(), "report.pdf");

    // The same file again gets a free name; a shelf file dropped back is not copied.
    EXPECT_TRUE(drag(data, overIsland()));
    Shelf::shared().waitForPendingWork();
    EXPECT_EQ(Shelf::shared().items().size(), 2u);
    QMimeData back;
    back.setUrls({Shelf::shared().items()[0]});
    EXPECT_FALSE(drag(back, overIsland()));
    Shelf::shared().waitForPendingWork();
    EXPECT_EQ(Shelf::shared().items().size(), 2u);
    EXPECT_TRUE(QFile::exists(Shelf::shared().folder() + "/report 2.pdf"));
}

TEST_F(NotchDropTest, BesideTheIslandNothingOpensAndTheDropIsRefused) {
    QMimeData data;
    data.setText("some text");
    bool accepted = true;
    EXPECT_FALSE(drag(data, besideIsland(), &accepted));
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(highlighted);
    EXPECT_FALSE(panel->isVisible());
    Shelf::shared().waitForPendingWork();
    EXPECT_TRUE(Shelf::shared().items().empty());
}

TEST_F(NotchDropTest, SpotifyLinksBecomeRecordsAndTurnTheDashboardToTheLibrary) {
    QMimeData data;
    data.setUrls({QUrl("https://open.spotify.com/album/4aawyAB9vmqN3uQ7FjRGTy?si=x")});
    data.setText("spotify:track:11dFghVXANMlKmJXsNCbNl, spotify:album:4aawyAB9vmqN3uQ7FjRGTy");
    EXPECT_TRUE(drag(data, overIsland()));
    EXPECT_TRUE(panel->model().library());
    const auto& items = Favorites::shared().items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].value, "spotify:album:4aawyAB9vmqN3uQ7FjRGTy");
    EXPECT_EQ(items[0].name, "Spotify album");
    EXPECT_EQ(items[1].value, "spotify:track:11dFghVXANMlKmJXsNCbNl");
    EXPECT_EQ(items[1].source, FavoritePlaylist::Source::spotify);
    // Saved with the settings.
    EXPECT_EQ(Settings::shared().favorites().size(), 2u);

    // Already there: still taken by the library, nothing added.
    panel->model().setLibrary(false);
    EXPECT_TRUE(drag(data, overIsland()));
    EXPECT_EQ(Favorites::shared().items().size(), 2u);
    EXPECT_TRUE(panel->model().library());
}

TEST_F(NotchDropTest, ALinkThatIsNoRecordGoesToTheShelfAndNothingTakenIsRefused) {
    QMimeData link;
    link.setText("https://open.spotify.com/");
    EXPECT_TRUE(drag(link, overIsland()));
    EXPECT_FALSE(panel->model().library());
    Shelf::shared().waitForPendingWork();
    ASSERT_EQ(Shelf::shared().items().size(), 1u);
    EXPECT_TRUE(Shelf::shared().items()[0].fileName().startsWith("Pasted text "));

    QMimeData nothing;
    nothing.setData("application/x-unknown", "?");
    EXPECT_FALSE(drag(nothing, overIsland()));
}

TEST_F(NotchDropTest, ADropOfFilesThatAreGoneIsRefusedAndTheShelfSaysWhy) {
    QSignalSpy failures(&Shelf::shared(), &Shelf::failed);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_files.filePath("gone.pdf"))});
    EXPECT_FALSE(drag(data, overIsland()));
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Nothing was put on the shelf: \u201cgone.pdf\u201d doesn't exist.");
    Shelf::shared().waitForPendingWork();
    EXPECT_TRUE(Shelf::shared().items().empty());
}

TEST_F(NotchDropTest, PastedItemsAreWrittenWholeAndPrivatelyAndAFailureIsReported) {
    auto& shelf = Shelf::shared();
    QSignalSpy failures(&shelf, &Shelf::failed);
    QMimeData text;
    text.setText("private words");
    ASSERT_TRUE(shelf.paste(text));
    shelf.waitForPendingWork();
    ASSERT_EQ(shelf.items().size(), 1u);
    const auto mode = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(shelf.items()[0].toLocalFile()), 0600);
    EXPECT_EQ(mode(shelf.folder()), 0700);
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.count(), 0);

    // The folder is gone and a file stands in its place: nothing can be written there.
    ASSERT_TRUE(QDir(shelf.folder()).removeRecursively());
    QFile blocker(shelf.folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(shelf.paste(text));
    shelf.waitForPendingWork();
    ASSERT_TRUE(failures.wait(2000) || failures.count() == 1);
    ASSERT_EQ(failures.count(), 1);
    const QString message = failures[0][0].toString();
    EXPECT_TRUE(message.startsWith("Couldn't put \u201cPasted text ")) << message.toStdString();
    EXPECT_TRUE(message.contains("\u201d on the shelf: ")) << message.toStdString();
    EXPECT_TRUE(shelf.items().empty());
}

TEST_F(NotchDropTest, APressOnAShelfFileIsRememberedAndSmallMovesStayClicks) {
    panel->present(NotchMode::dashboard, false);
    clock().runDue();
    const QString file = m_files.filePath("a.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(Shelf::shared().paste(data));
    Shelf::shared().waitForPendingWork();
    const QUrl item = Shelf::shared().items().at(0);
    Shelf::shared().boxFrame = QRectF(400, 60, 200, 100);
    Shelf::shared().itemFrames = {{QUrl::fromLocalFile("/gone.txt"), QRectF(400, 60, 60, 60)}, {item, QRectF(400, 60, 60, 60)}};

    auto mouse = [&](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, host()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(panel->windowHandle(), &e);
        return e.isAccepted();
    };
    mouse(QEvent::MouseButtonPress, QPointF(420, 80));
    EXPECT_EQ(host()->pressedItem(), item);  // the file still on the shelf, not the stale frame
    mouse(QEvent::MouseMove, QPointF(422, 81));
    EXPECT_EQ(host()->pressedItem(), item);  // 3 points or less: no drag
    mouse(QEvent::MouseButtonRelease, QPointF(422, 81));
    EXPECT_EQ(host()->pressedItem(), std::nullopt);

    mouse(QEvent::MouseButtonPress, QPointF(300, 80));  // outside the shelf grid
    EXPECT_EQ(host()->pressedItem(), std::nullopt);
    mouse(QEvent::MouseButtonRelease, QPointF(300, 80));
}

}  // namespace
}  // namespace pellora
