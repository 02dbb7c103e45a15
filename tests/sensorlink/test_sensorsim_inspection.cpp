// The simulated unit's answers to the inspection program: the parameter
// pages of command mode 0, read with the program's own reads and parser,
// the settings "IN", "RF" and "CO" it keeps, and the T.P. factor of "CO".
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "inspection/inspection_steps.h"
#include "sensorlink/transport/frame_checks.h"
#include "tools/sensorsim/sim_config.h"
#include "tools/sensorsim/sim_sensor.h"
#include "tests/sensorlink/sim_exchange.h"

using sensorsim::SimSensor;

namespace {

using simtest::acked;
using simtest::one;

// Every page the program reads, for both table forms, is one datagram with
// a good sum whose walked fields stay within 0..190.
TEST(SensorSimInspection, ParameterPagesOfEveryReadAfterCm0) {
    SimSensor s(3);
    ASSERT_TRUE(acked(s, "CM0"));
    for (int type : {1, 7}) {
        const auto reads = inspection::ParameterReads(type);
        ASSERT_EQ(reads.size(), type == 7 ? 128u : 64u);
        for (std::size_t row = 0; row < reads.size(); ++row) {
            const auto reply = s.handle(reads[row].command);
            ASSERT_EQ(reply.size(), 1u) << reads[row].command;
            EXPECT_TRUE(sensorlink::CheckReplySum(reply[0])) << reads[row].command;
            EXPECT_EQ(reply[0].substr(0, 3), "#03");
            EXPECT_EQ(reply[0].size(), std::size_t(reads[row].startColumn) + 897) << reads[row].command;
            for (int maxMass : {50, 100, 200, 300}) {
                const int v = inspection::ParseParameterMaximum(reply[0], reads[row].startColumn, int(row), maxMass);
                EXPECT_GE(v, 0);
                EXPECT_LE(v, 190) << reads[row].command << " " << maxMass;
            }
        }
    }
    // The list of the first three reads stays, and "CM2" brings back the
    // resolution pages.
    EXPECT_NE(one(s, "DP2").find("CD(FC)="), std::string::npos);
    ASSERT_TRUE(acked(s, "CM2"));
    EXPECT_EQ(one(s, "DP41").size(), 553u);
    EXPECT_EQ(one(s, "DP45")[3], sensorlink::kAck);   // no page outside mode 0
}

// One field set to 201 shows exactly when the layout of the head's maximum
// mass reads it: the last field read and the first one past it.
TEST(SensorSimInspection, OneFieldSetReachesTheParserWhereItWalks) {
    struct Case {
        const char* page;
        int row;        // the page's row in the program's reads (type 1)
        int maxMass;
        int field;
        int expect;     // 201 when read
    } cases[] = {
        {"DP21", 0, 50, 54, 201},  {"DP21", 0, 50, 55, -1},   {"DP22", 1, 50, 1, 0},
        {"DP21", 0, 100, 100, 201}, {"DP21", 0, 100, 101, -1}, {"DP22", 1, 100, 4, 201},
        {"DP22", 1, 100, 5, -1},   {"DP42", 17, 200, 105, 201}, {"DP42", 17, 200, 106, -1},
        {"DP42", 17, 200, 100, 201}, {"DP61", 32, 300, 100, 201}, {"DP64", 35, 300, 6, 201},
        {"DP64", 35, 300, 7, -1},  {"DP98", 63, 300, 6, 201},
    };
    const auto reads = inspection::ParameterReads(1);
    for (const Case& c : cases) {
        ASSERT_EQ(reads[std::size_t(c.row)].command, c.page);
        SimSensor s(1);
        s.state().parameterFields[c.page] = {c.field, 201};
        ASSERT_TRUE(acked(s, "CM0"));
        const int v = inspection::ParseParameterMaximum(one(s, c.page), reads[std::size_t(c.row)].startColumn, c.row,
                                                        c.maxMass);
        if (c.expect < 0)
            EXPECT_LE(v, 190) << c.page << " field " << c.field << " max " << c.maxMass;
        else
            EXPECT_EQ(v, c.expect) << c.page << " field " << c.field << " max " << c.maxMass;
    }
    // Type 7: the page "DP645" starts at column 90.
    SimSensor s(1);
    s.state().parameterFields["DP645"] = {1, 201};
    one(s, "CM0");
    EXPECT_EQ(inspection::ParseParameterMaximum(one(s, "DP645"), 90, 100, 100), 201);
}

TEST(SensorSimInspection, ConfigKeySetsOneField) {
    const std::string path = ::testing::TempDir() + "/sim-parameter.ini";
    auto write = [&](const char* text) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    write("[Sensor1]\nParameterField=DP45,17,201\n");
    std::map<int, sensorsim::SensorConfig> config;
    std::string error;
    ASSERT_TRUE(sensorsim::LoadSimConfig(path, config, error)) << error;
    SimSensor s(1);
    sensorsim::ApplySensorConfig(s, config[1]);
    one(s, "CM0");
    EXPECT_EQ(inspection::ParseParameterMaximum(one(s, "DP45"), 89, 20, 100), 201);
    for (const char* bad : {"[Sensor1]\nParameterField=DP13,1,5\n", "[Sensor1]\nParameterField=DP45,0,5\n",
                            "[Sensor1]\nParameterField=DP45,111,5\n", "[Sensor1]\nParameterField=DP45,1,-1\n",
                            "[Sensor1]\nParameterField=DP45,1\n", "[Sensor1]\nParameterField=DP4x,1,1\n"}) {
        write(bad);
        std::map<int, sensorsim::SensorConfig> c;
        EXPECT_FALSE(sensorsim::LoadSimConfig(path, c, error)) << bad;
        EXPECT_NE(error.find("ParameterField"), std::string::npos) << bad;
    }
    std::remove(path.c_str());
}

// "CO" scales every later T.P. reading by a.bc x 10^(d - 5); a malformed
// code is refused and changes nothing. "IN" and "RF" are kept.
TEST(SensorSimInspection, SettingsKeptAndTheCoFactor) {
    SimSensor s(1);
    s.generator().totalPressure = 2.5e-4;
    ASSERT_TRUE(acked(s, "G1MC01MM028"));
    ASSERT_TRUE(acked(s, "F1"));
    auto tp = [&] { return one(s, "DD").substr(3 + 20 * 6, 4); };
    EXPECT_EQ(tp(), "2504");
    struct {
        const char* command;
        bool ack;
        const char* reading;
    } table[] = {
        {"CO1005", true, "2504"}, {"CO2005", true, "5004"}, {"CO5004", true, "1254"},
        {"CO1006", true, "2503"}, {"CO12", false, "2503"},  {"CO12x4", false, "2503"},
    };
    for (const auto& t : table) {
        EXPECT_EQ(acked(s, t.command), t.ack) << t.command;
        EXPECT_EQ(tp(), t.reading) << t.command;
    }
    EXPECT_TRUE(acked(s, "IN2"));
    EXPECT_EQ(s.state().lastInit, 2);
    EXPECT_TRUE(acked(s, "RF4000"));
    EXPECT_EQ(s.state().rfValue, 4000);
    EXPECT_TRUE(acked(s, "RF0"));
    EXPECT_EQ(s.state().rfValue, 0);
    EXPECT_FALSE(acked(s, "RFx"));
    EXPECT_TRUE(acked(s, "ZB1,28,120"));
    EXPECT_EQ(s.state().emissionSetting, "1,28,120");
}

}  // namespace
