// The chooser of installed applications that the wheel's slices are filled from: what it lists,
// and a pick reaching a slice row through the desktop's dialogs.
#include "platform/linux/QtAppChooser.h"
#include "platform/linux/QtDialogs.h"
#include "preferences/ShortcutWheelSection.h"
#include "preferences/WheelSectionRow.h"
#include "support/RenderToPng.h"
#include "PreferencesFixture.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::linux_backend::QtAppChooser;

// Desktop entries written into temporary data folders feed both tests. One builds the chooser
// straight from the installed applications; the other opens it with the form's "Add apps" button
// and follows the pick into the store and the row's caption. The base SetUp must run first, as it
// points XDG_DATA_HOME at the temporary folder, and an entry has to be written before the
// applications are listed.
class AppChooserTest : public testing::PreferencesTest {
protected:
    // Returns the full path of the entry, the form in which chosen() reports a pick. The folder is
    // made if missing.
    QString entry(const QString& folder, const QString& id, const QByteArray& lines) {
        QDir().mkpath(m_dir.filePath(folder));
        QFile f(m_dir.filePath(folder + "/" + id + ".desktop"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nExec=true\n" + lines);
        return f.fileName();
    }
    void SetUp() override {
        PreferencesTest::SetUp();
        editor = entry("data/applications", "org.example.Editor", "Name=Text Editor\nIcon=accessories-text-editor\n");
        // A Flatpak app: only in the user's Flatpak exports, which XDG_DATA_DIRS here doesn't name.
        notes = entry("data/flatpak/exports/share/applications", "org.example.Notes", "Name=Notes\n");
        // Neither this entry nor the next may be listed: each carries one of the two keys that
        // keep an application out.
        entry("data/applications", "helper", "Name=Helper\nNoDisplay=true\n");
        entry("data/applications", "gone", "Name=Gone\nHidden=true\n");
        // Last by file name but first by Name, so a list ordered by file would fail.
        entry("data/applications", "zz-archive", "Name=Archive Manager\n");
    }
    static QStringList names(const QListWidget& list) {
        QStringList out;
        for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
        return out;
    }

    QString editor, notes;
};

TEST_F(AppChooserTest, ListsEveryFolderFlatpakIncludedByNameWithoutNoDisplayOrHidden) {
    // Names sort as a reader sorts them, whatever their letter case.
    entry("data/applications", "calibre-gui", "Name=calibre\n");
    entry("data/applications", "xterm", "Name=XTerm\n");
    QtAppChooser chooser(QtAppChooser::installedApplications());
    // Byte order would put "calibre" last, since capitals sort before small letters.
    EXPECT_EQ(names(*chooser.list()), (QStringList{"Archive Manager", "calibre", "Notes", "Text Editor", "XTerm"}));
    EXPECT_FALSE(chooser.addButton()->isEnabled()) << "nothing picked yet";
    // Selected from the bottom up, Text Editor before Notes, so that chosen() can't pass by
    // returning the order of selection.
    chooser.list()->item(3)->setSelected(true);
    chooser.list()->item(2)->setSelected(true);
    EXPECT_TRUE(chooser.addButton()->isEnabled());
    EXPECT_EQ(chooser.chosen(), (QStringList{notes, editor})) << "in the list's order";
    chooser.setAttribute(Qt::WA_DontShowOnScreen);
    chooser.show();
    testing::renderToPng(chooser, "app-chooser", chooser.palette().color(QPalette::Window));
}

TEST_F(AppChooserTest, AnAppPickedInTheChooserShowsByNameInItsSlice) {
    auto services = platform::services();
    services.dialogs = std::make_shared<platform::linux_backend::QtDialogs>();
    platform::install(services);
    WheelStore::shared().setSections({WheelSection{}});
    view();
    auto* row = view().findChild<WheelSectionRow*>();
    ASSERT_TRUE(row);
    auto* add = named<QAbstractButton>("Add apps");
    ASSERT_TRUE(add);

    bool listed = false;
    // Queued before the click, because click() returns only after the modal chooser closes; the
    // timer fires while the chooser is open.
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QtAppChooser*>(QApplication::activeModalWidget());
        if (!chooser) return;
        listed = names(*chooser->list()).contains("Notes");
        // Item 1 is Notes, between Archive Manager and Text Editor.
        chooser->list()->item(1)->setSelected(true);
        chooser->addButton()->click();
    });
    add->click();
    ASSERT_TRUE(listed);
    ASSERT_EQ(WheelStore::shared().sections()[0].apps.size(), 1u);
    EXPECT_EQ(WheelStore::shared().sections()[0].apps[0].bundleID, "org.example.Notes");
    QStringList captions;
    // The form is never shown in this test, so isVisible() would be false for its labels;
    // isVisibleTo() asks whether they would appear with it.
    for (QLabel* label : view().findChildren<QLabel*>())
        if (label->text() == "Notes" && label->isVisibleTo(&view())) captions << label->text();
    EXPECT_EQ(captions, QStringList{"Notes"}) << "the slice row names its app";
}

}  // namespace
}  // namespace pellora
