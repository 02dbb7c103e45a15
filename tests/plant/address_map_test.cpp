/*
 * Feeds INI text to the PLC address reader and checks what ends up in the map, then tests two
 * rules that depend on it: the limits on the word counts and the search for outputs that miss the
 * image block. Text goes through IniDocument into ReadAddressMap, and OutputsOutsideBlock takes
 * one sensor's addresses from there. Keys in the text count from 1 while the arrays count from 0,
 * so sensor 32 is index 31. The tests share only the constant text, and each reads it into a map
 * of its own.
 */
#include <gtest/gtest.h>

#include "app/varnix_app.h"
#include "plant/plc_address_map.h"
#include "platform/core/ini_file.h"

using plant::ReadAddressMap;

namespace {

// Holds the first and last entry of several numbered groups, leaves other keys out so that their
// defaults show, and includes values that need care: one beyond 16 bits and two thresholds that
// are not clean numbers.
const char* kFixture = R"([AddressDoorValve]
DoorValveAddress1=501
DoorValveAddress32=532
DoorValveAddress_H2B=601
DoorValveAddress_STA=608
[AddressSensor1]
BaseAddress=1000
PressAddress=10
CalcResultAddress=1200
[AddressSensor32]
DorskAlarmAddress=9999
[OptionSensor2]
SubNo_Flag=0
LotId_Flag=0
[Configuration]
WATCH_DOC=5
WATCH_DOC_Ver3=70000
STLotId_Max=3
CCLinkIE_Check=7
LotIDAddress1=300
LotIDAddress10=390
[Lot_Glass_ID]
Lot_Glass_ID_Enable=1
LotIDStrAddress3=400
GlassIDStrAddress3=408
[PRESS_THREASH1]
TVL=abc
OtherThanTVL=2.5e-3xyz
[PRESS_THREASH2]
TVL=0.5
)";

}  // namespace

TEST(PlcAddressMap, ReadsEveryGroupWithItsDefaults) {
    auto ini = plat::IniDocument::parse(kFixture);
    auto m = ReadAddressMap(ini, false);
    EXPECT_EQ(m.Sensor[0].BaseAddress, 1000);
    EXPECT_EQ(m.Sensor[0].PressAddress, 10);
    EXPECT_EQ(m.Sensor[0].CalcResultAddress, 1200);
    // The section exists but lacks this key, so the default of 0 applies key by key.
    EXPECT_EQ(m.Sensor[0].ModeAddress, 0);
    EXPECT_EQ(m.Sensor[31].DorskAlarmAddress, 9999);
    // The flags default to 1, not 0: sensor 1 has no option section and gets 1, while sensor 2
    // turns both off.
    EXPECT_EQ(m.SubNo_Flag[0], 1);
    EXPECT_EQ(m.LotId_Flag[0], 1);
    EXPECT_EQ(m.SubNo_Flag[1], 0);
    EXPECT_EQ(m.LotId_Flag[1], 0);
    EXPECT_EQ(m.WATCH_DOC, 5);
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(m.WATCH_DOC_Ver3, 70000 & 0xFFFF);
    EXPECT_EQ(m.STLotId_Max, 3);
    EXPECT_EQ(m.CCLinkIE_Check, 7);
    EXPECT_EQ(m.LotIDAddress[0], 300);
    EXPECT_EQ(m.LotIDAddress[9], 390);
    EXPECT_EQ(m.Lot_Glass_ID_Enable, 1);
    EXPECT_EQ(m.LotIDStrAddress[2], 400);
    EXPECT_EQ(m.GlassIDStrAddress[2], 408);
    // thresholds: text that is no number gives 0, a number stops at junk
    EXPECT_FLOAT_EQ(m.TVL[0], 0.0f);
    EXPECT_FLOAT_EQ(m.OtherThanTVL[0], 2.5e-3f);
    EXPECT_FLOAT_EQ(m.TVL[1], 0.5f);
    // Sensor 2 sets TVL alone, so its other threshold keeps the default of 0.01. Sensor 6 has no
    // section and gets 1.2. A key that is present but unreadable is different: it gives 0, as for
    // sensor 1.
    EXPECT_FLOAT_EQ(m.OtherThanTVL[1], 0.01f);
    EXPECT_FLOAT_EQ(m.TVL[5], 1.2f);
}

// Both groups of keys stand in the same section. The flag decides which one is read, and the other
// stays 0 even though its keys are there.
TEST(PlcAddressMap, DoorValveGroupFollowsTheLayout) {
    auto ini = plat::IniDocument::parse(kFixture);
    struct Case {
        bool perSensor;
        int dv1, dv32, h2b, sta;
    };
    for (Case c : {Case{true, 501, 532, 0, 0}, Case{false, 0, 0, 601, 608}}) {
        auto m = ReadAddressMap(ini, c.perSensor);
        EXPECT_EQ(m.DoorValveAddress[0], c.dv1);
        EXPECT_EQ(m.DoorValveAddress[31], c.dv32);
        EXPECT_EQ(m.DoorValve.H2B, c.h2b);
        EXPECT_EQ(m.DoorValve.STA, c.sta);
    }
}

