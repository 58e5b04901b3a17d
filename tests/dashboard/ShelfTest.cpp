// The shelf store over a real folder: what a paste or drop brings in, the names it gets, the order
// of the list, removing and clearing, and pastes that arrive together.
#include "dashboard/Shelf.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>


namespace pellora::testing {
namespace {

class ShelfTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_source.isValid());
    }
    Shelf& shelf() { return Shelf::shared(); }
    QString make(const QString& name, const QByteArray& bytes = "x") {
        const QString path = m_source.path() + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QMimeData* files(const QStringList& paths) {
        auto* d = new QMimeData;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        d->setUrls(urls);
        return d;
    }
    QStringList names() {
        shelf().waitForPendingWork();
        QStringList out;
        for (const QUrl& u : shelf().items()) out << u.fileName();
        return out;
    }

    QTemporaryDir m_source;
};

TEST_F(ShelfTest, TheFolderLivesInTheCachesAndIsCreated) {
    EXPECT_EQ(shelf().folder(), m_folders->caches() + "/dev.corvane.pellora/Shelf");
    EXPECT_TRUE(QFileInfo(shelf().folder()).isDir());
    EXPECT_TRUE(shelf().items().empty());
}

TEST_F(ShelfTest, FilesAndFoldersAreCopiedUnderFreeNames) {
    const QString notes = make("notes.txt", "one");
    const QString makefile = make("Makefile");
    const QString archive = make("archive.tar.gz");
    make("album/track.mp3");
    std::unique_ptr<QMimeData> drop(files({notes, notes, notes, makefile, makefile, archive, archive, m_source.path() + "/album"}));
    EXPECT_TRUE(shelf().paste(*drop));
    const QStringList got = names();
    for (const char* name : {"notes.txt", "notes 2.txt", "notes 3.txt", "Makefile", "Makefile 2", "archive.tar.gz",
                             "archive.tar 2.gz", "album"})
        EXPECT_TRUE(got.contains(name)) << name << " in " << got.join(", ").toStdString();
    EXPECT_EQ(got.size(), 8);
    // The folder came whole and is one item.
    QFile copied(shelf().folder() + "/album/track.mp3");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "x");
    EXPECT_EQ(shelf().destination("a/b.txt"), shelf().folder() + "/a-b.txt");
}

TEST_F(ShelfTest, FilesAlreadyOnTheShelfAreNotTakenAgain) {
    std::unique_ptr<QMimeData> first(files({make("a.pdf"), make("b.pdf")}));
    ASSERT_TRUE(shelf().paste(*first));
    ASSERT_EQ(names().size(), 2);
    const QString inside = shelf().items()[0].toLocalFile();

    // Only shelf files, even beside an image and a text: nothing, and false.
    std::unique_ptr<QMimeData> back(files({inside}));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    back->setImageData(image);
    back->setText("words");
    EXPECT_FALSE(shelf().paste(*back));
    EXPECT_EQ(names().size(), 2);

    // Three files of which one is on the shelf: the other two.
    std::unique_ptr<QMimeData> mixed(files({make("c.pdf"), inside, make("d.pdf")}));
    EXPECT_TRUE(shelf().paste(*mixed));
    EXPECT_EQ(names().size(), 4);
}

TEST_F(ShelfTest, AnImageIsStoredAsPngAndTextAsTxtWithTheStamp) {
    QMimeData both;
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::green);
    both.setImageData(image);
    both.setText("ignored");
    ASSERT_TRUE(shelf().paste(both));
    QStringList got = names();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^Pasted image \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d\.png$)").match(got[0]).hasMatch())
        << got[0].toStdString();
    EXPECT_EQ(QImage(shelf().items()[0].toLocalFile()).size(), QSize(8, 6));

    QMimeData text;
    text.setText("buy milk");
    ASSERT_TRUE(shelf().paste(text));
    got = names();
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[0].startsWith("Pasted text ") && got[0].endsWith(".txt")) << got[0].toStdString();
    QFile f(shelf().items()[0].toLocalFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "buy milk");

    QMimeData empty;
    empty.setText("");
    EXPECT_FALSE(shelf().paste(empty));
    EXPECT_FALSE(shelf().paste(QMimeData()));
    EXPECT_EQ(names().size(), 2);
}

TEST_F(ShelfTest, TheNewestComesFirstAndHiddenFilesAreNotListed) {
    std::unique_ptr<QMimeData> older(files({make("old.txt")}));
    shelf().paste(*older);
    names();
    // Birth and change times are kept to the nanosecond; a short pause keeps them apart.
    QThread::msleep(20);
    std::unique_ptr<QMimeData> newer(files({make("new.txt")}));
    shelf().paste(*newer);
    QFile hidden(shelf().folder() + "/.secret");
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    EXPECT_EQ(names(), QStringList({"new.txt", "old.txt"}));
}

TEST_F(ShelfTest, RemoveAndClear) {
    std::unique_ptr<QMimeData> drop(files({make("a.txt"), make("b.txt"), make("dir/c.txt")}));
    shelf().paste(*drop);
    std::unique_ptr<QMimeData> folder(files({m_source.path() + "/dir"}));
    shelf().paste(*folder);
    ASSERT_EQ(names().size(), 4);
    QSignalSpy changed(&shelf(), &Shelf::itemsChanged);
    shelf().remove(QUrl::fromLocalFile(shelf().folder() + "/a.txt"));
    shelf().remove(QUrl::fromLocalFile(shelf().folder() + "/dir"));
    QStringList left = names();
    left.sort();
    EXPECT_EQ(left, QStringList({"b.txt", "c.txt"}));
    EXPECT_FALSE(QFileInfo::exists(shelf().folder() + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(shelf().folder() + "/dir"));
    shelf().remove(QUrl::fromLocalFile(shelf().folder() + "/gone.txt"));  // nothing to do
    EXPECT_EQ(names().size(), 2);
    shelf().clear();
    EXPECT_TRUE(shelf().items().empty());
    EXPECT_TRUE(QDir(shelf().folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_GE(changed.count(), 2);
}

TEST_F(ShelfTest, PastesArrivingTogetherNeverShareAName) {
    // Texts pasted within one second share their stamp; the queue gives each its own name.
    for (int i = 0; i < 6; ++i) {
        QMimeData text;
        text.setText(QString("note %1").arg(i));
        ASSERT_TRUE(shelf().paste(text));
    }
    const QString source = make("same.txt");
    std::unique_ptr<QMimeData> drop(files({source, source, source, source}));
    shelf().paste(*drop);
    const QStringList got = names();
    EXPECT_EQ(got.size(), 10);
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()).size(), 10);
    QSet<QByteArray> contents;
    for (const QUrl& u : shelf().items()) {
        QFile f(u.toLocalFile());
        f.open(QIODevice::ReadOnly);
        contents.insert(f.readAll());
    }
    // Every text kept its own bytes (none was written over another).
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(contents.contains(QString("note %1").arg(i).toUtf8())) << i;
}

TEST_F(ShelfTest, TheListIsReadAgainAtTheNextStart) {
    std::unique_ptr<QMimeData> drop(files({make("kept.pdf")}));
    shelf().paste(*drop);
    names();
    Shelf::resetShared();
    EXPECT_EQ(names(), QStringList({"kept.pdf"}));
}

}  // namespace
}  // namespace pellora::testing
