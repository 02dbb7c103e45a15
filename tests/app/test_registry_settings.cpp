/*
 * Tests the settings kept in the registry profile: what an empty profile yields, how stored values
 * are limited on loading, and what a save writes. Values are placed in the fixture's profile or in
 * the application's fields, then LoadRegistrySettings, LoadSensorSettings or SaveRegistrySettings
 * carries them across. The round trip opens the saved profile through a second object and loads it
 * into a second application.
 */
#include "tests/app/app_fixture.h"

using RegistrySettings = AppFixture;

TEST_F(RegistrySettings, EmptyProfileGivesDefaults) {
    app->LoadRegistrySettings();
    EXPECT_EQ(app->Zoomed, 1);
    EXPECT_EQ(app->PeakSearch, 1);
    EXPECT_EQ(app->RcpListCol[2], 150);
    EXPECT_EQ(app->Orient, 2);
    EXPECT_EQ(app->PaperSize, 9);
    EXPECT_EQ(app->MarginRight, 1000);
    EXPECT_EQ(app->PrintLineWidth, 2);
    const SensorSettings& s5 = app->Sensor[5];
    // The default folder is derived from the program folder and the sensor number, so it differs
    // for each sensor.
    EXPECT_EQ(s5.SaveFolder, dir + "S5/");
    EXPECT_EQ(s5.Type, 1);
    EXPECT_EQ(s5.RecipeNo[0], -1);
    EXPECT_EQ(s5.RecipeNo[6], -1);
    EXPECT_EQ(s5.FilButton[2], 1);
    EXPECT_DOUBLE_EQ(s5.RemotePressPG, 1.0);
    EXPECT_DOUBLE_EQ(s5.RemotePressPGEnd, 1.6);
    EXPECT_DOUBLE_EQ(s5.RemotePress_DPGA_1000D_END, 1.0e5);
    EXPECT_DOUBLE_EQ(s5.SensFC2, 1e-9);
    EXPECT_DOUBLE_EQ(s5.TpCoef, 1.0);
    EXPECT_EQ(s5.GaugeKind, 3);  // default 0 is no gauge kind of its own
    EXPECT_EQ(s5.Collector, 0);
    EXPECT_EQ(s5.CollectorNotSet, 1);
    EXPECT_EQ(s5.Top2C[0], -6);
    EXPECT_EQ(s5.Bottom2C[3], -8);
    EXPECT_EQ(s5.TrendinScanMass[1], 1);
    // Each entry defaults to its own index up to 300, entry 301 is 0, and entry 409 holds its
    // index again.
    EXPECT_EQ(s5.TrendinScanMass[300], 300);
    EXPECT_EQ(s5.TrendinScanMass[301], 0);
    EXPECT_EQ(s5.TrendinScanMass[409], 409);
    EXPECT_EQ(s5.ScanTraceCount, 3);
    EXPECT_EQ(s5.TrendTraceCount, 3);
    EXPECT_EQ(app->TrendChannelColor[0], 0x0000ffu);  // red
    // The default trace colours repeat: entry 21 equals entry 1, and entry 409 takes the trend
    // channel colour at index 8.
    EXPECT_EQ(app->TraceColor[21], app->TraceColor[1]);
    EXPECT_EQ(app->TraceColor[409], app->TrendChannelColor[8]);
    EXPECT_EQ(app->BackgroundColor, 0xffffffu);
    EXPECT_EQ(app->LotBackColor, 0xffc0c0u);
    EXPECT_EQ(app->PlcColor[6], 0x5cb0e2u);
}

