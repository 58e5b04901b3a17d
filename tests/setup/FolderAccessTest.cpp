// Folder access on a home folder of the test's own: a folder counts as allowed exactly when it
// can be listed, the XDG user folders stand in for the home's own, and a request reads all three
// and completes once on the main thread.
#include "core/MainThread.h"
#include "setup/FolderAccess.h"
#include "SetupFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Root reads every folder whatever its mode, through two capabilities; this thread does without
// them for the scope (the rest of the process keeps them), so that a folder of mode 0 is unreadable
// whoever runs the test.
class WithoutReadOverride {
public:
    WithoutReadOverride() {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutReadOverride() {
        if (m_changed) ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutReadOverride(const WithoutReadOverride&) = delete;
    WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

TEST_F(FolderAccessTest, AFolderTheUserMayNotReadIsNotAllowed) {
    makeFolder("Documents");
    const QByteArray path = QFile::encodeName(home + "/Documents");
    ASSERT_EQ(::chmod(path.constData(), 0), 0);
    {
        WithoutReadOverride asAnyUser;
        EXPECT_FALSE(FolderAccess::allowed("Documents"));
        ASSERT_EQ(::chmod(path.constData(), 0700), 0);
        EXPECT_TRUE(FolderAccess::allowed("Documents")) << "allowed on the first call after the change";
    }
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
