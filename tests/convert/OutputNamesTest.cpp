// Output names: the stem, free names, and the reservation that keeps jobs running at once from
// sharing a name and removes what a failed job made, and nothing else.

#include "ConvertFixture.h"

#include "convert/FileConverter.h"
#include "convert/OutputNames.h"

#include "platform/SystemError.h"

#include <QFileInfo>

#include <thread>

namespace pellora::testing {
namespace {

using namespace FileConverter;

using OutputNamesTest = ConvertTest;

TEST(OutputNames, StemDropsTheLastExtensionAndAFurtherTar) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"/a/photos.tar.gz", "photos"}, {"/a/photos.TAR.xz", "photos"}, {"/a/photos.tgz", "photos"},
        {"/a/x.tar", "x"},              {"/a/a.tar.tar", "a"},          {"/a/a.b.c", "a.b"},
        {"/a/README", "README"},        {"/a/report.tar.pdf", "report"}, {"/a/Photos/", "Photos"},
        {"/a/.hidden", ".hidden"}};
    for (const auto& [path, expected] : cases) EXPECT_EQ(stem(path), expected) << path;
}

TEST_F(OutputNamesTest, UniqueCountsUpBeforeTheLastExtension) {
    EXPECT_EQ(unique(path("a.txt")), path("a.txt"));
    write("a.txt");
    EXPECT_EQ(unique(path("a.txt")), path("a 2.txt"));
    write("a 2.txt");
    EXPECT_EQ(unique(path("a.txt")), path("a 3.txt"));
    folder("my.photos");
    EXPECT_EQ(unique(path("my.photos")), path("my 2.photos"));
    write("README");
    EXPECT_EQ(unique(path("README")), path("README 2"));
    write("backup.tar.gz");
    EXPECT_EQ(unique(path("backup.tar.gz")), path("backup.tar 2.gz"));
    // A link to nothing is something: it is never written through.
    QFile::link(path("nowhere"), path("link.pdf"));
    EXPECT_EQ(unique(path("link.pdf")), path("link 2.pdf"));
    EXPECT_EQ(names(), (QStringList{"README", "a 2.txt", "a.txt", "backup.tar.gz", "link.pdf", "my.photos"}))
        << "unique creates nothing";
}

TEST_F(OutputNamesTest, TempFileIsANewNameInTheTemporaryFolder) {
    const QString a = tempFile("/x/notes.tar.gz", "png"), b = tempFile("/x/notes.tar.gz", "png");
    EXPECT_NE(a, b);
    EXPECT_EQ(folderOf(a), temporaryFolder());
    EXPECT_TRUE(fileName(a).endsWith("-notes.tar.png")) << a.toStdString();
    EXPECT_EQ(fileName(a).size(), 36 + QString("-notes.tar.png").size());
    EXPECT_FALSE(QFileInfo::exists(a));

    // Cut to the 255-byte limit of a name, never inside a character.
    const QString longest = tempFile("/x/" + QString::fromUtf8("漢").repeated(84) + ".md", "html");
    EXPECT_LE(QFile::encodeName(fileName(longest)).size(), 255);
    EXPECT_TRUE(fileName(longest).endsWith(QString::fromUtf8("漢漢.html"))) << longest.toStdString();
    EXPECT_EQ(QFile::encodeName(fileName(longest)).size(), 37 + 3 * 71 + 5);
}

TEST_F(OutputNamesTest, ATempFolderIsPrivateAndGoesWithEverythingInIt) {
    QString kept;
    {
        const TempFolder scratch;
        kept = scratch.path();
        EXPECT_EQ(QFileInfo(kept).permissions().toInt() & 0x0077, 0) << "nobody else may enter";
        ASSERT_TRUE(QDir().mkpath(kept + "/deep"));
        QFile inside(kept + "/deep/file.txt");
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(kept));
}

TEST_F(OutputNamesTest, JobsReservingTheSameNameAtOnceGetDifferentNames) {
    write("Archive.zip");  // the user's own
    constexpr int kJobs = 16;
    std::vector<QString> taken(kJobs);
    std::vector<std::unique_ptr<Outputs>> jobs;
    for (int i = 0; i < kJobs; ++i) jobs.push_back(std::make_unique<Outputs>());
    std::vector<std::thread> threads;
    for (int i = 0; i < kJobs; ++i)
        threads.emplace_back([&, i] { taken[i] = jobs[i]->reserveFile(path("Archive.zip")); });
    for (auto& t : threads) t.join();
    const QSet<QString> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), kJobs);
    EXPECT_FALSE(distinct.contains(path("Archive.zip")));
    EXPECT_EQ(names().size(), kJobs + 1);
    for (auto& job : jobs) job->keep();
}

TEST_F(OutputNamesTest, AFailedJobRemovesWhatItMadeAndNothingElse) {
    write("report.pdf", "the user's");
    {
        Outputs job;
        const QString file = job.reserveFile(path("report.pdf"));
        EXPECT_EQ(file, path("report 2.pdf"));
        const QString staged = job.staging(file);
        EXPECT_EQ(folderOf(staged), m_dir.path());
        EXPECT_TRUE(fileName(staged).startsWith('.'));
        EXPECT_TRUE(staged.endsWith(".pdf"));
        EXPECT_FALSE(staged.contains("report")) << "nothing of the name a tool could misread";
        write(fileName(staged), "half written");
        const QString unpacked = job.reserveFolder(path("report"));
        write("report/inside.txt");
        EXPECT_EQ(names().size(), 4);
    }  // no keep(): the job failed
    EXPECT_EQ(names(), QStringList{"report.pdf"});
    QFile mine(path("report.pdf"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "the user's");
}

TEST_F(OutputNamesTest, AKeptJobPlacesItsStagedFileUnderTheReservedName) {
    QString file;
    {
        Outputs job;
        file = job.reserveFile(path("Merged.pdf"));
        const QString staged = job.staging(file);
        write(fileName(staged), "whole");
        job.place(staged, file);
        // From another folder (another file system, possibly): moved in.
        const QString other = job.reserveFile(path("Other.pdf"));
        const TempFolder elsewhere;
        QFile from(elsewhere.path() + "/x.pdf");
        ASSERT_TRUE(from.open(QIODevice::WriteOnly));
        from.write("moved");
        from.close();
        job.place(from.fileName(), other);
        job.keep();
    }
    EXPECT_EQ(names(), (QStringList{"Merged.pdf", "Other.pdf"}));
    QFile merged(file);
    ASSERT_TRUE(merged.open(QIODevice::ReadOnly));
    EXPECT_EQ(merged.readAll(), "whole");
}

TEST_F(OutputNamesTest, AFolderThatCantBeWrittenIsReported) {
    const QString gone = path("gone");
    Outputs job;
    EXPECT_THROW(job.reserveFile(gone + "/a.zip"), platform::SystemError);
    EXPECT_THROW(job.reserveFolder(gone + "/a"), platform::SystemError);
    try {
        reserveWritable(job, gone + "/a.pdf");
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.errorDescription(), "Couldn't write a.pdf");
    }
}

}  // namespace
}  // namespace pellora::testing