TEST_F(RegistrySettings, ClampsAndDerivedValues) {
    struct Case {
        const char* key;
        int stored;
        // The getters capture nothing, so they convert to a plain function pointer. Some pack
        // several fields into one decimal number: Collector 2 with CollectorNotSet 0 reads as 20,
        // and 999, which means not set, reads as 1.
        int (*get)(const SensorSettings&);
        int want;
    };
    // The rows sit on both sides of each limit: a delay of 30 stays while 31 and -1 become 5, Type
    // 19 stays while 20 becomes 0, and recipe 999 stays while 1000 becomes -1. FILButton is a bit
    // mask, so 5 switches on buttons 0 and 2 and leaves button 1 off.
    const Case cases[] = {
        {"GaugeKind", 0, [](const SensorSettings& s) { return s.GaugeKind; }, 3},
        {"GaugeKind", 2, [](const SensorSettings& s) { return s.GaugeKind; }, 2},
        {"GaugeKind", 7, [](const SensorSettings& s) { return s.GaugeKind; }, 3},
        {"GaugeKind2", 1, [](const SensorSettings& s) { return s.GaugeKind2; }, 3},
        {"MesDelayTime", 31, [](const SensorSettings& s) { return s.MesDelayTime; }, 5},
        {"MesDelayTime", 30, [](const SensorSettings& s) { return s.MesDelayTime; }, 30},
        {"MesDelayTime", -1, [](const SensorSettings& s) { return s.MesDelayTime; }, 5},
        {"Collector", 999, [](const SensorSettings& s) { return s.Collector * 10 + s.CollectorNotSet; }, 1},
        {"Collector", 2, [](const SensorSettings& s) { return s.Collector * 10 + s.CollectorNotSet; }, 20},
        {"Type", 20, [](const SensorSettings& s) { return s.Type; }, 0},
        {"Type", -2, [](const SensorSettings& s) { return s.Type; }, 0},
        {"Type", 19, [](const SensorSettings& s) { return s.Type; }, 19},
        {"RcpTrend", 1000, [](const SensorSettings& s) { return s.RecipeNo[2]; }, -1},
        {"RcpTrend", 999, [](const SensorSettings& s) { return s.RecipeNo[2]; }, 999},
        {"Recipe", -7, [](const SensorSettings& s) { return s.RecipeNo[0]; }, -1},
        {"FILButton", 5, [](const SensorSettings& s) { return s.FilButton[0] * 100 + s.FilButton[1] * 10 + s.FilButton[2]; }, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.stored));
        profile->writeInt("Sensor2", c.key, c.stored);
        app->LoadSensorSettings(*profile, 2);
        EXPECT_EQ(c.get(app->Sensor[2]), c.want);
    }
}

// No GaugeKind is stored, so only the flags decide: automatic measurement makes the default 2, and
// TavikFlag brings it back to 3. The hidden second trace also lowers the trace counts from 3 to 2.
TEST_F(RegistrySettings, GaugeDefaultFollowsAutomaticMeasurement) {
    app->AutoMesFlag = 1;
    app->LoadSensorSettings(*profile, 1);
    EXPECT_EQ(app->Sensor[1].GaugeKind, 2);
    // Without the PLC link the second trace is hidden in automatic measurement.
    EXPECT_EQ(app->Sensor[1].ScanTrace[1], 0);
    EXPECT_EQ(app->Sensor[1].TrendTrace[1], 0);
    EXPECT_EQ(app->Sensor[1].ScanTraceCount, 2);
    app->TavikFlag = 1;
    app->LoadSensorSettings(*profile, 1);
    EXPECT_EQ(app->Sensor[1].GaugeKind, 3);
}

