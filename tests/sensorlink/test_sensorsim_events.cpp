// Timed events of the simulated units: error flags, faults and silence that
// begin after a number of data replies or at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_config.h"
#include "tools/sensorsim/sim_sensor.h"

using sensorsim::SimSensor;

namespace {

// The status character of a data reply of length L sits at L - 10.
char statusOf(const std::string& reply) { return reply[reply.size() - 10]; }

// A configuration file of `text` read as the simulator reads it.
bool loadConfig(const std::string& path, const std::string& text, std::map<int, sensorsim::SensorConfig>& config,
                std::string& error) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return sensorsim::LoadSimConfig(path, config, error);
}

TEST(SensorSimEvents, ConfiguredEventsFireByRepliesAndTime) {
    std::map<int, sensorsim::SensorConfig> config;
    std::string error;
    ASSERT_TRUE(loadConfig(testenv::makeTempDir("simevents") + "/sim.ini",
                           "[Sensor3]\n"
                           "Event1=after,2,Faults,16\n"
                           "Event2=after,4,Silence\n"
                           "Event3=at,0,Errors,2\n",
                           config, error))
        << error;
    ASSERT_EQ(config[3].events.size(), 3u);
    SimSensor s(3);
    sensorsim::ApplySensorConfig(s, config[3]);
    ASSERT_FALSE(s.handle("F1").empty());
    // The interlock flag is there from the start.
    EXPECT_EQ(s.reportedErrors(), 2);
    ASSERT_EQ(s.handle("DD").size(), 1u);
    ASSERT_EQ(s.handle("DD").size(), 1u);
    // After two replies the filament fault shows while the filament is on.
    const auto third = s.handle("DD");
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(statusOf(third[0]), '1');
    EXPECT_EQ(s.reportedErrors(), 0x12);
    ASSERT_FALSE(s.handle("F0S0R0").empty());
    EXPECT_EQ(s.reportedErrors(), 2);
    ASSERT_EQ(s.handle("DD").size(), 1u);
    // After four the unit answers nothing.
    EXPECT_TRUE(s.handle("DD").empty());
    EXPECT_TRUE(s.handle("ES").empty());
}

TEST(SensorSimEvents, BadEventLinesAreRefused) {
    const std::string dir = testenv::makeTempDir("simevents");
    for (const char* bad : {"Event1=soon,3,Silence", "Event1=after,x,Silence", "Event1=after,3,Explode",
                            "Event1=after,3,Errors", "Event1=after,3,Errors,99", "Event1=at,-5,Resume"}) {
        std::map<int, sensorsim::SensorConfig> c;
        std::string error;
        EXPECT_FALSE(loadConfig(dir + "/bad.ini", "[Sensor1]\n" + std::string(bad) + "\n", c, error)) << bad;
    }
}

TEST(SensorSimEvents, UnitFaultLinesAreReadAndCheckedPerUnit) {
    const std::string dir = testenv::makeTempDir("simfaults");
    std::map<int, sensorsim::SensorConfig> config;
    std::string error;
    ASSERT_TRUE(loadConfig(dir + "/sim.ini",
                           "[Sensor2]\nLossRate=0.05\nSplitRate=0.02\nBadSumRate=0.01\nSeed=7\n"
                           "[Sensor7]\nSilence=15000,600000,40000\n"
                           "[Sensor8]\nSilence=2000,0\n"
                           "[Sensor9]\nSilence=3000,60000\n",
                           config, error))
        << error;
    const sensorsim::UnitFaults& two = config[2].unitFaults;
    EXPECT_DOUBLE_EQ(two.lossRate, 0.05);
    EXPECT_DOUBLE_EQ(two.splitRate, 0.02);
    EXPECT_DOUBLE_EQ(two.badSumRate, 0.01);
    EXPECT_EQ(two.seed, 7u);
    EXPECT_FALSE(two.silentAt(0));
    // Silent from 40 s for 15 s, again every 10 minutes; once when "every" is
    // 0; the first spell after one period when no start is given.
    struct Spell {
        int sensor;
        long atMs;
        bool silent;
    };
    const Spell spells[] = {{7, 39999, false}, {7, 40000, true},  {7, 54999, true},  {7, 55000, false},
                            {7, 639999, false}, {7, 640000, true}, {7, 1254999, true}, {7, 1255000, false},
                            {8, 0, true},       {8, 1999, true},   {8, 2000, false},   {8, 600000, false},
                            {9, 0, false},      {9, 60000, true},  {9, 63000, false},  {9, 120500, true}};
    for (const auto& s : spells)
        EXPECT_EQ(config[s.sensor].unitFaults.silentAt(s.atMs), s.silent) << s.sensor << " at " << s.atMs;

    for (const char* bad : {"LossRate=1.5", "SplitRate=-0.1", "BadSumRate=x", "Seed=0", "Silence=15000",
                            "Silence=15000,10000", "Silence=0,600000", "Silence=15000,600000,-1",
                            "Silence=1,2,3,4"}) {
        std::map<int, sensorsim::SensorConfig> c;
        EXPECT_FALSE(loadConfig(dir + "/bad.ini", "[Sensor1]\n" + std::string(bad) + "\n", c, error)) << bad;
    }
}

}  // namespace

