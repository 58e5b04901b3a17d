// Archives: unpacking and re-packing with bsdtar, hostile entries, and compressing the selection
// with zip.

#include "ConvertFixture.h"

#include "convert/Archives.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace pellora::testing {
namespace {

using FileConverter::Failure;
using FileConverter::Format;

Format route(const QString& id) { return Format{id, id == "extract" ? QString("") : id, id.toUpper(), std::nullopt}; }

// The entries of an archive as bsdtar lists them, sorted.
QStringList entries(const QString& archive) {
    QProcess tar;
    tar.start("/usr/bin/bsdtar", {"-tf", archive});
    tar.waitForFinished();
    QStringList list = QString::fromUtf8(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    list.sort();
    return list;
}

QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A tar archive written by hand, so that it can hold entries no tool would write.
QByteArray tarOf(const std::vector<std::pair<QByteArray, QByteArray>>& files) {
    QByteArray out;
    for (const auto& [name, data] : files) {
        QByteArray header(512, '\0');
        const auto put = [&header](int at, const QByteArray& value) { header.replace(at, value.size(), value); };
        put(0, name.left(100));
        put(100, "0000644");
        put(108, "0000000");
        put(116, "0000000");
        put(124, QByteArray::number(data.size(), 8).rightJustified(11, '0'));
        put(136, "00000000000");
        put(148, "        ");
        put(156, "0");
        put(257, QByteArray("ustar\0", 6));
        put(263, "00");
        unsigned sum = 0;
        for (char c : header) sum += static_cast<unsigned char>(c);
        put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
        out += header + data + QByteArray((512 - data.size() % 512) % 512, '\0');
    }
    return out + QByteArray(1024, '\0');
}

// One entry's bytes, as bsdtar reads them out of the archive.
QByteArray unzipped(const QString& archive, const QString& entry) {
    QProcess tar;
    tar.start("/usr/bin/bsdtar", {"-xOf", archive, "--", entry});
    tar.waitForFinished();
    return tar.readAllStandardOutput();
}

class ArchivesTest : public ConvertTest {
protected:
    // A folder of two files packed as `name` in the format of `id`.
    QString packed(const QString& name, const QString& id) {
        const QString contents = folder("contents");
        write("contents/notes.txt", "hello");
        write("contents/sub/deep.txt", "deep");
        const QString archive = path(name);
        FileConverter::pack(contents, archive, id);
        return archive;
    }

    QString failureOf(const QFuture<QString>& job) {
        try {
            QFuture<QString>(job).waitForFinished();
        } catch (const Failure& failure) {
            return failure.errorDescription();
        }
        return {};
    }
};

TEST_F(ArchivesTest, ExtractMakesAFolderNamedByTheStem) {
    for (const char* id : {"zip", "7z", "tar.gz"}) {
        // A name that a tool could take for an option, with spaces.
        const QString archive = packed("-v my backup." + QString(id), id);
        const QString first = FileConverter::archive(archive, route("extract")).result();
        const QString second = FileConverter::archive(archive, route("extract")).result();
        EXPECT_EQ(first, path("-v my backup")) << id;
        EXPECT_EQ(second, path("-v my backup 2")) << id;
        EXPECT_EQ(contentsOf(first + "/notes.txt"), "hello") << id;
        EXPECT_EQ(contentsOf(second + "/sub/deep.txt"), "deep") << id;
        QDir(path("")).removeRecursively();
        QDir().mkpath(m_dir.path());
    }
}

TEST_F(ArchivesTest, ANameThatIsAllExtensionUnpacksInsideItsOwnFolder) {
    folder("in");
    const QString archive = packed("in/.tar.gz", "tar.gz");
    EXPECT_EQ(FileConverter::archive(archive, route("extract")).result(), path("in/Archive"));
    EXPECT_EQ(contentsOf(path("in/Archive/notes.txt")), "hello");
    EXPECT_EQ(FileConverter::archive(archive, route("zip")).result(), path("in/Archive.zip"));
    EXPECT_EQ(names(path("in")), (QStringList{".tar.gz", "Archive", "Archive.zip"}));
    EXPECT_EQ(names(), (QStringList{"contents", "in"})) << "nothing beside the archive's folder";
}

TEST_F(ArchivesTest, RepackingWritesTheFormatBesideTheSource) {
    const QString zip = packed("photos.zip", "zip");
    const std::vector<std::pair<const char*, const char*>> cases{
        {"7z", "photos.7z"}, {"tar.gz", "photos.tar.gz"}, {"tar.xz", "photos.tar.xz"}, {"tar", "photos.tar"},
        {"zip", "photos 2.zip"}};
    for (const auto& [id, name] : cases) {
        const QString output = FileConverter::archive(zip, route(id)).result();
        EXPECT_EQ(output, path(name));
        EXPECT_EQ(entries(output), (QStringList{"./", "./notes.txt", "./sub/", "./sub/deep.txt"})) << id;
    }
    // The free name goes before the last extension.
    EXPECT_EQ(FileConverter::archive(path("photos.tar.gz"), route("tar.gz")).result(), path("photos.tar 2.gz"));
    EXPECT_EQ(names().filter(QRegularExpression("^\\.")), QStringList()) << "no staging file is left";
}

TEST_F(ArchivesTest, AnArchiveTarCantReadLeavesNothingBehind) {
    const QString bad = write("bad.zip", "this is no archive");
    for (const char* id : {"extract", "7z"}) {
        const QString message = failureOf(FileConverter::archive(bad, route(id)));
        EXPECT_FALSE(message.isEmpty()) << id;
        EXPECT_NE(message, "bsdtar failed") << "the message is what tar said";
        EXPECT_EQ(names(), QStringList{"bad.zip"}) << id;
    }
}

TEST_F(ArchivesTest, HostileEntriesExtractNothingOutsideTheFolder) {
    const QString outside = path("outside/abs.txt");
    const QString archive = write("drop/evil.tar", tarOf({{"inside.txt", "fine"},
                                                          {"../escaped.txt", "escaped"},
                                                          {"../../escaped.txt", "escaped"},
                                                          {outside.toUtf8(), "absolute"}}));
    ASSERT_EQ(entries(archive).size(), 4) << "a well-formed archive whose entries are the danger";
    for (const char* id : {"extract", "zip"}) {
        try {
            const QString made = FileConverter::archive(archive, route(id)).result();
            EXPECT_TRUE(made.startsWith(path("drop/evil"))) << made.toStdString();
        } catch (const Failure&) {
            EXPECT_EQ(names(path("drop")), QStringList{"evil.tar"}) << "a failed job leaves nothing";
        }
        EXPECT_FALSE(QFileInfo::exists(path("drop/escaped.txt"))) << id;
        EXPECT_FALSE(QFileInfo::exists(path("escaped.txt"))) << id;
        EXPECT_FALSE(QFileInfo::exists(outside)) << id;
    }
}

TEST_F(ArchivesTest, ZipOfOneItemCarriesTheItemItself) {
    const QString report = write("Report.pdf", "pdf");
    EXPECT_EQ(FileConverter::zip({report}).result(), path("Report.pdf.zip"));
    EXPECT_EQ(FileConverter::zip({report}).result(), path("Report.pdf 2.zip"));
    EXPECT_EQ(entries(path("Report.pdf.zip")), QStringList{"Report.pdf"});

    write("Photos/a.jpg");
    EXPECT_EQ(FileConverter::zip({path("Photos")}).result(), path("Photos.zip"));
    EXPECT_EQ(entries(path("Photos.zip")), (QStringList{"Photos/", "Photos/a.jpg"}));
}

TEST_F(ArchivesTest, ItemsNamedLikeStandardInputAreZippedWithWhatTheyHold) {
    const QString dash = write("one/-", "dash file");
    EXPECT_EQ(FileConverter::zip({dash}).result(), path("one/-.zip"));
    EXPECT_EQ(entries(path("one/-.zip")), QStringList{"-"});
    EXPECT_EQ(unzipped(path("one/-.zip"), "-"), "dash file");

    write("two/-/inside.txt", "in the folder");
    EXPECT_EQ(FileConverter::zip({path("two/-")}).result(), path("two/-.zip"));
    EXPECT_EQ(entries(path("two/-.zip")), (QStringList{"-/", "-/inside.txt"}));
    EXPECT_EQ(unzipped(path("two/-.zip"), "-/inside.txt"), "in the folder");

    const QString other = write("three/-", "first"), plain = write("three/b.txt", "second");
    EXPECT_EQ(FileConverter::zip({other, plain}).result(), path("three/Archive.zip"));
    EXPECT_EQ(unzipped(path("three/Archive.zip"), "-"), "first");
}

TEST_F(ArchivesTest, ZipOfSeveralItemsNamesThemFromTheirDeepestCommonFolder) {
    const QString dash = write("sel/-v notes.txt"), spaced = write("sel/my file.txt"), sub = folder("sel/-r");
    write("sel/-r/inner.txt");
    EXPECT_EQ(FileConverter::zip({dash, spaced, sub}).result(), path("sel/Archive.zip"));
    EXPECT_EQ(entries(path("sel/Archive.zip")), (QStringList{"-r/", "-r/inner.txt", "-v notes.txt", "my file.txt"}));
    EXPECT_EQ(FileConverter::zip({dash, spaced}).result(), path("sel/Archive 2.zip"));

    // Items from different folders keep their paths below the folder they share.
    const QString x = write("m/a/x.txt"), y = write("m/b/c/y.txt");
    EXPECT_EQ(FileConverter::zip({x, y}).result(), path("m/a/Archive.zip"));
    EXPECT_EQ(entries(path("m/a/Archive.zip")), (QStringList{"a/x.txt", "b/c/y.txt"}));
}

TEST_F(ArchivesTest, ZipFailuresLeaveNothingBehind) {
    EXPECT_EQ(failureOf(FileConverter::zip({})), "Nothing to compress");
    const QString here = write("here.txt");
    const QString message = failureOf(FileConverter::zip({here, path("gone.txt")}));
    EXPECT_TRUE(message.contains("gone.txt")) << message.toStdString();
    EXPECT_EQ(names(), QStringList{"here.txt"});
}

TEST_F(ArchivesTest, TwoZipsOfTheSameFileAtOnceEndWithTwoArchives) {
    const QString report = write("Report.pdf", QByteArray(2 << 20, 'r'));
    QFuture<QString> a = FileConverter::zip({report}), b = FileConverter::zip({report});
    const QSet<QString> made{a.result(), b.result()};
    EXPECT_EQ(made, (QSet<QString>{path("Report.pdf.zip"), path("Report.pdf 2.zip")}));
    for (const QString& zip : made) EXPECT_EQ(entries(zip), QStringList{"Report.pdf"});
}

}  // namespace
}  // namespace pellora::testing
