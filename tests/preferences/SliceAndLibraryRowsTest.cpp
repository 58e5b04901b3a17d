// The slice rows of "Shortcut wheel" and the record rows of "Music library": add, reorder,
// remove, each change stored at once and shown again by a new form.
#include "PreferencesFixture.h"

#include "core/Settings.h"
#include "dashboard/Favorites.h"
#include "preferences/MusicLibrarySection.h"
#include "preferences/ShortcutWheelSection.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

QAbstractButton* buttonIn(QWidget& row, const QString& accessibleName) {
    for (auto* b : row.findChildren<QAbstractButton*>())
        if (b->accessibleName() == accessibleName && !b->isHidden()) return b;
    ADD_FAILURE() << "no button " << accessibleName.toStdString();
    return nullptr;
}

class SliceRowsTest : public testing::PreferencesTest {
public:
    ShortcutWheelSection& section() { return *view().wheel(); }
    WheelSectionRow& row(int i) { return *section().sliceRows().at(i); }
    std::vector<WheelSection> stored() { return Settings::shared().wheelSections(); }
    // Per row: its number, then "No apps yet" or its apps' names as shown under their icons, each
    // tile's tooltip saying the same.
    QStringList shown() {
        QStringList out;
        for (WheelSectionRow* r : section().sliceRows()) {
            QStringList parts, tips;
            for (auto* l : r->findChildren<QLabel*>())
                if (!l->text().isEmpty() && l->isVisibleTo(r)) parts << l->text();
            for (auto* w : r->findChildren<QWidget*>())
                if (!w->toolTip().isEmpty() && !qobject_cast<QAbstractButton*>(w) && w->isVisibleTo(r)) tips << w->toolTip();
            EXPECT_EQ(tips, parts.mid(1, tips.size())) << "tooltips name the apps shown";
            out << parts.join(' ');
        }
        return out;
    }
    void drop(WheelSectionRow& target, const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(target.targeted());
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &dropped);
        EXPECT_FALSE(target.targeted());
        QCoreApplication::processEvents();  // the apps arrive one by one, later
    }
};

TEST_F(SliceRowsTest, SlicesAreAddedFilledAndRemovedAndStoredEachTime) {
    const QString files = desktopEntry("org.example.Files", "Files");
    const QString editor = desktopEntry("editor", "Text.app Editor");
    const QString document = m_dir.filePath("notes.txt");
    QFile(document).open(QIODevice::WriteOnly);

    view();  // nothing stored: six empty slices, written only once changed
    EXPECT_EQ(shown(), (QStringList{"1 No apps yet", "2 No apps yet", "3 No apps yet", "4 No apps yet",
                                    "5 No apps yet", "6 No apps yet"}));
    EXPECT_FALSE(m_defaults->value("wheelSections"));
    EXPECT_FALSE(section().addSliceButton()->isEnabled());

    const QUuid third = row(2).section().id;
    buttonIn(row(1), "Remove slice")->click();
    ASSERT_EQ(stored().size(), 5u);
    EXPECT_EQ(stored()[1].id, third);
    EXPECT_EQ(shown().size(), 5);
    EXPECT_EQ(row(1).section().id, third);
    EXPECT_EQ(shown()[1], "2 No apps yet");  // numbers are positions
    ASSERT_TRUE(section().addSliceButton()->isEnabled());
    section().addSliceButton()->click();
    EXPECT_EQ(stored().size(), 6u);
    EXPECT_FALSE(section().addSliceButton()->isEnabled());

    // The picker: only applications, in the order chosen; a cancelled picker adds nothing.
    QStringList chosen{files, document, editor};
    section().chooseApps = [&] { return chosen; };
    buttonIn(row(0), "Add apps")->click();
    chosen.clear();
    buttonIn(row(0), "Add apps")->click();
    EXPECT_EQ(shown()[0], "1 Files Text Editor");  // never ".app" in a name
    EXPECT_EQ(stored()[0].apps, (std::vector<WheelApp>{{files, "org.example.Files"}, {editor, "editor"}}));

    // Dropped files: folders, documents and apps the slice holds add nothing.
    drop(row(1), {m_dir.path(), document, files, files});
    drop(row(1), {editor, files});
    EXPECT_EQ(shown()[1], "2 Files Text Editor");
    EXPECT_EQ(stored()[1].apps.size(), 2u);

    // Removing apps: the last one leaves an empty slice.
    buttonIn(row(0), "Remove Files")->click();
    EXPECT_EQ(shown()[0], "1 Text Editor");
    buttonIn(row(0), "Remove Text Editor")->click();
    EXPECT_EQ(shown()[0], "1 No apps yet");
    EXPECT_TRUE(stored()[0].apps.empty());

    const QStringList before = shown();
    reopen();
    EXPECT_EQ(shown(), before);
}

