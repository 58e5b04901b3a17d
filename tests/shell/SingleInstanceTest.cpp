// One Pellora per user: the lock in the private runtime folder and the hand-over to the holder.
#include "app/SingleInstance.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

// The process at its descriptor limit: a lowered soft limit, every free descriptor taken. Gives
// everything back when it goes.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        int highest = 0;
        for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            highest = std::max(highest, name.toInt());
        rlimit lowered = m_limit;
        lowered.rlim_cur = rlim_t(highest) + 16;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) m_taken.push_back(fd);
        m_exhausted = errno == EMFILE;
    }
    ~DescriptorsUsedUp() {
        for (int fd : m_taken) ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    bool exhausted() const { return m_exhausted && !m_taken.empty(); }
    // Another start asking, on the one descriptor given back for it; the last free one is gone
    // again once it is connected.
    void ask(const QString& socketPath) {
        ::close(m_taken.back());
        m_taken.pop_back();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        m_taken.push_back(fd);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::write(fd, "present\n", 8), 8);
    }

private:
    rlimit m_limit{};
    std::vector<int> m_taken;
    bool m_exhausted = false;
};

TEST(SingleInstanceTest, StartsAreAnsweredAgainAfterTheDescriptorsRanOut) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });
    {
        DescriptorsUsedUp limit;
        ASSERT_TRUE(limit.exhausted());
        limit.ask(folder.filePath("pellora.instance"));
        // The listener sees the caller while nothing is left to accept it with.
        testing::waitUntil([] { return false; }, 300);
        EXPECT_EQ(activations, 0);
    }
    // The one that asked meanwhile is answered, and so is a later start.
    EXPECT_TRUE(testing::waitUntil([&] { return activations == 1; }));
    SingleInstance second(folder.path());
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(second.handOver());
    EXPECT_TRUE(testing::waitUntil([&] { return activations == 2; }));
}

// A caller that sends an endless line: dropped once it has sent a few kilobytes, never held, and
// later starts are still answered.
TEST(SingleInstanceTest, ACallerThatNeverEndsItsLineIsDropped) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(folder.filePath("pellora.instance"));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const QByteArray chunk(64 * 1024, 'a');
    qint64 sent = 0;
    bool dropped = false;
    while (!dropped && sent < (qint64(64) << 20)) {
        const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
        if (n > 0) sent += n;
        else if (errno == EAGAIN) testing::waitUntil([] { return false; }, 5);  // the server reads
        else dropped = errno == EPIPE || errno == ECONNRESET;
    }
    ::close(fd);
    EXPECT_TRUE(dropped) << sent << " bytes taken";
    EXPECT_LT(sent, qint64(4) << 20);
    EXPECT_EQ(activations, 0);

    SingleInstance second(folder.path());
    EXPECT_TRUE(second.handOver());
    EXPECT_TRUE(testing::waitUntil([&] { return activations == 1; }));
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
