// One Pellora per user: the lock in the private runtime folder and the hand-over to the holder.
#include "app/SingleInstance.h"
#include "support/TestPlatform.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(SingleInstanceTest, ALaterStartFindsTheLockTakenAndHandsOver) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });

    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(second.handOver());
    EXPECT_TRUE(testing::waitUntil([&] { return activations == 1; }));
}

TEST(SingleInstanceTest, TheLockIsTheUsersAlone) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    EXPECT_EQ(QFile::permissions(folder.filePath("pellora.lock")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST(SingleInstanceTest, NobodyToHandOverToWhenTheHolderIsGone) {
    QTemporaryDir folder;
    {
        SingleInstance gone(folder.path());
        ASSERT_TRUE(gone.claim());
    }
    SingleInstance next(folder.path());
    EXPECT_FALSE(next.handOver());
    EXPECT_TRUE(next.claim());  // the lock was given back
}

}  // namespace
}  // namespace pellora
