/*
 * Runs the simulated sensor through its command texts and checks what it answers and what it
 * remembers. A command goes in through handle, directly or by the helpers one and acked, changes
 * the unit's state or is refused with NAK, and comes back as framed datagrams. Data replies depend
 * on the measurement group, the mass range, the switches and the generator that supplies the
 * currents. Configuration files and program folders are loaded into a SensorConfig, which
 * ApplySensorConfig puts on a unit. Most checks read fixed character positions, so a change to a
 * reply's layout shows up here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "sensorlink/transport/frame_checks.h"
#include "tools/sensorsim/sim_config.h"
#include "tools/sensorsim/sim_sensor.h"
#include "tests/sensorlink/sim_exchange.h"

using sensorsim::SimSensor;

namespace {
using simtest::acked;
using simtest::one;
// Value k (0-based) of a "DP1".."DP13" table reply.
int tableValue(const std::string& reply, int k) {
    // The table starts after 23 characters and has rows of 72 for ten values, each value 7
    // characters apart and 5 digits wide. For k = 12 the position is 23 + 72 + 14 = 109.
    return std::stoi(reply.substr(static_cast<std::size_t>(23 + 72 * (k / 10) + 7 * (k % 10)), 5));
}
}  // namespace

// One unit serves the whole list, so a setup stays in force for the cases after it and their order
// matters: the first "DD" relies on the mass range set in the case before.
TEST(SensorSim, ReplyLengthsFollowTheProtocol) {
    SimSensor s(5);
    struct Case {
        const char* setup;
        const char* command;
        std::size_t length;
    };
    // A bare acknowledgement is 10 bytes: '#', two digits, the acknowledge byte, four sum digits,
    // CR LF. A mass table is 23 + 10 * 72 + 6 = 749. A scan takes 6 bytes for each mass plus 26,
    // so masses 10 to 300 give 6 * 291 + 26 = 1772.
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
        {"", "DP9", 34},
        {"CM2", "DP1", 749},
        {"", "DP2", 749},
        {"", "DP3", 749},
        {"", "DP13", 749},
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

// The check sum runs over the joined text of the datagrams, so a reader has to collect the full
// set before it can check the reply.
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
    // "ES" writes the flags as five binary digits with 16 first, so 16 | 1 reads 10001.
    s.state().errorFlags = 16 | 1;
    const std::string es = one(s, "ES");
    EXPECT_EQ(es.substr(5, 5), "10001");
    const std::string dd = one(s, "DD");
    EXPECT_EQ(dd[136], '1');  // trouble reported in the data reply's status character
    // This command gets no reply at all, which is why it goes through handle and not through the
    // helper that returns one reply.
    EXPECT_TRUE(s.handle("DC").empty());
    one(s, "SP");
    EXPECT_FALSE(s.state().measuring);
}

// The SEM setting's width follows the command mode the program named at
// connect: three digits after "CN" "CM1", four after "CN" "CM2"; the other
// width is refused and leaves the setting as it was. The "CM0" and "CM2"
// that bracket parameter reads and maintenance exchanges leave the width.
TEST(SensorSim, SemSettingWidthFollowsTheCommandMode) {
    SimSensor s(1);
    ASSERT_TRUE(acked(s, "CN"));
    // The first CM after a CN fixes the width, here to four digits; 900 is refused for its length
    // and not for its value.
    ASSERT_TRUE(acked(s, "CM2"));
    EXPECT_TRUE(acked(s, "SE1200"));
    EXPECT_EQ(s.state().semVoltage, 1200);
    EXPECT_TRUE(acked(s, "SE0800"));
    EXPECT_EQ(s.state().semVoltage, 800);
    EXPECT_FALSE(acked(s, "SE900"));
    EXPECT_FALSE(acked(s, "SE12000"));
    EXPECT_EQ(s.state().semVoltage, 800);
    ASSERT_TRUE(acked(s, "CN"));
    ASSERT_TRUE(acked(s, "CM1"));
    EXPECT_TRUE(acked(s, "SE150"));
    EXPECT_EQ(s.state().semVoltage, 150);
    EXPECT_FALSE(acked(s, "SE1200"));
    EXPECT_FALSE(acked(s, "SE0150"));
    EXPECT_FALSE(acked(s, "SE15"));
    EXPECT_EQ(s.state().semVoltage, 150);
    // The end of the connect: "CM0" for the parameter read, then "CM2".
    ASSERT_TRUE(acked(s, "CM0"));
    // This CM2 does not come directly after a CN, so the three digits chosen by CM1 stay in force.
    ASSERT_TRUE(acked(s, "CM2"));
    EXPECT_TRUE(acked(s, "SE080"));
    EXPECT_EQ(s.state().semVoltage, 80);
    EXPECT_FALSE(acked(s, "SE0800"));
    // A recipe text carrying the setting is refused whole in the other width.
    EXPECT_TRUE(acked(s, "G1MC00MM0000MC01MM028SSSE000SD1EE70"));
    EXPECT_FALSE(acked(s, "G1MC00MM0000MC01MM028SSSE0000SD1EE70"));
    EXPECT_EQ(s.state().semVoltage, 0);
}

TEST(SensorSim, GeneratorStepsAndRamps) {
    sensorsim::Generator g;
    // The fields are the base current, the reply at which the step comes, the step's factor and
    // the ramp per reply. Mass 28 jumps tenfold at reply 10. Mass 44 has no step (-1) and grows by
    // half its base each reply, so reply 2 gives 1e-10 * (1 + 0.5 * 2) = 2e-10.
    g.peaks[28] = {1e-9, 10, 10.0, 0.0};
    g.peaks[44] = {1e-10, -1, 1.0, 0.5};
    EXPECT_DOUBLE_EQ(g.currentAt(28, 9), 1e-9);
    EXPECT_DOUBLE_EQ(g.currentAt(28, 10), 1e-8);
    EXPECT_DOUBLE_EQ(g.currentAt(44, 2), 2e-10);
    // A mass without a peak reads the baseline.
    EXPECT_DOUBLE_EQ(g.currentAt(3, 2), g.baseline);
    // Factors in turn: each reply differs from the one before.
    g.peaks[32] = {2e-9};
    // The factor is picked by the reply number modulo the length of the list: reply 4 takes entry
    // 1 (1.5), reply 5 takes entry 2 (2.0).
    g.peaks[32].cycle = {1.0, 1.5, 2.0};
    EXPECT_DOUBLE_EQ(g.currentAt(32, 0), 2e-9);
    EXPECT_DOUBLE_EQ(g.currentAt(32, 4), 3e-9);
    EXPECT_DOUBLE_EQ(g.currentAt(32, 5), 4e-9);
    EXPECT_EQ(sensorsim::encodeCurrent(1.23e-9), "12309");
    // Zero has a code of its own, 00099, which other tests use to tell that no ions were measured.
    EXPECT_EQ(sensorsim::encodeCurrent(0.0), "00099");
}

// The recipe download is one text per mode, the settings appended without
// separators; the data replies afterwards must follow the new layout.
TEST(SensorSim, CombinedRecipeTextSetsTheDataLayout) {
    struct Case {
        const char* recipe;
        std::size_t ddLength;
    };
    // The cases share one unit, so each text must replace the layout of the one before; the last
    // goes back from an analog range to a scan. "EE 5" shows that the energy takes two characters,
    // padded with a space.
    const Case cases[] = {
        {"G0FM001LM100SD1EE70VG160VS140", 6 * 100 + 26},
        {"G0FM010LM300SD3EE70", 6 * 291 + 26},
        {"G1MC00MM0000MC01MM018MC02MM028MC03MM044SD2EE70", 146},
        {"G1MC00MM0000MC01MM028SSSE1200SD1EE70", 146},  // Calibration, collector switched to SEM
        {"G2FM005LM010SD1EE 5", 233},
        {"G0FM001LM050SD1EE70", 6 * 50 + 26},
    };
    SimSensor s(3);
    for (const auto& c : cases) {
        ASSERT_TRUE(acked(s, c.recipe)) << c.recipe;
        EXPECT_EQ(one(s, "DD").size(), c.ddLength) << c.recipe;
    }
}

TEST(SensorSim, CombinedRecipeTextKeepsEverySetting) {
    SimSensor s(1);
    // The list starts with MC00MM0000, which clears the channels before the new ones are set; that
    // is why channel 4 must read 0 here and channel 2 must read 0 after the shorter recipe below.
    ASSERT_TRUE(acked(s, "G1MC00MM0000MC01MM018MC02MM028MC03MM044SD2EE70VG160VS140"));
    const auto& st = s.state();
    EXPECT_EQ(st.measurementGroup, 1);
    EXPECT_EQ(st.channelMass[1], 18);
    EXPECT_EQ(st.channelMass[2], 28);
    EXPECT_EQ(st.channelMass[3], 44);
    EXPECT_EQ(st.channelMass[4], 0);
    EXPECT_EQ(st.speedCode, 2);
    EXPECT_EQ(st.electronEnergy, 70);
    EXPECT_EQ(st.focusVoltage, 160);
    EXPECT_EQ(st.extractVoltage, 140);

    ASSERT_TRUE(acked(s, "G1MC00MM0000MC01MM028SSSE1200SD1EE 9"));
    // SS inside the recipe moves the unit off the Faraday cup. SE1200 is accepted because a unit
    // that has had no CN and CM starts with the four-digit width.
    EXPECT_FALSE(s.state().faradayCup);
    EXPECT_EQ(s.state().semVoltage, 1200);
    EXPECT_EQ(s.state().channelMass[2], 0);
    EXPECT_EQ(s.state().electronEnergy, 9);

    // The separate forms still work.
    ASSERT_TRUE(acked(s, "G0"));
    ASSERT_TRUE(acked(s, "FM002LM040"));
    EXPECT_EQ(s.state().firstMass, 2);
    EXPECT_EQ(s.state().lastMass, 40);
    ASSERT_TRUE(acked(s, "MC05MM032"));
    EXPECT_EQ(s.state().channelMass[5], 32);
}

TEST(SensorSim, DamagedRecipeTextIsRefusedAndChangesNothing) {
    SimSensor s(1);
    ASSERT_TRUE(acked(s, "G0FM001LM100SD1EE70"));
    // In turn: an unknown setting at the end, letters for a mass, a last mass without a first, a
    // mass without its channel, a range that runs backwards, an unknown group, and channel 21 of
    // 20.
    for (const char* bad : {"G0FM001LM100SD1EE70QQ5", "G0FMxxxLM100", "G0LM100", "G1MM018", "G0FM050LM010",
                            "G9FM001LM010", "G1MC21MM018"}) {
        const std::string r = one(s, bad);
        ASSERT_EQ(r.size(), 10u) << bad;
        EXPECT_EQ(r[3], sensorlink::kNak) << bad;
    }
    // Some of the refused texts begin with valid parts, such as another group or range. The old
    // values must still stand, so a text has to be checked to its end before a part of it is
    // applied.
    EXPECT_EQ(s.state().measurementGroup, 0);
    EXPECT_EQ(s.state().lastMass, 100);
}

TEST(SensorSim, ChannelListClearCommandClears) {
    SimSensor s(1);
    ASSERT_TRUE(acked(s, "MC01MM018"));
    ASSERT_TRUE(acked(s, "MC20MM044"));
    // Channel 0 is no channel but the request to clear channels 1 to 20; both ends of the list
    // were filled above.
    ASSERT_TRUE(acked(s, "MC00MM0000"));
    for (int k = 1; k <= 20; ++k)
        EXPECT_EQ(s.state().channelMass[static_cast<std::size_t>(k)], 0) << k;
}

// Each reply starts 20 points after the one before. Mass 5 begins at (5 - 1) * 20 + 1 = 81, and
// the six masses 5 to 10 take six replies, so the seventh starts over at 81.
TEST(SensorSim, AnalogRepliesStartAtTheRangeStart) {
    SimSensor s(1);
    ASSERT_TRUE(acked(s, "G2FM005LM010SD1EE70"));
    ASSERT_TRUE(acked(s, "ST"));
    std::vector<int> starts;
    for (int i = 0; i < 7; ++i)
        starts.push_back(std::stoi(one(s, "DD").substr(3, 4)));
    EXPECT_EQ(starts, (std::vector<int>{81, 101, 121, 141, 161, 181, 81}));
}

TEST(SensorSim, TotalPressureKeepsItsExponent) {
    struct Case {
        double pa;
        const char* field;
    };
    // Three mantissa digits and one digit for the negative exponent: 2.5e-4 is 2504. One digit
    // cannot go below 1.00e-9, so lower pressures read 1009, and values too large read 9990, which
    // is 9.99.
    const Case cases[] = {
        {2.5e-4, "2504"}, {1.0e-9, "1009"}, {1.0e-10, "1009"}, {3.2e-12, "1009"}, {0.5, "5001"}, {12.0, "9990"},
    };
    for (const auto& c : cases) {
        SimSensor s(1);
        s.generator().totalPressure = c.pa;
        ASSERT_TRUE(acked(s, "F1"));  // the electrode reads only with emission
        ASSERT_TRUE(acked(s, "G0FM001LM010SD1EE70"));
        const std::string dd = one(s, "DD");
        // The pressure follows the ten mass values: 3 characters of label, then 6 for each mass.
        EXPECT_EQ(dd.substr(6 * 10 + 3, 4), c.field) << c.pa;
        EXPECT_EQ(sensorsim::encodePressure(c.pa), c.field) << c.pa;
    }
}

TEST(SensorSim, AddressReplyCarriesTheOctetsWhereTheyAreRead) {
    SimSensor s(4);
    std::string ir = one(s, "IR");
    ASSERT_EQ(ir.size(), 27u);
    // The octets stand at 5, 9, 13 and 17 with one separator between them, so each must keep its
    // leading zeros.
    EXPECT_EQ(ir.substr(5, 3) + ir.substr(9, 3) + ir.substr(13, 3) + ir.substr(17, 3), "127000000001");
    ASSERT_TRUE(acked(s, "IP192.168.001.023"));
    ir = one(s, "IR");
    ASSERT_EQ(ir.size(), 27u);
    EXPECT_TRUE(sensorlink::CheckSensorReplyFrame(4, ir).passed);
    EXPECT_EQ(ir.substr(5, 3) + ir.substr(9, 3) + ir.substr(13, 3) + ir.substr(17, 3), "192168001023");
    // Octets shorter than three digits are refused, and so is one above 255.
    EXPECT_EQ(one(s, "IP192.168.1.23")[3], sensorlink::kNak);
    EXPECT_EQ(one(s, "IP300.168.001.023")[3], sensorlink::kNak);
}

// The 1,288-byte table form is the unit's: a command-mode-0 unit is still
// sent "CM1" at connect and must answer "DP1" in its own form.
TEST(SensorSim, TableFormFollowsTheUnitType) {
    struct Case {
        int unitMode;
        int highestMass;
        const char* cm;
        std::size_t length;
    };
    // For the unit of mode 0 the length is the same after CM1 and CM2. A unit with a highest mass
    // of 50 sends five rows: 23 + 5 * 72 + 6 = 389, while one that reaches 300 still sends 100
    // masses in a reply.
    const Case cases[] = {
        {0, 100, "CM1", 1288}, {0, 100, "CM2", 1288}, {1, 300, "CM1", 749}, {2, 50, "CM2", 389},
    };
    for (const auto& c : cases) {
        SimSensor s(2);
        s.state().unitCommandMode = c.unitMode;
        s.state().highestMass = c.highestMass;
        ASSERT_TRUE(acked(s, c.cm));
        EXPECT_EQ(one(s, "DP1").size(), c.length) << c.unitMode << " " << c.cm;
    }
}

// In command mode 0 ("Old power supply") "DP1".."DP3" list the unit's
// parameters, whatever the unit's type; the FC factor is read from "DP2".
TEST(SensorSim, CommandModeZeroListsParameters) {
    for (int unitMode : {0, 1, 2}) {
        SimSensor s(2);
        s.state().unitCommandMode = unitMode;
        ASSERT_TRUE(acked(s, "CM0"));
        const std::string dp1 = one(s, "DP1"), dp2 = one(s, "DP2"), dp3 = one(s, "DP3");
        EXPECT_EQ(dp1.substr(3, 7), "EE=070,") << unitMode;
        EXPECT_EQ(dp2.substr(3, 13), "CD(FC)=05000,") << unitMode;
        EXPECT_EQ(dp3.substr(3, 5), "UC=0,") << unitMode;
        for (const std::string& r : {dp1, dp2, dp3})
            EXPECT_TRUE(sensorlink::CheckSensorReplyFrame(2, r).passed) << r;
        // Back in command mode 2 the same reads give the mass table.
        ASSERT_TRUE(acked(s, "CM2"));
        // The parameter list must end with CM0 and not stick to the unit.
        EXPECT_EQ(one(s, "DP2").size(), 749u);
    }
}

// Ions are measured only with the filament on, and on the SEM collector with
// the SEM on; without emission the total pressure reads "0000".
TEST(SensorSim, ValuesFollowFilamentAndSem) {
    struct Case {
        const char* switches;
        bool ions, pressure;
    };
    // With the Faraday cup (SF) the filament is enough; with the SEM collector (SS) the ions also
    // need S1, while the pressure does not. The SEM switched on without emission gives neither.
    const Case cases[] = {
        {"F0", false, false}, {"SF F1", true, true}, {"SS F1", false, true},
        {"SS F1 S1", true, true}, {"SF S1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        SimSensor s(1);
        std::string sw = c.switches;
        // The switches are two-letter commands with a space between them, hence the stride of 3.
        for (std::size_t at = 0; at < sw.size(); at += 3)
            ASSERT_TRUE(acked(s, sw.substr(at, 2)));
        // Scan of masses 27..28 (28 is a peak of air): values at 3 and 9,
        // the total pressure after them.
        ASSERT_TRUE(acked(s, "G0FM027LM028SD1EE70"));
        const std::string scan = one(s, "DD");
        EXPECT_EQ(scan.substr(9, 5) != "00099", c.ions) << scan;
        // Two masses put the pressure at 3 + 2 * 6 = 15.
        EXPECT_EQ(scan.substr(15, 4) != "0000", c.pressure) << scan;
        // Trend channel 1 on mass 28.
        ASSERT_TRUE(acked(s, "G1MC00MM0000MC01MM028SD1EE70"));
        const std::string trend = one(s, "DD");
        EXPECT_EQ(trend.substr(3, 5) != "00099", c.ions) << trend;
        // A trend reply has room for 20 channels whether they are used or not, so the pressure is
        // at 3 + 20 * 6 = 123.
        EXPECT_EQ(trend.substr(123, 4) != "0000", c.pressure) << trend;
        // Analog points.
        ASSERT_TRUE(acked(s, "G2FM002LM003SD1EE70"));
        const std::string analog = one(s, "DD");
        // The first analog value comes at 8, after the four-digit start point at 3 and one
        // separator.
        EXPECT_EQ(analog.substr(8, 5) != "00099", c.ions) << analog;
    }
}

TEST(SensorSim, DownloadsAreReadBack) {
    SimSensor s(1);
    // Mass table: "MA" blocks, read back through DP1 .. DP13.
    ASSERT_TRUE(acked(s, "MAMN001DA0006MN002DA0026MN100DA2000"));
    ASSERT_TRUE(acked(s, "MAMN101DA2021MN350DA7000"));
    std::string dp1 = one(s, "DP1");
    // DP1 starts at mass 1, so index k is mass k + 1. DP2 starts at mass 101 and DP13 at mass 301,
    // which puts mass 350 at index 49.
    EXPECT_EQ(tableValue(dp1, 0), 6);
    EXPECT_EQ(tableValue(dp1, 1), 26);
    EXPECT_EQ(tableValue(dp1, 2), 50);  // untouched
    EXPECT_EQ(tableValue(dp1, 99), 2000);
    EXPECT_EQ(tableValue(one(s, "DP2"), 0), 2021);
    EXPECT_EQ(tableValue(one(s, "DP13"), 49), 7000);
    // Switches the unit itself to mode 0, whose DP1 has four-digit values with the first at
    // position 8. The unit stays in this mode for the rest of the test.
    s.state().unitCommandMode = 0;
    EXPECT_EQ(one(s, "DP1").substr(3 + 5, 4), "0006");

    // FC factor: "CD0" digits, read back after "CD(FC)=" in DP2.
    EXPECT_EQ(one(s, "DP2").substr(3, 12), "CD(FC)=05000");
    // The five digits after CD are kept as text with the leading zero; six digits are refused.
    ASSERT_TRUE(acked(s, "CD01234"));
    EXPECT_EQ(one(s, "DP2").substr(3, 12), "CD(FC)=01234");
    EXPECT_EQ(one(s, "CD012310")[3], sensorlink::kNak);
    // A digit run longer than any number the unit keeps is refused, not wrapped.
    EXPECT_EQ(one(s, "CD0555555555555")[3], sensorlink::kNak);
    EXPECT_EQ(one(s, "DP2").substr(3, 12), "CD(FC)=01234");
    // The frames the sensor window sends around a calibration, in order.
    for (const char* c : {"CM0", "DP2", "CD05005", "CM2"})
        EXPECT_FALSE(one(s, c).empty()) << c;
    // The factor is still read from DP2 after the closing CM2, because the unit was set to mode 0
    // above.
    EXPECT_EQ(one(s, "DP2").substr(3, 12), "CD(FC)=05005");
    EXPECT_EQ(s.state().commandMode, 2);

    // ANY mass number: three digits, kept.
    EXPECT_EQ(s.state().anyMass, 44);
    ASSERT_TRUE(acked(s, "AM007"));
    EXPECT_EQ(s.state().anyMass, 7);
    EXPECT_EQ(one(s, "AM07")[3], sensorlink::kNak);
    // Three digits alone are not enough: mass 0 is refused, and the 7 set before stays.
    EXPECT_EQ(one(s, "AM000")[3], sensorlink::kNak);
    EXPECT_EQ(s.state().anyMass, 7);

    // IM-AI table: one command of 20 groups, read back through DP80.
    std::string im;
    for (int r = 0; r < 20; ++r) {
        char g[64];
        // WF and WS hold the five-digit compact form, SI and AI the six-digit one with the sign of
        // the exponent. Just the first group names a mass, so the rows can be told apart.
        std::snprintf(g, sizeof g, "IM%03dWF%sWS%sSI%sAI%s", r == 0 ? 44 : 0, "50010", "50007", "123005", "456102");
        im += g;
    }
    ASSERT_TRUE(acked(s, im));
    const std::string dp80 = one(s, "DP80");
    // A row is 4 + 6 + 6 + 7 + 7 = 30 characters, so the reply is 3 + 20 * 30 + 6 = 609 and the
    // second row starts at 33.
    ASSERT_EQ(dp80.size(), 609u);
    EXPECT_EQ(dp80.substr(3, 30), "044,50010,50007,123005,456102,");
    EXPECT_EQ(dp80.substr(33, 3), "000");
}

TEST(SensorSim, SwitchesChangeWhatStatusReports) {
    SimSensor s(1);
    // These faults stay hidden until the parts are switched on: 16 | 4 then reads 10100 in "ES".
    s.state().faultsWhenOn = 16 | 4;
    ASSERT_TRUE(acked(s, "F1"));
    ASSERT_TRUE(acked(s, "R1"));
    ASSERT_TRUE(acked(s, "S1"));
    EXPECT_EQ(one(s, "ES").substr(5, 5), "10100");
    // One frame may carry several switches; with the three parts off the faults must disappear
    // again.
    ASSERT_TRUE(acked(s, "F0S0R0"));
    EXPECT_FALSE(s.state().filament);
    EXPECT_FALSE(s.state().sem);
    EXPECT_FALSE(s.state().rf);
    EXPECT_EQ(one(s, "ES").substr(5, 5), "00000");

    // Degas current flows only in degas mode.
    EXPECT_EQ(one(s, "DG005").substr(3, 3), "000");
    ASSERT_TRUE(acked(s, "DM1"));
    EXPECT_TRUE(s.state().degasMode);
    EXPECT_EQ(one(s, "DG005").substr(3, 3), "125");
    ASSERT_TRUE(acked(s, "DM0"));
    EXPECT_EQ(one(s, "DG005").substr(3, 3), "000");
}

// "CS" reports a [SensorType] line the way a unit of that type does.
TEST(SensorSim, TypeReplyFromATypeLine) {
    // Fills just the positions of a type line that the "CS" reply depends on; the rest stay 0.
    auto values = [](int mode, int highest, int sem, int filaments, int degas) {
        std::vector<int> v(18, 0);
        v[0] = mode;
        v[2] = highest;
        v[4] = sem;
        v[10] = filaments;
        v[16] = degas;
        return v;
    };
    // In form 14 the second digit is the highest mass in hundreds, so 50 gives 0 and 300 gives 3.
    // Then come the SEM, a second filament (2 gives 1, 1 gives 0) and degas. Form 13 leaves out
    // the leading 1. The numbers 13 and 14 match the length of the full reply: 3 + 5 + 6 = 14.
    EXPECT_EQ(sensorsim::TypeReplyData(values(2, 50, 1, 2, 1), "14"), "10111");
    EXPECT_EQ(sensorsim::TypeReplyData(values(2, 100, 1, 2, 1), "14"), "11111");
    EXPECT_EQ(sensorsim::TypeReplyData(values(1, 300, 0, 1, 0), "14"), "13000");
    EXPECT_EQ(sensorsim::TypeReplyData(values(1, 300, 0, 1, 0), "13"), "3000");
    EXPECT_EQ(sensorsim::TypeReplyData(values(1, 300, 0, 1, 0), "ET2F"), "ET2F0");
}

TEST(SensorSim, ConfigFileSetsUnitsAndFaults) {
    const std::string path = ::testing::TempDir() + "/sim-config.ini";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[Sensor2]\n"
                   "Type=PNQ100,0,1,100,0,1,10,900,25,1600,1,1,0,1,30,100,0,0,72\n"
                   "CSForm=13\n"
                   "Version=VER131\n"
                   "Serial=77\n"
                   "FC=none\n"
                   "DP80=zero\n"
                   "Fault1=CN,Nak,2\n"
                   "Fault2=DD,Split,-1,3\n"
                   "Peak28=1e-9\n"
                   "Cycle28=1,1.1\n",
                   f);
        std::fclose(f);
    }
    std::map<int, sensorsim::SensorConfig> config;
    std::string error;
    ASSERT_TRUE(sensorsim::LoadSimConfig(path, config, error)) << error;
    ASSERT_EQ(config.count(2), 1u);
    ASSERT_EQ(config[2].faults.size(), 2u);
    // The number after the fault's kind is how often it applies, and a split fault adds the number
    // of parts.
    EXPECT_EQ(config[2].faults[0].times, 2);
    EXPECT_EQ(config[2].faults[1].parts, 3);
    EXPECT_EQ(config[2].peaks[28].cycle, (std::vector<double>{1.0, 1.1}));
    SimSensor s(2);
    sensorsim::ApplySensorConfig(s, config[2]);
    // Form 13 with mass 100, an SEM, one filament and no degas gives 1100. CN is not sent in this
    // test, since the file makes it fail.
    const std::string cs = one(s, "CS");
    ASSERT_EQ(cs.size(), 13u);
    EXPECT_EQ(cs.substr(3, 4), "1100");
    EXPECT_EQ(one(s, "DP1").size(), 1288u);  // command mode 0
    EXPECT_EQ(one(s, "VR").substr(3, 6), "VER131");
    const std::string dp9 = one(s, "DP9");
    // DP9 rewrites both settings: the serial number is padded to five digits and VER131 becomes
    // V1.31.
    EXPECT_EQ(dp9.substr(16, 5), "00077");
    EXPECT_EQ(dp9.substr(23, 5), "V1.31");
    s.state().unitCommandMode = 2;
    // With FC=none the factor is missing from DP2 in the parameter list of CM0 too, not just in
    // the mass table.
    EXPECT_EQ(one(s, "DP2").find("CD(FC)="), std::string::npos);
    ASSERT_TRUE(acked(s, "CM0"));
    EXPECT_EQ(one(s, "DP2").find("CD(FC)="), std::string::npos);
    EXPECT_EQ(one(s, "DP80").substr(3, 3), "000");

    // In turn: a type line with too few values, a form that does not exist, an unknown kind of
    // fault, a version not written like VER131, and a cycle factor of 0. Each must fail with a
    // message.
    for (const char* bad : {"[Sensor1]\nType=X,1,2\n", "[Sensor1]\nCSForm=12\n", "[Sensor1]\nFault1=CN,Bogus\n",
                            "[Sensor1]\nVersion=V1\n", "[Sensor1]\nPeak28=1e-9\nCycle28=1,0\n"}) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(bad, f);
        std::fclose(f);
        std::map<int, sensorsim::SensorConfig> c;
        EXPECT_FALSE(sensorsim::LoadSimConfig(path, c, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(sensorsim::LoadSimConfig(path + ".missing", config, error));
    std::remove(path.c_str());
}


// "ValuesRunOn=1" keeps a unit's values going from one measurement to the
// next, as the gas it measures does; without it each "ST" starts them again.
TEST(SensorSim, ConfigValuesRunOnAcrossMeasurements) {
    const std::string path = ::testing::TempDir() + "/sim-runs-on.ini";
    const auto load = [&](const std::string& text, std::map<int, sensorsim::SensorConfig>& c, std::string& error) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before it is loaded.
        std::ofstream(path) << text;
        return sensorsim::LoadSimConfig(path, c, error);
    };
    for (const bool runsOn : {false, true}) {
        std::map<int, sensorsim::SensorConfig> config;
        std::string error;
        ASSERT_TRUE(load(std::string("[Sensor1]\nPeak28=1e-9\nCycle28=1,2,3,4,5\n") + (runsOn ? "ValuesRunOn=1\n" : ""),
                         config, error))
            << error;
        SimSensor s(1);
        sensorsim::ApplySensorConfig(s, config[1]);
        // Without emission and the Faraday cup the replies would show no ions, and both runs would
        // look alike.
        s.state().filament = s.state().faradayCup = true;
        one(s, "G1");
        one(s, "MC02MM028");
        one(s, "ST");
        const std::string first = one(s, "DD");
        one(s, "DD");
        one(s, "SP");
        one(s, "ST");
        // The first measurement used factors 1 and 2. Running on, the next reply takes 3 and
        // differs; starting again, it takes 1 and equals the first. The five factors are enough
        // for the cycle not to come round within three replies.
        EXPECT_EQ(one(s, "DD") == first, !runsOn) << (runsOn ? "running on" : "starting again");
    }
    std::map<int, sensorsim::SensorConfig> c;
    std::string error;
    EXPECT_FALSE(load("[Sensor1]\nValuesRunOn=2\n", c, error));
    EXPECT_NE(error.find("ValuesRunOn"), std::string::npos) << error;
    std::remove(path.c_str());
}

// "StepCycle<m>" starts a peak's steps again every so many replies, so the value
// keeps crossing a threshold now and then (the demo's configuration).
TEST(SensorSim, ConfigStepsStartAgainEveryCycle) {
    const std::string path = ::testing::TempDir() + "/sim-cycle.ini";
    const auto load = [&](const char* text, std::map<int, sensorsim::SensorConfig>& c, std::string& error) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
        return sensorsim::LoadSimConfig(path, c, error);
    };
    std::map<int, sensorsim::SensorConfig> config;
    std::string error;
    ASSERT_TRUE(load("[Sensor1]\nPeak28=5e-9\nSteps28=10:1.6,20:3,30:1\nStepCycle28=40\n", config, error)) << error;
    sensorsim::Generator g;
    g.peaks[28] = config[1].peaks.at(28);
    // The factors apply to the base current and do not build on each other: from reply 20 it is 3
    // * 5e-9 = 1.5e-8. Reply 461 is 11 * 40 + 21, so it reads like reply 21.
    const struct {
        long reply;
        double current;
    } cases[] = {{0, 5e-9}, {9, 5e-9}, {10, 8e-9}, {25, 1.5e-8}, {39, 5e-9}, {40, 5e-9}, {50, 8e-9}, {461, 1.5e-8}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(g.currentAt(28, c.reply), c.current) << "reply " << c.reply;

    // A cycle needs steps to repeat, must be a positive number, and must be longer than the last
    // step's reply: with a step at 30, a cycle of 30 would start again before that step came.
    for (const char* bad : {"[Sensor1]\nPeak28=5e-9\nSteps28=10:2\nStepCycle28=0\n",
                            "[Sensor1]\nPeak28=5e-9\nSteps28=10:2,30:1\nStepCycle28=30\n",
                            "[Sensor1]\nPeak28=5e-9\nStepCycle28=40\n", "[Sensor1]\nPeak28=5e-9\nSteps28=10:2\nStepCycle28=x\n"}) {
        std::map<int, sensorsim::SensorConfig> c;
        EXPECT_FALSE(load(bad, c, error)) << bad;
        EXPECT_NE(error.find("StepCycle28"), std::string::npos) << error;
    }
    std::remove(path.c_str());
}


// A program folder gives each unit the type its sensor has in the profile,
// reported in the extended form; a sensor without a profile entry has the
// program's default type 1.
TEST(SensorSim, UnitsTakeTheirSensorTypeFromTheProgramFolder) {
    // The process number keeps test runs that share the temporary folder apart.
    const std::string dir = ::testing::TempDir() + "/sim-program-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    {
        // The inner block closes both streams, so the files are complete before they are read.
        std::ofstream ini(dir + "CorvaneRGA.INI");
        ini << "[SensorType]\n"
               "Type00=TVL100M,1,1,100,102,1,10,800,20,1500,1,2,0,1,70,70,0,1,60\n"
               "Type01=TVL200M,1,1,200,204,1,10,800,20,1500,1,2,0,1,70,70,0,1,66\n"
               "Type02=PNQ300,2,1,300,306,1,10,900,25,1600,1,2,0,1,30,100,0,1,72\n"
               "Type03=LPX,1,1\n";
        std::ofstream profile(dir + "profile.ini");
        profile << "[Sensor1]\nType=i:2\n[Sensor2]\nType=i:0\n[Sensor4]\nType=i:3\n[Sensor5]\nType=i:7\n";
    }
    std::map<int, sensorsim::SensorConfig> types;
    const auto problems =
        sensorsim::ProgramSensorTypes(dir + "CorvaneRGA.INI", dir + "profile.ini", {1, 2, 3, 4, 5}, types);
    // Sensors 1, 2 and 3 get types 2, 0 and the default 1. Sensors 4 and 5 appear among the
    // problems and not in the map, so one bad entry does not stop the others.
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems.count(4), 1u);  // an unparsable line
    EXPECT_EQ(problems.count(5), 1u);  // no such type
    // The second digit is the highest mass in hundreds, which tells the three types apart: 300,
    // 100 and 200.
    const std::pair<int, const char*> expected[] = {{1, "13111"}, {2, "11111"}, {3, "12111"}};
    for (const auto& [n, cs] : expected) {
        SimSensor s(n);
        sensorsim::ApplySensorConfig(s, types[n]);
        const std::string reply = one(s, "CS");
        ASSERT_EQ(reply.size(), 14u) << n;
        EXPECT_EQ(reply.substr(3, 5), cs) << n;
    }
    std::filesystem::remove_all(dir);
}

// A resolution point is kept when its number and setting are in range; any
// other point is acknowledged too, but only noted.
TEST(SensorSim, ResolutionPointsAreKeptInRangeAndNotedOtherwise) {
    struct Case {
        const char* command;
        int point, mass, setting;  // point 0: nothing kept
    };
    // OU carries two digits for the point and three for the mass, OD three for the setting. Points
    // run from 1 to 10 and settings from 80 to 255; the refused values sit right outside both
    // ends.
    const Case cases[] = {
        {"OU01005OD200", 1, 5, 200},
        {"OU10400OD080", 10, 400, 80},
        {"OU11005OD200", 0, 0, 0},
        {"OU00005OD200", 0, 0, 0},
        {"OU03005OD079", 0, 0, 0},
        {"OU03005OD256", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SimSensor s(1);
        // A copy, not a reference: it has to hold the values from before the command for the
        // comparison below.
        const auto before = s.state().resolutionSetting;
        EXPECT_EQ(s.handle(c.command), std::vector<std::string>{s.ack()}) << c.command;
        if (c.point) {
            EXPECT_EQ(s.state().resolutionMass[std::size_t(c.point)], c.mass) << c.command;
            EXPECT_EQ(s.state().resolutionSetting[std::size_t(c.point)], c.setting) << c.command;
            EXPECT_TRUE(s.state().warnings.empty()) << c.command;
        } else {
            EXPECT_EQ(s.state().resolutionSetting, before) << c.command;
            // Each case has a fresh unit, so the one warning comes from this command.
            EXPECT_EQ(s.state().warnings.size(), 1u) << c.command;
        }
    }
    SimSensor s(1);
    EXPECT_EQ(s.state().resolutionMass[2], 50);     // the factory table
    EXPECT_EQ(s.state().resolutionSetting[7], 128);
}

TEST(SensorSim, In1PutsTheMassTableBackToTheFactoryScale) {
    SimSensor s(1);
    ASSERT_EQ(s.handle("MAMN028DA0600MN029DA0620"), std::vector<std::string>{s.ack()});
    ASSERT_EQ(s.state().dac[28], 600);
    EXPECT_EQ(s.handle("IN1"), std::vector<std::string>{s.ack()});
    // The factory value of mass m is (m - 1) * 20 + 10, so mass 28 gives 27 * 20 + 10 = 550 and
    // mass 400 gives 7990.
    EXPECT_EQ(s.state().dac[28], 550);
    EXPECT_EQ(s.state().dac[29], 570);
    EXPECT_EQ(s.state().dac[400], 7990);
}

// A restart puts back what commands set, as a unit that lost its power
// would come back; what the unit stores stays.
TEST(SensorSim, RestartPutsTheUnitBackToPowerOn) {
    SimSensor s(1);
    s.state().unitCommandMode = 1;
    // CN and CM1 must come first, or the three-digit SE120 would be refused by a unit that expects
    // four.
    for (const char* c : {"CN", "CM1", "IE070", "SS", "SE120", "IH01", "RH2", "E1", "W1", "F1", "R1", "S1",
                          "G1MC00MM0000MC01MM028SD2EE70", "ST", "DM1", "CD01234", "IP192.168.001.010"})
        one(s, c);
    one(s, "DG005");
    one(s, "MAMN028DA1000");
    // Makes sure the commands took effect; otherwise the checks after the restart would pass on a
    // unit that had not changed.
    ASSERT_TRUE(s.state().degasMode);
    ASSERT_EQ(s.state().semWidthMode, 1);
    ASSERT_EQ(s.state().lastRecipe, "G1MC00MM0000MC01MM028SD2EE70");
    s.restart();
    const sensorsim::SimState& a = s.state();
    EXPECT_FALSE(a.filament || a.rf || a.sem || a.measuring || a.degasMode);
    EXPECT_EQ(a.degasCode, 0);
    EXPECT_EQ(a.commandMode, 2);
    // The four-digit width comes back, so a program must send CN and CM1 again before it uses
    // three digits.
    EXPECT_EQ(a.semWidthMode, 2);
    EXPECT_TRUE(a.faradayCup);
    EXPECT_EQ(a.semVoltage, 0);
    // -1 means that no emission was set, as 0 could be a code.
    EXPECT_EQ(a.emissionCode, -1);
    EXPECT_EQ(a.movingAverage, 0);
    EXPECT_EQ(a.amplification, 0);
    EXPECT_EQ(a.measurementGroup, 0);
    EXPECT_EQ(a.channelMass[1], 0);
    EXPECT_EQ(a.speedCode, 0);
    EXPECT_TRUE(a.lastRecipe.empty());
    EXPECT_FALSE(a.errorRelay || a.warningRelay);
    // The restart opens the two relays through the same log, so whoever watches it sees them drop.
    EXPECT_EQ(a.relayLog, (std::vector<std::string>{"E1", "W1", "E0", "W0"}));
    EXPECT_EQ(a.restarts, 1);
    // Stored in the unit.
    EXPECT_EQ(a.unitCommandMode, 1);
    EXPECT_EQ(a.fcDigits, "01234");
    EXPECT_EQ(a.dac[28], 1000);
    EXPECT_EQ(a.ipAddress, "192.168.001.010");
    // The data replies read nothing until it is switched on again.
    EXPECT_EQ(one(s, "DD").substr(0, 3), "#01");
    EXPECT_FALSE(s.state().measuring);
}
