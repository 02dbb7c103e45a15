// Sequences on the GUI thread: waits and off-thread work are awaited with the
// thread free meanwhile; a cancel ends the sequence where it waits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/ui/messages.h"
#include "platform/ui/sequence.h"

namespace {

using plat::seq::Context;
using plat::seq::Runner;
using plat::seq::Task;

struct SequenceTest : ::testing::Test {
    plat::ManualClock clock;
    plat::ScopedClock scoped{clock};
    std::vector<std::string> trace;
    void advance(unsigned ms) {
        clock.advance(ms);
        plat::ui::FireDueTimers();
    }
};

Task<int> twice(Context& c, std::vector<std::string>& trace, int v) {
    co_await c.after(100);
    trace.push_back("sub " + std::to_string(v));
    co_return v * 2;
}

Task<> steps(Context c, std::vector<std::string>& trace) {
    trace.push_back("begin");
    co_await c.after(750);
    trace.push_back("after 750");
    const int r = co_await twice(c, trace, 21);
    trace.push_back("result " + std::to_string(r));
}

TEST_F(SequenceTest, WaitsOnTheClockWithTheThreadFree) {
    Runner runner;
    runner.start(steps(runner.context(), trace));
    EXPECT_EQ(trace, (std::vector<std::string>{"begin"}));
    EXPECT_TRUE(runner.running());
    // Another window's timer fires while the sequence waits.
    int other = 0;
    plat::ui::SingleShot(10, [&] { ++other; });
    advance(10);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(trace.size(), 1u);
    advance(740);
    EXPECT_EQ(trace.back(), "after 750");
    advance(100);
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "after 750", "sub 21", "result 42"}));
    EXPECT_FALSE(runner.running());
}

TEST_F(SequenceTest, ACancelEndsTheSequenceWhereItWaits) {
    // Cases: cancelled in its first wait, in a sub-task's wait, by a new start.
    for (int at : {0, 1, 2}) {
        SCOPED_TRACE(at);
        trace.clear();
        Runner runner;
        runner.start(steps(runner.context(), trace));
        if (at >= 1)
            advance(750);
        if (at == 2)
            runner.start(Task<>{});
        else
            runner.cancel();
        EXPECT_FALSE(runner.running());
        advance(2000);
        EXPECT_EQ(trace.size(), at >= 1 ? 2u : 1u);
        EXPECT_EQ(plat::ui::MsUntilNextTimer(), -1) << "a wait's timer outlived its sequence";
    }
}

Task<> cancelsItself(Context c, Runner& r, std::vector<std::string>& trace) {
    trace.push_back("begin");
    r.cancel();   // an event the step caused ended it
    trace.push_back("runs to its await");
    co_await c.after(10);
    trace.push_back("never");
}

Task<> cancelsItselfAfterAWait(Context c, Runner& r, std::vector<std::string>& trace) {
    co_await c.after(10);
    trace.push_back("woken");
    r.cancel();   // the wait's end caused an event that ended the step
    trace.push_back("runs to its await");
    co_await c.after(10);
    trace.push_back("never");
}

TEST_F(SequenceTest, ASequenceCancelledWhileItRunsEndsAtItsNextAwait) {
    // Cases: cancelled while it first runs (inside start), and while it runs
    // again after a wait (resumed by its timer).
    for (bool afterAWait : {false, true}) {
        SCOPED_TRACE(afterAWait);
        trace.clear();
        Runner runner;
        if (afterAWait)
            runner.start(cancelsItselfAfterAWait(runner.context(), runner, trace));
        else
            runner.start(cancelsItself(runner.context(), runner, trace));
        advance(100);
        const std::vector<std::string> expected =
            afterAWait ? std::vector<std::string>{"woken", "runs to its await"}
                       : std::vector<std::string>{"begin", "runs to its await"};
        EXPECT_EQ(trace, expected);
        EXPECT_FALSE(runner.running());
    }
}

Task<> offThread(Context c, std::vector<std::string>& trace, std::atomic<bool>& onGui) {
    const int v = co_await c.offThread([] { return 7; });
    onGui = plat::ui::IsGuiThread();
    trace.push_back("got " + std::to_string(v));
}

TEST_F(SequenceTest, OffThreadWorkResumesOnTheGuiThread) {
    std::atomic<bool> onGui{false};
    Runner runner;
    runner.start(offThread(runner.context(), trace, onGui));
    // The worker's result comes when the worker has run: on a busy machine
    // that can take longer than any fixed number of event rounds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (trace.empty() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"got 7"}));
    EXPECT_TRUE(onGui);
}

TEST_F(SequenceTest, OffThreadResultAfterACancelIsDropped) {
    std::atomic<bool> onGui{false};
    {
        Runner runner;
        runner.start(offThread(runner.context(), trace, onGui));
        runner.cancel();
    }
    for (int i = 0; i < 200; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_TRUE(trace.empty());
}

}  // namespace