namespace {

// "AN" answers the volts of analog input 1 (gauge 1) and 2; an event steps
// input 1, and the data replies carry the same volts.
TEST(SensorSimEvents, GaugeFollowsAnalogInputOneAndItsEvent) {
    std::map<int, sensorsim::SensorConfig> config;
    std::string error;
    const std::string dir = testenv::makeTempDir("simgauge");
    ASSERT_TRUE(loadConfig(dir + "/sim.ini", "[Sensor1]\nAnalog1=3.50\nEvent1=after,1,Analog1,4.25\n", config, error))
        << error;
    SimSensor s(1);
    sensorsim::ApplySensorConfig(s, config[1]);
    auto gauge1 = [&] {
        const auto r = s.handle("AN");
        return r.size() == 1 && r[0].size() == 17 ? r[0].substr(3, 3) : std::string("?");
    };
    EXPECT_EQ(gauge1(), "350");
    ASSERT_EQ(s.handle("DD").size(), 1u);
    EXPECT_EQ(gauge1(), "425");
    EXPECT_EQ(s.generator().analogInput1, 4.25);
    // Refused forms of the event.
    for (const char* bad : {"Event1=after,1,Analog1\n", "Event1=after,1,Analog1,10.5\n", "Event1=at,0,Analog1,x\n"}) {
        std::map<int, sensorsim::SensorConfig> c;
        EXPECT_FALSE(loadConfig(dir + "/bad.ini", std::string("[Sensor1]\n") + bad, c, error)) << bad;
    }
}

}  // namespace

namespace {

// The data replies carry the total pressure the unit reads (with the
// filament on); an event raises it from a reply on, as a chamber whose
// pressure rises would.
TEST(SensorSimEvents, TotalPressureEventRaisesTheDataReplies) {
    std::map<int, sensorsim::SensorConfig> config;
    std::string error;
    const std::string dir = testenv::makeTempDir("simtotal");
    ASSERT_TRUE(loadConfig(dir + "/sim.ini", "[Sensor1]\nTotalPressure=2.5e-4\nEvent1=after,2,TotalPressure,5e-2\n",
                           config, error))
        << error;
    SimSensor s(1);
    sensorsim::ApplySensorConfig(s, config[1]);
    ASSERT_EQ(s.handle("F1").size(), 1u);
    const std::string low = "," + sensorsim::encodePressure(2.5e-4) + ",";
    const std::string high = "," + sensorsim::encodePressure(5e-2) + ",";
    auto reply = [&] {
        const auto r = s.handle("DD");
        return r.size() == 1 ? r[0] : std::string();
    };
    for (int k = 0; k < 2; ++k) {
        const std::string r = reply();
        EXPECT_NE(r.find(low), std::string::npos) << k << ": " << r;
        EXPECT_EQ(r.find(high), std::string::npos) << k << ": " << r;
    }
    EXPECT_NE(reply().find(high), std::string::npos);
    for (const char* bad : {"Event1=after,1,TotalPressure\n", "Event1=after,1,TotalPressure,0\n",
                            "Event1=after,1,TotalPressure,12\n", "Event1=at,0,TotalPressure,x\n"}) {
        std::map<int, sensorsim::SensorConfig> c;
        EXPECT_FALSE(loadConfig(dir + "/bad.ini", std::string("[Sensor1]\n") + bad, c, error)) << bad;
    }
}

}  // namespace
