// Folder access on a home folder of the test's own: a folder counts as allowed exactly when it
// can be listed, the XDG user folders stand in for the home's own, and a request reads all three
// and completes once on the main thread.
#include "core/MainThread.h"
#include "preferences/FolderAccess.h"
#include "SetupFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pellora {
namespace {

class FolderAccessTest : public testing::SetupTest {};

TEST_F(FolderAccessTest, AFolderIsAllowedWhenItCanBeListed) {
    makeFolder("Desktop");
    QFile file(home + "/Downloads");  // a file where the folder should be
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(FolderAccess::names(), QStringList({"Desktop", "Documents", "Downloads"}));
    EXPECT_TRUE(FolderAccess::allowed("Desktop"));
    EXPECT_FALSE(FolderAccess::allowed("Documents")) << "missing";
    EXPECT_FALSE(FolderAccess::allowed("Downloads")) << "not a folder";

    // No answer is kept: the folder made now is allowed on the next call.
    makeFolder("Documents");
    EXPECT_TRUE(FolderAccess::allowed("Documents"));
}

TEST_F(FolderAccessTest, AFolderTheUserMayNotReadIsNotAllowed) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder whatever its mode, so none is unreadable here";
    makeFolder("Documents");
    const QByteArray path = QFile::encodeName(home + "/Documents");
    ASSERT_EQ(::chmod(path.constData(), 0), 0);
    EXPECT_FALSE(FolderAccess::allowed("Documents"));
    ASSERT_EQ(::chmod(path.constData(), 0700), 0);
    EXPECT_TRUE(FolderAccess::allowed("Documents"));
}

TEST_F(FolderAccessTest, TheXdgUserFoldersStandInForTheHomesOwn) {
    QDir().mkpath(home + "/.config");
    QFile dirs(home + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    dirs.close();
    makeFolder("Papers");
    makeFolder("Downloads");
    EXPECT_EQ(FolderAccess::path("Desktop"), home + "/Desktop");
    EXPECT_EQ(FolderAccess::path("Documents"), home + "/Papers");
    EXPECT_EQ(FolderAccess::path("Downloads"), home + "/Incoming");
    EXPECT_TRUE(FolderAccess::allowed("Documents"));
    EXPECT_FALSE(FolderAccess::allowed("Downloads")) << "the configured folder is missing, whatever the home holds";
}

TEST_F(FolderAccessTest, EachRequestCompletesOnceOnTheMainThreadWhateverItFinds) {
    makeFolder("Desktop");  // the others are missing
    int first = 0, second = 0;
    bool onMain = true;
    FolderAccess::request([&] {
        ++first;
        onMain = onMain && main_thread::isCurrent();
    });
    FolderAccess::request([&] {
        ++second;
        onMain = onMain && main_thread::isCurrent();
    });
    ASSERT_TRUE(testing::waitUntil([&] { return first && second; }));
    settle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace pellora
