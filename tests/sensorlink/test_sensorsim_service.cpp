// The simulated unit's service commands: the offset adjustment status
// ("GC0".."GC2", "DS"), the resolution pages "DP41".."DP44" after the
// command mode, the status values "DP120".."DP123", the refused "IN1" and
// the Analog peaks that stay where the head puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calibration/resolution_dialog.h"
#include "calibration/unit_maintenance.h"
#include "sensorlink/transport/frame_checks.h"
#include "tools/sensorsim/sim_sensor.h"
#include "tests/sensorlink/sim_exchange.h"

using sensorsim::SimSensor;

namespace {

using simtest::one;

TEST(SensorSimService, AdjustmentStatusByReads) {
    SimSensor s(2);
    s.state().adjustReads = 2;
    EXPECT_EQ(one(s, "DS").substr(0, 15), "#02GC0 STATUS:1");
    ASSERT_EQ(one(s, "GC1").size(), 10u);
    std::string chars;
    for (int i = 0; i < 4; ++i) {
        const std::string r = one(s, "DS");
        ASSERT_EQ(r.size(), 21u);
        EXPECT_TRUE(sensorlink::CheckReplySum(r));
        chars += r[14];
    }
    EXPECT_EQ(chars, "3311");
    one(s, "GC2");
    EXPECT_EQ(one(s, "DS")[14], '3');
    one(s, "GC0");
    EXPECT_EQ(one(s, "DS").substr(3, 12), "GC0 STATUS:1");
}

TEST(SensorSimService, ResolutionPagesFollowTheTable) {
    SimSensor s(1);
    // Point 2 at mass 60 with 200: masses between 2 and 60 rise linearly.
    ASSERT_EQ(one(s, "OU02060OD200").size(), 10u);
    const std::string page = one(s, "DP41");
    ASSERT_EQ(page.size(), 553u);
    EXPECT_TRUE(sensorlink::CheckReplySum(page));
    const auto v = calib::ParseResolutionPage(page);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], 128);   // mass 1: flat below the first point
    EXPECT_EQ((*v)[1], 128);   // mass 2
    EXPECT_EQ((*v)[30], 164);  // mass 31: half way
    EXPECT_EQ((*v)[59], 200);  // mass 60
    const auto last = calib::ParseResolutionPage(one(s, "DP44"));
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)[99], 128);  // mass 400: flat above the last point
    // In command mode 0 the pages are not these.
    one(s, "CM0");
    EXPECT_NE(one(s, "DP41").size(), 553u);
}

TEST(SensorSimService, StatusValuesWithTheirHexadecimal) {
    SimSensor s(1);
    const std::string r = one(s, "DP121");
    ASSERT_EQ(r.size(), 75u);
    EXPECT_TRUE(sensorlink::CheckReplySum(r));
    const auto v = calib::StatusValuesOf(r);
    EXPECT_EQ(v[0], "1017(03F9h)");
    EXPECT_EQ(v[3], "1317(0525h)");
}

TEST(SensorSimService, InitialisationRefusedThenTaken) {
    SimSensor s(1);
    s.state().refuseInit = 3;
    s.state().dac[5] = 1;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(one(s, "IN1")[3], sensorlink::kNak) << i;
    EXPECT_EQ(s.state().dac[5], 1);
    EXPECT_EQ(one(s, "IN1")[3], sensorlink::kAck);
    EXPECT_EQ(s.state().dac[5], 90);
}

TEST(SensorSimService, AnalogPeaksStayWhereTheHeadPutsThem) {
    for (int shift : {0, 3}) {
        SimSensor s(1);
        s.state().analogShift = shift;
        // A table sent that claims another scale does not move the peaks.
        one(s, "MAMN028DA0600");
        one(s, "G2FM001LM050");
        one(s, "F1");
        one(s, "ST");
        // Block 28 holds DAC 540..559; mass 28 peaks at 550 + shift.
        std::string reply;
        for (int b = 1; b <= 28; ++b)
            reply = one(s, "DD");
        double best = -1;
        int at = -1;
        for (int i = 0; i < 20; ++i) {
            const std::string f = reply.substr(std::size_t(8 + 11 * i), 5);
            const double v = (f[0] - '0') + (f[1] - '0') / 10.0 + (f[2] - '0') / 100.0;
            const double value = v * std::pow(10.0, -std::stoi(f.substr(3, 2)));
            if (value > best) {
                best = value;
                at = 540 + i;
            }
        }
        EXPECT_EQ(at, 550 + shift) << shift;
    }
}

}  // namespace
