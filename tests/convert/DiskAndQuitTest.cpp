// Conversions and the disk they write to, and the quit: a conversion stops before it would leave
// its disk without room, a full disk is named as such (never by a hidden staging path), and the
// quit ends running tools with their groups and removes what the jobs reserved and staged.

#include "MediaFixture.h"

#include "convert/Archives.h"
#include "convert/Dispatcher.h"
#include "convert/DiskRoom.h"
#include "convert/MediaConverters.h"
#include "convert/OutputNames.h"
#include "convert/RunningTools.h"
#include "convert/ToolRunner.h"

#include "support/Processes.h"
#include "support/SkipOrFail.h"
#include "support/SmallDisk.h"
#include "support/TestPlatform.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <memory>
#include <optional>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/mount.h>

namespace pellora::testing {
namespace {

using FileConverter::Failure;
using FileConverter::Format;

constexpr qint64 kDisk = 48 << 20;  // its safety margin is 16 MiB

// A disk of 48 MiB for the conversions to write to: a real small file system where one can be
// mounted, else a folder whose free space is read as 48 MiB less what it holds.
class DiskTest : public ConvertTest {
protected:
    void SetUp() override {
        m_disk = std::make_unique<SmallDisk>(kDisk);
        if (m_disk->mounted()) {
            m_folder = m_disk->path();
            return;
        }
        m_folder = folder("disk");
        FileConverter::setDiskSpaceReading([folder = m_folder](const QString& asked) -> std::optional<FileConverter::DiskSpace> {
            if (asked != folder) return std::nullopt;
            qint64 used = 0;
            for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System); it.hasNext();) used += it.nextFileInfo().size();
            return FileConverter::DiskSpace{kDisk - used, kDisk};
        });
    }
    void TearDown() override { FileConverter::setDiskSpaceReading(nullptr); }

    QString onDisk(const QString& name) const { return m_folder + "/" + name; }
    QStringList onDiskNames() const { return names(m_folder); }
    // The message the tool's run ends with, as a job with a reserved output and its staging file
    // runs it; the staging path is the tool's last argument.
    QString runForOutput(const QString& tool, const QString& output) const {
        FileConverter::Outputs outputs;
        const QString reserved = outputs.reserveFile(output);
        const QString staged = outputs.staging(reserved);
        try {
            FileConverter::sync::run(tool, {staged});
        } catch (const Failure& failure) {
            return failure.errorDescription();
        }
        return {};
    }

    std::unique_ptr<SmallDisk> m_disk;
    QString m_folder;
};

// A 329 KB CSV whose every record becomes 20,000 JSON members asks for gigabytes: the conversion
// stops with a sentence that says why, and nothing of it is left.
TEST_F(DiskTest, AConversionStopsBeforeItWouldLeaveTheDiskWithoutRoom) {
    QByteArray csv;
    for (int i = 0; i < 20000; ++i) csv += (i ? ",c" : "c") + QByteArray::number(i);
    csv += '\n' + QByteArray("x\n").repeated(50000);
    const QString source = write("data.csv", csv);
    ASSERT_TRUE(QFile::copy(source, onDisk("data.csv")));

    const QString failure = failureOf([&] { FileConverter::sync::convert(onDisk("data.csv"), Format{"json", "json", "JSON", std::nullopt}); });
    EXPECT_EQ(failure, "There isn't enough free space on the disk for data.json.");
    EXPECT_EQ(onDiskNames(), QStringList({"data.csv"}));
    // And once the disk is that low, a conversion doesn't start.
    QFile filler(onDisk("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    filler.write(QByteArray(FileConverter::diskSpace(m_folder)->available - (10 << 20), 'f'));
    filler.close();
    EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(onDisk("data.csv"), Format{"tsv", "tsv", "TSV", std::nullopt}); }),
              "There isn't enough free space on the disk for data.tsv.");
    EXPECT_EQ(onDiskNames(), QStringList({"data.csv", "filler"}));
}

// A tool that keeps writing is ended once its disk is down to the margin, not when it is full.
TEST_F(DiskTest, AToolStillWritingIsEndedBeforeTheDiskFills) {
    const QString writer = tool("writer", R"(while head -c 1048576 /dev/zero >> "$1"; do sleep 0.1; done; exit 1)");
    EXPECT_EQ(runForOutput(writer, onDisk("clip.webm")), "There isn't enough free space on the disk for clip.webm.");
    EXPECT_EQ(onDiskNames(), QStringList());
    EXPECT_GE(FileConverter::diskSpace(m_folder)->available, kDisk - (1 << 20));
}

// What a real full disk makes of a tool's failure: the disk is named, and neither the system's
// words for it nor the hidden staging path are.
TEST_F(DiskTest, AFullDiskIsNamedAndTheStagingPathNever) {
    const QString failing = tool("failing", R"(echo "could not open $1: permission denied" >&2; exit 1)");
    EXPECT_EQ(runForOutput(failing, onDisk("clip.webm")), "could not open clip.webm: permission denied");
    // A quota is as full as a disk gets for its user.
    const QString overQuota = tool("over-quota", "echo \"$1: " + QByteArray(std::strerror(EDQUOT)) + "\" >&2; exit 1");
    EXPECT_EQ(runForOutput(overQuota, onDisk("clip.webm")), "Couldn't write clip.webm: the disk is full.");
    if (!m_disk->mounted()) SKIP_OR_FAIL_UNDER_CI() << "a full disk needs a small file system of its own";
    // All at once, so that the disk is full before the watch on it would have stopped the tool.
    const QString filling = tool("filling", R"(head -c 64M /dev/zero > "$1")");
    EXPECT_EQ(runForOutput(filling, onDisk("clip.webm")), "Couldn't write clip.webm: the disk is full.");
    EXPECT_EQ(onDiskNames(), QStringList());
    ASSERT_TRUE(QFile::copy(write("data.csv", "a,b\n1,2\n"), onDisk("data.csv")));
    m_disk->fill();
    EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(onDisk("data.csv"), Format{"json", "json", "JSON", std::nullopt}); }),
              "Couldn't write data.json: the disk is full.");
    EXPECT_EQ(onDiskNames(), QStringList({"data.csv", "filler"}));
}

