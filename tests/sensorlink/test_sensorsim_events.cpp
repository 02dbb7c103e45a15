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

TEST(SensorSimEvents, ConfiguredEventsFireByRepliesAndTime) {
    const std::string path = testenv::makeTempDir("simevents") + "/sim.ini";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[Sensor3]\n"
                   "Event1=after,2,Faults,16\n"
                   "Event2=after,4,Silence\n"
                   "Event3=at,0,Errors,2\n",
                   f);
        std::fclose(f);
    }
    std::map<int, sensorsim::SensorConfig> config;
    std::string error;
    ASSERT_TRUE(sensorsim::LoadSimConfig(path, config, error)) << error;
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
        const std::string path = dir + "/bad.ini";
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "[Sensor1]\n%s\n", bad);
        std::fclose(f);
        std::map<int, sensorsim::SensorConfig> c;
        std::string error;
        EXPECT_FALSE(sensorsim::LoadSimConfig(path, c, error)) << bad;
    }
}

}  // namespace
