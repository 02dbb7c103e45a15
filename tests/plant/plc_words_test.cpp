// The operations that read and write one sensor's PLC words.
#include <algorithm>
#include <set>

#include "platform/ui/messages.h"
#include "tests/plant/plc_fixture.h"

using fakeplc::word;

namespace {

// Collects the addresses that were sent a 0 since the last reset. It looks at the recorded calls
// and not at the words, so a word that was 0 all along is not taken for a cleared one. Being a
// set, it counts repeated writes once.
std::set<int> zeroPuts() {
    std::set<int> out;
    for (const auto& c : fakeplc::calls())
        if (c.name == "KavletPutData" && c.value == 0)
            out.insert(c.address);
    return out;
}

}  // namespace

using PlcWords = PlcFixture;

// On the window thread a clear waits as a timer: the test's thread runs
// its event loop through that wait.
void passClearWait() { plat::ui::PumpMessagesFor(CPLCinterface::kClearWaitMs + 100); }

// Each row sets one switch, none, or all of them with the link closed. Six operations stand for
// the six expected columns, in order: reading the calibration start, reading the lot and glass
// step, the door valve, writing the calibration status, clearing the channel alarms and writing
// the mode word. With CCLinkFlg alone, for example, the calibration start is not read but the step
// word is.
TEST_F(PlcWords, GatesFollowTheFlagsAndTheOpenLink) {
    struct Case {
        int plc, tolimar, cclink, autostart, open;
        bool input, lot, door, isOpen, linkGate, remote;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 1, true, true, true, true, true, true},
        {0, 1, 0, 0, 1, false, false, false, true, true, true},
        {0, 0, 1, 0, 1, false, true, false, true, true, true},
        {0, 0, 0, 1, 1, true, false, false, true, false, false},
        {0, 0, 0, 0, 1, false, false, false, true, false, false},
        {1, 1, 1, 1, 0, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plc << c.tolimar << c.cclink << c.autostart << c.open);
        fakeplc::reset();
        app = std::make_unique<CVarnixMVXApp>();
        link = std::make_unique<CPLCinterface>(*app, &binder);
        // The new link has none of the hooks set in SetUp, so the document hook is set again.
        link->hooks().document = [this](int n) -> plant::PlcDocView* {
            return docs[std::size_t(n)] ? &*docs[std::size_t(n)] : nullptr;
        };
        app->PlcFlag = c.plc;
        app->TolimarFlag = c.tolimar;
        app->CCLinkFlg = c.cclink;
        app->AutoStartFlag = c.autostart;
        // With ClusterFlag set the door valve is read from the sensor's own DoorValveAddress
        // entry, here word 52.
        app->ClusterFlag = 1;
        map = {};
        addr(1).CalibStartAddress = 50;
        addr(1).StepAddress = 51;
        map.DoorValveAddress[0] = 52;
        addr(1).CalibStatusAddress = 53;
        addr(1).ModeAddress = 54;
        addr(1).SPAlarmAddress = 60;
        applyMap();
        fakeplc::setWord(50, 7);
        fakeplc::setWord(51, 9);
        fakeplc::setWord(52, 1);
        fakeplc::setWord(60, 5);
        FakeDoc& d = doc(1);
        if (c.open)
            open();
        // These comparisons ask only whether the planted value came through. What a closed gate
        // returns instead is not fixed here.
        EXPECT_EQ(link->ReadCalibStart(1) == 7, c.input);
        link->ReadLotAndGlassId(1);
        EXPECT_EQ(d.step == 9, c.lot);
        EXPECT_EQ(link->IsDoorValveOpen(1) == 1, c.door);
        link->WriteCalibStatus(1, 3);
        EXPECT_EQ(word(53) == 3, c.isOpen);
        link->ClearChannelAlarms(1);
        EXPECT_EQ(word(60) == 0, c.linkGate);
        link->WriteModeWord(1, 2);
        EXPECT_EQ(word(54) == 2, c.remote);
    }
}

