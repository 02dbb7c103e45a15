// The connect's rules that need no sensor: type check, reply parsers, SEM and
// recipe checks, the He calibration date count and the adjustment history.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/varnix_app.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/transport/frame_checks.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tools/sensorsim/sim_sensor.h"

using namespace sensorconnect;

namespace {
// Builds a reply as the unit would frame it. The check digits are computed over the "#01" header
// and the body together, so they have to be added after the body and before the line end.
std::string reply(const std::string& body) {
    std::string r = "#01" + body;
    r += sensorlink::SumDigits(r);
    return r + "\r\n";
}
}  // namespace

// In a body starting with 1, the second digit stands for the mass range: 0 goes with 50, 1 with
// 100 and 2 with 200. So "11111" passes for a type of 100 and is a mismatch for 50. Bodies of the
// wrong length give ReplyError instead of Mismatch, as "211" and "211111" show.
TEST(ConnectRules, TypeReplyCases) {
    struct Case {
        const char* body;
        int commandMode, maxMass, typeGM;
        TypeCheck expected;
        int extended;
    };
    // Type: SEM 1, two filaments (value 11 - 1 = 1), degas 1.
    const Case cases[] = {
        {"ET2F0", 2, 300, 1, TypeCheck::Accepted, 0},
        {"ET2F9", 0, 50, 2, TypeCheck::Accepted, 0},
        {"10111", 2, 50, 1, TypeCheck::Accepted, 1},
        {"11111", 2, 100, 1, TypeCheck::Accepted, 1},
        {"19111", 2, 200, 1, TypeCheck::Accepted, 1},   // TypeGM 1 checks only 50 and 100
        {"12111", 2, 200, 2, TypeCheck::Accepted, 1},
        {"11111", 2, 50, 1, TypeCheck::Mismatch, 1},
        {"10111", 2, 100, 1, TypeCheck::Mismatch, 1},
        {"13111", 2, 200, 2, TypeCheck::Mismatch, 1},
        {"12011", 2, 200, 2, TypeCheck::Mismatch, 1},   // no SEM
        {"12101", 2, 200, 2, TypeCheck::Mismatch, 1},   // one filament
        {"12110", 2, 200, 2, TypeCheck::Mismatch, 1},   // no degas
        {"22111", 2, 200, 2, TypeCheck::Accepted, 0},
        {"2111", 2, 200, 2, TypeCheck::Accepted, 0},    // 13 bytes
        {"2111", 2, 200, 1, TypeCheck::Mismatch, 0},    // 13 bytes with TypeGM 1
        {"3111", 2, 200, 2, TypeCheck::Mismatch, 0},
        {"2110", 2, 200, 2, TypeCheck::Mismatch, 0},
        {"211", 2, 200, 2, TypeCheck::ReplyError, 0},
        {"211111", 2, 200, 2, TypeCheck::ReplyError, 0},
    };
    for (const auto& c : cases) {
        SensorTypeEntry t = connecttest::MakeType("TVL", c.commandMode, c.maxMass, 60);
        // Starts at a value no case expects, so an expected 0 passes only if the check really
        // wrote it, also on a mismatch or a reply error.
        int ext = -1;
        EXPECT_EQ(CheckTypeReply(reply(c.body), t, c.typeGM, ext), c.expected) << c.body << " " << c.maxMass;
        EXPECT_EQ(ext, c.extended) << c.body;
    }
}

// The steps build on one app object: each expectation holds for the settings made so far, so their
// order matters.
TEST(ConnectRules, InterlockCommand) {
    CVarnixMVXApp app;
    EXPECT_EQ(ChooseInterlockCommand(app, 1), "IL0");
    app.IL_CMD = 1;
    EXPECT_EQ(ChooseInterlockCommand(app, 1), "IL1");
    app.AutoMesFlag = 1;
    app.Sensor[1].GaugeKind = 2;
    app.Sensor[1].InterLockCondVK4 = 0;
    EXPECT_EQ(ChooseInterlockCommand(app, 1), "IL1");
    // IL_CMD is still 1 here. With AutoMesFlag 1 and GaugeKind 2, this condition alone turns the
    // answer from IL1 to IL0.
    app.Sensor[1].InterLockCondVK4 = 1;
    EXPECT_EQ(ChooseInterlockCommand(app, 1), "IL0");
    app.Sensor[1].Ana1Type = 1;
    app.IL_CMD = 0;
    EXPECT_EQ(ChooseInterlockCommand(app, 1), "IL0");
}