TEST(PlcAddressMap, MissingFileGivesDefaults) {
    // An empty document takes the place of a missing file; the defaults must hold for all 32
    // sensors.
    auto m = ReadAddressMap(plat::IniDocument(), true);
    for (int n = 0; n < 32; ++n) {
        EXPECT_EQ(m.Sensor[std::size_t(n)].BaseAddress, 0);
        EXPECT_EQ(m.SubNo_Flag[std::size_t(n)], 1);
        EXPECT_FLOAT_EQ(m.TVL[std::size_t(n)], 1.2f);
        EXPECT_FLOAT_EQ(m.OtherThanTVL[std::size_t(n)], 0.01f);
    }
}

// The ranges are 1 to 920, 1 to 300 and 0 to 100. Values beyond an end move to that end: 5000
// becomes 920, and -4 becomes 1. The empty text gives the defaults.
TEST(PlcSettings, WordCountsAreClampedWhenRead) {
    struct Case {
        const char* text;
        int words, channels, calc;
    };
    const Case cases[] = {
        {"", 70, 300, 100},
        {"[PLC]\nOutputWordSizeOfSensor=5000\nScanModePLC_ChannelMax=301\nNumberOfCalcToHost=101\n", 920, 300, 100},
        {"[PLC]\nOutputWordSizeOfSensor=0\nScanModePLC_ChannelMax=-4\nNumberOfCalcToHost=-1\n", 1, 1, 0},
        {"[PLC]\nOutputWordSizeOfSensor=920\nScanModePLC_ChannelMax=1\nNumberOfCalcToHost=0\n", 920, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new application for each case, so no value is carried over from the one before.
        CVarnixMVXApp app;
        app.LoadIniGroup1(plat::IniDocument::parse(c.text));
        EXPECT_EQ(app.OutputWordSizeOfSensor, c.words);
        EXPECT_EQ(app.ScanModePLC_ChannelMax, c.channels);
        EXPECT_EQ(app.NumberOfCalcToHost, c.calc);
    }
}

TEST(PlcAddressMap, ExampleFileKeepsEveryOutputInsideTheImageBlock) {
    // The demo installs this file; with VirtualFlag 0 and the default block
    // of 70 words, every word the program writes must reach the controller.
    const auto ini = plat::IniDocument::load(std::string(CORVANE_SOURCE_DIR) + "/demo/PLCIF.INI");
    const auto m = ReadAddressMap(ini, false);
    CVarnixMVXApp defaults;
    int outputs = 0;
    for (int n = 1; n <= 32; ++n) {
        const plant::PlcSensorAddresses& a = m.of(n);
        // Adds a failure for each stray output and goes on, so one run names them all.
        for (const auto& g : plcimage::OutputsOutsideBlock(a, defaults.OutputWordSizeOfSensor, 20, 100))
            ADD_FAILURE() << "sensor " << n << " " << g.key << "=" << g.address;
        outputs += a.DorskAlarmAddress != 0;
    }
    // Guards against an empty pass: if the file were not found, the addresses would be 0, nothing
    // would be reported as outside, and only this count would fail.
    EXPECT_EQ(outputs, 2) << "both example sensors have their status word";
}

TEST(PlcAddressMap, OutputsOutsideTheBlockCountEveryWordOfAGroup) {
    plant::PlcSensorAddresses a;
    a.BaseAddress = 1000;
    a.PPRatioAddress = 1066;     // +66..+69: inside a block of 70
    a.GasAlarmAddress = 1069;    // second word at +70: outside
    a.ModeAddress = 999;         // below the base
    a.CalcResultAddress = 1000;  // 100 words: outside unless the block is large
    // A block of 70 words from 1000 ends at 1069. The group at 1066 fits with its four words,
    // while the one at 1069 needs 1070 as well. Addresses left unset are not reported, though 0
    // lies below the base.
    const auto out = plcimage::OutputsOutsideBlock(a, 70, 20, 100);
    ASSERT_EQ(out.size(), 3u);
    // The results come in an order of their own and not by address: CalcResultAddress at 1000 is
    // last.
    EXPECT_STREQ(out[0].key, "ModeAddress");
    EXPECT_STREQ(out[1].key, "GasAlarmAddress");
    EXPECT_STREQ(out[2].key, "CalcResultAddress");
    // With 920 words the block ends at 1919, so the 100 words from 1000 to 1099 fit.
    EXPECT_TRUE(plcimage::OutputsOutsideBlock(a, 920, 20, 100).size() == 1u) << "only the word below the base";
}

// The highest address accepted is 16777215, which is 0xFFFFFF. One more, or anything negative,
// becomes 0, the value for not configured, and is not moved to the nearest limit.
TEST(PlcAddressMap, AddressesOutsideTheWordRangeAreNotConfigured) {
    auto ini = plat::IniDocument::parse(
        "[AddressSensor1]\nSPAlarmAddress=2147483647\nPPRatioAddress=-2147483648\n"
        "BaseAddress=-1\nCalcResultAddress=16777215\nModeAddress=16777216\n");
    auto m = ReadAddressMap(ini, false);
    EXPECT_EQ(m.Sensor[0].SPAlarmAddress, 0);
    EXPECT_EQ(m.Sensor[0].PPRatioAddress, 0);
    EXPECT_EQ(m.Sensor[0].BaseAddress, 0);
    EXPECT_EQ(m.Sensor[0].CalcResultAddress, 16777215);
    EXPECT_EQ(m.Sensor[0].ModeAddress, 0);
}
