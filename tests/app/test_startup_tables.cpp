/*
 * Feeds small hand-written settings files to the start-up loaders and compares the tables they
 * fill inside the application object. A test either parses INI text directly or writes a file into
 * the fixture's folder, calls the loader and reads the table; the peak alarm test also saves and
 * loads again. Much of the input is cut short, too long, out of range or absent, which pins down
 * the fallback values and, for sensor types and gas names, the message shown.
 */
#include "tests/app/app_fixture.h"

#include <cstring>

#include "platform/core/text_file.h"

using StartupTables = AppFixture;

namespace {
// A whole row: the name and 18 numbers, the last one being the default recipe.
const char* const kType = "TVL083,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60";
}

TEST_F(StartupTables, SensorTypeTable) {
    struct Case {
        std::string section;
        int count;
    };
    const std::string t = kType;
    // Reading stops at the first row that is missing or too short. In the second case Type02 has
    // only three numbers, so the count is 2 although Type03 is whole.
    const Case cases[] = {
        {"Type00=" + t + "\nType01=" + t + "\nType02=" + t + "\nType03=" + t + "\n", 4},
        {"Type00=" + t + "\nType01=" + t + "\nType02=TVL083,1,2,3\nType03=" + t + "\n", 2},
        {"Type00=" + t + "\nType01=short\nType02=" + t + "\n", 1},
        {"Type01=" + t + "\n", 0},  // the table starts at Type00
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        messages.shown.clear();
        const bool ok = app->LoadSensorTypes(ini("[SensorType]\n" + c.section));
        EXPECT_EQ(app->SensorTypeCount, c.count);
        // One usable row is enough for success; the message belongs to the empty table alone.
        EXPECT_EQ(ok, c.count > 0);
        EXPECT_EQ(messages.sawCaption("INI file malfunction"), c.count == 0);
    }
}

TEST_F(StartupTables, SensorTypeFields) {
    // In Type00 the values 4, 5 and 6 sit at fields 4, 12 and 16, counting the name as 0, so a
    // reader that slips by one field fails the checks below.
    ASSERT_TRUE(app->LoadSensorTypes(ini(
        "[SensorType]\nType00=TVL083,1,1,100,4,1,10,800,20,1500,1,2,5,1,70,70,6,1,60\n"
        "Type01=PNQ-2,2,1,200,0,1,15,800,30,1500,0,1,0,0,30,100,0,0,70000\n"
        "Type02=ABCDEFGHIJKLMNOPQRSTUVWXYZ,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60\n")));
    ASSERT_EQ(app->SensorTypeCount, 2);  // Type02's numbers start inside its long name
    const SensorTypeEntry& a = app->SensorTypes[0];
    EXPECT_STREQ(a.name, "TVL083");
    EXPECT_EQ(a.maxMass, 100);
    EXPECT_EQ(a.typeParam4, 4);
    EXPECT_EQ(a.semSettingLow, 10);
    EXPECT_EQ(a.filamentCount, 2);
    EXPECT_EQ(a.typeParam12, 5);
    EXPECT_EQ(a.typeParam16, 6);
    EXPECT_EQ(a.defaultRecipe, 60);
    const SensorTypeEntry& b = app->SensorTypes[1];
    EXPECT_EQ(b.commandMode, 2);
    EXPECT_EQ(b.semSettingLow, 150);  // command mode 2 counts in tenths
    EXPECT_EQ(b.semSettingHigh, 300);
    EXPECT_EQ(b.collectorSelectable, 0);
    // The entry keeps 70000 whole; its low 16 bits are 70000 - 65536 = 4464.
    EXPECT_EQ(b.defaultRecipe, 70000);
    EXPECT_EQ(static_cast<std::int16_t>(b.defaultRecipe), 4464);  // readers take the low 16 bits
    EXPECT_EQ(recipes::headFamilyFromName(app->SensorTypes[1].name), 2);
    // The rejected row still leaves its name in entry 2, cut to 20 letters, so entries from
    // SensorTypeCount on cannot be assumed empty.
    EXPECT_EQ(std::string(app->SensorTypes[2].name), "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(StartupTables, GasNamesLoadedWhenWhole) {
    // The file is an array of fixed-size entries indexed by mass number, so the name for mass 18
    // starts at byte 18 * kGasNameBytes.
    std::string bytes(kGasNameFileSize, '\0');
    std::memcpy(&bytes[18 * kGasNameBytes], "H2O", 3);
    std::memset(&bytes[400 * kGasNameBytes], 'X', kGasNameBytes);  // no terminating zero
    writeFile("GasName.fil", bytes);
    app->LoadGasNames();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_STREQ(app->GasNames[18], "H2O");
    EXPECT_STREQ(app->GasNames[400], "XXXXXXXXX");  // cut inside its own entry
}

TEST_F(StartupTables, GasNamesRebuiltWhenShortOrMissing) {
    struct Case {
        bool present;
        const char* text;
    };
    const Case cases[] = {
        {true, "Corvane RGA failed in reading gas name file (GasName.fil). The gas name is initialized by the mass number."},
        {false, "Because GasName.fil is not found, The gas name is initialized by the mass number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        messages.shown.clear();
        // The first case leaves a rebuilt file behind; without this the second case would find it
        // instead of a missing one.
        std::remove((dir + "GasName.fil").c_str());
        // One byte too few is enough for the whole file to be rejected.
        if (c.present) writeFile("GasName.fil", std::string(kGasNameFileSize - 1, 'a'));
        app->LoadGasNames();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.text);
        EXPECT_EQ(messages.shown[0].caption, "gas file error");
        EXPECT_EQ(std::string(app->GasNames[18]), "18    ");
        const auto file = plat::readFileBytes(dir + "GasName.fil");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), static_cast<std::size_t>(kGasNameFileSize));
        // A rebuilt entry is the number padded with blanks to six characters, then a zero. The
        // length 7 is given because the literal would otherwise end at that zero.
        EXPECT_EQ(file->substr(18 * kGasNameBytes, 7), std::string("18    \0", 7));
    }
}

