/*
 * Checks a clock moved by hand, the global clock it can replace, and the event, semaphore, worker
 * thread and lock used between threads. A sleep on the manual clock moves its time at once, unless
 * blocking sleep is on; then the sleeper waits until another thread advances the clock. Timed
 * waits on events and semaphores follow whichever clock is installed, so the tests control
 * time-outs without real delays. The threaded tests wait for a known state before they move the
 * clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/sync.h"

using namespace plat;

namespace {

// Runs a test body in UTC so local-time results are fixed.
class UtcZone {
public:
    // Remembers the current TZ, then switches to UTC; tzset makes the C library take up the
    // change.
    UtcZone() {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        // Copied into a string because the later setenv may invalidate the pointer from getenv.
        if (had_)
            old_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // An unset TZ is removed again rather than left empty, since the two can mean different zones.
    ~UtcZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST(ManualClock, SleepAdvancesAndTickWraps) {
    ManualClock c(1704164645, 0xFFFFFFF0u);
    EXPECT_EQ(c.tickMs(), 0xFFFFFFF0u);
    c.sleepMs(50);  // passes at once, moving the clock
    // 16 ms reach the 32-bit wrap and the other 34 give 0x22.
    EXPECT_EQ(c.tickMs(), 0x22u);
    std::uint32_t start = c.tickMs();
    for (int i = 0; i < 200; ++i)
        c.sleepMs(50);
    // The unsigned subtraction stays right even if the counter wraps between the two readings.
    EXPECT_EQ(static_cast<std::uint32_t>(c.tickMs() - start), 10000u);  // a 10 s limit, instantly
    EXPECT_EQ(c.now(), 1704164645 + 10);
    // Setting the tick leaves the wall clock alone, so the 10.05 s already slept still count
    // below.
    c.setTick(5);
    EXPECT_EQ(c.tickMs(), 5u);
    c.advance(999);
    EXPECT_EQ(c.now(), 1704164645 + 11);  // 10.05 s + 0.999 s
    c.setNow(1000);
    EXPECT_EQ(c.now(), 1000);
    c.advance(1000);
    EXPECT_EQ(c.now(), 1001);
}

TEST(ManualClock, LocalTime) {
    UtcZone utc;
    // The default start is 2024-01-02 03:04:05 UTC, the same instant as 1704164645.
    ManualClock c;
    LocalTime t = c.localNow();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 2);
    EXPECT_EQ(t.hour, 3);
    EXPECT_EQ(t.minute, 4);
    EXPECT_EQ(t.second, 5);
    EXPECT_EQ(t.dayOfWeek, 2);  // Tuesday
    c.advance(1250);
    EXPECT_EQ(c.localNow().second, 6);
    EXPECT_EQ(c.localNow().millisecond, 250);
    EXPECT_EQ(fromLocalTime(toLocalTime(1704164645)), 1704164645);
}

TEST(ManualClock, BlockingSleepWaitsForAdvance) {
    ManualClock c;
    c.setBlockingSleep(true);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        c.sleepMs(100);
        woke = true;
    });
    // The sleeper must be registered before the clock moves. If advance(60) came first, its
    // deadline would be tick 160, the second advance would stop at 100 and join would hang.
    while (c.sleepers() == 0)
        std::this_thread::yield();
    c.advance(60);
    EXPECT_FALSE(woke.load());
    c.advance(40);
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(c.tickMs(), 100u) << "a blocking sleep does not move the clock itself";
    // Turning blocking off releases a sleeper that waits for a far deadline.
    std::thread late([&] { c.sleepMs(1000000); });
    while (c.sleepers() == 0)
        std::this_thread::yield();
    c.setBlockingSleep(false);
    late.join();
    EXPECT_EQ(c.sleepers(), 0);
}

TEST(GlobalClock, ScopedInstallAndWrapSafeDifference) {
    ManualClock manual(0, 0xFFFFFF00u);
    {
        ScopedClock scoped(manual);
        // The tick passes its wrap here: 0xFFFFFF00 plus 0x200 gives 0x100, and the difference is
        // still 0x200.
        std::uint32_t start = plat::clock().tickMs();
        plat::clock().sleepMs(0x200);
        EXPECT_EQ(ticksSince(start), 0x200u);
    }
    EXPECT_GT(plat::clock().now(), 1600000000) << "system clock back";
}

TEST(GlobalClock, InstallAndRestore) {
    ManualClock manual(42);
    setClock(&manual);
    EXPECT_EQ(plat::clock().now(), 42);
    plat::clock().sleepMs(3000);
    EXPECT_EQ(plat::clock().now(), 45);
    // A null pointer brings the system clock back; this must happen before manual goes out of
    // scope.
    setClock(nullptr);
    EXPECT_GT(plat::clock().now(), 1600000000);
}

TEST(Event, ManualAndAutoReset) {
    Event manual(true, false);
    EXPECT_FALSE(manual.wait(0));
    manual.set();
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(0)) << "manual-reset stays set";
    manual.reset();
    EXPECT_FALSE(manual.isSet());

    Event autoReset(false, true);
    EXPECT_TRUE(autoReset.wait(0));
    EXPECT_FALSE(autoReset.wait(0)) << "auto-reset is consumed by one waiter";

    // Manual reset matters here: one set releases both threads, even one that starts waiting
    // later. With auto-reset the second join could hang.
    Event go(true);
    std::atomic<int> released{0};
    std::thread a([&] { released += go.wait(); });
    std::thread b([&] { released += go.wait(); });
    go.set();
    a.join();
    b.join();
    EXPECT_EQ(released, 2);
}

TEST(Semaphore, CountsAndLimits) {
    // Starts with one unit out of at most two.
    Semaphore s(1, 2);
    EXPECT_EQ(s.available(), 1);
    EXPECT_TRUE(s.acquire(0));
    EXPECT_FALSE(s.acquire(0));
    EXPECT_TRUE(s.release(2));
    EXPECT_FALSE(s.release()) << "never beyond the maximum";
    EXPECT_EQ(s.available(), 2);
    EXPECT_FALSE(s.release(0));
    Semaphore gate(0, 1);
    // A time-out of -1 waits without limit. The order of the threads does not matter, because a
    // release made first is kept in the count.
    std::thread t([&] { EXPECT_TRUE(gate.acquire(-1)); });
    gate.release();
    t.join();
    EXPECT_EQ(gate.available(), 0);
}

TEST(WorkerThread, StopsAndJoins) {
    std::atomic<int> loops{0};
    std::atomic<bool> ended{false};
    {
        WorkerThread w;
        Event started(true);
        w.start([&](std::stop_token st) {
            started.set();
            while (!st.stop_requested())
                ++loops, std::this_thread::yield();
            ended = true;
        });
        EXPECT_TRUE(w.running());
        // Makes sure the body is running before the destructor asks it to stop.
        started.wait();
    }  // destructor stops and joins
    // The flag is set after the loop, so it shows that the destructor both requested the stop and
    // waited for the end.
    EXPECT_TRUE(ended);
    WorkerThread again;
    again.stop();  // stopping a thread never started is harmless
    EXPECT_FALSE(again.running());
}

TEST(RecursiveLock, SameThreadMayRelock) {
    RecursiveLock lock;
    LockGuard outer(lock);
    // With a lock that is not recursive this line would block for good; reaching the end is the
    // whole test.
    LockGuard inner(lock);
    SUCCEED();
}

// Timed waits follow the clock in force, like sleeps.
TEST(Event, TimedWaitFollowsAManualClock) {
    ManualClock c(1704164645, 500);
    ScopedClock scoped(c);
    Event never(true);
    EXPECT_FALSE(never.wait(3000));
    EXPECT_EQ(c.tickMs(), 3500u) << "the wait passed in clock time, at once";

    c.setBlockingSleep(true);
    std::atomic<int> outcome{-1};
    Semaphore none(0, 1);
    std::thread waiter([&] { outcome = none.acquire(50) ? 1 : 0; });
    // Three times the 50 ms time-out in real time, which also lets the waiter start and fix its
    // deadline before the clock moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(outcome, -1) << "real time does not end a wait on a manual clock";
    // One millisecond short of the deadline, so the wait must still be pending.
    c.advance(49);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(outcome, -1);
    c.advance(1);
    waiter.join();
    EXPECT_EQ(outcome, 0);

    Event later(false);
    std::thread setter([&] { later.set(); });
    // Nobody advances the clock here, so only the signal can end this wait.
    EXPECT_TRUE(later.wait(1000)) << "a signal still ends the wait";
    setter.join();
}