// A sensor's row has 920 words counted from BaseAddress. With base 1000, address 1919 is index
// 919, the last one inside, while 999 and 1920 fall just outside.
TEST_F(PlcWords, ImageWritesStayInsideTheRowAndAddressZeroIsNeverWritten) {
    imageMode();
    addr(1).BaseAddress = 1000;
    applyMap();
    doc(1);
    open();
    struct Case {
        int address;
        int index;   // -1: no place in the row
    };
    const Case cases[] = {{1000, 0}, {1919, 919}, {999, -1}, {1920, -1}, {0, -1}, {-5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        map.Sensor[0].CalibStatusAddress = c.address;
        applyMap();
        link->WriteCalibStatus(1, 0x1234);
        if (c.index >= 0) {
            EXPECT_EQ(link->ImageWord(1, c.index), 0x1234);
        }
    }
    // The inner neighbours of the two written words are still 0, so no write landed beside its
    // place.
    EXPECT_EQ(link->ImageWord(1, 1), 0);
    EXPECT_EQ(link->ImageWord(1, 918), 0);
    // In image mode these writes only change the row; even an address outside it is not sent to
    // the PLC as a single word.
    EXPECT_EQ(fakeplc::countOf("KavletPutData"), 0);

    // word mode: address 0 is not written either
    app->VirtualFlag = 1;
    map.Sensor[0].CalibStatusAddress = 0;
    map.Sensor[0].DegasCompAddress = 0;
    applyMap();
    link->WriteCalibStatus(1, 1);
    link->WriteDegasComplete(1, 1);
    link->WriteChannelStatusBits(1, 1);
    EXPECT_EQ(fakeplc::countOf("KavletPutData"), 0);
}

// A word carries up to four level bits, and the selector chooses among them: with all levels set,
// selector 1 gives 9 (bits 0 and 3), selector 2 gives 6 (bits 1 and 2), and selector 0 can give
// 15.
TEST_F(PlcWords, AlarmWordsOfTheTwoSchemes) {
    EXPECT_EQ(CPLCinterface::ComposeAlarmWord(0xF, 1, false), 9);
    EXPECT_EQ(CPLCinterface::ComposeAlarmWord(0xF, 2, false), 6);
    EXPECT_EQ(CPLCinterface::ComposeAlarmWord(0xF, 0, true), 15);
    struct Case {
        int mode;
        unsigned levels;
        int selector, row;
        int address, word;
    };
    // Rows 1 to 20 write to SPAlarmAddress + row - 1, so row 20 goes to 60 + 19 = 79. Rows 21 and
    // 22 belong to the two ratios and go to PPRatioAddress + 2 and + 3, behind the two ratio
    // values.
    const Case cases[] = {
        {2, 0x4, 0, 1, 60, 1},   // Trend under the PLC link: level 2 is Error1
        {1, 0x4, 0, 1, 60, 4},   // Scan: level 2 is WarningHigh
        {1, 0xF, 1, 20, 79, 9},
        {1, 0xF, 2, 21, 72, 6},  // ratio 1: PPRatioAddress + 2
        {2, 0x1, 0, 22, 73, 2},  // ratio 2, level 0 is Warning1
    };
    addr(1).SPAlarmAddress = 60;
    addr(1).PPRatioAddress = 70;
    applyMap();
    FakeDoc& d = doc(1);
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        d.mode = c.mode;
        d.levels[0][std::size_t(c.row)] = c.levels;
        // Starting from all ones shows that the whole word is replaced and that old bits do not
        // survive.
        fakeplc::setWord(c.address, 0xFFFF);
        link->WriteChannelAlarm(1, c.row, c.selector);
        EXPECT_EQ(word(c.address), c.word);
    }
    // rows without a word write nothing
    auto before = fakeplc::countOf("KavletPutData");
    link->WriteChannelAlarm(1, 0, 0);
    link->WriteChannelAlarm(1, 23, 0);
    EXPECT_EQ(fakeplc::countOf("KavletPutData"), before);
}