TEST_F(StartupTables, ChamberAndEquipmentNames) {
    writeFile("PLCIF.INI", "[ChamberName]\nChamberName1=Load lock\nChamberName32=" + std::string(120, 'c') +
                               "\n[EquipmentName]\nEquipmentName2=Tool B\n");
    // Key numbers start at 1 and are used as the index in ChamberNames, while ChamberNameTable
    // starts at 0. The 120-character name is cut to 99.
    app->LoadChamberNames();
    EXPECT_EQ(app->ChamberNames[1], "Load lock");
    EXPECT_STREQ(app->ChamberNameTable[0], "Load lock");
    EXPECT_EQ(app->ChamberNames[32].size(), 99u);
    EXPECT_EQ(app->ChamberNames[2], "");
    EXPECT_EQ(app->EquipmentNames[2], "Tool B");
}

TEST_F(StartupTables, PeakAlarmDefaultsAndSave) {
    app->LoadPeakAlarm();
    EXPECT_DOUBLE_EQ(app->NOIZE_RATE, 100.0);
    EXPECT_DOUBLE_EQ(app->PEAK_JUDGE_RATE, 50.0);
    // The arrays start at 0 and the file's numbering at 1, so [31][4] is MASS_NUM_5 of section
    // PEAK_ALARM_32.
    EXPECT_EQ(app->PeakAlarm.MassNo[31][4], 0);

    writeFile("Peak_Alarm.INI",
              "[COMMON]\nNOIZE_RATE=80\n[PEAK_ALARM_1]\nGAS_NAME=" + std::string(20, 'g') +
                  "\nMASS_NUM_1=28\nPERCENT_1=12.5\n");
    app->LoadPeakAlarm();
    EXPECT_DOUBLE_EQ(app->NOIZE_RATE, 80.0);
    // A longer name keeps the 16 characters its field holds.
    EXPECT_EQ(std::string(app->PeakAlarm.Name[0], 16), std::string(16, 'g'));
    EXPECT_EQ(app->PeakAlarm.MassNo[0][0], 28);
    EXPECT_DOUBLE_EQ(app->PeakAlarm.Percent[0][0], 12.5);

    // A full field has no room for a terminator, so saving must stop at 16 characters by count.
    std::memcpy(app->PeakAlarm.Name[1], "ABCDEFGHIJKLMNOP", 16);  // 16 characters, no zero
    app->PeakAlarm.Percent[1][4] = 33.33;
    ASSERT_TRUE(app->SavePeakAlarm());
    const auto back = plat::IniDocument::load(dir + "Peak_Alarm.INI");
    EXPECT_EQ(back.getString("COMMON", "NOIZE_RATE"), "80");
    EXPECT_EQ(back.getString("PEAK_ALARM_2", "GAS_NAME"), "ABCDEFGHIJKLMNOP");
    // Percentages are written with one decimal, 33.33 becoming 33.3.
    EXPECT_EQ(back.getString("PEAK_ALARM_2", "PERCENT_5"), "33.3");
    EXPECT_EQ(back.getString("PEAK_ALARM_1", "MASS_NUM_1"), "28");
    EXPECT_EQ(back.getString("PEAK_ALARM_32", "MASS_NUM_5"), "0");

    // A 16-character name survives a restart whole.
    std::memset(app->PeakAlarm.Name[1], 0, 16);
    app->LoadPeakAlarm();
    EXPECT_EQ(std::string(app->PeakAlarm.Name[1], 16), "ABCDEFGHIJKLMNOP");
}

