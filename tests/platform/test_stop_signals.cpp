#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <string>
#include <vector>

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
    // Removed before any request: the default dispositions are back.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction sa {};
        sigaction(s, nullptr, &sa);
        EXPECT_EQ(sa.sa_handler, SIG_DFL) << s;
    }
    ASSERT_TRUE(plat::InstallStopSignals([&second] { ++second; }));
    ::raise(SIGTERM);
    ASSERT_TRUE(waitFor(second, 1));
    EXPECT_EQ(first, 0);
    plat::RemoveStopSignals();
    // Removed by a process asked to end: a further request does not kill it
    // while it ends.
    EXPECT_FALSE(plat::TerminationRequested());
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction sa {};
        sigaction(s, nullptr, &sa);
        EXPECT_EQ(sa.sa_handler, SIG_IGN) << s;
        std::signal(s, SIG_DFL);
    }
}

// The flag is set by the signal itself, before any event loop runs; each
// request counts, and the watches run newest first, before the callback.
TEST(StopSignals, TheFlagCountsEachRequestAndTheWatchesRunFirst) {
    std::vector<std::string> order;
    ASSERT_TRUE(plat::InstallStopSignals([&order] { order.push_back("stop"); }));
    EXPECT_FALSE(plat::TerminationRequested());
    {
        plat::TerminationWatch outer([&order] { order.push_back("outer"); });
        plat::TerminationWatch inner([&order] { order.push_back("inner"); });
        ::raise(SIGHUP);
        EXPECT_TRUE(plat::TerminationRequested());
        EXPECT_EQ(plat::TerminationCount(), 1);
        QDeadlineTimer deadline(1000);
        while (order.size() < 3 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer", "stop"}));
    }
    ::raise(SIGINT);
    EXPECT_EQ(plat::TerminationCount(), 2);
    QDeadlineTimer deadline(1000);
    while (order.size() < 4 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(order.back(), "stop");
    EXPECT_EQ(order.size(), 4u);
    plat::RemoveStopSignals();
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        std::signal(s, SIG_DFL);
}

}  // namespace
