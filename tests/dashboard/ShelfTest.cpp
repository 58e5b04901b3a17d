// The shelf store over a real folder: what a paste or drop brings in, the names it gets, the order
// of the list, removing and clearing, and pastes that arrive together.
#include "dashboard/Shelf.h"
#include "dashboard/ShelfItem.h"
#include "dashboard/ShelfView.h"
#include "support/TestPlatform.h"
#include "support/TextUriList.h"

#include <QCoreApplication>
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

#include <atomic>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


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

    // A link at `path` to `target`, made as a file manager would see it.
    static void link(const QString& target, const QString& path) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0) << path.toStdString();
    }
    static QString linkTarget(const QString& path) { return QFileInfo(path).isSymLink() ? QFile::symLinkTarget(path) : QString(); }
    static QString readLink(const QString& path) {
        char buf[4096];
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
        return n < 0 ? QString() : QString::fromUtf8(buf, n);
    }
    QString fifo(const QString& name) {
        const QString path = m_source.path() + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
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

    // The text comes first as the newer: files made within one tick of the file system's clock
    // carry the same times, so a short pause keeps them apart.
    QThread::msleep(20);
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

TEST_F(ShelfTest, TheNextStartRemovesOnlyCutShortCopies) {
    // What an earlier quit left mid-copy (a folder, and a link, which goes without what it points
    // to), beside hidden names that aren't the shelf's staging.
    const QString kept = make("kept/inside.txt", "mine");
    shelf().waitForPendingWork();
    const QString folder = shelf().folder();
    Shelf::resetShared();
    QDir().mkpath(folder + "/.incoming-1234/sub");
    QFile part(folder + "/.incoming-1234/sub/part.bin");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.close();
    link(QFileInfo(kept).absolutePath(), folder + "/.incoming-link");
    for (const char* name : {".incoming", ".incomingx", ".kept"}) {
        QFile other(folder + "/" + name);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    shelf().waitForPendingWork();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({".incoming", ".incomingx", ".kept"}));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(ShelfTest, RemovingALinkRemovesTheLinkAndNeverWhatItPointsTo) {
    // Links to a folder, to a file and to nothing, put in the shelf folder by hand; each removed
    // by Remove and by Clear.
    for (const bool byClear : {false, true}) {
        SCOPED_TRACE(byClear ? "Clear" : "Remove");
        const QString kept = make(QString("kept %1/inside.txt").arg(byClear), "mine");
        const QString keptFile = make(QString("kept %1.txt").arg(byClear), "mine too");
        link(QFileInfo(kept).absolutePath(), shelf().folder() + "/folder link");
        link(keptFile, shelf().folder() + "/file link");
        link(m_source.path() + "/nowhere", shelf().folder() + "/dangling link");
        shelf().reload();
        ASSERT_EQ(shelf().items().size(), 3u);
        if (byClear) {
            shelf().clear();
        } else {
            for (const char* name : {"folder link", "file link", "dangling link"})
                shelf().remove(QUrl::fromLocalFile(shelf().folder() + "/" + name));
        }
        EXPECT_TRUE(shelf().items().empty());
        EXPECT_TRUE(QDir(shelf().folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
        QFile a(kept), b(keptFile);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), "mine");
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(b.readAll(), "mine too");
    }
    // A URL outside the shelf folder is not the shelf's to delete.
    const QString outside = make("outside.txt");
    shelf().remove(QUrl::fromLocalFile(outside));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(ShelfTest, CopiesKeepLinksAsLinksAndFollowNothing) {
    // A folder holding a link to an outside folder, two links to itself, a relative link to its
    // own file and a dangling link; and a link pasted on its own.
    make("outside/big.bin", QByteArray(1 << 16, 'b'));
    make("dropped/file.txt", "text");
    const QString dropped = m_source.path() + "/dropped";
    link(m_source.path() + "/outside", dropped + "/docs");
    link(".", dropped + "/a");
    link(".", dropped + "/b");
    link("file.txt", dropped + "/rel");
    link("nowhere", dropped + "/dangling");
    link(m_source.path() + "/outside", m_source.path() + "/alias");
    std::unique_ptr<QMimeData> drop(files({dropped, m_source.path() + "/alias"}));
    ASSERT_TRUE(shelf().paste(*drop));
    QStringList got = names();
    got.sort();
    EXPECT_EQ(got, QStringList({"alias", "dropped"}));

    const QString copy = shelf().folder() + "/dropped";
    QStringList entries = QDir(copy).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.sort();
    EXPECT_EQ(entries, QStringList({"a", "b", "dangling", "docs", "file.txt", "rel"}));
    const std::vector<std::pair<QString, QString>> links{
        {"docs", m_source.path() + "/outside"}, {"a", "."}, {"b", "."}, {"rel", "file.txt"}, {"dangling", "nowhere"}};
    for (const auto& [name, target] : links) {
        EXPECT_TRUE(QFileInfo(copy + "/" + name).isSymLink()) << name.toStdString();
        EXPECT_EQ(readLink(copy + "/" + name), target) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo(copy + "/file.txt").isSymLink());
    EXPECT_TRUE(QFileInfo(shelf().folder() + "/alias").isSymLink());
    EXPECT_EQ(readLink(shelf().folder() + "/alias"), m_source.path() + "/outside");
}

// A drop in the first moments after the start, before the application listens to the shelf,
// still gets its message: the last one said goes to the first listener, once.
TEST_F(ShelfTest, AFailureSaidBeforeAnyoneListensReachesTheFirstListener) {
    std::unique_ptr<QMimeData> gone(files({m_source.path() + "/gone.txt"}));
    EXPECT_FALSE(shelf().paste(*gone));
    QSignalSpy failed(&shelf(), &Shelf::failed);
    EXPECT_TRUE(failed.wait(5000));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), "Nothing was put on the shelf: \u201cgone.txt\u201d doesn't exist.");
    QSignalSpy later(&shelf(), &Shelf::failed);
    QCoreApplication::processEvents();
    EXPECT_EQ(later.count(), 0);
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(ShelfTest, SpecialFilesAreSkippedWithAMessageAndNothingWaitsOnThem) {
    const QString pipe = fifo("pipe");
    fifo("folder/inner pipe");
    make("folder/kept.txt", "kept");
    QSignalSpy failed(&shelf(), &Shelf::failed);
    std::unique_ptr<QMimeData> drop(files({pipe, m_source.path() + "/folder"}));
    const Shelf::PasteResult result = shelf().paste(*drop, Shelf::Report::toCaller);
    EXPECT_TRUE(result.added);
    EXPECT_EQ(result.notAdded, QStringList({"\u201cpipe\u201d is a named pipe, which the shelf doesn't copy"}));
    EXPECT_EQ(names(), QStringList({"folder"}));
    EXPECT_TRUE(QFileInfo::exists(shelf().folder() + "/folder/kept.txt"));
    EXPECT_FALSE(QFileInfo::exists(shelf().folder() + "/folder/inner pipe"));
    // The one inside the folder is found by the copy, which says so when it is done.
    QCoreApplication::processEvents();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), "Not everything was put on the shelf: \u201cfolder/inner pipe\u201d is a named pipe, "
                                       "which the shelf doesn't copy.");

    // Said by the shelf itself when the caller leaves it to the shelf (a drop, Ctrl+V).
    std::unique_ptr<QMimeData> alone(files({pipe}));
    EXPECT_FALSE(shelf().paste(*alone));
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed[1][0].toString(), "Nothing was put on the shelf: \u201cpipe\u201d is a named pipe, which the shelf doesn't copy.");
}

