/*
 * Checks the per-sensor state shared between command threads and the main thread. Compile-time
 * checks keep the shared fields atomic, one test passes a value from a worker to a polling thread,
 * and another nests the locks within one thread.
 */
#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

#include "app/varnix_app.h"

// Fields that command threads write while the main thread reads them.
static_assert(std::is_same_v<decltype(SensorLinkState::Connected), std::atomic<int>>);
// The exact type is compared, so turning a field into a plain int stops the build instead of
// creating a data race.
static_assert(std::is_same_v<decltype(SensorLinkState::DataRequestBusy), std::atomic<int>>);
static_assert(std::is_same_v<decltype(SensorLinkState::SecondBusy), std::atomic<int>>);
static_assert(std::is_same_v<decltype(SensorLinkState::GaugeBusy), std::atomic<int>>);
static_assert(std::is_same_v<decltype(SensorLinkState::Measuring), std::atomic<int>>);
static_assert(std::is_same_v<decltype(SensorLinkState::ExpectedReplyLength), std::atomic<int>>);
static_assert(std::is_same_v<decltype(SensorLinkState::DegasCode), std::atomic<int>>);
static_assert(std::is_same_v<decltype(SensorLinkState::DeferralCount), std::atomic<int>>);
static_assert(std::is_same_v<decltype(SensorLinkState::StopFailed), std::atomic<int>>);

// A command thread clearing a busy flag while the main thread polls it.
TEST(LinkState, FlagsHandOverBetweenThreads) {
    CVarnixMVXApp app;
    SensorLinkState& link = app.Link[3];
    link.DataRequestBusy = 1;
    link.ExpectedReplyLength = 1234;
    std::thread worker([&] {
        const int expected = link.ExpectedReplyLength.load();
        link.DegasCode = expected;
        // Cleared last: whoever sees 0 here also sees the DegasCode stored before it.
        link.DataRequestBusy = 0;
    });
    while (link.DataRequestBusy.load() != 0) std::this_thread::yield();
    worker.join();
    EXPECT_EQ(link.DegasCode.load(), 1234);
    EXPECT_EQ(app.Link[4].DataRequestBusy.load(), 0);
}

// If the sensor lock were not recursive, the second guard could never be granted to the thread
// already holding it.
TEST(LinkState, PerSensorLocksAreRecursive) {
    CVarnixMVXApp app;
    plat::LockGuard outer(app.SensorLock[32]);
    plat::LockGuard inner(app.SensorLock[32]);  // a transaction inside the connect sequence
    plat::LockGuard queue(app.AppLock);
    app.RequestTurnList.push_back(32);
    EXPECT_EQ(app.RequestTurnList.size(), 1u);
}
