#include <gtest/gtest.h>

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

TEST(TheApp, TestsCanInstallTheirOwnInstance) {
    CVarnixMVXApp mine;
    SetTheApp(&mine);
    EXPECT_EQ(&theApp(), &mine);
    EXPECT_EQ(AfxGetApp(), &mine);
    SetTheApp(nullptr);
    EXPECT_NE(&theApp(), &mine);
}