// Loading accepts the digits with or without 0x. Saving writes the prefix and six lower-case
// digits, so pure red becomes 0x0000ff with its leading zeros.
TEST_F(RegistrySettings, ColoursAreHexTextWithRedInTheLowByte) {
    profile->writeString("Color", "ch3", "0x123456");
    profile->writeString("Color", "Grid", "abcdef");
    app->LoadRegistrySettings();
    EXPECT_EQ(app->TrendChannelColor[2], 0x123456u);
    EXPECT_EQ(app->GridColor, 0xabcdefu);
    app->TrendChannelColor[0] = 0x0000ff;  // pure red
    // The index equals the number in the key here, ch300, whereas the trend channel colours are
    // shifted by one: index 0 is stored as ch1.
    app->TraceColor[300] = 0x00ff00;
    app->TraceBold[300] = 1;
    ASSERT_TRUE(app->SaveRegistrySettings());
    EXPECT_EQ(profile->getString("Color", "ch1"), "0x0000ff");
    EXPECT_EQ(profile->getString("Color", "Back"), "0xffffff");
    EXPECT_EQ(profile->getString("Color", "LotBackColor"), "0xffc0c0");
    EXPECT_EQ(profile->getString("Color_forScan_TrendGraph", "ch300"), "0x00ff00");
    EXPECT_EQ(profile->getString("Bold_Color_forScan_TrendGraph", "ch300"), "1");
}

// What is saved reads back as the same settings.
TEST_F(RegistrySettings, SaveAndLoadRoundTrip) {
    // Loading first gives the untouched fields their defaults, so the save writes a complete set
    // and not just the changed values.
    app->LoadRegistrySettings();
    SensorSettings& s = app->Sensor[7];
    s.Type = 4;
    s.SaveFolder = "/data/s7/";
    s.RemotePressPG = 2.5e-3;
    s.TpCoef = 1.25;
    s.RecipeNo[2] = 61;
    s.TrendinScanCh[409] = 1;
    s.MarkCh[20] = 1;
    s.FilButton[1] = 0;
    s.Collector = 1;
    s.CollectorNotSet = 0;
    app->PeakSearch = 0;
    app->MarginLeft = 250;
    app->TraceBold[5] = 1;
    ASSERT_TRUE(app->SaveRegistrySettings());

    // A separate profile object on the same path shows that the values reached the file and do not
    // merely live in the first object.
    plat::RegistryProfile reread(profile->path());
    CVarnixMVXApp other;
    other.SetProgramFolder(dir);
    other.Profile = &reread;
    other.LoadRegistrySettings();
    const SensorSettings& t = other.Sensor[7];
    EXPECT_EQ(t.Type, 4);
    EXPECT_EQ(t.SaveFolder, "/data/s7/");
    EXPECT_DOUBLE_EQ(t.RemotePressPG, 2.5e-3);
    EXPECT_DOUBLE_EQ(t.TpCoef, 1.25);
    // This key repeats the sensor number after its name, on top of the section that already
    // carries it.
    EXPECT_EQ(reread.getString("Sensor7", "TpCoef7"), "1.25");
    EXPECT_EQ(t.RecipeNo[2], 61);
    EXPECT_EQ(t.TrendinScanCh[409], 1);
    EXPECT_EQ(t.MarkCh[20], 1);
    EXPECT_EQ(t.FilButton[1], 0);
    EXPECT_EQ(t.Collector, 1);
    EXPECT_EQ(t.CollectorNotSet, 0);
    EXPECT_EQ(other.PeakSearch, 0);
    EXPECT_EQ(other.MarginLeft, 250);
    EXPECT_EQ(other.TraceBold[5], 1);
    // Sensor 8 was never given a collector, and that state survives the round trip too.
    EXPECT_EQ(other.Sensor[8].CollectorNotSet, 1);
}

// The hours are stored in each sensor's section but land in the link state, not in SensorSettings.
// A sensor without the keys starts at 0.
TEST_F(RegistrySettings, FilamentHoursLastReadAreKeptPerSensor) {
    profile->writeInt("Sensor3", "Filament1ONIntegralTime", 1234);
    profile->writeInt("Sensor3", "Filament2ONIntegralTime", 56);
    app->LoadRegistrySettings();
    EXPECT_EQ(app->Link[3].Fil1OnHours.load(), 1234);
    EXPECT_EQ(app->Link[3].Fil2OnHours.load(), 56);
    EXPECT_EQ(app->Link[4].Fil1OnHours.load(), 0);
}