// One word packs four level groups of four bits. From the top they are the end-of-step average,
// minimum and maximum, and in the lowest place either Idle or Process. Levels 3, 8, 4 and 1
// therefore give 0x3841, written for row 3 at 60 + 2.
TEST_F(PlcWords, MultiConditionWordTakesIdleOrProcess) {
    addr(1).SPAlarmAddress = 60;
    addr(1).IdleProcessAddress = 80;
    applyMap();
    FakeDoc& d = doc(1);
    using C = plant::PlcAlarmCondition;
    d.levels[std::size_t(C::Idle)][3] = 0x1;
    d.levels[std::size_t(C::Process)][3] = 0x2;
    d.levels[std::size_t(C::EndOfStepMax)][3] = 0x4;
    d.levels[std::size_t(C::EndOfStepMin)][3] = 0x8;
    d.levels[std::size_t(C::EndOfStepAve)][3] = 0x3;
    link->WriteChannelStatusBits(1, 3);   // closed: nothing
    EXPECT_EQ(fakeplc::countOf("KavletPutData"), 0);
    open();
    link->WriteChannelStatusBits(1, 3);
    EXPECT_EQ(word(62), 0x3841);
    // A 1 in the IdleProcessAddress word swaps the lowest group from Idle (1) to Process (2); the
    // other three groups stay as they were.
    fakeplc::setWord(80, 1);
    link->WriteChannelStatusBits(1, 3);
    EXPECT_EQ(word(62), 0x3842);
}

// The scan starts at 20 and at most 10 channels go to the PLC, so rows 20 to 29 are written. The
// address counts from the start of the scan: row 29 goes to 500 + 29 - 20 = 509.
TEST_F(PlcWords, ScanRowsOutsideTheScanAreSkipped) {
    app->ScanModePLCEnableFlag = 1;
    app->ScanModeAlarmPLCEnableFlag = 1;
    app->ScanModePLC_ChannelMax = 10;
    addr(1).SPAlarmAddress = 500;
    applyMap();
    FakeDoc& d = doc(1);
    d.mode = 1;
    d.start = 20;
    // Every row has the same level, so the row number alone decides whether something is written.
    d.scanLevels.fill(0x8);
    open();
    for (int row : {19, 20, 29, 30, 302}) {
        SCOPED_TRACE(row);
        fakeplc::reset();
        link->WriteScanChannelAlarm(1, row, 0);
        bool inside = row >= 20 && row <= 29;
        EXPECT_EQ(fakeplc::countOf("KavletPutData"), inside ? 1 : 0);
        if (inside) {
            EXPECT_EQ(word(500 + row - 20), 8);
        }
    }
}

// The arguments are the sensor, the bit, on or off, and a reason. Bit -1 clears the whole word,
// and a call with reason 1 is logged but leaves the word alone. Word 1020, the first pressure
// value, shows which alarms also clear the values.
TEST_F(PlcWords, SetAlarmBit) {
    app->DorskFlag = 1;
    addr(1).DorskAlarmAddress = 90;
    addr(1).Dorsk_FilRfAddress = 91;
    addr(1).BaseAddress = 1000;
    applyMap();
    FakeDoc& d = doc(1);
    d.remote = true;
    open();
    auto pressure = [] { return word(1020); };

    fakeplc::setWord(1020, 77);
    link->SetAlarmBit(1, 6, true, 0);   // T.P. Setpoint keeps the values
    EXPECT_EQ(word(90), 0x40);
    EXPECT_EQ(pressure(), 77);

    link->SetAlarmBit(1, 1, true, 0);   // filament error clears them
    // Bit 1 joins bit 6, which is still set: 0x40 + 0x02 = 0x42. The same bit also drives the word
    // at Dorsk_FilRfAddress, which goes back to 0 with it.
    EXPECT_EQ(word(90), 0x42);
    EXPECT_EQ(word(91), 1);
    EXPECT_EQ(pressure(), 77) << "the values wait before they clear";
    passClearWait();
    EXPECT_EQ(pressure(), 0);

    link->SetAlarmBit(1, 1, false, 0);
    EXPECT_EQ(word(90), 0x40);
    EXPECT_EQ(word(91), 0);

    link->SetAlarmBit(1, -1, false, 0);
    EXPECT_EQ(word(90), 0);
    // The PLC word is changed behind the link's back while the link's own status is already 0.
    // Clearing has to write all the same, or the 5 would remain.
    fakeplc::setWord(90, 5);
    link->SetAlarmBit(1, -1, false, 0);   // written even when nothing was set
    EXPECT_EQ(word(90), 0);

    fakeplc::reset();
    link->SetAlarmBit(1, 0, true, 1);     // logged only
    EXPECT_TRUE(fakeplc::calls().empty());
    EXPECT_EQ(link->StatusWord(1), 0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().bit, 0);
    EXPECT_EQ(events.back().reason, 1);
    EXPECT_EQ(events.size(), 6u);         // every call is logged first

    // a sensor that is not in Remote operation keeps its word
    d.remote = false;
    publish(1);
    link->SetAlarmBit(1, 3, true, 0);
    EXPECT_EQ(link->StatusWord(1), 0);
    // With CCLinkFlg set the same call takes effect although the sensor is still not in Remote
    // operation: bit 3 is 8.
    app->CCLinkFlg = 1;
    link->SetAlarmBit(1, 3, true, 0);
    EXPECT_EQ(link->StatusWord(1), 8);
}

