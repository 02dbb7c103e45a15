#include <gtest/gtest.h>

#include <string>

#include "sensorlink/transport/frame_checks.h"
#include "tools/sensorsim/sim_sensor.h"

using sensorsim::SimSensor;

namespace {
std::string one(SimSensor& s, const std::string& command) {
    const auto r = s.handle(command);
    return r.size() == 1 ? r[0] : std::string();
}
}  // namespace

TEST(SensorSim, ReplyLengthsFollowTheProtocol) {
    SimSensor s(5);
    struct Case {
        const char* setup;
        const char* command;
        std::size_t length;
    };
    const Case cases[] = {
        {"", "CN", 10},
        {"", "CS", 14},
        {"", "VR", 15},
        {"", "ES", 16},
        {"", "AN", 17},
        {"", "DG005", 20},
        {"", "LF1", 14},
        {"", "LS", 14},
        {"", "IR", 27},
        {"", "DP80", 609},
        {"CM2", "DP1", 749},
        {"", "DP2", 749},
        {"", "DP3", 749},
        {"", "DP13", 749},
        {"CM0", "DP1", 1288},
        {"G0", "FM001LM050", 10},
        {"", "DD", 6 * 50 + 26},
        {"FM010LM300", "DD", 6 * 291 + 26},
        {"G1", "DD", 146},
        {"G2", "DD", 233},
    };
    for (const auto& c : cases) {
        if (*c.setup)
            one(s, c.setup);
        const std::string r = one(s, c.command);
        EXPECT_EQ(r.size(), c.length) << c.command;
        EXPECT_TRUE(sensorlink::CheckSensorReplyFrame(5, r).passed) << c.command;
    }
}

TEST(SensorSim, MultiDatagramReadsShareOneCheckValue) {
    SimSensor s(2);
    for (auto [command, parts] : {std::pair{"DP201", 6u}, std::pair{"DP305", 3u}}) {
        const auto r = s.handle(command);
        ASSERT_EQ(r.size(), parts);
        std::string all;
        for (const auto& d : r)
            all += d;
        EXPECT_TRUE(sensorlink::CheckSensorReplyFrame(2, all).passed);
    }
}

TEST(SensorSim, StateFollowsTheCommands) {
    SimSensor s(1);
    one(s, "G1");
    one(s, "MC00MM0000");
    one(s, "MC01MM018");
    one(s, "MC02MM028");
    one(s, "ST");
    EXPECT_TRUE(s.state().measuring);
    EXPECT_EQ(s.state().channelMass[2], 28);
    s.state().errorFlags = 16 | 1;
    const std::string es = one(s, "ES");
    EXPECT_EQ(es.substr(5, 5), "10001");
    const std::string dd = one(s, "DD");
    EXPECT_EQ(dd[136], '1');  // trouble reported in the data reply's status character
    EXPECT_TRUE(s.handle("DC").empty());
    one(s, "SP");
    EXPECT_FALSE(s.state().measuring);
}

TEST(SensorSim, GeneratorStepsAndRamps) {
    sensorsim::Generator g;
    g.peaks[28] = {1e-9, 10, 10.0, 0.0};
    g.peaks[44] = {1e-10, -1, 1.0, 0.5};
    EXPECT_DOUBLE_EQ(g.currentAt(28, 9), 1e-9);
    EXPECT_DOUBLE_EQ(g.currentAt(28, 10), 1e-8);
    EXPECT_DOUBLE_EQ(g.currentAt(44, 2), 2e-10);
    EXPECT_DOUBLE_EQ(g.currentAt(3, 2), g.baseline);
    EXPECT_EQ(sensorsim::encodeCurrent(1.23e-9), "12309");
    EXPECT_EQ(sensorsim::encodeCurrent(0.0), "00099");
}