TEST(ConnectRules, FcFieldCases) {
    struct Case {
        std::string text;
        bool ok;
        double factor;
    };
    // Of the five digits, the middle three are the mantissa and the last is the power of ten:
    // 01234 gives 1.23 and 4, so 1.23e4, and 05000 gives 5.00 and 0, so 5.0. The field may stand
    // anywhere in the text and be followed by blanks. A zero factor, too few digits or a letter
    // among them is refused.
    const Case cases[] = {
        {"CD(FC)=01234      ", true, 1.23e4}, {"xxCD(FC)=05000", true, 5.0},  {"CD(FC)=00000", false, 0},
        {"CD(FC)=0123", false, 0},             {"no field here", false, 0},    {"CD(FC)=0a234", false, 0},
        {"CD(FC)=", false, 0},
    };
    // A refusal has to leave a reason in the text; the factor is not checked then.
    for (const auto& c : cases) {
        double f = -1;
        std::string why;
        EXPECT_EQ(ParseFcFactor(c.text, f, why), c.ok) << c.text;
        if (c.ok)
            EXPECT_DOUBLE_EQ(f, c.factor);
        else
            EXPECT_FALSE(why.empty());
    }
}

TEST(ConnectRules, TablesFromTheSimulator) {
    // The simulator keeps its state through the whole test, so the later steps depend on the mode
    // and rows set before them.
    sensorsim::SimSensor s(1);
    doc::CalibrationEntry t[401]{};
    const std::string dp1 = s.handle("DP1")[0];
    ASSERT_TRUE(ParseDecimalTable(dp1, 1, 100, t));
    // Entries count from 1 and the simulated values rise by 20: entry n holds 10 + 20 * (n - 1),
    // which gives 1990 for entry 100 and 5090 for entry 255 below.
    EXPECT_EQ(t[1].DacValue, 10);
    EXPECT_EQ(t[100].DacValue, 1990);
    // A reply cut short is refused and changes nothing.
    doc::CalibrationEntry u[401]{};
    EXPECT_FALSE(ParseDecimalTable(dp1.substr(0, 600), 1, 100, u));
    EXPECT_EQ(u[1].DacValue, 0);
    // In command mode 0 the unit answers the same DP1 in the hexadecimal form, so the reply must
    // be fetched again and read with the other parser.
    s.state().unitCommandMode = 0;
    EXPECT_TRUE(ParseHexTable(s.handle("DP1")[0], 255, t));
    EXPECT_EQ(t[255].DacValue, 5090);
    EXPECT_FALSE(ParseHexTable("#01", 10, t));

    doc::ImAiRow rows[20]{};
    ASSERT_TRUE(ParseImAiTable(s.handle("DP80")[0], rows));
    EXPECT_EQ(rows[0].Mass, 4);
    EXPECT_FLOAT_EQ(rows[0].FcWarning, 1.00e-5f);
    EXPECT_FLOAT_EQ(rows[0].OffIntegral, 1.00e-5f);  // "100005": sign character 0, exponent -05
    // All rows 0: the eight defaults.
    for (auto& r : s.state().imAi)
        r = "000,50010,50007,100005,100006,";
    // Reuses the array filled by the first read. Mass 0 in row 8 shows that the rows after the
    // eight defaults are cleared too.
    ASSERT_TRUE(ParseImAiTable(s.handle("DP80")[0], rows));
    EXPECT_EQ(rows[0].Mass, 20);
    EXPECT_EQ(rows[7].Mass, 119);
    EXPECT_EQ(rows[8].Mass, 0);
    // A five-digit value has no sign character: 50010 is 5.00 with exponent -10.
    EXPECT_FLOAT_EQ(rows[0].FcWarning, 5.0e-10f);
    // A download comes back unchanged.
    rows[3].Mass = 44;
    // Three significant digits are what the row format carries, so 1.23e-5 survives the trip
    // without rounding.
    rows[3].OffIntegral = 1.23e-5f;
    const auto ack = s.handle(BuildImAiCommand(rows));
    // The acknowledge character follows the three-character "#01" header. Without it the read back
    // would show the old rows, so the test stops here.
    ASSERT_EQ(ack[0][3], sensorlink::kAck);
    doc::ImAiRow back[20]{};
    ASSERT_TRUE(ParseImAiTable(s.handle("DP80")[0], back));
    EXPECT_EQ(back[3].Mass, 44);
    EXPECT_FLOAT_EQ(back[3].OffIntegral, 1.23e-5f);
}