// zip writes its archive into a temporary file of its own beside the output ("ziXXXXXX") and
// renames it at the end. Ended for want of room while it writes (8 GiB of zeros to compress into
// some 8 MiB, on a disk 2 MiB above the margin), it leaves neither that file nor anything else.
TEST_F(DiskTest, AZipEndedForWantOfRoomLeavesNoTemporaryFileOfItsOwn) {
    if (!m_disk->mounted()) SKIP_OR_FAIL_UNDER_CI() << "a full disk needs a small file system of its own";
    QFile zeros(onDisk("zeros.bin"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    ASSERT_TRUE(zeros.resize(qint64(8) << 30));  // sparse: it takes no room
    zeros.close();
    QFile filler(onDisk("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    filler.write(QByteArray(m_disk->available() - FileConverter::safetyMargin(kDisk) - (2 << 20), 'f'));
    filler.close();

    EXPECT_EQ(failureOf([&] { FileConverter::sync::zip({onDisk("zeros.bin")}); }),
              "There isn't enough free space on the disk for zeros.bin.zip.");
    EXPECT_EQ(onDiskNames(), QStringList({"filler", "zeros.bin"}));
}

// The picture routes, ImageMagick's and the app's own: a 9 MB picture written with 20 MB free
// stops at the margin, and a full disk, a read-only folder and a picture that isn't one are each
// said in this system's words.
TEST_F(DiskTest, PictureRoutesKeepTheMarginAndSayWhatWentWrong) {
    // A large picture of one colour: small to read, 9 MB as an uncompressed BMP.
    runTool("/usr/bin/convert", {"-size", "1500x2000", "xc:red", onDisk("photo.pcx")});  // only ImageMagick reads it
    QImage red(1500, 2000, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(onDisk("photo.png")));
    const Format bmp{"bmp", "bmp", "BMP", std::nullopt};
    {
        QFile filler(onDisk("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(FileConverter::diskSpace(m_folder)->available - 20'000'000, 'f'));
    }
    for (const char* source : {"photo.pcx", "photo.png"}) {
        EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(onDisk(source), bmp); }),
                  "There isn't enough free space on the disk for photo.bmp.") << source;
        EXPECT_EQ(onDiskNames(), (QStringList{"filler", "photo.pcx", "photo.png"}));
    }
    QFile::remove(onDisk("filler"));

    // Bytes that aren't the picture their name says, to a format only ImageMagick writes.
    ASSERT_TRUE(QFile::copy(write("bad.png", "not a picture"), onDisk("bad.png")));
    EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(onDisk("bad.png"), {"gif", "gif", "GIF", std::nullopt}); }),
              "Couldn't read bad.png");
    QFile::remove(onDisk("bad.png"));

    if (m_disk->mounted()) {
        m_disk->fill();
        EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(onDisk("photo.pcx"), bmp); }),
                  "Couldn't write photo.bmp: the disk is full.");
        QFile::remove(onDisk("filler"));
        // Root writes into any folder: the disk itself is made read-only.
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    } else {
        ASSERT_TRUE(QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    for (const char* source : {"photo.pcx", "photo.png"}) {
        EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(onDisk(source), bmp); }),
                  "Couldn't write photo.bmp: the folder is read-only.") << source;
    }
    EXPECT_EQ(onDiskNames(), (QStringList{"photo.pcx", "photo.png"}));
    if (!m_disk->mounted()) QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The quit during a video conversion: FFmpeg (in a session of its own) ends at once, and neither
// the reserved name nor the staging file is left beside the source.
TEST_F(ConvertTest, QuittingEndsARunningConversionAndRemovesWhatItReserved) {
    const QString source = path("clip.mp4");
    makeMedia(source, testClip("320x240", 30, {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
    auto converting = FileConverter::ffmpegVideo(source, Format{"webm", "webm", "WebM", std::nullopt});
    // FFmpeg is writing its staging file.
    QString staging;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& name : names())
            if (name.startsWith('.') && name.endsWith(".webm")) staging = path(name);
        return !staging.isEmpty() && !processesNaming(staging).isEmpty();
    }, 60'000)) << names().join(", ").toStdString();
    const QList<qint64> ffmpeg = processesNaming(staging);

    EXPECT_TRUE(FileConverter::stopAll(std::chrono::seconds(20)));
    EXPECT_TRUE(converting.isFinished());
    EXPECT_THROW(converting.result(), Failure);
    EXPECT_EQ(names(), QStringList({"clip.mp4"}));
    EXPECT_TRUE(waitUntil([&] { return processesNaming(staging).isEmpty(); }, 5000)) << ffmpeg.size() << " still run";
    // Nothing starts while the quit goes on.
    EXPECT_EQ(failureOf([&] { FileConverter::ffmpegVideo(source, Format{"mkv", "mkv", "MKV", std::nullopt}).waitForFinished(); }),
              "Pellora is quitting.");
    EXPECT_EQ(names(), QStringList({"clip.mp4"}));
    FileConverter::resumeAfterStop();
}

}  // namespace
}  // namespace pellora::testing