TEST_F(SliceRowsTest, RowsFollowTheStoreByIdentity) {
    const QString files = desktopEntry("files", "Files");
    std::vector<WheelSection> slices(3);
    slices[0].apps = {{files, "files"}, {files, "files"}, {"/gone/Old.app", std::nullopt}};
    Settings::shared().setWheelSections(slices);
    view();
    EXPECT_EQ(shown()[0], "1 Files Files Old");  // a vanished app keeps its stored path's name
    WheelSectionRow* first = &row(0);
    WheelSectionRow* last = &row(2);

    // Reordered in the store (as the wheel or the setup guide may): the rows move with their slices.
    auto reordered = WheelStore::shared().sections();
    std::reverse(reordered.begin(), reordered.end());
    WheelStore::shared().setSections(reordered);
    EXPECT_EQ(&row(0), last);
    EXPECT_EQ(&row(2), first);
    EXPECT_EQ(shown(), (QStringList{"1 No apps yet", "2 No apps yet", "3 Files Files Old"}));

    // An app listed twice goes with one press.
    buttonIn(row(2), "Remove Files")->click();
    EXPECT_EQ(shown()[2], "3 Old");
    EXPECT_EQ(stored()[2].apps, (std::vector<WheelApp>{{"/gone/Old.app", std::nullopt}}));
}

class LibraryRowsTest : public testing::PreferencesTest {
public:
    MusicLibrarySection& section() { return *view().musicLibrary(); }
    MusicLibraryRow& row(int i) { return *section().recordRows().at(i); }
    std::vector<FavoritePlaylist> stored() { return Settings::shared().favorites(); }
    static QStringList options(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
};

TEST_F(LibraryRowsTest, RecordsAreAddedEditedAndRemovedAndStoredEachTime) {
    view().show();
    section().addButton()->click();
    section().addButton()->click();
    ASSERT_EQ(stored().size(), 2u);
    for (const auto& r : stored()) {
        EXPECT_EQ(r.source, FavoritePlaylist::Source::spotify);
        EXPECT_TRUE(r.name.isEmpty() && r.value.isEmpty() && !r.artwork && !r.subtitle);
    }
    EXPECT_EQ(row(1).linkField()->placeholderText(), QString::fromUtf8("spotify:playlist:\u2026 or open.spotify.com link"));

    // Every keystroke is one stored change, and the field keeps its focus and cursor.
    QLineEdit* name = row(0).nameField();
    name->setFocus();
    QStringList seen;
    QObject::connect(&Favorites::shared(), &Favorites::itemsChanged, [&] { seen << Favorites::shared().items()[0].name; });
    for (const QString typed : {"M", "Mi", "Mix"}) {
        QTest::keyClick(name, typed.back().toLatin1());
        EXPECT_EQ(stored()[0].name, typed);
    }
    EXPECT_EQ(seen, (QStringList{"M", "Mi", "Mix"}));
    EXPECT_EQ(row(0).nameField(), name);
    EXPECT_EQ(name->cursorPosition(), 3);
    QTest::keyClicks(row(0).linkField(), "https://music.youtube.com/playlist?list=1");
    QComboBox* source = row(0).sourcePicker();
    source->setCurrentIndex(source->findText("Link"));
    emit source->activated(source->currentIndex());
    EXPECT_EQ(stored()[0].source, FavoritePlaylist::Source::link);
    EXPECT_EQ(stored()[0].value, "https://music.youtube.com/playlist?list=1");
    EXPECT_EQ(row(0).linkField()->placeholderText(), "Any URL, e.g. a YouTube Music playlist");

    // Reordered by the dashboard: the rows follow, keeping their fields.
    auto items = Favorites::shared().items();
    std::swap(items[0], items[1]);
    Favorites::shared().setItems(items);
    EXPECT_EQ(row(1).nameField(), name);

    buttonIn(row(0), "Remove")->click();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].name, "Mix");
    EXPECT_EQ(Favorites::shared().items().size(), 1u);

    reopen();
    ASSERT_EQ(section().recordRows().size(), 1u);
    EXPECT_EQ(row(0).nameField()->text(), "Mix");
    EXPECT_EQ(row(0).sourcePicker()->currentText(), "Link");
    buttonIn(row(0), "Remove")->click();
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(m_defaults->value("favorites").has_value());  // an empty list, stored
}

TEST_F(LibraryRowsTest, AnAppleMusicRecordCanOnlyBeMovedOffIt) {
    FavoritePlaylist record;
    record.name = "Old";
    record.source = FavoritePlaylist::Source::appleMusic;
    record.value = "https://music.apple.com/x";
    record.artwork = "https://art/x.jpg";
    Settings::shared().setFavorites({record});
    view();
    QComboBox* source = row(0).sourcePicker();
    EXPECT_EQ(options(source), (QStringList{"Apple Music", "Spotify", "Link"}));
    EXPECT_EQ(source->currentText(), "Apple Music");
    EXPECT_EQ(row(0).linkField()->placeholderText(), "Not supported; use a Spotify or YouTube Music link");
    source->setCurrentIndex(2);
    emit source->activated(2);
    EXPECT_EQ(options(row(0).sourcePicker()), (QStringList{"Spotify", "Link"}));
    EXPECT_EQ(row(0).sourcePicker()->currentText(), "Link");
    EXPECT_EQ(stored()[0].artwork, "https://art/x.jpg");  // kept as it was
}

}  // namespace
}  // namespace pellora