// Scopes 0 and 3 clear the values, scope 1 the values and the alarms, and scope 2 also the mass
// numbers, status, mode and recipe unit words. The test compares exact sets of addresses, so a
// word cleared too many fails it just as a missing one does.
TEST_F(PlcWords, ClearOutputsScopesWriteTheSameWordsInBothModes) {
    app->DorskFlag = 1;
    app->NumberOfCalcToHost = 3;
    auto& a = addr(1);
    a.BaseAddress = 1000;
    a.TotalPressAddress = 1100;
    a.PPRatioAddress = 1110;
    a.SPAlarmAddress = 1120;
    a.DorskAlarmAddress = 1150;
    a.Dorsk_FilRfAddress = 1151;
    a.ModeAddress = 1153;
    a.RcpUnitAddress = 1154;
    a.CalcResultAddress = 1160;
    applyMap();
    auto range = [](int first, int count) {
        std::set<int> s;
        for (int i = 0; i < count; ++i)
            s.insert(first + i);
        return s;
    };
    auto join = [](std::initializer_list<std::set<int>> parts) {
        std::set<int> s;
        for (const auto& p : parts)
            s.insert(p.begin(), p.end());
        return s;
    };
    // The values are 20 pressures from BaseAddress + 20, the total pressure, two ratios, and as
    // many calculation results as NumberOfCalcToHost says, here 3.
    const std::set<int> values = join({range(1020, 20), range(1100, 1), range(1110, 2), range(1160, 3)});
    // The alarms of the two ratios lie directly behind their values, at 1110 + 2 and + 3.
    const std::set<int> alarms = join({range(1120, 20), range(1112, 2)});
    const std::set<int> all = join({values, alarms, range(1000, 20), range(1150, 2 + 1), range(1153, 2)});
    struct Case {
        int scope;
        std::set<int> expected;
    };
    const Case cases[] = {{0, values}, {3, values}, {1, join({values, alarms})}, {2, all}};
    doc(1);
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        // Set again in each pass, because imageMode() further down switches it off.
        app->VirtualFlag = 1;
        fakeplc::reset();
        link->ClearOutputs(1, c.scope);
        passClearWait();
        EXPECT_EQ(zeroPuts(), c.expected);

        // image mode: the same words of the row become 0, no others
        imageMode();
        // Fills the first 200 words of the row by moving the calibration status address along it
        // and writing one word at each stop. No word is 0 afterwards, so each 0 found later comes
        // from the clear. The range reaches 1199, past the highest address in use, 1162.
        for (int i = 0; i < 200; ++i) {
            map.Sensor[0].CalibStatusAddress = 1000 + i;
            applyMap();
            link->WriteCalibStatus(1, 0x5555);
        }
        // Leaves the sensor without a calibration status word while the clear runs, as in the word
        // mode half.
        map.Sensor[0].CalibStatusAddress = 0;
        applyMap();
        link->ClearOutputs(1, c.scope);
        passClearWait();
        std::set<int> zeroed;
        for (int i = 0; i < 200; ++i)
            if (link->ImageWord(1, i) == 0)
                zeroed.insert(1000 + i);
        EXPECT_EQ(zeroed, c.expected);
    }
}

