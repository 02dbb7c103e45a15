#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>

#include "platform/core/stop_signals.h"

namespace {

// Runs the event loop until `count` reaches `want` or a second passes.
bool waitFor(const int& count, int want) {
    QDeadlineTimer deadline(1000);
    while (count < want && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return count >= want;
}

TEST(StopSignals, EachSignalRunsTheCallbackOnTheEventLoop) {
    int calls = 0;
    ASSERT_TRUE(plat::InstallStopSignals([&calls] { ++calls; }));
    ::raise(SIGTERM);
    // The handler only queues the request: nothing runs before the loop.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(waitFor(calls, 1));
    ::raise(SIGINT);
    ASSERT_TRUE(waitFor(calls, 2));
    plat::RemoveStopSignals();
}

TEST(StopSignals, ReinstallAfterRemoveTakesTheNewCallback) {
    int first = 0, second = 0;
    ASSERT_TRUE(plat::InstallStopSignals([&first] { ++first; }));
    plat::RemoveStopSignals();
    ASSERT_TRUE(plat::InstallStopSignals([&second] { ++second; }));
    ::raise(SIGTERM);
    ASSERT_TRUE(waitFor(second, 1));
    EXPECT_EQ(first, 0);
    plat::RemoveStopSignals();
    struct sigaction sa {};
    sigaction(SIGTERM, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

}  // namespace