TEST(ConnectRules, ClampSemSetting) {
    struct Case {
        const char* name;
        int setting, expected;
    };
    // An out-of-range setting is replaced by a fixed value for the TVL, PNQ and WDZ heads (3500
    // becomes 800 for TVL300), while LPX goes to the nearer limit: 50 rises to semSettingLow, 100,
    // and 3100 drops to 3000. A setting within range, such as 1500, stays.
    const Case cases[] = {{"TVL300", 3500, 800}, {"PNQ100", -5, 1200}, {"WDZ100", 4000, 1200},
                          {"LPX", 50, 100},      {"LPX", 3100, 3000},  {"TVL300", 1500, 1500}};
    for (const auto& c : cases) {
        CVarnixMVXDoc d;
        d.SensorTypeCopy = connecttest::MakeType(c.name, 2, 300, 60);
        d.SensorTypeCopy.semSettingLow = 100;
        d.SensorKind = recipes::headFamilyFromName(c.name);
        d.SemVoltageSetting = c.setting;
        int appCollector = 5;
        ClampSemSetting(d, appCollector);
        EXPECT_EQ(d.SemVoltageSetting, c.expected) << c.name << " " << c.setting;
        EXPECT_EQ(appCollector, 5);
    }
    // Without a SEM the document's collector becomes 1 and the program's 0. With a single
    // filament, a selection of 1 falls back to 0.
    CVarnixMVXDoc d;
    d.SensorTypeCopy = connecttest::MakeType("X", 2, 300, 60);
    d.SensorTypeCopy.semPresent = 0;
    d.SensorTypeCopy.filamentCount = 1;
    d.FilamentSelect = 1;
    int appCollector = 1;
    ClampSemSetting(d, appCollector);
    EXPECT_EQ(d.CollectorSelect, 1);
    EXPECT_EQ(appCollector, 0);
    EXPECT_EQ(d.FilamentSelect, 0);
}

TEST(ConnectRules, RecipeCompatibility) {
    CVarnixMVXApp app;
    CVarnixMVXDoc d;
    d.SensorTypeCopy = connecttest::MakeType("TVL", 2, 300, 60);
    connecttest::MakeScanRecipe(app.Recipe(1), 1, 1, 300);
    connecttest::MakeScanRecipe(app.Recipe(2), 1, 1, 301);
    // Mass 500 is above the type's 300, yet the recipe passes because that channel's second value
    // is 0. Recipe 4 has the same mass with a 1 and is refused.
    connecttest::MakeTrendRecipe(app.Recipe(3), 1, {{500, 0}, {28, 1}});
    connecttest::MakeTrendRecipe(app.Recipe(4), 1, {{500, 1}});
    connecttest::MakeScanRecipe(app.Recipe(5), 1, 1, 50);
    // The ionization voltage limit is inclusive: 100 passes and 101 is refused.
    app.Recipe(5).ionizationVoltage = 100;
    connecttest::MakeScanRecipe(app.Recipe(6), 1, 1, 50);
    app.Recipe(6).ionizationVoltage = 101;
    EXPECT_FALSE(IsRecipeCompatible(d, app, 2));
    EXPECT_EQ(d.DrawEnabledFlag, 0);   // a refused recipe leaves the view dark
    EXPECT_TRUE(IsRecipeCompatible(d, app, 1));
    EXPECT_EQ(d.DrawEnabledFlag, 1);   // an accepted one lets it draw
    EXPECT_TRUE(IsRecipeCompatible(d, app, 3));
    EXPECT_FALSE(IsRecipeCompatible(d, app, 4));
    EXPECT_TRUE(IsRecipeCompatible(d, app, 5));
    EXPECT_FALSE(IsRecipeCompatible(d, app, 6));
    EXPECT_FALSE(IsRecipeCompatible(d, app, -1));
    // The table size is itself one past the last valid index.
    EXPECT_FALSE(IsRecipeCompatible(d, app, kRecipeTableSize));
    app.Recipe(7).mode = recipes::ModeDegas;
    app.Recipe(7).ionizationVoltage = 70;
    EXPECT_TRUE(IsRecipeCompatible(d, app, 7));
    // Recipe 7 was accepted just before, so the refusal comes from the missing degas alone.
    d.SensorTypeCopy.degasAvailable = 0;
    EXPECT_FALSE(IsRecipeCompatible(d, app, 7));
}