// A clear asked for on the window thread waits its time as a timer. A word
// of the same sensor asked for meanwhile waits behind it and is written after
// it, so that the clear never erases it; another sensor's words go at once.
// The sensor's next connection runs what still waits at once.
TEST_F(PlcWords, WordsAskedForWhileASensorsClearWaitsFollowIt) {
    app->VirtualFlag = 1;
    for (int n : {1, 2}) {
        addr(n).BaseAddress = n * 1000;
        addr(n).ModeAddress = n * 1000 + 45;
        addr(n).CalibStatusAddress = n * 1000 + 71;
    }
    applyMap();
    doc(1);
    doc(2);
    open();
    // Planted values let the test see when the clear runs: both words must keep them until the
    // wait is over.
    fakeplc::setWord(1020, 7);
    fakeplc::setWord(1045, 3);
    link->ClearOutputs(1, 2);
    link->WriteCalibStatus(1, 2);
    link->WriteCalibStatus(2, 2);
    EXPECT_EQ(word(1071), 0) << "sensor 1's word waits behind its clear";
    EXPECT_EQ(word(2071), 2) << "sensor 2's word goes at once";
    plat::ui::PumpMessagesFor(CPLCinterface::kClearWaitMs - 10);
    EXPECT_EQ(word(1020), 7) << "the clear waits its whole time";
    passClearWait();
    EXPECT_EQ(word(1020), 0);
    EXPECT_EQ(word(1045), 0);
    EXPECT_EQ(word(1071), 2) << "written after the clear";

    fakeplc::setWord(1020, 7);
    // Puts a second clear in the queue, with a calibration word behind it. The event loop is not
    // run from here on, so what changes below is the work of SettleSensor, which runs both in the
    // order they were asked for.
    link->OutputsAtRest(1);
    link->WriteCalibStatus(1, 3);
    EXPECT_EQ(word(1071), 2);
    link->SettleSensor(1);
    EXPECT_EQ(word(1020), 0);
    EXPECT_EQ(word(1071), 3) << "the word asked for after the rest comes after it";
}

TEST_F(PlcWords, PressureAndMassWords) {
    auto& a = addr(1);
    a.BaseAddress = 1000;
    a.TotalPressAddress = 1100;
    a.PPRatioAddress = 1110;
    applyMap();
    FakeDoc& d = doc(1);
    d.enabled[1] = d.enabled[3] = true;
    d.mass[1] = 2;
    d.mass[3] = 28;
    // The values are packed without gaps: the first two belong to the enabled channels 1 and 3,
    // the last is the total pressure. The words keep the channel's place, so channel 3 goes to
    // 1022 and channel 2 leaves 1021 at 0.
    d.values = {1.23e-5f, 2.5e3f, 1e-6f};
    d.channelTp = true;
    d.ratioEnabled[2] = true;
    d.ratio[2] = 0.5f;
    open();
    link->WriteMassNumbers(1);
    link->WritePressureValues(1);
    EXPECT_EQ(word(1000), 2);
    EXPECT_EQ(word(1001), 0);
    EXPECT_EQ(word(1002), 28);
    // A pressure word is the exponent times 1000 plus the mantissa times 100, with 0x8000 added
    // for a negative exponent. 1.23e-5 gives 32768 + 5123 = 37891, and 2.5e3 gives 3250.
    EXPECT_EQ(word(1020), 37891);
    EXPECT_EQ(word(1022), 3250);
    EXPECT_EQ(word(1021), 0);
    EXPECT_EQ(word(1100), plant::EncodePressureWord(1e-6f));
    EXPECT_EQ(word(1110), 0);
    EXPECT_EQ(word(1111), plant::EncodePressureWord(0.5f));
}

