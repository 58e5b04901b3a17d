// The one way the program replaces a file it keeps for the user: whatever was put in the file's
// place (a link to the user's own document, a FIFO, a folder) is kept aside, never written
// through, and a fresh private file takes the place.
#include "platform/OwnFiles.h"
#include "support/SkipOrFail.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

struct stat lstatOf(const QString& path) {
    struct stat st {};
    st.st_mode = 0;
    ::lstat(native(path).constData(), &st);
    return st;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(OwnFilesTest, WhatStandsInTheFilesPlaceIsKeptAsideAndNeverWrittenThrough) {
    struct Case {
        const char* what;
        std::function<void(const QString& path, const QString& dir)> make;
    };
    const Case cases[] = {
        {"a link to the user's document",
         [](const QString& p, const QString& d) {
             writeFile(d + "/thesis.txt", "chapter one");
             ASSERT_TRUE(QFile::link(d + "/thesis.txt", p));
         }},
        {"a link to nothing", [](const QString& p, const QString& d) { ASSERT_TRUE(QFile::link(d + "/nowhere", p)); }},
        {"a FIFO", [](const QString& p, const QString&) { ASSERT_EQ(::mkfifo(native(p).constData(), 0600), 0); }},
        {"a folder",
         [](const QString& p, const QString&) {
             ASSERT_TRUE(QDir().mkpath(p));
             writeFile(p + "/inside", "kept");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.path() + "/defaults.json";
        c.make(path, dir.path());
        // The first free names are taken already, one of them by a folder.
        ASSERT_TRUE(QDir().mkpath(path + ".bad"));
        writeFile(path + ".bad-2", "an older one");
        const struct stat before = lstatOf(path);

        ASSERT_EQ(own_files::replace(path, "{\"setupGuideShown\": true}"), std::nullopt);

        const struct stat now = lstatOf(path);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_EQ(now.st_mode & 07777, 0600u);
        EXPECT_EQ(contents(path), "{\"setupGuideShown\": true}");
        // The very thing that stood there, under the next free name; nothing else touched.
        EXPECT_EQ(lstatOf(path + ".bad-3").st_ino, before.st_ino);
        EXPECT_EQ(lstatOf(path + ".bad-3").st_mode, before.st_mode);
        EXPECT_TRUE(QFileInfo(path + ".bad").isDir());
        EXPECT_EQ(contents(path + ".bad-2"), "an older one");
        if (QFileInfo::exists(dir.path() + "/thesis.txt")) EXPECT_EQ(contents(dir.path() + "/thesis.txt"), "chapter one");
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/nowhere"));
        // No scratch file left beside it.
        EXPECT_TRUE(QDir(dir.path()).entryList({".pellora-*"}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty());
    }
}

TEST(OwnFilesTest, ARegularFileIsReplacedWholeAndPrivate) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/memory.json";
    writeFile(path, "old");
    ASSERT_EQ(::chmod(native(path).constData(), 0644), 0);
    const ino_t old = lstatOf(path).st_ino;
    ASSERT_EQ(own_files::replace(path, "new"), std::nullopt);
    EXPECT_EQ(contents(path), "new");
    EXPECT_NE(lstatOf(path).st_ino, old);  // a new file renamed into place, not the old one rewritten
    EXPECT_EQ(lstatOf(path).st_mode & 07777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"memory.json"}));
}

TEST(OwnFilesTest, OnAFullDiskTheFileStaysAsItWasAndTheReasonSaysSo) {
    const testing::SmallDisk disk(256 * 1024);
    if (!disk.mounted()) SKIP_OR_FAIL_UNDER_CI() << "can't mount a small file system here";
    const QString path = disk.path() + "/memory.json";
    writeFile(path, "old");
    disk.fill();
    EXPECT_EQ(own_files::replace(path, QByteArray(64 * 1024, 'n')), QStringLiteral("the disk is full"));
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"filler", "memory.json"}));
    EXPECT_EQ(own_files::errorText(EDQUOT), "the disk is full");
}

// What a kill mid-write leaves is removed at the next start: only the scratch files replace()
// makes, only regular ones, never through a link, and nothing of anybody else's.
TEST(OwnFilesTest, LeftoverScratchFilesAreRemovedAndNothingElse) {
    QTemporaryDir dir, outside;
    const QString top = dir.path() + "/Pellora";
    ASSERT_TRUE(QDir().mkpath(top + "/Notes/deeper"));
    ASSERT_TRUE(QDir().mkpath(outside.path() + "/linked"));
    const QStringList stale = {top + "/.pellora-1a2b3c4d5e6f7089.tmp", top + "/.pellora-0.tmp",
                               top + "/Notes/.pellora-ffee.tmp"};
    for (const QString& path : stale) writeFile(path, "half a save");
    // Kept: other names, what is no regular file, what lies past a link or too deep.
    const QStringList kept = {top + "/defaults.json", top + "/.pellora-XYZ.tmp", top + "/pellora-1a.tmp",
                              top + "/.pellora-1a.tmp.bak", top + "/.pellora-.tmp", top + "/.pellora-12345678901234567.tmp",
                              top + "/.other-1a.tmp", top + "/Notes/deeper/.pellora-1a.tmp",
                              outside.path() + "/.pellora-2b.tmp", outside.path() + "/linked/.pellora-3c.tmp"};
    for (const QString& path : kept) writeFile(path, "keep");
    ASSERT_EQ(::symlink(native(outside.path() + "/.pellora-2b.tmp").constData(), native(top + "/.pellora-2b.tmp").constData()), 0);
    ASSERT_EQ(::symlink(native(outside.path() + "/linked").constData(), native(top + "/linked").constData()), 0);
    ASSERT_EQ(::mkfifo(native(top + "/.pellora-4d.tmp").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(top + "/.pellora-5e.tmp"));

    EXPECT_EQ(own_files::removeLeftovers(top, 1), 3);
    for (const QString& path : stale) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept) EXPECT_EQ(contents(path), "keep") << path.toStdString();
    EXPECT_TRUE(S_ISLNK(lstatOf(top + "/.pellora-2b.tmp").st_mode));
    EXPECT_TRUE(S_ISFIFO(lstatOf(top + "/.pellora-4d.tmp").st_mode));
    EXPECT_TRUE(S_ISDIR(lstatOf(top + "/.pellora-5e.tmp").st_mode));

    // A folder that is itself a link is not entered.
    const QString link = dir.path() + "/PelloraLink";
    ASSERT_EQ(::symlink(native(outside.path() + "/linked").constData(), native(link).constData()), 0);
    EXPECT_EQ(own_files::removeLeftovers(link), 0);
    EXPECT_EQ(contents(outside.path() + "/linked/.pellora-3c.tmp"), "keep");
}

}  // namespace
}  // namespace pellora::platform
