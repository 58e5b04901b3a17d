// The main of every test executable: a Qt application object for event loops, timers and the
// network, then the tests.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
