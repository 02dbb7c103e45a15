// The simulator's ON integral times, their resets and the emission-current
// switch, with the frames the Control Panel sends.
#include <gtest/gtest.h>

#include <cstdio>

#include "sensorlink/transport/frame_checks.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_config.h"
#include "tools/sensorsim/sim_sensor.h"
#include "tests/sensorlink/sim_exchange.h"

using sensorsim::SimSensor;

namespace {
using simtest::one;
}  // namespace

// The steps run in order on one simulator, so each reads what the earlier ones left. FR1 brings
// LF1 to 00000 while LF2 still gives 00075, and LF2 falls only after FR2. FR3 is answered with
// 0x15 (NAK) instead of 0x06 (ACK).
TEST(SensorSimPanel, OnTimesPerPartAndTheirResets) {
    SimSensor s(4);
    s.state().filamentHours = 120;
    s.state().filament2Hours = 75;
    s.state().semHours = 33;
    struct Step {
        const char* command;
        std::size_t length;
        const char* body;  // characters 3.. before the sum
    };
    const Step steps[] = {
        {"LF1", 14, "00120"}, {"LF2", 14, "00075"}, {"LS", 14, "00033"},
        {"FR1", 10, "\x06"},  {"LF1", 14, "00000"}, {"LF2", 14, "00075"},
        {"FR2", 10, "\x06"},  {"LF2", 14, "00000"}, {"SR", 10, "\x06"},
        {"LS", 14, "00000"},  {"FR3", 10, "\x15"},
    };
    for (const auto& st : steps) {
        const std::string r = one(s, st.command);
        ASSERT_EQ(r.size(), st.length) << st.command;
        EXPECT_TRUE(sensorlink::CheckSensorReplyFrame(4, r).passed) << st.command;
        // The 9 leaves out three header characters, four sum digits and CR LF: a 14-character
        // reply has a body of 5, a 10-character one a body of 1.
        EXPECT_EQ(r.substr(3, r.size() - 9), st.body) << st.command;
    }
}

TEST(SensorSimPanel, EmissionSwitchReplyAndSetting) {
    SimSensor s(2);
    std::string zr = one(s, "ZR");
    ASSERT_EQ(zr.size(), 16u);
    EXPECT_TRUE(sensorlink::CheckSensorReplyFrame(2, zr).passed);
    EXPECT_EQ(zr[3], sensorlink::kAck);
    EXPECT_EQ(zr[5], '1');
    // A fresh simulator reports '1', so the state is changed here to show that ZR reads it at each
    // request.
    s.state().emissionSwitch = '0';
    EXPECT_EQ(one(s, "ZR")[5], '0');
    const std::string ack = one(s, "ZB1,007,104");
    ASSERT_EQ(ack.size(), 10u);
    EXPECT_EQ(ack[3], sensorlink::kAck);
    // The parameters after ZB are kept as text, commas and leading zeros included.
    EXPECT_EQ(s.state().emissionSetting, "1,007,104");
}

TEST(SensorSimPanel, ConfigurationKeys) {
    const std::string path = testenv::makeTempDir("simpanel") + "sim.ini";
    // Mode "w" empties the file first, so each call replaces the configuration of the call before.
    // The file is closed before it is loaded, which puts the buffered text on disk.
    auto write = [&path](const char* text) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
    };
    write("[Sensor3]\nFil1Hours=120\nFil2Hours=75\nSemHours=33\nZR=0\n");
    std::map<int, sensorsim::SensorConfig> config;
    std::string error;
    ASSERT_TRUE(sensorsim::LoadSimConfig(path, config, error)) << error;
    SimSensor s(3);
    sensorsim::ApplySensorConfig(s, config[3]);
    EXPECT_EQ(one(s, "LF1").substr(3, 5), "00120");
    EXPECT_EQ(one(s, "LF2").substr(3, 5), "00075");
    EXPECT_EQ(one(s, "LS").substr(3, 5), "00033");
    EXPECT_EQ(one(s, "ZR")[5], '0');
    // One value is not a number, one has six digits where the LS reply carries five, and one is a
    // switch setting other than 0 or 1.
    for (const char* bad : {"[Sensor1]\nFil1Hours=x\n", "[Sensor1]\nSemHours=100000\n", "[Sensor1]\nZR=2\n"}) {
        write(bad);
        std::map<int, sensorsim::SensorConfig> c;
        EXPECT_FALSE(sensorsim::LoadSimConfig(path, c, error)) << bad;
    }
}
