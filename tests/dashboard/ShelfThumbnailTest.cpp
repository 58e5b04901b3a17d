// Pictures for shelf files: the thumbnailer registered for a file's type, the shared thumbnail
// cache, and what a hostile cache, registry or thumbnailer can't do to them.
#include "dashboard/ShelfItem.h"
#include "dashboard/ShelfThumbnail.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace pellora::testing {
namespace {

// Thumbnails made by the thumbnailer registered for a file's type, with a stand-in thumbnailer in a
// data folder of the test's own and the cache in a folder of its own.
class ShelfThumbnailTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_dataHome.emplace("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
        m_cacheHome.emplace("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath("cache")));
        QDir().mkpath(m_dir.filePath("data/thumbnailers"));
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(m_dir.filePath("picture.png")));
        // Records its arguments, waits while told to hold, then fails, makes a FIFO of its output or
        // writes the picture there, as told.
        writeFile(m_dir.filePath("thumb.sh"),
                  QString("echo \"$@\" >> '%1'\nwhile [ -e '%4' ]; do sleep 0.05; done\n[ -e '%2' ] && exit 1\n"
                          "[ -e '%5' ] && exec mkfifo \"$4\"\ncp '%3' \"$4\"\n")
                      .arg(m_dir.filePath("log"), m_dir.filePath("fail"), m_dir.filePath("picture.png"),
                           m_dir.filePath("hold"), m_dir.filePath("fifo"))
                      .toUtf8());
        writeFile(m_dir.filePath("data/thumbnailers/stand-in.thumbnailer"),
                  QString("[Thumbnailer Entry]\nTryExec=/bin/sh\nExec=/bin/sh \"%1\" -s %s %u %o\nMimeType=application/pdf;text/plain;\n")
                      .arg(m_dir.filePath("thumb.sh"))
                      .toUtf8());
        writeFile(m_dir.filePath("data/thumbnailers/not-installed.thumbnailer"),
                  "[Thumbnailer Entry]\nTryExec=/no/such/tool\nExec=/no/such/tool %i %o\nMimeType=application/x-ms-dos-executable;\n");
    }
    void TearDown() override {
        m_cacheHome.reset();
        m_dataHome.reset();
        PlatformTest::TearDown();
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QImage thumbnail(const QString& path) {
        QObject context;
        std::optional<QImage> got;
        shelf_thumbnail::request(QUrl::fromLocalFile(path), QSize(68, 60), &context, [&](QImage i) { got = std::move(i); });
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }, 20'000));
        return got.value_or(QImage());
    }
    QStringList runs() {
        QFile f(m_dir.filePath("log"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString cached(const QString& path) {
        return shelf_thumbnail::cachedPath(m_dir.filePath("cache/thumbnails"), "normal", QUrl::fromLocalFile(path));
    }

    QTemporaryDir m_dir;
    std::optional<ScopedEnv> m_dataHome, m_cacheHome;
};

TEST_F(ShelfThumbnailTest, TheThumbnailerOfTheFilesTypeFillsTheSharedCache) {
    const QString pdf = m_dir.filePath("the report.pdf");
    writeFile(pdf, "%PDF-1.4\n");
    const QUrl url = QUrl::fromLocalFile(pdf);

    const QImage first = thumbnail(pdf);
    EXPECT_EQ(first.size(), QSize(68, 45));
    ASSERT_EQ(runs().size(), 1);
    const QStringList args = runs()[0].split(' ');
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args.mid(0, 3), QStringList({"-s", "128", QString::fromUtf8(url.toEncoded())}));
    EXPECT_TRUE(args[3].startsWith(m_dir.filePath("cache/thumbnails/normal/"))) << args[3].toStdString();

    // Stored by the standard's rules, for every program that reads the cache.
    const QImage stored(cached(pdf));
    EXPECT_EQ(stored.size(), QSize(128, 85));
    EXPECT_EQ(stored.text("Thumb::URI"), QString::fromUtf8(url.toEncoded()));
    EXPECT_EQ(stored.text("Thumb::MTime"), QString::number(QFileInfo(pdf).lastModified().toSecsSinceEpoch()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(cached(pdf)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(m_dir.filePath("cache/thumbnails/normal")).entryList(QDir::Files | QDir::Hidden), QStringList({QFileInfo(cached(pdf)).fileName()}));

    // Read from the cache while the file is unchanged; made again once it changes.
    EXPECT_EQ(thumbnail(pdf).size(), QSize(68, 45));
    EXPECT_EQ(runs().size(), 1);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_FALSE(thumbnail(pdf).isNull());
    EXPECT_EQ(runs().size(), 2);
    EXPECT_EQ(QImage(cached(pdf)).text("Thumb::MTime"), QString::number(QFileInfo(pdf).lastModified().toSecsSinceEpoch()));
}

TEST_F(ShelfThumbnailTest, WithoutAThumbnailTheIconStays) {
    // A thumbnailer that fails, and a type no installed thumbnailer takes: no picture, nothing cached.
    writeFile(m_dir.filePath("fail"), "");
    const QString pdf = m_dir.filePath("broken.pdf");
    writeFile(pdf, "%PDF-1.4\n");
    EXPECT_TRUE(thumbnail(pdf).isNull());
    EXPECT_EQ(runs().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(cached(pdf)));
    EXPECT_TRUE(QDir(m_dir.filePath("cache/thumbnails/normal")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    const QString other = m_dir.filePath("data.bin");
    writeFile(other, QByteArray("\x00\x01\x02\x03", 4));
    EXPECT_TRUE(thumbnail(other).isNull());
    EXPECT_EQ(runs().size(), 1);
    // And the cell shows its type icon meanwhile.
    ShelfItem cell(QUrl::fromLocalFile(pdf), 1.0);
    EXPECT_FALSE(cell.hasThumbnail());
}

TEST_F(ShelfThumbnailTest, ThumbnailersAreFoundByTypeAndTheirCommandsFilledIn) {
    // The type itself, a kind of a registered type, and one whose program isn't installed.
    EXPECT_TRUE(shelf_thumbnail::thumbnailerFor("application/pdf").has_value());
    EXPECT_TRUE(shelf_thumbnail::thumbnailerFor("text/x-csrc").has_value());  // a kind of text/plain
    EXPECT_FALSE(shelf_thumbnail::thumbnailerFor("application/x-ms-dos-executable").has_value());
    EXPECT_FALSE(shelf_thumbnail::thumbnailerFor("application/x-no-such-type").has_value());
    // The real ones where installed: the system's image thumbnailer takes PNG files.
    if (QFileInfo::exists("/usr/share/thumbnailers/gdk-pixbuf-thumbnailer.thumbnailer") &&
        QFileInfo("/usr/bin/gdk-pixbuf-thumbnailer").isExecutable())
        EXPECT_TRUE(shelf_thumbnail::thumbnailerFor("image/png").has_value());

    const QUrl file = QUrl::fromLocalFile("/home/me/a b%.pdf");
    struct Case {
        QString exec;
        QStringList want;
    };
    const std::vector<Case> cases{
        {"/usr/bin/t -s %s %u %o", {"/usr/bin/t", "-s", "256", "file:///home/me/a%20b%25.pdf", "/out.png"}},
        {"\"/opt/my tool/t\" --size=%s %i %o", {"/opt/my tool/t", "--size=256", "/home/me/a b%.pdf", "/out.png"}},
        {"t 100%% %x %o", {"t", "100%", "", "/out.png"}},
    };
    for (const Case& c : cases) EXPECT_EQ(shelf_thumbnail::thumbnailerCommand(c.exec, 256, file, "/out.png"), c.want) << c.exec.toStdString();
}

// Every outside file a thumbnail reads is read like any other here: a FIFO or a device in the
// registry, as the thumbnailer's output or in the cache neither stalls the thumbnails for the
// session nor is read without end.
TEST_F(ShelfThumbnailTest, FifosAndDevicesNeverStallTheThumbnails) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_dir.filePath("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(m_dir.filePath("pipe"), m_dir.filePath("data/thumbnailers/fifo.thumbnailer")));
    ASSERT_TRUE(QFile::link("/dev/zero", m_dir.filePath("data/thumbnailers/zero.thumbnailer")));
    const QString pdf = m_dir.filePath("report.pdf");
    writeFile(pdf, "%PDF-1.4\n");
    EXPECT_FALSE(thumbnail(pdf).isNull());

    // A FIFO where the cached picture belongs is replaced by the picture.
    const QString text = m_dir.filePath("notes.txt");
    writeFile(text, "text");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cached(text)).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(cached(text)).constData(), 0600), 0);
    EXPECT_FALSE(thumbnail(text).isNull());
    EXPECT_TRUE(QFileInfo(cached(text)).isFile());

    // A thumbnailer that leaves a FIFO as its output: no picture, nothing left behind, and the
    // next file still gets its own.
    writeFile(m_dir.filePath("fifo"), "");
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
        writeFile(m_dir.filePath(name), "%PDF-1.4\n");
        EXPECT_TRUE(thumbnail(m_dir.filePath(name)).isNull()) << name;
    }
    QFile::remove(m_dir.filePath("fifo"));
    EXPECT_FALSE(thumbnail(m_dir.filePath("a.pdf")).isNull());
    EXPECT_EQ(QDir(m_dir.filePath("cache/thumbnails/normal")).entryList({".pellora-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList());
}

// Requests still queued when their cell or dashboard goes are dropped, not run for nobody.
TEST_F(ShelfThumbnailTest, RequestsWhoseRequesterIsGoneAreNotRun) {
    writeFile(m_dir.filePath("hold"), "");
    // Both threads busy with a thumbnailer that waits.
    std::vector<std::unique_ptr<QObject>> busy;
    int delivered = 0;
    for (const char* name : {"busy 1.pdf", "busy 2.pdf"}) {
        writeFile(m_dir.filePath(name), "%PDF-1.4\n");
        busy.push_back(std::make_unique<QObject>());
        shelf_thumbnail::request(QUrl::fromLocalFile(m_dir.filePath(name)), QSize(68, 60), busy.back().get(),
                                 [&](QImage) { ++delivered; });
    }
    ASSERT_TRUE(waitUntil([&] { return runs().size() == 2; }, 20'000));
    for (int i = 0; i < 8; ++i) {
        const QString pdf = m_dir.filePath(QString("gone %1.pdf").arg(i));
        writeFile(pdf, "%PDF-1.4\n");
        QObject cell;
        shelf_thumbnail::request(QUrl::fromLocalFile(pdf), QSize(68, 60), &cell, [](QImage) { ADD_FAILURE(); });
    }
    QFile::remove(m_dir.filePath("hold"));
    ASSERT_TRUE(waitUntil([&] { return delivered == 2; }, 20'000));
    // One more request, behind the dropped ones, has run once it is answered.
    EXPECT_FALSE(thumbnail(m_dir.filePath("busy 1.pdf")).isNull());
    EXPECT_EQ(runs().size(), 2) << runs().join('\n').toStdString();
}

// A cache folder that is a link: pictures go where it points, and what it points to keeps its mode.
TEST_F(ShelfThumbnailTest, ALinkedCacheFolderKeepsItsTargetsMode) {
    const QString target = m_dir.filePath("shared thumbnails");
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("cache")));
    ASSERT_TRUE(QFile::link(target, m_dir.filePath("cache/thumbnails")));
    const QString pdf = m_dir.filePath("report.pdf");
    writeFile(pdf, "%PDF-1.4\n");
    EXPECT_FALSE(thumbnail(pdf).isNull());
    EXPECT_TRUE(QFileInfo::exists(cached(pdf)));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

}  // namespace
}  // namespace pellora::testing
