#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/varnix_app.h"

// The idle thread is stopped and joined at exit, never left suspended.
TEST(Watchdog, StartsAndIsJoinedOnStop) {
    CVarnixMVXApp app;
    app.StartWatchdog();
    ASSERT_TRUE(app.Watchdog);
    EXPECT_TRUE(app.Watchdog->Running());
    app.StartWatchdog();  // a second start keeps the one thread
    app.StopWatchdog();
    EXPECT_FALSE(app.Watchdog);
}

TEST(Watchdog, DestructorJoins) {
    CWDThread t;
    t.Start();
    EXPECT_TRUE(t.Running());
    t.Stop();
    EXPECT_FALSE(t.Running());
    t.Stop();  // stopping twice is harmless
}

// Each turn of the loop is one sleep of the whole period, not a run of
// short ones: the thread wakes ten times a second, no more.
TEST(Watchdog, SleepsOneFullPeriodPerWake) {
    std::mutex m;
    std::vector<int> sleeps;
    CWDThread t([&](std::stop_token stop, int ms) {
        {
            std::lock_guard<std::mutex> lock(m);
            sleeps.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    t.Start();
    while (t.Wakeups() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.Stop();
    std::lock_guard<std::mutex> lock(m);
    ASSERT_GE(sleeps.size(), 5u);
    EXPECT_LE(t.Wakeups(), long(sleeps.size()));
    EXPECT_GE(t.Wakeups(), long(sleeps.size()) - 1);  // the last sleep may end in the stop
    for (int ms : sleeps) EXPECT_EQ(ms, 100);
}

// The real sleep: never more wakes than whole periods elapsed, and a stop
// cuts the current sleep short.
TEST(Watchdog, RealPeriodAndPromptStop) {
    using clock = std::chrono::steady_clock;
    CWDThread t;
    const auto start = clock::now();
    t.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    const long woke = t.Wakeups();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
    EXPECT_LE(woke, elapsed / 100);
    EXPECT_GE(woke, 1);
    const auto stopAt = clock::now();
    t.Stop();
    EXPECT_LT(clock::now() - stopAt, std::chrono::milliseconds(90));
}

TEST(TheApp, TestsCanInstallTheirOwnInstance) {
    CVarnixMVXApp mine;
    SetTheApp(&mine);
    EXPECT_EQ(&theApp(), &mine);
    SetTheApp(nullptr);
    EXPECT_NE(&theApp(), &mine);
}
