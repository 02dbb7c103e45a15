/*
 * Drives the request queue of CSensorLink over a fake transport and a manual clock, checking that
 * turns are shared among sensors and that leaving removes a sensor from both lists. The lists and
 * the deferral count live in the app object, where the link changes them and the tests read or
 * preset them directly. At the end the command threads are waited for first, then the link is
 * destroyed, and only then is the clock taken away.
 */
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>

#include "app/varnix_app.h"
#include "platform/core/clock.h"
#include "sensorlink/sensor_link.h"
#include "tests/sensorlink/link_test_support.h"

namespace {

// The fair queue without exchanges: sensors that are not measuring end their
// data thread at once and clear their busy flag.
class FairQueue : public ::testing::Test {
protected:
    void SetUp() override {
        plat::setClock(&clock);
        app = std::make_unique<CVarnixMVXApp>();
        link = std::make_unique<CSensorLink>(*app, &transport);
        link->hooks().post = [](unsigned, std::uintptr_t, std::intptr_t) {};
    }
    void TearDown() override {
        link->WaitForCommandThreads();
        link.reset();
        plat::setClock(nullptr);
    }
    // Waits for the thread of a granted request to finish, so that a busy flag still set cannot
    // refuse the next request in a loop.
    bool request(int n) {
        const bool granted = link->RequestSensorData(n);
        link->WaitForCommandThreads();
        return granted;
    }
    plat::ManualClock clock;
    linktest::FakeTransport transport;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<CSensorLink> link;
};

TEST_F(FairQueue, SensorLeavingAtWaitHeadDoesNotStallTheOthers) {
    for (int n = 1; n <= 5; ++n)
        link->JoinRequestQueue(n);
    // Sensor 5 asks out of turn and heads the wait list.
    EXPECT_FALSE(request(5));
    ASSERT_EQ(app->RequestWaitList.front(), 5);
    // Its communication error ends its polling.
    link->LeaveRequestQueue(5);
    EXPECT_TRUE(app->RequestWaitList.empty());
    std::map<int, int> grants;
    for (int round = 0; round < 200; ++round)
        for (int n = 1; n <= 4; ++n)
            grants[n] += request(n);
    // Each sensor asks 200 times, so the floor of 150 leaves room for at most 50 deferrals per
    // sensor.
    for (int n = 1; n <= 4; ++n)
        EXPECT_GE(grants[n], 150) << "sensor " << n;
}

TEST_F(FairQueue, JoinIsIdempotentAndLeaveEmptiesBothLists) {
    link->JoinRequestQueue(2);
    link->JoinRequestQueue(2);
    EXPECT_EQ(app->RequestTurnList, (std::list<int>{2}));
    app->RequestWaitList = {2};
    app->Link[2].DeferralCount = 3;
    link->LeaveRequestQueue(2);
    EXPECT_TRUE(app->RequestTurnList.empty());
    EXPECT_TRUE(app->RequestWaitList.empty());
    EXPECT_EQ(app->Link[2].DeferralCount.load(), 0);
}

}  // namespace