TEST_F(StartupTables, GraphLayoutDefaults) {
    app->LoadGraphLayout();
    const LayoutMatrix& L = app->Layout;
    EXPECT_EQ(L.X, 8);
    EXPECT_EQ(L.Y, 4);
    // Sensors fill the 8 by 4 grid row by row: sensor 9 gives column (9 - 1) % 8 + 1 = 1 and row
    // (9 - 1) / 8 + 1 = 2.
    EXPECT_EQ(L.SensorX[9], 1);
    EXPECT_EQ(L.SensorY[9], 2);
    EXPECT_EQ(L.DispEnable[32], 1);
    EXPECT_EQ(L.CommonValue[LayoutMatrix::BOTTOM_PARTIAL_2], -15);
    EXPECT_EQ(L.CommonValue[LayoutMatrix::TOP_ANA2_2], -1);
    EXPECT_EQ(L.CommonValue[LayoutMatrix::TOP_TP_1], 1);
    EXPECT_EQ(L.CommonValue[LayoutMatrix::LOG_ANA2], 0);
    EXPECT_EQ(L.TraceColor[20], 255);  // colour of ch1, 0x0000ff
    EXPECT_EQ(L.TraceColor[1], 0x00ff00);
    EXPECT_EQ(L.TraceShown[20], 0);
}

TEST_F(StartupTables, GraphLayoutGrid) {
    struct Case {
        const char* matrix;
        int x, y, col6, row6;
    };
    // X and Y fall back separately: X=-3 becomes 8 while Y=2 stays. With five columns sensor 6
    // wraps to column 1 of row 2.
    const Case cases[] = {
        {"X=5\n", 5, 4, 1, 2},
        // A grid without columns would divide by zero: the default grid applies.
        {"X=0\nY=0\n", 8, 4, 6, 1},
        {"X=-3\nY=2\n", 8, 2, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matrix);
        writeFile("Graph_Layout.INI", std::string("[MATRIX]\n") + c.matrix +
                                          "[COMMON]\nLAYOUT_DISP3=1 1 123\nLAYOUT_DISP4=1 x\n");
        app->LoadGraphLayout();
        EXPECT_EQ(app->Layout.X, c.x);
        EXPECT_EQ(app->Layout.Y, c.y);
        EXPECT_EQ(app->Layout.SensorX[6], c.col6);
        EXPECT_EQ(app->Layout.SensorY[6], c.row6);
        EXPECT_EQ(app->Layout.TraceColor[3], 123);
        // In "1 x" the first number is still taken, and the colour that could not be read becomes
        // 0.
        EXPECT_EQ(app->Layout.TraceShown[4], 1);
        EXPECT_EQ(app->Layout.TraceColor[4], 0);
    }
}

TEST_F(StartupTables, TimeAxisLabels) {
    // Unused places in a row of labels are empty strings, as is the start of row 14.
    EXPECT_EQ(app->TimeAxisLabels[0][2], "30sec");
    EXPECT_EQ(app->TimeAxisLabels[0][3], "");
    EXPECT_EQ(app->TimeAxisLabels[13][6], "7d");
    EXPECT_EQ(app->TimeAxisLabels[14][0], "");
    EXPECT_EQ(app->Link[7].SensorLabel, "#07");
    EXPECT_EQ(app->Link[7].ControlUnitVersion, "Corvane Control Unit Ver.     ");
}

TEST_F(StartupTables, DimColour) {
    // Each colour byte is scaled to three quarters and rounded down by itself: 0xff gives 191, or
    // 0xbf, and the bytes 1, 2, 3 give 0, 1, 2.
    EXPECT_EQ(CVarnixMVXApp::DimColor(0xffffff), 0xbfbfbfu);
    EXPECT_EQ(CVarnixMVXApp::DimColor(0x0000ff), 0x0000bfu);
    EXPECT_EQ(CVarnixMVXApp::DimColor(0x010203), 0x000102u);
}