TEST(ConnectRules, HeCalibrationDays) {
    struct Case {
        const char* set;
        const char* today;
        int days;
    };
    // The set day counts as day 1, so the result is the difference in days plus one: 2024/02/28 to
    // 2024/03/01 is 3 because of the leap day, and the same dates in 2023 give 2. A set date after
    // today gives -1, and a date that can't be read gives 0. Single-digit months and days are
    // accepted.
    const Case cases[] = {
        {"2024/01/02", "2024/01/02", 1},  {"2024/01/02", "2024/01/01", -1}, {"2024/01/31", "2024/02/01", 2},
        {"2024/02/28", "2024/03/01", 3},  {"2023/02/28", "2023/03/01", 2},  {"2023/12/31", "2024/01/01", 2},
        {"2022/12/31", "2024/01/01", 367}, {"2025/01/01", "2024/12/31", -1}, {"2024/1/2", "2024/01/02", 1}, {"24/01/02", "2024/01/02", 0},
        {"2024/00/02", "2024/01/02", 0},  {"garbage", "2024/01/02", 0},     {"2024/01/02", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckHeCalibrationDate(c.set, c.today), c.days) << c.set << " " << c.today;
}

TEST(ConnectRules, SemAdjustFile) {
    const std::string path = ::testing::TempDir() + "/SemAdj1.txt";
    {
        // The inner block closes the stream, which puts the text on disk before the file is read.
        std::ofstream f(path);
        f << "Date,Time,Initial,Target,SEM,State\n";
        f << "\"2024/01/02\", 10:00:00 ,1.00E-08,9.99E-09,-1.25, \"Normal end\"\n";
        f << "2024/01/03,11:00:00,1.00E-08,9.98E-09,-1.30,Retrial\n";
    }
    std::vector<SemAdjustRecord> log;
    // The header line gives no record, and blanks and quotes around a field are removed.
    EXPECT_EQ(ReadSemAdjustFile(path, log), 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Date, "2024/01/02");
    EXPECT_EQ(log[0].Time, "10:00:00");
    EXPECT_FLOAT_EQ(log[0].SemKilovolts, -1.25f);
    EXPECT_EQ(log[0].EndState, "Normal end");
    {
        std::ofstream f(path, std::ios::app);
        f << "2024/01/04,,1,1,1,x\n";
        f << "2024/01/05,12:00:00,1,1,1,y\n";
    }
    EXPECT_EQ(ReadSemAdjustFile(path, log), 0);  // an empty field ends the reading
    // Still 2 and not 4: a read replaces the records from the call before, and the good line after
    // the bad one is not reached.
    EXPECT_EQ(log.size(), 2u);
    {
        // Opening without append empties the file. The 150 lines test the limit of 100 records,
        // and the 80-character time is cut to at most 19.
        std::ofstream f(path);
        f << "header\n";
        for (int i = 0; i < 150; ++i)
            f << "2024/01/02," << std::string(80, 'T') << ",1,1,1,state\n";
    }
    EXPECT_EQ(ReadSemAdjustFile(path, log), 1);
    EXPECT_EQ(log.size(), 100u);
    EXPECT_LE(log[0].Time.size(), 19u);
    EXPECT_EQ(ReadSemAdjustFile(path + ".missing", log), 0);
    std::remove(path.c_str());
}

TEST(ConnectRules, TotalPressureEncoding) {
    struct Case {
        double p;
        const char* code;
    };
    // The code is three mantissa digits and the size of the negative exponent: 1.23e-5 becomes 123
    // and 5. The product 1.9998 rounds to 2.00, hence 2000. Values that would need 10 or more stop
    // at 9990, also 9.996, which would round up to 10.00. Positive values below 1e-9 are raised to
    // 1009, since the exponent has one digit, while zero keeps its own code 0000.
    const Case cases[] = {{2.0, "2000"}, {1.0e-2, "1002"}, {3.0e-3, "3003"}, {1.23e-5, "1235"},
                          {1.5e-2 * 133.32, "2000"}, {0.2, "2001"}, {4.0, "4000"},
                          {0.0, "0000"}, {12.0, "9990"}, {9.996, "9990"}, {1e-10, "1009"}, {9.99e-10, "1009"}};
    for (const auto& c : cases)
        EXPECT_EQ(EncodeTotalPressure(c.p), c.code) << c.p;
}