TEST_F(PlcWords, DoorValves) {
    map.DoorValve = {1, 2, 3, 4, 5, 6, 7, 8};  // H2B .. STA at words 1..8
    applyMap();
    open();
    struct Case {
        int system, sensor;
        std::array<int, 8> words;  // H A3 B3 A4 B4 A5 B5 T
        int open;
    };
    // Which valves count depends on the chamber system and the sensor. In system 1, sensor 1 is
    // open with H and B3 together but not with H alone. Rows with all eight words at 1 and the
    // result 0 are pairs for which no valve counts as open.
    const Case cases[] = {
        {1, 1, {1, 0, 1, 0, 0, 0, 0, 0}, 1}, {1, 1, {1, 0, 0, 0, 0, 0, 0, 0}, 0},
        {1, 2, {0, 0, 0, 1, 0, 1, 0, 0}, 1}, {1, 3, {0, 0, 0, 0, 0, 1, 0, 1}, 1},
        {1, 4, {0, 0, 0, 0, 0, 0, 0, 1}, 1}, {2, 2, {0, 0, 1, 0, 0, 0, 0, 1}, 1},
        {2, 3, {1, 1, 1, 1, 1, 1, 1, 1}, 0}, {2, 4, {0, 0, 0, 0, 1, 0, 0, 0}, 1},
        {3, 1, {0, 1, 0, 0, 0, 0, 0, 1}, 1}, {3, 2, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {3, 4, {0, 0, 1, 0, 0, 0, 0, 0}, 1}, {4, 4, {1, 0, 0, 0, 0, 0, 0, 0}, 1},
        {4, 1, {1, 1, 1, 1, 1, 1, 1, 1}, 0}, {5, 4, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {1, 5, {1, 1, 1, 1, 1, 1, 1, 1}, 0}, {1, 4, {0, 0, 0, 0, 0, 0, 2, 0}, 0},  // bit 0 only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.system << "/" << c.sensor);
        app->ChamberSystem = c.system;
        for (int i = 0; i < 8; ++i)
            fakeplc::setWord(i + 1, c.words[std::size_t(i)]);
        EXPECT_EQ(link->IsDoorValveOpen(c.sensor), c.open);
    }
    // With ClusterFlag set the sensor's own address decides and the valve table is left aside.
    // Word 20 holds 3, whose bit 0 is set, so sensor 3 is open; sensor 4 has no address and reads
    // as closed.
    app->ClusterFlag = 1;
    map.DoorValveAddress[2] = 20;
    applyMap();
    fakeplc::setWord(20, 3);
    EXPECT_EQ(link->IsDoorValveOpen(3), 1);
    EXPECT_EQ(link->IsDoorValveOpen(4), 0);
}

TEST_F(PlcWords, MeasurementPermission) {
    auto& a = addr(1);
    a.PressAddress = 10;
    a.ValbeAddress = 11;
    a.DegasAddress = 12;
    map.CCLinkIE_Check = 13;
    map.TVL[0] = 1.2f;
    map.OtherThanTVL[0] = 0.01f;
    applyMap();
    FakeDoc& d = doc(1);
    open();
    struct Case {
        int head, pressureWord, valve, lost, autostart, alive;
        bool allowed;
        float pressure;
    };
    // Head 1 reads its word as hundredths: 120 is 1.2, exactly the limit and still allowed, while
    // 121 is too high. The other head uses the exponent form: 0x8000 + 3100 is 1.00e-3, below the
    // limit of 0.01, and 0x8000 + 2200 is 2.00e-2, above it. A pressure word of 0 therefore
    // refuses only the second kind.
    const Case cases[] = {
        {0, 0x8000 + 3100, 1, 0, 0, 1, true, 1e-3f},
        {0, 0, 1, 0, 0, 1, false, 0.0f},               // no pressure from a non-TVL head
        {1, 0, 1, 0, 0, 1, true, 0.0f},                // TVL: word / 100
        {1, 120, 1, 0, 0, 1, true, 1.2f},
        {1, 121, 1, 0, 0, 1, false, 1.21f},
        {0, 0x8000 + 2200, 1, 0, 0, 1, false, 2e-2f},  // above OtherThanTVL
        {0, 0x8000 + 3100, 2, 0, 0, 1, false, 1e-3f},  // valve bit 0 clear
        {0, 0x8000 + 3100, 1, 1, 0, 1, false, 1e-3f},  // link lost
        {0, 0x8000 + 3100, 1, 1, 1, 1, true, 1e-3f},   // link lost, automatic start
        {0, 0x8000 + 3100, 1, 0, 0, 0, false, 1e-3f},  // CC-Link IE side not alive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.head << " " << c.pressureWord);
        d.head = c.head;
        fakeplc::setWord(10, c.pressureWord);
        fakeplc::setWord(11, c.valve);
        link->m_bPlcLinkLost = c.lost;
        app->AutoStartFlag = c.autostart;
        app->CCLinkAlive = c.alive;
        EXPECT_EQ(link->IsMeasurementAllowed(1), c.allowed);
        // The tolerance scales with the expected value, so an expected 0 must be met exactly.
        EXPECT_NEAR(link->LastChamberPressure(1), c.pressure, c.pressure * 1e-5f);
        EXPECT_EQ(link->LastValveWord(1), c.valve);
    }
    // The degas word is handled inside the permission check. The last case left CCLinkAlive at 0,
    // so permission is refused here and the degas requests still reach the document.
    fakeplc::setWord(12, 1);
    link->IsMeasurementAllowed(1);
    fakeplc::setWord(12, 2);
    link->IsMeasurementAllowed(1);
    fakeplc::setWord(12, 3);
    link->IsMeasurementAllowed(1);
    EXPECT_EQ(d.degasRequest, 1);
    EXPECT_EQ(d.degasStopRequest, 1);
}

// There are two sources for the texts. With Lot_Glass_ID_Enable set, both are read as characters
// from the string addresses. Otherwise the substrate number serves as the glass text, and its
// thousands digit picks the lot group.
TEST_F(PlcWords, LotAndGlassIds) {
    auto& a = addr(1);
    a.SubstrateAddress = 20;
    a.StepAddress = 21;
    map.STLotId_Max = 3;
    map.LotIDAddress[1] = 300;
    map.LotIDStrAddress[0] = 400;
    map.GlassIDStrAddress[0] = 410;
    applyMap();
    FakeDoc& d = doc(1);
    open();
    const int lot2[10] = {0x4C4F, 0x542D, 0x3200, 0x0102, 0, 0, 0, 0, 0, 0};  // "LOT-2" then zeros/controls
    for (int i = 0; i < 10; ++i)
        fakeplc::setWord(300 + i, lot2[i]);
    struct Case {
        int enable, substrate;
        const char* lot;
        const char* glass;
    };
    // Each word holds two characters, high byte first, and a zero byte ends the text: 0x4142 and
    // 0x4300 give "ABC".
    fakeplc::setWord(400, 0x4142);
    fakeplc::setWord(401, 0x4300);
    fakeplc::setWord(410, 0x4731);
    fakeplc::setWord(411, 0x0A41);  // a control byte ends the text
    fakeplc::setWord(21, 7);
    // 2015 belongs to group 2, whose lot address is LotIDAddress[1], word 300. 15 has group 0 and
    // so no lot text, and its glass text is padded with blanks to four characters.
    const Case cases[] = {
        {1, 0, "ABC", "G1"},
        {0, 2015, "LOT-2", "2015"},
        {0, 15, "", "  15"},
        {0, 4015, "", "4015"},   // group above STLotId_Max
        {0, 3015, "", "3015"},   // group without an address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.substrate);
        map.Lot_Glass_ID_Enable = c.enable;
        applyMap();
        fakeplc::setWord(20, c.substrate);
        link->ReadLotAndGlassId(1);
        EXPECT_EQ(d.lot, c.lot);
        EXPECT_EQ(d.glass, c.glass);
        EXPECT_EQ(d.step, 7);
    }
    // without a substrate address both texts become empty
    map.Sensor[0].SubstrateAddress = 0;
    applyMap();
    link->ReadLotAndGlassId(1);
    EXPECT_EQ(d.lot, "");
    EXPECT_EQ(d.glass, "");
}