TEST_F(ShelfTest, QuittingDuringACopyEndsAtOnceAndLeavesNoHalfCopy) {
    // A huge (sparse) file takes long to copy; the shelf goes while it is being copied.
    const QString big = m_source.path() + "/big.bin";
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    const QString pipe = fifo("pipe");
    std::unique_ptr<QMimeData> drop(files({m_source.path() + "/pipe", big}));
    shelf().paste(*drop);
    // Until the copy has begun (a hidden name in the folder): quitting before it would prove nothing.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !QDir(shelf().folder()).entryList({".incoming-*"}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty();
        },
        10000));

    // Whatever blocks on the FIFO is let go after 30 s, so a shelf that waits doesn't hang the test;
    // a shelf that quits at once never needs it.
    std::atomic<bool> done{false}, released{false};
    std::thread release([&] {
        for (int i = 0; i < 3000 && !done; ++i) QThread::msleep(10);
        if (done) return;
        released = true;
        ::close(::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK));
    });
    Shelf::resetShared();
    done = true;
    release.join();
    EXPECT_FALSE(released) << "quitting waited for the named pipe";

    // The next start clears the cut-short copy away.
    shelf().waitForPendingWork();
    for (int i = 0; i < 3000 && !QDir(shelf().folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty(); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QDir(shelf().folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ShelfTest, PastesSayWhatWasNotAddedAndWhy) {
    const QString real = make("real.txt");
    const QString gone = m_source.path() + "/gone.txt";
    const QString inside = shelf().folder() + "/inside.txt";
    QFile(inside).open(QIODevice::WriteOnly);
    const QString missing = "\u201cgone.txt\u201d doesn't exist";
    struct Case {
        const char* what;
        QStringList paths;
        bool added;
        QStringList notAdded;
        QString said;  // what the shelf tells the user itself (a drop, Ctrl+V); empty: nothing
    };
    const std::vector<Case> cases{
        {"only missing", {gone, m_source.path() + "/also gone"}, false, {missing, "\u201calso gone\u201d doesn't exist"},
         "Nothing was put on the shelf: \u201cgone.txt\u201d doesn't exist; \u201calso gone\u201d doesn't exist."},
        {"missing and real", {gone, real}, true, {missing},
         "Not everything was put on the shelf: \u201cgone.txt\u201d doesn't exist."},
        {"only the shelf's own", {inside}, false, {}, {}},
        {"real", {real}, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy failed(&shelf(), &Shelf::failed);
        std::unique_ptr<QMimeData> drop(files(c.paths));
        const Shelf::PasteResult r = shelf().paste(*drop);
        EXPECT_EQ(r.added, c.added);
        EXPECT_EQ(r.notAdded, c.notAdded);
        QCoreApplication::processEvents();
        EXPECT_EQ(failed.count(), c.said.isEmpty() ? 0 : 1);
        if (!failed.isEmpty()) EXPECT_EQ(failed[0][0].toString(), c.said);
    }
    names();
    // Five or more: the first three are named.
    Shelf::PasteResult many;
    many.notAdded = QStringList({"\u201ca\u201d doesn't exist", "\u201cb\u201d doesn't exist", "\u201cc\u201d doesn't exist",
                                 "\u201cd\u201d doesn't exist", "\u201ce\u201d doesn't exist"});
    EXPECT_EQ(many.problems(), "\u201ca\u201d doesn't exist; \u201cb\u201d doesn't exist; \u201cc\u201d doesn't exist; and 2 more "
                               "weren't added.");
}

// A folder that holds the shelf would be copied into itself, level after level, until the disk
// or the path length gives out.
TEST_F(ShelfTest, AFolderHoldingTheShelfIsNotCopiedIntoIt) {
    const QString parent = QFileInfo(shelf().folder()).absolutePath();
    QSignalSpy failed(&shelf(), &Shelf::failed);
    std::unique_ptr<QMimeData> drop(files({parent, shelf().folder()}));
    shelf().paste(*drop);
    shelf().waitForPendingWork();
    QCoreApplication::processEvents();
    ASSERT_EQ(failed.count(), 1);
    const QString said = failed[0][0].toString();
    EXPECT_TRUE(said.startsWith("Nothing was put on the shelf: \u201c" + QFileInfo(parent).fileName() +
                                "\u201d holds the shelf itself, so it can't be put on it"))
        << said.toStdString();
    EXPECT_TRUE(QDir(shelf().folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ShelfTest, ALongClipboardListIsReadOffTheMainThreadAndStillReported) {
    QByteArray list;
    for (int i = 0; i < Shelf::kListReadInline; ++i)
        list += QUrl::fromLocalFile(m_source.path() + QString("/gone %1.txt").arg(i)).toEncoded() + "\r\n";
    list += "# a comment line\r\n";
    list += QUrl::fromLocalFile(make("one.txt")).toEncoded() + "\r\n" + QUrl::fromLocalFile(make("two.txt")).toEncoded();
    // Our own list (held as addresses) and another program's (as text).
    QMimeData own;
    own.setData("text/uri-list", list);
    TextUriList other(list);
    for (const QMimeData* data : {static_cast<const QMimeData*>(&own), static_cast<const QMimeData*>(&other)}) {
        SCOPED_TRACE(data == &own ? "own" : "another program's");
        shelf().clear();
        QSignalSpy failed(&shelf(), &Shelf::failed);
        EXPECT_TRUE(shelf().paste(*data));
        QStringList got = names();
        got.sort();
        EXPECT_EQ(got, QStringList({"one.txt", "two.txt"}));
        QCoreApplication::processEvents();
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed[0][0].toString(),
                  QString("Not everything was put on the shelf: \u201cgone 0.txt\u201d doesn't exist; \u201cgone 1.txt\u201d doesn't "
                          "exist; \u201cgone 2.txt\u201d doesn't exist; and %1 more weren't added.")
                      .arg(Shelf::kListReadInline - 3));
    }
}

// How long the main thread is held meanwhile is measured in bench/ShelfPasteBench.cpp.
TEST_F(ShelfTest, PastingTwoThousandFilesListsThemAllWithCellsOnlyForTheRowsInView) {
    constexpr int count = 2000;
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) urls << QUrl::fromLocalFile(make(QString("many/file %1.txt").arg(i)));
    QMimeData data;
    data.setUrls(urls);
    ShelfView view(shelf());
    view.resize(view.sizeHint());
    view.show();
    QCoreApplication::processEvents();

    ASSERT_TRUE(shelf().paste(data));
    EXPECT_TRUE(waitUntil([&] { return int(shelf().items().size()) == count; }, 120'000));
    EXPECT_EQ(int(shelf().items().size()), count);
    // Only the rows in view have cells, the first ones the newest files.
    EXPECT_LT(view.cells().size(), 30u);
    ASSERT_FALSE(view.cells().empty());
    EXPECT_EQ(view.cells()[0]->url(), shelf().items()[0]);
}

}  // namespace
}  // namespace pellora::testing
