// Partial-pressure alarm judgement of Trend and He-leak records and the clears.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "acq_fakes.h"
#include "acquisition/alarm_state.h"
#include "document/split_services.h"
#include "document/varnix_doc.h"
#include "tests/support/test_env.h"

namespace {

using acq::AlarmStates;
using recipes::ErrorHigh;
using recipes::ErrorLow;
using recipes::WarningHigh;
using recipes::WarningLow;

// Turns the outputs of the alarm code into text lines, kept in call order, and answers its
// questions from plain fields that a test sets beforehand. The tests compare whole lists of lines,
// so the order of PLC write, log line, relay command and lamp is part of what they check. Sensor
// numbers appear in most lines, which shows when an output went to the wrong unit.
struct RecordingOutputs : acq::AlarmOutputs {
    std::vector<std::string> log;
    // These flags choose the regime of the judgement: which comparison a column uses, which tables
    // are judged and whether relay commands are sent.
    bool plc = false, tolimar = false, ccLink = false, multi = false;
    int idleProcess = 0, scanChannels = 0;
    float plantPressure = 0.0f;
    void add(std::string s) { log.push_back(std::move(s)); }
    // Reports success each time, so the tests see the path in which the unit accepts the command.
    bool sendCommand(CVarnixMVXDoc&, const std::string& c, const std::string& n) override {
        add("cmd " + c + " " + n);
        return true;
    }
    void setErrorLamp(int s, int v) override { add("E lamp " + std::to_string(s) + " " + std::to_string(v)); }
    void setWarningLamp(int s, int v) override { add("W lamp " + std::to_string(s) + " " + std::to_string(v)); }
    void writeChannelAlarm(int s, int row, int sel) override {
        add("plc " + std::to_string(s) + " row " + std::to_string(row) + " sel " + std::to_string(sel));
    }
    void writeChannelStatusBits(int s, int row) override {
        add("status " + std::to_string(s) + " row " + std::to_string(row));
    }
    void clearChannelAlarms(int s) override { add("plc clear " + std::to_string(s)); }
    void writeScanChannelAlarm(int s, int ch, int sel) override {
        add("scan plc " + std::to_string(s) + " ch " + std::to_string(ch) + " sel " + std::to_string(sel));
    }
    void clearScanChannelAlarms(int s) override { add("scan plc clear " + std::to_string(s)); }
    int readIdleProcess(int) override { return idleProcess; }
    int discharge = 0;
    int readDischarge(int) override { return discharge; }
    float plantTotalPressure(int) override { return plantPressure; }
    // The measured value is dropped from the line. For a level change the line holds row, level
    // and set; for a clear the row is negative (-1 errors, -2 warnings, -3 both) and the second
    // number is the reason.
    void writeAlarmEvent(CVarnixMVXDoc&, int row, int level, bool on, float, int set) override {
        add("log " + std::to_string(row) + " " + std::to_string(level) + " " + (on ? "on" : "off") + " set " +
            std::to_string(set));
    }
    void writeScanAlarmEvent(CVarnixMVXDoc&, int kind, int reason) override {
        add("scan log " + std::to_string(kind) + " " + std::to_string(reason));
    }
    void writeScanLevelEvent(CVarnixMVXDoc&, int mass, int level, bool on) override {
        add("scan log " + std::to_string(mass) + " " + std::to_string(level) + " " + (on ? "on" : "off"));
    }
    void writeGasAlarmEvent(CVarnixMVXDoc&, int cleared, const std::string& text) override {
        add("gas " + std::to_string(cleared) + " " + text);
    }
    void writeGasAlarmWords(int s) override { add("gas words " + std::to_string(s)); }
    void writeCalcAlarmEvent(CVarnixMVXDoc&, int cleared, const std::string& text) override {
        add("calc " + std::to_string(cleared) + " " + text);
    }
    void writeCalcAlarmWords(int s) override { add("calc words " + std::to_string(s)); }
    std::vector<acq::PeakGas> gases;
    // Returns false past the end of gases, so an index without an entry yields no gas and leaves
    // the argument untouched.
    bool peakGas(int g, acq::PeakGas& gas) override {
        if (g >= int(gases.size())) return false;
        gas = gases[std::size_t(g)];
        return true;
    }
    void storeHostMillis(int s, int entry) override { add("millis " + std::to_string(s) + " " + std::to_string(entry)); }
    // 1 stands for closed and 0 for open, as the plant regime test below uses them.
    int doorValve = 1;
    int isDoorValveOpen(int) override { return doorValve; }
    bool hostCom = false, ana = false, ana2 = false;
    int comState = 0;
    bool hostComFlag() override { return hostCom; }
    int remoteComState(int) override { return comState; }
    void setRemoteComState(int, int st) override { comState = st; add("com state " + std::to_string(st)); }
    // Each of the twenty values is written as 0 or v, because the tests care about which channels
    // carry a value and not about its digits.
    void setRemoteValues(int s, const float (&v)[20]) override {
        std::string t = "values " + std::to_string(s);
        for (float x : v) t += x == 0.0f ? " 0" : " v";
        add(t);
    }
    void setRemoteChannelFlags(int s, const char (&f)[20]) override {
        std::string t = "flags " + std::to_string(s);
        for (char x : f) t += " " + std::to_string(int(x));
        add(t);
    }
    bool analogOutFlag() override { return ana; }
    // The output channel is fixed at 4, which is the 4 in the out1 lines.
    bool sensorAnalogOut(int, int& channel) override { channel = 4; return true; }
    void outputPressure(float v, int ch) override { add("out1 " + std::to_string(ch) + " " + std::to_string(v)); }
    bool analogOut2Flag() override { return ana2; }
    bool analogOut2Ready() override { return true; }
    // Board channel 1 is reported as unavailable, so the second analog output has a gap that must
    // be skipped.
    bool analogOut2Channel(int ch) override { return ch != 1; }
    void outputLogPressure(float v, int ch) override { add("out2 " + std::to_string(ch) + " " + std::to_string(v)); }
    bool plcFlag() override { return plc; }
    bool tolimarFlag() override { return tolimar; }
    bool ccLinkFlag() override { return ccLink; }
    bool multiAlarmFlag() override { return multi; }
    int scanPlcChannelMax() override { return scanChannels; }

    int count(const std::string& s) const { return int(std::count(log.begin(), log.end(), s)); }
    bool has(const std::string& s) const { return count(s) > 0; }
    // Hands out the lines and leaves the log empty, so the next expectation covers just the
    // outputs that follow.
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

// Judges hand-made Trend records against thresholds. Counts, states and output flags live in the
// document, so successive judge calls act like successive replies, while each record is thrown
// away after its call.
class AlarmTest : public ::testing::Test {
public:
    void SetUp() override {
        doc = std::make_unique<CVarnixMVXDoc>();
        // Sensor 2 and not 1, so the 2 in the expected lines cannot be mistaken for a row or a
        // flag.
        doc->SensorNumber = 2;
        doc->MeasurementMode = 2;
        auto& r = doc->AppliedRecipe;
        r.mode = 2;
        r.channelMass[0] = 2, r.channelOn[0] = 1;
        // With channels 1 and 3 on, a record holds two values: index 0 belongs to row 1 and index
        // 1 to row 3.
        r.channelMass[2] = 28, r.channelOn[2] = 1;   // channel 3; channel 2 off
        // This unit is the middle index of the threshold table, so threshold below writes to
        // [row][1][level].
        r.trendYAxisUnit = 1;
        r.pressureWarningActive = 1;
        r.judgmentCount = 1;
    }
    AlarmStates& st() { return acq::Alarms(*doc); }
    recipes::PressureAlarmArrays& single() { return doc->AppliedRecipe.singleAlarmSet; }
    // Sets the limit and its enable flag together, since a limit alone is not judged.
    void threshold(int row, int level, float t) {
        single().threshold[row][1][level] = t;
        single().enable[row][level] = 1;
    }
    // Judges one record holding the given values in storage order.
    void judge(const std::vector<float>& values) {
        CMVXData rec;
        // The record has exactly as many values as were given. Ratios follow the enabled channels,
        // so with both channels on a third value is Ratio1.
        ASSERT_TRUE(rec.AllocateValues(int(values.size())));
        for (std::size_t i = 0; i < values.size(); ++i) rec.Values()[i] = values[i];
        acq::JudgeTrendAlarms(*doc, rec, out);
    }
    std::unique_ptr<CVarnixMVXDoc> doc;
    RecordingOutputs out;
};

// With a count of 3, readings 1 and 2 are above the limit but reading 3 is normal and starts the
// count again. Readings 4, 5 and 6 are then the first three in a row, and the level comes on at
// the sixth.
TEST_F(AlarmTest, SixReadingSequenceRaisesAtTheSixthWithCountThree) {
    doc->AppliedRecipe.judgmentCount = 3;
    threshold(1, ErrorHigh, 1e-6f);
    const float seq[6] = {2e-6f, 2e-6f, 5e-7f, 2e-6f, 2e-6f, 2e-6f};
    for (int i = 0; i < 6; ++i) {
        judge({seq[i], 0.0f});
        EXPECT_EQ(st().Sets[acq::SingleSet].state[1][ErrorHigh], i == 5 ? 1 : 0) << "reading " << i + 1;
        if (i < 5) { EXPECT_TRUE(out.log.empty()); }
    }
    EXPECT_EQ(out.take(), (std::vector<std::string>{"plc 2 row 1 sel 0", "log 1 3 on set 0",
                                                   "cmd E1 Partial pressure Error ON", "E lamp 2 1"}));
    // Three readings within switch it off again, relay and lamp with it.
    for (int i = 0; i < 3; ++i) judge({5e-7f, 0.0f});
    EXPECT_EQ(out.take(), (std::vector<std::string>{"plc 2 row 1 sel 0", "log 1 3 off set 0",
                                                   "cmd E0 Partial pressure Error OFF", "E lamp 2 0"}));
}

// Rows follow the channel numbers: channel 3 is the second stored value.
TEST_F(AlarmTest, ChannelRowsTakeTheirCompactValue) {
    threshold(3, WarningHigh, 1e-6f);
    threshold(2, WarningHigh, 1e-9f);   // channel 2 is off: never judged
    // The second value belongs to channel 3. If rows were matched by position, channel 2 would
    // take it and exceed its much lower limit.
    judge({0.0f, 2e-6f});
    EXPECT_EQ(st().Sets[0].state[3][WarningHigh], 1);
    EXPECT_EQ(st().Sets[0].exceed[2][WarningHigh], 0);
    EXPECT_TRUE(out.has("cmd W1 Partial pressure warning ON"));
    EXPECT_TRUE(out.has("W lamp 2 1"));
}

TEST_F(AlarmTest, EqualityCountsAsBeyondInTheNormalRegime) {
    struct Case { int level; float value; int on; };
    const Case cases[] = {{ErrorLow, 1e-8f, 1}, {ErrorLow, 1.1e-8f, 0}, {ErrorHigh, 1e-8f, 1}, {ErrorHigh, 0.9e-8f, 0},
                          {WarningLow, 1e-8f, 1}, {WarningHigh, 1e-8f, 1}};
    for (const Case& c : cases) {
        // A fresh document removes the states of the previous case; out is not renewed by SetUp,
        // so its log is emptied by hand.
        SetUp();
        out.log.clear();
        threshold(1, c.level, 1e-8f);
        judge({c.value, 0.0f});
        // A low level is on for v <= t and a high level for v >= t: at a limit of 1e-8, the value
        // 1e-8 raises both kinds, while 1.1e-8 is fine for a low level and 0.9e-8 for a high one.
        EXPECT_EQ(st().Sets[0].state[1][c.level], c.on) << c.level << " " << c.value;
    }
}

// A judgment count of 0 behaves as 1: the level does not flip at every reply.
TEST_F(AlarmTest, JudgmentCountZeroCountsAsOne) {
    doc->AppliedRecipe.judgmentCount = 0;
    threshold(1, ErrorHigh, 1e-6f);
    judge({5e-7f, 0.0f});
    EXPECT_EQ(st().Sets[0].state[1][ErrorHigh], 0);
    judge({2e-6f, 0.0f});
    EXPECT_EQ(st().Sets[0].state[1][ErrorHigh], 1);
    judge({2e-6f, 0.0f});
    EXPECT_EQ(st().Sets[0].state[1][ErrorHigh], 1);
    // The command goes out when the level changes, not at each reading above the limit.
    EXPECT_EQ(out.count("cmd E1 Partial pressure Error ON"), 1);
}

TEST_F(AlarmTest, KeepOutputHoldsLevelRelayAndLamp) {
    doc->AppliedRecipe.keepOutput = 1;
    threshold(1, ErrorHigh, 1e-6f);
    judge({2e-6f, 0.0f});
    out.log.clear();
    // With a judgment count of 1 the first of these normal readings would already switch the level
    // off if the output were not kept.
    for (int i = 0; i < 4; ++i) judge({1e-7f, 0.0f});
    EXPECT_TRUE(out.log.empty());
    EXPECT_EQ(st().Sets[0].state[1][ErrorHigh], 1);
    EXPECT_EQ(st().Sets[0].errorOutput(), 1);
    // Only a clear switches it off.
    acq::ClearTrendPressureAlarms(*doc, out, 1, 4);
    EXPECT_EQ(out.take().front(), "cmd E0 Partial pressure Error OFF");
    EXPECT_EQ(st().Sets[0].errorOutput(), 0);
}

TEST_F(AlarmTest, WarningStopRequestBlocksWarningsOnly) {
    // The request stops the warning from being raised at all, not merely its relay: the state of
    // row 1 stays 0 while the error of row 3 is judged as usual.
    st().WarningStopRequest = 1;
    threshold(1, WarningHigh, 1e-6f);
    threshold(3, ErrorHigh, 1e-6f);
    judge({2e-6f, 2e-6f});
    EXPECT_EQ(st().Sets[0].state[1][WarningHigh], 0);
    EXPECT_EQ(st().Sets[0].state[3][ErrorHigh], 1);
    EXPECT_FALSE(out.has("cmd W1 Partial pressure warning ON"));
    EXPECT_TRUE(out.has("cmd E1 Partial pressure Error ON"));
}

TEST_F(AlarmTest, PlantRegimeDoorValveColumns) {
    out.plc = true;
    // The PLC flag together with a remote start selects the plant regime. There columns 0 and 1
    // are warnings and 2 and 3 are errors, compared upward, unlike the low and high columns of the
    // normal regime.
    doc->RemoteStartFlag = 1;
    st().DoorValveState = 1;
    threshold(1, 0, 1e-6f);   // Warning1, counted only with the door/valve open (0)
    threshold(1, 2, 1e-6f);   // Error1
    judge({2e-6f, 0.0f});
    EXPECT_EQ(st().Sets[0].state[1][0], 0);
    EXPECT_EQ(st().Sets[0].state[1][2], 1);
    // Error output uses columns 2 and 3 in this regime.
    EXPECT_TRUE(out.has("cmd E1 Partial pressure Error ON"));
    EXPECT_FALSE(out.has("cmd W1 Partial pressure warning ON"));
    st().DoorValveState = 0;
    // The same reading is judged again. With the door/valve state now 0 the warning column counts,
    // and one reading is enough.
    judge({2e-6f, 0.0f});
    EXPECT_EQ(st().Sets[0].state[1][0], 1);
    EXPECT_TRUE(out.has("cmd W1 Partial pressure warning ON"));
}

TEST_F(AlarmTest, SequencerRegimeJudgesEveryLevelUpward) {
    out.tolimar = true;
    threshold(1, 0, 1e-6f);
    judge({5e-7f, 0.0f});
    EXPECT_EQ(st().Sets[0].state[1][0], 0);   // normal regime would raise it (v <= t)
    // The value equals the limit, which is enough in this regime too.
    judge({1e-6f, 0.0f});
    EXPECT_EQ(st().Sets[0].state[1][0], 1);
    EXPECT_TRUE(out.has("cmd W1 Partial pressure warning ON"));
}

TEST_F(AlarmTest, HostGateBlocksChannelRowsButNotRatios) {
    auto& r = doc->AppliedRecipe;
    r.hostPressureCondition = 1;
    r.hostPressureThreshold = 1e-2f;
    r.ratio1On = 1;
    threshold(1, ErrorHigh, 1e-6f);
    threshold(21, ErrorHigh, 1.0f);
    // The gate opens below 1e-2. 5e-2 lies above it and 1e-2 exactly on it, and both must block.
    for (float plant : {5e-2f, 1e-2f}) {
        SCOPED_TRACE(plant);
        // The table is reset so that the counts of the first pressure cannot reach into the
        // second.
        st().Sets[0] = {};
        out.plantPressure = plant;
        judge({2e-6f, 0.0f, 3.0f});   // ch1, ch3, Ratio1
        EXPECT_EQ(st().Sets[0].state[1][ErrorHigh], 0);
        // A blocked row is counted like a normal reading, so its clear count rises although the
        // value is above the limit.
        EXPECT_EQ(st().Sets[0].clear[1][ErrorHigh], 1);
        // Row 21 takes the third value of the record, 3.0 against a limit of 1.0, and is judged
        // whatever the plant pressure is.
        EXPECT_EQ(st().Sets[0].state[21][ErrorHigh], 1);
    }
    out.plantPressure = 5e-3f;
    judge({2e-6f, 0.0f, 3.0f});
    EXPECT_EQ(st().Sets[0].state[1][ErrorHigh], 1);
}

TEST_F(AlarmTest, HeLeakIgnoresRatiosAndPlantRegime) {
    // Mode 6 is the He-leak measurement. The PLC flag is set as well, to show that the columns
    // keep their normal low and high meaning in this mode.
    doc->MeasurementMode = 6;
    doc->AppliedRecipe.yAxisUnit = 1;   // He leak reads the quantity of the Scan unit byte
    out.plc = true;
    doc->AppliedRecipe.ratio1On = 1;
    threshold(1, ErrorLow, 1e-6f);
    threshold(21, ErrorHigh, 1.0f);
    judge({5e-7f, 0.0f, 3.0f});
    EXPECT_EQ(st().Sets[0].state[1][ErrorLow], 1);   // v <= t still applies
    EXPECT_EQ(st().Sets[0].exceed[21][ErrorHigh], 0);
    EXPECT_TRUE(out.has("cmd E1 Partial pressure Error ON"));
}

TEST_F(AlarmTest, MultiSetProcessToIdleClearsWithReasonLines) {
    out.multi = true;
    // In Remote operation the idle/process word decides which set is judged: 1 takes the Process
    // set and 0 the Idle set.
    doc->RemoteModeFlag = 1;
    auto& r = doc->AppliedRecipe;
    r.processAlarmSet.threshold[1][1][ErrorHigh] = 1e-6f;
    r.processAlarmSet.enable[1][ErrorHigh] = 1;
    r.processAlarmSet.judgmentCount = 1;
    r.idleAlarmSet.judgmentCount = 1;
    out.idleProcess = 1;
    judge({2e-6f, 0.0f});
    EXPECT_EQ(st().Sets[acq::ProcessSet].state[1][ErrorHigh], 1);
    // This scheme reports a row with a status write instead of a channel alarm, and it writes both
    // lamps, also the one that stays off.
    EXPECT_EQ(out.take(), (std::vector<std::string>{"status 2 row 1", "log 1 3 on set 2", "E lamp 2 1", "W lamp 2 0"}));
    EXPECT_EQ(st().Sets[acq::ProcessSet].errorOutput(), 1);

    // Latched by hand, because end-of-step levels do not come from a single reading. They show
    // that leaving the process clears the Max and Ave tables along with the Process table.
    st().Sets[acq::MaxSet].state[4][1] = 1;
    st().Sets[acq::AveSet].state[5][2] = 1;
    out.idleProcess = 0;
    judge({2e-6f, 0.0f});
    EXPECT_EQ(st().Sets[acq::ProcessSet].state[1][ErrorHigh], 0);
    // Each cleared row gives a status write and a line with the reason of its set: 10 for Process,
    // 5 for Max and 7 for Ave. The lamps follow after the last row.
    EXPECT_EQ(out.take(), (std::vector<std::string>{"status 2 row 1", "log -3 10 off set 2", "status 2 row 4",
                                                   "log -3 5 off set 3", "status 2 row 5", "log -3 7 off set 5",
                                                   "E lamp 2 0", "W lamp 2 0"}));
    // No relay command in this scheme.
}

TEST_F(AlarmTest, MultiSetIdleToProcessClearsIdle) {
    out.multi = true;
    doc->RemoteModeFlag = 1;
    auto& r = doc->AppliedRecipe;
    r.idleAlarmSet.threshold[3][1][WarningLow] = 1e-6f;
    r.idleAlarmSet.enable[3][WarningLow] = 1;
    // The word is still 0, so the Idle set is judged: row 3 reads 1e-7, below its low limit of
    // 1e-6.
    judge({0.0f, 1e-7f});
    EXPECT_EQ(st().Sets[acq::IdleSet].state[3][WarningLow], 1);
    out.log.clear();
    out.idleProcess = 1;
    // The value is still below the limit, but the change to process clears state and count of the
    // Idle set, with reason 9.
    judge({0.0f, 1e-7f});
    EXPECT_EQ(st().Sets[acq::IdleSet].state[3][WarningLow], 0);
    EXPECT_EQ(st().Sets[acq::IdleSet].exceed[3][WarningLow], 0);
    EXPECT_TRUE(out.has("log -3 9 off set 1"));
    // Any other word in Remote judges neither set; Local always the Idle set.
    out.idleProcess = 3;
    judge({0.0f, 1e-7f});
    EXPECT_EQ(st().Sets[acq::IdleSet].exceed[3][WarningLow], 0);
    doc->RemoteModeFlag = 0;
    // Same word 3 and same value as before; the change to Local alone brings the Idle set back
    // into the judgement.
    judge({0.0f, 1e-7f});
    EXPECT_EQ(st().Sets[acq::IdleSet].state[3][WarningLow], 1);
}

// ---- clears --------------------------------------------------------------

class ClearTest : public AlarmTest {
public:
    // Fills the rows 1 to 22 and leaves row 0 alone, because that row holds the output flags. A
    // clear after fill therefore finds states to remove but no relay to switch off.
    void fill(acq::AlarmStateTable& t) {
        for (int row = 1; row <= 22; ++row)
            for (int c = 0; c < 4; ++c) t.state[row][c] = t.exceed[row][c] = t.clear[row][c] = 1;
    }
    // True when state, exceed count and clear count of the column are all zero, since a leftover
    // count would shorten the next judgement.
    bool columnZero(const acq::AlarmStateTable& t, int c) {
        for (int row = 1; row <= 22; ++row)
            if (t.state[row][c] || t.exceed[row][c] || t.clear[row][c]) return false;
        return true;
    }
};

TEST_F(ClearTest, WhichSelectsColumnsCommandsAndPlcWrites) {
    // which is 1 for errors, 2 for warnings and 0 for both. plcTrend moves the columns: errors are
    // 0 and 3 in the normal layout and 2 and 3 in the plant layout.
    struct Case { int which; bool plcTrend; std::vector<int> zeroCols; int selector; int kind; };
    const Case cases[] = {
        {1, false, {0, 3}, 2, -1}, {2, false, {1, 2}, 1, -2}, {0, false, {0, 1, 2, 3}, -1, -3},
        {1, true, {2, 3}, 2, -1},  {2, true, {0, 1}, 1, -2},
    };
    for (const Case& c : cases) {
        // Makes a readable case number for the trace: 11 is which 1 with the PLC flag, 20 is which
        // 2 without it.
        SCOPED_TRACE(c.which * 10 + c.plcTrend);
        SetUp();
        out.log.clear();
        out.plc = c.plcTrend;
        fill(st().Sets[0]);
        acq::ClearTrendPressureAlarms(*doc, out, c.which, 4);
        for (int col = 0; col < 4; ++col) {
            const bool zeroed = std::count(c.zeroCols.begin(), c.zeroCols.end(), col) > 0;
            EXPECT_EQ(columnZero(st().Sets[0], col), zeroed) << col;
        }
        // Output flags were off: no relay command, no lamp.
        EXPECT_FALSE(out.has("cmd E0 Partial pressure Error OFF"));
        EXPECT_FALSE(out.has("E lamp 2 0"));
        int rewrites = 0;
        for (int row = 1; row <= 22; ++row)
            rewrites += out.count("plc 2 row " + std::to_string(row) + " sel " + std::to_string(c.selector));
        // Clearing one kind rewrites the 22 rows one by one with its selector. Clearing both uses
        // the single clear call instead, so no row is rewritten and the selector is -1.
        EXPECT_EQ(rewrites, c.selector < 0 ? 0 : 22);
        EXPECT_EQ(out.has("plc clear 2"), c.which == 0);
        // The log line comes last and carries the kind in place of a row and the reason, here 4,
        // in place of a level.
        EXPECT_EQ(out.log.back(), "log " + std::to_string(c.kind) + " 4 off set 0");
    }
}

TEST_F(ClearTest, SuspendedCommandsStillClearLampsStateAndLog) {
    st().Sets[0].errorOutput() = 1;
    st().Sets[0].warningOutput() = 1;
    doc->CommandsSuspendedFlag = 1;
    acq::ClearTrendPressureAlarms(*doc, out, 0, 0);
    // The same clear as usual but without a relay command: lamps, PLC, flags and log must not
    // depend on whether the unit may be addressed.
    EXPECT_EQ(out.take(), (std::vector<std::string>{"E lamp 2 0", "W lamp 2 0", "plc clear 2", "log -3 0 off set 0"}));
    EXPECT_EQ(st().Sets[0].errorOutput(), 0);
    EXPECT_EQ(st().Sets[0].warningOutput(), 0);
    doc->CommandsSuspendedFlag = 0;
    st().Sets[0].errorOutput() = 1;
    acq::ClearTrendPressureAlarms(*doc, out, 1, 2);
    EXPECT_EQ(out.log.front(), "cmd E0 Partial pressure Error OFF");
}

TEST_F(ClearTest, MultiAlarmFlagChoosesTheTables) {
    fill(st().Sets[acq::SingleSet]);
    fill(st().Sets[acq::AveSet]);
    // One set has just its warning output flag on. That is enough for the W0 command, which must
    // go out a single time although several tables are cleared.
    st().Sets[acq::MinSet].warningOutput() = 1;
    out.multi = true;
    acq::ClearTrendPressureAlarms(*doc, out, 2, 4);
    // With the flag on, the single set is outside the clear and keeps its values; after the flag
    // is switched off the same call reaches it.
    EXPECT_FALSE(columnZero(st().Sets[acq::SingleSet], 1));
    EXPECT_TRUE(columnZero(st().Sets[acq::AveSet], 1));
    EXPECT_FALSE(columnZero(st().Sets[acq::AveSet], 0));
    EXPECT_EQ(st().Sets[acq::MinSet].warningOutput(), 0);
    EXPECT_EQ(out.count("cmd W0 Partial pressure warning OFF"), 1);
    // The status of a row is written once, however many sets are cleared for it.
    EXPECT_EQ(out.count("status 2 row 22"), 1);
    out.log.clear();
    out.multi = false;
    acq::ClearTrendPressureAlarms(*doc, out, 2, 4);
    EXPECT_TRUE(columnZero(st().Sets[acq::SingleSet], 1));
}

TEST_F(ClearTest, ScanClearRewritesChannelsUpToTheClampedMaximum) {
    auto& scan = st().Scan;
    scan.errorOutput() = 1;
    // The Scan table has rows up to 302, more than the 300 channels the PLC side can take, so the
    // two limits have to be told apart.
    for (int row = 1; row <= 302; ++row) scan.state[row][0] = scan.state[row][1] = 1;
    // 500 is above the maximum and is brought down to 300: channel 300 is written and channel 301
    // is not, while the state of row 302 is still cleared.
    out.scanChannels = 500;
    acq::ClearScanPressureAlarms(*doc, out, 1, 0);
    EXPECT_EQ(out.log.front(), "cmd E0 Partial pressure Error OFF");
    EXPECT_EQ(out.count("scan plc 2 ch 300 sel 2"), 1);
    EXPECT_EQ(out.count("scan plc 2 ch 301 sel 2"), 0);
    EXPECT_EQ(out.log.back(), "scan log -1 0");
    EXPECT_EQ(scan.state[302][0], 0);
    // Column 1 is a warning column, which an error clear leaves alone.
    EXPECT_EQ(scan.state[302][1], 1);
    out.log.clear();
    acq::ClearScanPressureAlarms(*doc, out, 0, 3);
    EXPECT_EQ(out.take(), (std::vector<std::string>{"scan plc clear 2", "scan log -3 3"}));
}

// ---- through the Trend reply processing -----------------------------------

class AlarmProcessingTest : public acqtest::AcqTest {};

TEST_F(AlarmProcessingTest, TrendReplyCrossingErrorHighSwitchesTheRelay) {
    // The second argument, 0, is the unit, so the threshold below is stored under [1][0] as in the
    // recipe.
    trendRecipe({28}, 0);
    auto& r = doc->AppliedRecipe;
    r.pressureWarningActive = 1;
    r.judgmentCount = 1;
    r.singleAlarmSet.threshold[1][0][ErrorHigh] = 1e-8f;
    r.singleAlarmSet.enable[1][ErrorHigh] = 1;
    RecordingOutputs out;
    // Joins the real judgement to the recorded outputs and puts it into the document's
    // environment. Both objects are locals that the environment points to, so they must outlive
    // the feed calls.
    acq::AlarmSteps alarmSteps(*doc, out, &steps);
    acq::SetAcqEnv(*doc, {&window, &view, &plant, &files, &alarmSteps, &host});
    feed(acqtest::TrendReply({1e-9}), 1000, 0);
    EXPECT_TRUE(out.log.empty());
    // 2e-8 is above the limit of 1e-8 and the judgment count is 1, so this one reply produces the
    // PLC write, the log line, the command and the lamp.
    feed(acqtest::TrendReply({2e-8}), 2000, 1000);
    EXPECT_EQ(out.take(), (std::vector<std::string>{"plc 1 row 1 sel 0", "log 1 3 on set 0",
                                                   "cmd E1 Partial pressure Error ON", "E lamp 1 1"}));
    feed(acqtest::TrendReply({1e-9}), 3000, 2000);
    EXPECT_TRUE(out.has("cmd E0 Partial pressure Error OFF"));
    // Without the recipe's switch nothing is judged.
    r.pressureWarningActive = 0;
    out.log.clear();
    feed(acqtest::TrendReply({2e-8}), 4000, 3000);
    EXPECT_TRUE(out.log.empty());
}

}  // namespace

// ---- analyser protection ---------------------------------------------------

namespace {

// Adds the outputs that analyser protection has beyond the alarms: the message with its mask and
// reason, closing it, and stopping the measurement.
struct ProtectOutputs : RecordingOutputs {
    void showProtectMessage(int s, std::uint32_t mask, int reason) override {
        add("show " + std::to_string(s) + " " + std::to_string(mask) + " " + std::to_string(reason));
    }
    void closeProtectMessage(int s) override { add("close " + std::to_string(s)); }
    void stopMeasurement(CVarnixMVXDoc&) override { add("stop"); }
};

// Checks currents and accumulated dose against the ImAi rows of two documents. The protection
// keeps some state outside the documents, so it is reset before and after each test.
class ProtectionTest : public ::testing::Test {
public:
    void SetUp() override {
        acq::ResetProtectionState();
        for (int s = 0; s < 2; ++s) {
            docs[s] = std::make_unique<CVarnixMVXDoc>();
            CVarnixMVXDoc& d = *docs[s];
            d.SensorNumber = s + 1;
            d.MeasurementMode = 2;
            d.AppliedRecipe.mode = 2;
            d.AppliedRecipe.channelMass[0] = 28;
            d.AppliedRecipe.channelOn[0] = 1;
            auto& cs = d.Extension<sensorconnect::ConnectDocState>();
            cs.AnaPipeProtectTrend = cs.AnaPipeProtectScan = cs.AnaPipeProtectWar = cs.AnaPipeProtectOff = 1;
            d.ImAiTable[2].Mass = 28;   // row 3: mask bit 2
            // Row index 2 sets bit 2 of the mask, so a warning for this mass is shown as 1 << 2 =
            // 4.
            d.ImAiTable[2].SemWarning = 1e-9f;
        }
    }
    void TearDown() override { acq::ResetProtectionState(); }
    // One Trend reply with channel 1's raw current, its record elapsed `t` s.
    void reply(int s, double current, double t) {
        CVarnixMVXDoc& d = *docs[s];
        const std::string text = acqtest::TrendReply({current});
        std::memcpy(d.ReplyBuffer, text.data(), text.size());
        // The check reads the elapsed time from the record being made, at index RecordCount. The
        // record must exist before the call, and the count goes up after it.
        ASSERT_NE(d.Records.allocate(d.RecordCount, 1), nullptr);
        d.Record(d.RecordCount)->ElapsedSeconds = t;
        acq::CheckAnalyserProtection(d, out, 0, 0);
        ++d.RecordCount;
    }
    std::unique_ptr<CVarnixMVXDoc> docs[2];
    ProtectOutputs out;
};

TEST_F(ProtectionTest, CurrentWarningAtTheLimitAndAbove) {
    // A current equal to the limit gives no warning, so the first reply just closes the message;
    // 1.01e-9 is the first value above it.
    reply(0, 1e-9, 0);
    EXPECT_EQ(out.take(), (std::vector<std::string>{"close 1"}));
    reply(0, 1.01e-9, 1);
    EXPECT_EQ(out.take(), (std::vector<std::string>{"log 1 4 on set 0", "show 1 4 0"}));
    reply(0, 1.01e-9, 2);
    // The mask is unchanged from the reply before, so neither a line nor a message is repeated.
    EXPECT_TRUE(out.take().empty());
    reply(0, 5e-10, 3);
    EXPECT_EQ(out.take(), (std::vector<std::string>{"log 1 4 off set 0", "close 1"}));
}

TEST_F(ProtectionTest, FaradayCupUsesItsOwnLimit) {
    // Collector 1 takes the limit from FcWarning. The 1e-6 used here is far above the SEM limit of
    // 1e-9 and would warn if that one were read.
    docs[0]->CollectorSelect = 1;
    docs[0]->ImAiTable[2].FcWarning = 0.0f;   // no limit
    reply(0, 1e-6, 0);
    EXPECT_EQ(out.take(), (std::vector<std::string>{"close 1"}));
}

TEST_F(ProtectionTest, DoseStopsAfterAboutOneHundredSeconds) {
    auto& row = docs[0]->ImAiTable[2];
    row.SemWarning = 0.0f;
    // 1e-8 A for one second adds 1e-8 to the dose, so the limit of 1e-6 is reached after about 100
    // seconds. The first reply has no interval before it and adds nothing.
    row.OffIntegral = 1e-6f;
    int stopAt = -1;
    for (int t = 0; t <= 200 && stopAt < 0; ++t) {
        reply(0, 1e-8, t);
        if (std::count(out.log.begin(), out.log.end(), "stop")) stopAt = t;
    }
    // The range allows for float rounding, which can push the sum across the limit one or two
    // replies later.
    EXPECT_GE(stopAt, 100);
    EXPECT_LE(stopAt, 102);
    EXPECT_EQ(acq::State(*docs[0]).errorStopFlag, 1);
    // The last number is the reason: 1 for the stop, where a plain current warning shows 0.
    EXPECT_EQ(out.log.back(), "show 1 4 1");
}

TEST_F(ProtectionTest, DoseLimitZeroNeverStops) {
    docs[0]->ImAiTable[2].SemWarning = 0.0f;
    for (int t = 0; t < 300; ++t) reply(0, 1e-6, t);
    EXPECT_FALSE(out.has("stop"));
    // 299 intervals of one second at 1e-6 add up to about 3e-4. The dose is therefore still
    // summed; a limit of zero merely switches off the stop.
    EXPECT_GT(docs[0]->ImAiTable[2].MeasurementIntegral, 1e-4f);
}

// The unit answers the enabled channels by ascending mass: each channel's
// current is the one at the position of its mass, whatever the channel order;
// m/z 40 under the Ar correction is m/z 36 times the coefficient, and the
// background channel (the last enabled one) is taken off the others.
TEST_F(ProtectionTest, EachChannelTakesTheCurrentOfItsMass) {
    struct Channel {
        int number, mass;
        bool on;
    };
    struct Row {
        int mass;
        float semLimit;
    };
    // In the first case channel 1 (m/z 44) reads 4e-9 against 3.5e-9 and channel 4 (m/z 28) reads
    // 2e-9 against 1.5e-9. They match rows 0 and 2, so the mask is 1 + 4 = 5. Channels 2 and 5
    // stay below their limits, and channel 3 is off, so row 4 collects no dose.
    struct Case {
        const char* name;
        std::vector<Channel> channels;
        std::vector<double> positions;   // the reply, position 1, 2, ...
        bool ar, background;
        std::vector<Row> rows;                   // ImAi rows 0, 1, ...
        std::vector<std::string> firstReply;     // outputs of the first reply
        std::vector<float> dose;                 // per row after a second reply 1 s later
    } cases[] = {
        {"channels 44, 18, off, 28, 40",
         {{1, 44, true}, {2, 18, true}, {3, 2, false}, {4, 28, true}, {5, 40, true}},
         {1e-9, 2e-9, 3e-9, 4e-9},   // m/z 18, 28, 40, 44
         false, false,
         {{44, 3.5e-9f}, {18, 1.5e-9f}, {28, 1.5e-9f}, {40, 3.5e-9f}, {2, 1e-12f}},
         {"log 1 4 on set 0", "log 4 4 on set 0", "show 1 5 0"},
         {4e-9f, 1e-9f, 2e-9f, 3e-9f, 0.0f}},
        {"Ar correction: m/z 40 from m/z 36",
         {{1, 40, true}, {2, 28, true}, {3, 36, true}},
         {2e-9, 1e-9, 9e-9},   // m/z 28, 36, 40 (not sent, not read)
         true, false,
         {{40, 1e-7f}, {36, 0.0f}, {28, 0.0f}},
         {"log 1 4 on set 0", "show 1 1 0"},
         {3e-7f, 1e-9f, 2e-9f}},
        {"background channel taken off the others",
         {{1, 44, true}, {2, 18, true}, {20, 4, true}},
         {1e-9, 3e-9, 5e-9},   // m/z 4, 18, 44
         false, true,
         {{44, 0.0f}, {18, 0.0f}, {4, 0.0f}},
         {"close 1"},
         {4e-9f, 2e-9f, 1e-9f}},
    };
    for (const Case& c : cases) {
        // The document is made new for each case, but the state held outside it is not, so it is
        // reset separately.
        acq::ResetProtectionState();
        docs[0] = std::make_unique<CVarnixMVXDoc>();
        CVarnixMVXDoc& d = *docs[0];
        d.SensorNumber = 1;
        d.MeasurementMode = 2;
        d.AppliedRecipe.mode = 2;
        for (const Channel& ch : c.channels) {
            // Channel numbers count from 1 and the recipe arrays from 0.
            d.AppliedRecipe.channelMass[ch.number - 1] = std::int16_t(ch.mass);
            d.AppliedRecipe.channelOn[ch.number - 1] = ch.on;
        }
        d.ArDisplayActive = c.ar ? 1 : 0;
        auto& cs = d.Extension<sensorconnect::ConnectDocState>();
        cs.AnaPipeProtectTrend = cs.AnaPipeProtectWar = 1;
        cs.BackgroundFlag = c.background ? 1 : 0;
        for (std::size_t e = 0; e < c.rows.size(); ++e) {
            d.ImAiTable[e].Mass = c.rows[e].mass;
            d.ImAiTable[e].SemWarning = c.rows[e].semLimit;
        }
        out.log.clear();
        for (int t = 0; t < 2; ++t) {
            const std::string text = acqtest::TrendReply(c.positions);
            std::memcpy(d.ReplyBuffer, text.data(), text.size());
            ASSERT_NE(d.Records.allocate(d.RecordCount, 1), nullptr);
            d.Record(d.RecordCount)->ElapsedSeconds = t;
            // 4 matches the mass of channel 20 in the background case. 300 is the Ar coefficient:
            // 1e-9 at m/z 36 becomes 3e-7 for m/z 40.
            acq::CheckAnalyserProtection(d, out, c.background ? 4 : 0, c.ar ? 300 : 0);
            ++d.RecordCount;
            if (t == 0)
                EXPECT_EQ(out.take(), c.firstReply) << c.name;
        }
        // The current is the same in both replies, so one second of it gives a dose equal to the
        // current. With the background case that is 5e-9 - 1e-9 = 4e-9 for m/z 44, while the
        // background channel keeps its own 1e-9.
        for (std::size_t e = 0; e < c.dose.size(); ++e)
            EXPECT_NEAR(d.ImAiTable[e].MeasurementIntegral, c.dose[e], c.dose[e] * 1e-3f) << c.name << " row " << e;
    }
}

TEST_F(ProtectionTest, TwoSensorsKeepSeparateMasksAndValues) {
    reply(0, 2e-9, 0);
    reply(1, 5e-10, 0);
    // Sensor 2 is below the limit and closes its own message, although sensor 1 has just shown
    // one.
    EXPECT_EQ(out.take(), (std::vector<std::string>{"log 1 4 on set 0", "show 1 4 0", "close 2"}));
    reply(1, 2e-9, 1);
    EXPECT_EQ(out.take(), (std::vector<std::string>{"log 1 4 on set 0", "show 2 4 0"}));
    // Sensor 2's dose used its own previous value (5e-10), not sensor 1's.
    EXPECT_FLOAT_EQ(docs[1]->ImAiTable[2].MeasurementIntegral, float((2e-9 + 5e-10) * 0.5));
}

}  // namespace

// ---- Scan judgement ----------------------------------------------------------

namespace {

// Judges Scan records of the masses 10 to 50. The first mass is not 1 on purpose: the table row is
// the mass number while the record index is the mass minus 10, and a mix-up of the two shows at
// once.
class ScanAlarmTest : public ::testing::Test {
public:
    void SetUp() override {
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->SensorNumber = 1;
        doc->MeasurementMode = 1;
        auto& r = doc->AppliedRecipe;
        r.mode = 1;
        r.scanFirstMass = 10;
        r.scanLastMass = 50;
        r.yAxisUnit = 0;
        r.pressureWarningActive = 1;
        r.scanAlarmSet.judgmentCount = 1;
    }
    void threshold(int mass, int level, float t) {
        // The middle index is the unit, 0 here to agree with yAxisUnit in SetUp.
        doc->AppliedRecipe.scanAlarmSet.threshold[mass][0][level] = t;
        doc->AppliedRecipe.scanAlarmSet.enable[mass][level] = 1;
    }
    // A record of masses 10..50 all at `base`, mass `m` at `v`.
    void judge(int m, float v, float base = 1e-12f) {
        CMVXData rec;
        // 50 - 10 + 1 = 41 values, one for each mass of the range.
        ASSERT_TRUE(rec.AllocateValues(41));
        for (int i = 0; i < 41; ++i) rec.Values()[i] = base;
        rec.Values()[m - 10] = v;
        acq::JudgeScanAlarms(*doc, rec, out);
    }
    acq::ScanAlarmStateTable& tab() { return acq::Alarms(*doc).Scan; }
    std::unique_ptr<CVarnixMVXDoc> doc;
    RecordingOutputs out;
};

TEST_F(ScanAlarmTest, CountThreeRaisesAtTheThirdAndFallsAfterThreeNormal) {
    doc->AppliedRecipe.scanAlarmSet.judgmentCount = 3;
    threshold(28, ErrorHigh, 1e-9f);
    judge(28, 2e-9f);
    judge(28, 2e-9f);
    EXPECT_TRUE(out.log.empty());
    judge(28, 2e-9f);
    // Row 28 is the mass number, not the position in the record.
    EXPECT_EQ(out.take(), (std::vector<std::string>{"scan plc 1 ch 28 sel 0", "scan log 28 3 on",
                                                   "cmd E1 Partial pressure Error ON", "E lamp 1 1"}));
    judge(28, 1e-10f);
    judge(28, 1e-10f);
    // Two normal readings are not yet three, so the level has to be on still; the third one
    // switches it off.
    EXPECT_EQ(tab().state[28][ErrorHigh], 1);
    judge(28, 1e-10f);
    EXPECT_EQ(out.take(), (std::vector<std::string>{"scan plc 1 ch 28 sel 0", "scan log 28 3 off",
                                                   "cmd E0 Partial pressure Error OFF", "E lamp 1 0"}));
}

TEST_F(ScanAlarmTest, EqualValuesAreInAlarmAndNanIsNot) {
    struct Case { int level; float v; int on; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A comparison with NaN is false in both directions, so neither a low nor a high level can be
    // raised by it.
    const Case cases[] = {{WarningLow, 1e-9f, 1}, {WarningHigh, 1e-9f, 1}, {WarningLow, 1.1e-9f, 0},
                          {WarningHigh, nan, 0}, {WarningLow, nan, 0}};
    for (const Case& c : cases) {
        SetUp();
        threshold(20, c.level, 1e-9f);
        judge(20, c.v, 1e-9f);
        EXPECT_EQ(tab().state[20][c.level], c.on) << c.level << " " << c.v;
    }
}

TEST_F(ScanAlarmTest, HostGateAtEqualityBlocks) {
    doc->AppliedRecipe.hostPressureCondition = 1;
    doc->AppliedRecipe.hostPressureThreshold = 1e-2f;
    // Equal to the gate's limit, which blocks just as it does for Trend; the reading is counted as
    // normal.
    out.plantPressure = 1e-2f;
    threshold(28, ErrorHigh, 1e-9f);
    judge(28, 2e-9f);
    EXPECT_EQ(tab().state[28][ErrorHigh], 0);
    EXPECT_EQ(tab().clear[28][ErrorHigh], 1);
}

TEST_F(ScanAlarmTest, ErrorStopRequestBlocksErrorsOnly) {
    acq::Alarms(*doc).ErrorStopRequest = 1;
    threshold(28, ErrorHigh, 1e-9f);
    threshold(28, WarningHigh, 1e-9f);
    judge(28, 2e-9f);
    EXPECT_EQ(tab().state[28][ErrorHigh], 0);
    EXPECT_EQ(tab().state[28][WarningHigh], 1);
    EXPECT_FALSE(out.has("cmd E1 Partial pressure Error ON"));
    EXPECT_TRUE(out.has("cmd W1 Partial pressure warning ON"));
}

// Two readings raise the level and two normal ones drop it, which leaves the clear count at 2.
// With the switch off the counts no longer move, but the state is still derived from them: the old
// count of 2 turns the level set by hand off again, although the reading is above the limit.
TEST_F(ScanAlarmTest, SwitchOffFreezesCountsButStateStillFalls) {
    doc->AppliedRecipe.scanAlarmSet.judgmentCount = 2;
    threshold(28, ErrorHigh, 1e-9f);
    judge(28, 2e-9f);
    judge(28, 2e-9f);
    judge(28, 1e-10f);
    judge(28, 1e-10f);   // clear count reaches 2: off
    EXPECT_EQ(tab().state[28][ErrorHigh], 0);
    // Raise again, then freeze with a normal count already at J by hand.
    tab().state[28][ErrorHigh] = 1;
    doc->AppliedRecipe.pressureWarningActive = 0;
    judge(28, 2e-9f);
    EXPECT_EQ(tab().exceed[28][ErrorHigh], 0);
    EXPECT_EQ(tab().state[28][ErrorHigh], 0);
}

TEST_F(ScanAlarmTest, RelayOffFollowsTheSingleSetKeepOutput) {
    threshold(28, ErrorHigh, 1e-9f);
    // This flag belongs to the single set and acts on the relay alone. The state falls with the
    // normal reading while the output flag and the relay stay on.
    doc->AppliedRecipe.keepOutput = 1;   // single real-time set
    judge(28, 2e-9f);
    judge(28, 1e-10f);
    EXPECT_EQ(tab().state[28][ErrorHigh], 0);   // the Scan set's own keep is off
    EXPECT_EQ(tab().errorOutput(), 1);
    EXPECT_FALSE(out.has("cmd E0 Partial pressure Error OFF"));
}

TEST_F(ScanAlarmTest, MassesOutsideTheRangeKeepTheirState) {
    tab().state[60][ErrorHigh] = 1;
    // An odd count of 7, so that a rewrite of this row would be noticed.
    tab().exceed[60][ErrorHigh] = 7;
    threshold(60, ErrorHigh, 1e-9f);
    judge(28, 1e-12f);
    EXPECT_EQ(tab().exceed[60][ErrorHigh], 7);
    EXPECT_EQ(tab().state[60][ErrorHigh], 1);
    EXPECT_TRUE(out.has("cmd E1 Partial pressure Error ON"));   // a kept state still counts as present
}

}  // namespace

// ---- gas peak, calculated-value and AND alarms -----------------------------------

namespace {

// Covers three judgements on hand-made records: gas patterns in a Scan, limits on calculated
// values, and AND alarms built on those. Judgment counts start at 1, so one record decides unless
// a test raises them.
class GasCalcTest : public ::testing::Test {
public:
    void SetUp() override {
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->SensorNumber = 1;
        doc->MeasurementMode = 1;
        auto& r = doc->AppliedRecipe;
        r.mode = 1;
        r.scanFirstMass = 1;
        r.scanLastMass = 50;
        r.gasAlarmActive = 1;
        r.gasActive[0] = 1;
        r.gasAlarmJudgmentCount = 1;
        r.calcActive = 1;
        r.calcJudgmentCount = 1;
        r.andAlarmJudgmentCount = 1;
        // The whole recorder is replaced, not just its log, because loops call SetUp again and
        // tests change the gas list.
        out = RecordingOutputs{};
        acq::PeakGas n2;
        n2.name = "N2";
        // The gas has its main peak of 100 % at mass 28 and a second one of 10 % at mass 14, so
        // mass 14 is expected at a tenth of mass 28.
        n2.mass[0] = 28, n2.percent[0] = 100.0;
        n2.mass[1] = 14, n2.percent[1] = 10.0;
        out.gases = {n2};
    }
    // Masses first..last at `base`, with the given mass values.
    void scan(const std::vector<std::pair<int, float>>& peaks, float base = 1e-14f) {
        const auto& r = doc->AppliedRecipe;
        const int n = r.scanLastMass - r.scanFirstMass + 1;
        CMVXData rec;
        ASSERT_TRUE(rec.AllocateValues(n));
        for (int i = 0; i < n; ++i) rec.Values()[i] = base;
        // Peaks are placed by mass minus the first mass, so a peak outside the range must not be
        // passed in.
        for (auto [m, v] : peaks) rec.Values()[m - r.scanFirstMass] = v;
        acq::JudgeGasPeakAlarms(*doc, rec, out);
    }
    void calc(const std::vector<float>& values) {
        CMVXData rec;
        ASSERT_TRUE(rec.AllocateValues(1));
        // Calculated values are kept apart from the measured ones, which is why one measured value
        // is enough here. Index 0 is value number 1.
        for (std::size_t i = 0; i < values.size(); ++i) rec.SetCalcValue(int(i), values[i]);
        acq::JudgeCalcAlarms(*doc, rec, out);
    }
    // k counts from 1. A mode of 0 leaves the limit unjudged, 1 raises it with a log line, and 2
    // raises it without one.
    void define(int k, int lowerMode, float lower, int upperMode, float upper, const char* name) {
        auto& d = doc->AppliedRecipe.calcDefinitions[k - 1];
        d.defined = 1;
        d.lowerAlarmMode = lowerMode, d.lowerLimit = lower;
        d.upperAlarmMode = upperMode, d.upperLimit = upper;
        std::snprintf(d.description, sizeof d.description, "%s", name);
    }
    acq::AlarmStates& st() { return acq::Alarms(*doc); }
    std::unique_ptr<CVarnixMVXDoc> doc;
    RecordingOutputs out;
};

TEST_F(GasCalcTest, PeakRatioWithinTheJudgeRate) {
    struct Case { int first; float ratio; bool alarm; };
    // The expected ratio is 0.10. Ratios from 0.051 to 0.149 pass as this gas and 0.04 and 0.16 do
    // not. The cases that start at mass 5 check that peaks are still found when the record does
    // not begin at mass 1.
    const Case cases[] = {{1, 0.051f, true}, {1, 0.149f, true}, {1, 0.10f, true}, {1, 0.16f, false},
                          {1, 0.04f, false}, {5, 0.10f, true}, {5, 0.16f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.ratio));
        SetUp();
        doc->AppliedRecipe.scanFirstMass = std::int16_t(c.first);
        scan({{28, 1e-9f}, {14, 1e-9f * c.ratio}});
        EXPECT_EQ(st().GasPeak.state[0], c.alarm ? 1u : 0u);
        if (c.alarm) {
            EXPECT_EQ(out.log, (std::vector<std::string>{"gas 0 GasPeakAlarm N2", "gas words 1"}));
        }
    }
}

TEST_F(GasCalcTest, BelowNoiseOrOutsideTheRangeIsNeverInAlarm) {
    // The ratio of mass 14 to mass 28 is right here; it is the reading at mass 10 alone that
    // prevents the alarm.
    scan({{28, 1e-9f}, {14, 1e-10f}, {10, 2e-11f}});   // mass 10 x 100 = 2e-9 > reference
    EXPECT_EQ(st().GasPeak.state[0], 0u);
    // Mass 10 outside first..last.
    doc->AppliedRecipe.scanFirstMass = 12;
    scan({{28, 1e-9f}, {14, 1e-10f}});
    EXPECT_EQ(st().GasPeak.state[0], 0u);
    // A peak outside the range.
    doc->AppliedRecipe.scanFirstMass = 1;
    doc->AppliedRecipe.scanLastMass = 20;
    // Mass 28 lies above the last mass of 20, so the main peak cannot be read and there is nothing
    // to compare mass 14 with.
    scan({{14, 1e-10f}});
    EXPECT_EQ(st().GasPeak.state[0], 0u);
    // No 100 % peak.
    doc->AppliedRecipe.scanLastMass = 50;
    // At 99 % the gas has no peak that can serve as the reference, even though the spectrum itself
    // fits.
    out.gases[0].percent[0] = 99.0;
    scan({{28, 1e-9f}, {14, 1e-10f}});
    EXPECT_EQ(st().GasPeak.state[0], 0u);
    EXPECT_TRUE(out.log.empty());
}

TEST_F(GasCalcTest, GasOkLineUnlessKeepOutput) {
    scan({{28, 1e-9f}, {14, 1e-10f}});
    // A record of nothing but the base level: the pattern is gone and the alarm ends after one
    // reply.
    scan({});
    EXPECT_EQ(out.log.back(), "gas words 1");
    EXPECT_EQ(out.log[2], "gas 1 GasPeakAlarm N2 OK");
    doc->AppliedRecipe.gasAlarmKeepOutput = 1;
    scan({{28, 1e-9f}, {14, 1e-10f}});
    scan({});
    EXPECT_EQ(st().GasPeak.state[0], 1u);
}

TEST_F(GasCalcTest, LowerUpperAndBand) {
    struct Case { float lower, upper; float c; const char* line; };
    // With the lower limit above the upper one the pair means a band: for 5 and 2, the value 3
    // inside is in alarm and 6 is not. In the usual order, 2 and 5, values outside are in alarm.
    const Case cases[] = {
        {5, 2, 3, "calc 0 CalcAlarm(Upper&Lower) X"}, {5, 2, 6, nullptr},
        {2, 5, 1, "calc 0 CalcAlarm(Lower) X"},       {2, 5, 6, "calc 0 CalcAlarm(Upper) X"},
        {2, 5, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        SetUp();
        define(1, 1, c.lower, 1, c.upper, "X");
        calc({c.c});
        if (c.line)
            EXPECT_EQ(out.log, (std::vector<std::string>{c.line, "calc words 1"}));
        else
            EXPECT_TRUE(out.log.empty());
    }
}

TEST_F(GasCalcTest, EnableTwoSwitchesStateWithoutALine) {
    define(1, 2, 2, 0, 0, "X");
    // 1 is below the limit of 2, so the state comes on, but neither a log line nor the PLC words
    // follow in this mode.
    calc({1});
    EXPECT_EQ(st().Calc.lower[0].state, 1u);
    EXPECT_TRUE(out.log.empty());
}

TEST_F(GasCalcTest, AndAlarmNeedsEveryListedValueForJReplies) {
    doc->AppliedRecipe.andAlarmJudgmentCount = 2;
    define(1, 1, 2, 0, 0, "A");
    define(3, 0, 0, 1, 5, "C");
    auto& a = doc->AppliedRecipe.andAlarmDefinitions[0];
    a.defined = 1;
    // The formula lists value numbers counted from 1, so it joins the calculated values at indexes
    // 0 and 2.
    std::memcpy(a.formula, "1,3", 3);
    std::snprintf(a.description, sizeof a.description, "Both");
    // Value 1 is below its limit of 2, but value 3 reads 3 and not above 5. The count of the AND
    // alarm therefore starts with the next reply and reaches 2 with the one after that.
    calc({1, 0, 3});   // only value 1 in alarm
    calc({1, 0, 6});   // both
    EXPECT_EQ(st().Calc.andAlarm[0].state, 0u);
    calc({1, 0, 6});
    EXPECT_EQ(st().Calc.andAlarm[0].state, 1u);
    // The last line is the write of the words, so the text of the alarm is the one before it.
    EXPECT_EQ(out.log[out.log.size() - 2], "calc 0 CalcAndAlarm Both");
    // Keep output holds a latched calculated-value alarm.
    doc->AppliedRecipe.calcKeepOutput = 1;
    // A value of 3 is normal for the lower limit of 2, and after these replies the alarm would be
    // off without the kept output.
    calc({3, 0, 3});
    calc({3, 0, 3});
    EXPECT_EQ(st().Calc.lower[0].state, 1u);
}

}  // namespace

// ---- outputs of a Trend reply -----------------------------------------------------

namespace {

// Calls the output steps of a Trend reply one by one. Two recorders are in use: rec from the base
// class sees the PLC value writes, and out sees the host, analog and alarm outputs.
class TrendOutputsTest : public acqtest::AcqTest {
public:
    void SetUp() override {
        AcqTest::SetUp();
        trendRecipe({2, 28, 40});
        // The record holds two values for channels 1 and 3, so outputs by channel have to leave a
        // gap at channel 2 while outputs by index do not.
        doc->AppliedRecipe.channelOn[1] = 0;   // channel 2 off: values are ch1, ch3
        record.AllocateValues(2);
        record.Values()[0] = 1.5f;
        record.Values()[1] = 2.5f;
    }
    bool rec_has_plc() const { return rec.hasPrefix("plc"); }
    RecordingOutputs out;
    CMVXData record;
};

TEST_F(TrendOutputsTest, CcLinkInLocalCopiesIdsButWritesNoPlcValue) {
    host.ccLink = true;
    doc->LotId = "LOT7";
    doc->GlassId = "G9";
    doc->StepNumber = 4;
    acq::TrendHostAndPlcValues(*doc, record, out);
    EXPECT_STREQ(record.LotText, "LOT7");
    EXPECT_STREQ(record.SubstrateText, "G9");
    EXPECT_EQ(record.StepNumber, 4);
    // In Local the lot, substrate and step are still copied into the record, but no value goes to
    // the PLC.
    EXPECT_FALSE(rec_has_plc());
    // In Remote operation the first record also writes masses and unit.
    doc->RemoteModeFlag = 1;
    acq::TrendHostAndPlcValues(*doc, record, out);
    EXPECT_EQ(rec.log.back(), "plcValues");
    EXPECT_TRUE(rec.has("plcMass"));
}

TEST_F(TrendOutputsTest, DoorValveChangeClearsOnce) {
    host.plcRemote = true;
    out.doorValve = 0;
    acq::Alarms(*doc).Sets[0].errorOutput() = 1;
    acq::TrendHostAndPlcValues(*doc, record, out);
    // The door/valve changes from its stored state to 0, which clears errors and warnings together
    // (-3) with reason 3. The new state is stored, so the second call sees no change and does
    // nothing.
    EXPECT_EQ(out.count("log -3 3 off set 0"), 1);
    EXPECT_TRUE(out.has("cmd E0 Partial pressure Error OFF"));
    EXPECT_EQ(acq::Alarms(*doc).DoorValveState, 0);
    out.log.clear();
    acq::TrendHostAndPlcValues(*doc, record, out);
    EXPECT_TRUE(out.log.empty());
}

TEST_F(TrendOutputsTest, HeLeakWritesPlcOnlyThroughCcLink) {
    doc->MeasurementMode = 6;
    // The remote PLC, the serial host and the analog output are all switched on; it is the
    // measurement mode that keeps the three steps silent.
    host.plcRemote = true;
    out.hostCom = out.ana = true;
    acq::TrendHostAndPlcValues(*doc, record, out);
    acq::TrendSerialHostValues(*doc, record, out);
    acq::TrendAnalogOutputs(*doc, record, out);
    EXPECT_TRUE(out.log.empty());
    EXPECT_FALSE(rec_has_plc());
}

TEST_F(TrendOutputsTest, DisabledChannelGoesOutAsZeroWithoutBits) {
    out.hostCom = true;
    auto& t = acq::Alarms(*doc).Sets[0];
    t.state[3][3] = 1;
    t.state[3][1] = 1;
    t.state[2][0] = 1;   // channel 2 is off: no bits
    acq::TrendSerialHostValues(*doc, record, out);
    ASSERT_EQ(out.log.size(), 3u);
    EXPECT_EQ(out.log[0], "com state 1");
    EXPECT_EQ(out.log[1].substr(0, 16), "values 1 v 0 v 0");
    // The flags of a channel are the bits of its four columns: columns 3 and 1 give 8 + 2 = 10.
    // Channel 2 has a state set but is off, so it sends 0.
    EXPECT_EQ(out.log[2].substr(0, 16), "flags 1 0 0 10 0");
    // An error state on the line stops the updates.
    out.log.clear();
    out.comState = 2;
    acq::TrendSerialHostValues(*doc, record, out);
    EXPECT_TRUE(out.log.empty());
}

TEST_F(TrendOutputsTest, AnalogOutputsByIndexAndOnlySensorOneDrivesVer2) {
    out.ana = out.ana2 = true;
    auto& a = acq::Alarms(*doc);
    a.AnalogOutIndex = 1;
    a.AnalogOut2Index[0] = 0;
    a.AnalogOut2Index[1] = 1;
    a.AnalogOut2Index[2] = 7;   // outside the record: skipped
    a.AnalogOut2Index[3] = 1;   // CH4 on board channel 3
    acq::TrendAnalogOutputs(*doc, record, out);
    // The first output uses index 1 and sends 2.5. On the second, board channel 0 sends value 0
    // and channel 3 sends value 1; channel 1 is skipped because it is unavailable, and channel 2
    // because index 7 does not exist.
    EXPECT_EQ(out.log, (std::vector<std::string>{"out1 4 2.500000", "out2 0 1.500000", "out2 3 2.500000"}));
    out.log.clear();
    doc->SensorNumber = 2;
    acq::TrendAnalogOutputs(*doc, record, out);
    EXPECT_EQ(out.log, (std::vector<std::string>{"out1 4 2.500000"}));
}

TEST_F(TrendOutputsTest, HostMillisecondEntryFollowsTheRecordCount) {
    host.tavik = true;
    // The entry is the record count plus one, so 299999 records lead to entry 300000.
    doc->RecordCount = 299999;
    acq::TrendHostAndPlcValues(*doc, record, out);
    EXPECT_EQ(out.log, (std::vector<std::string>{"millis 1 300000"}));
}

}  // namespace

// ---- end of step ------------------------------------------------------------------

namespace {

// Plays whole process steps through the real-time judgement. A step runs while the discharge word
// is 1 and ends with the reply in which it falls to 0. Figures per day, references from the day
// before and log files follow from the reply times, and the files go to a temporary folder.
class EndOfStepTest : public AlarmTest {
public:
    void SetUp() override {
        AlarmTest::SetUp();
        // Day changes are taken from local time, so the zone is fixed; otherwise kDay1 plus 86400
        // could carry other dates on other machines.
        setenv("TZ", "UTC", 1);
        tzset();
        // The slash at the end matters, because the names of the log files are appended directly.
        program.folder = testenv::makeTempDir("eos") + "/";
        doc->SetSplitServices(&program);
        out.multi = true;
        doc->RemoteModeFlag = 1;
        auto& m = doc->AppliedRecipe.maxAlarmSet;
        m.enable[1][0] = m.enable[1][1] = 1;
        // For these sets the limits are percentages around a reference and not pressures: column 0
        // is the warning and column 1 the error.
        m.threshold[1][1][0] = 10.0f;   // Warning %
        m.threshold[1][1][1] = 20.0f;   // Error %
        doc->AppliedRecipe.minAlarmSet.enable[1][0] = 1;
        doc->AppliedRecipe.aveAlarmSet.enable[1][0] = 1;
    }
    void reply(int discharge, int idleProcess, float ch1, std::int64_t time) {
        out.discharge = discharge;
        out.idleProcess = idleProcess;
        // The time has to be set before judge, since the judgement reads it to detect the change
        // of day.
        doc->ReplyTime = time;
        judge({ch1, 0.0f});
    }
    // One step of at least two replies: the start, the middle ones and the end.
    void step(const std::vector<float>& values, std::int64_t time, int endIdle = 1) {
        // The last value is sent with the discharge word at 0. It ends the step but still belongs
        // to it: the example below averages 1e-7, 3e-7 and 2e-7 to 2e-7.
        for (std::size_t i = 0; i + 1 < values.size(); ++i) reply(1, 1, values[i], time);
        reply(0, endIdle, values.back(), time);
    }
    struct Program final : doc::SplitServices {
        std::string folder;
        std::string programFolder() override { return folder; }
    } program;
    std::string log(const std::string& name) const { return program.folder + "EndOfStepLog/" + name; }
    static bool exists(const std::string& path) { return std::ifstream(path).good(); }
    static int lines(const std::string& path) {
        std::ifstream in(path);
        int n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }
    static constexpr std::int64_t kDay1 = 1704164645;   // 2024-01-02 03:04:05 UTC
};

TEST_F(EndOfStepTest, WorkedExample) {
    step({1e-7f, 3e-7f, 2e-7f}, kDay1);
    // The first index is the statistic: 0 for MAX, 1 for MIN and 2 for AVE. The second is the row,
    // here channel 1.
    EXPECT_FLOAT_EQ(doc->EndOfStepDay.Value[0][1], 3e-7f);
    EXPECT_FLOAT_EQ(doc->EndOfStepDay.Value[1][1], 1e-7f);
    EXPECT_FLOAT_EQ(doc->EndOfStepDay.Value[2][1], 2e-7f);
    step({2e-7f, 5e-7f}, kDay1 + 60);
    // The day's figure is the mean over its steps: the two maxima 3e-7 and 5e-7 give 4e-7.
    EXPECT_FLOAT_EQ(doc->EndOfStepDay.Value[0][1], 4e-7f);
    EXPECT_EQ(doc->EndOfStepDay.StepCount[0][1], 2);
    // The next day: references and thresholds from the previous day.
    reply(0, 1, 1e-7f, kDay1 + 86400);
    // Index 4 is the reference and the other four are the limits around it. With 10 % and 20 % of
    // 4e-7 they are 3.2e-7 and 3.6e-7 below, 4.4e-7 and 4.8e-7 above.
    const float* t = doc->EndOfStepReference[0][1];
    EXPECT_FLOAT_EQ(t[4], 4e-7f);
    EXPECT_FLOAT_EQ(t[0], 3.2e-7f);
    EXPECT_FLOAT_EQ(t[1], 3.6e-7f);
    EXPECT_FLOAT_EQ(t[2], 4.4e-7f);
    EXPECT_FLOAT_EQ(t[3], 4.8e-7f);
    EXPECT_EQ(doc->EndOfStepDay.StepCount[0][1], 0);
    EXPECT_STREQ(doc->EndOfStepHistory.Date[0], "20240102");
    EXPECT_STREQ(doc->EndOfStepHistory.Date[1], "Non");
    EXPECT_FLOAT_EQ(doc->EndOfStepReference[2][1][4], 2.75e-7f);   // AVE: the day mean of 2e-7 and 3.5e-7
    // Header and two steps in the first day's log; one row in the year's log
    // with the new date; the 30-day file and the day file for a restart.
    EXPECT_EQ(lines(log("20240102_2.csv")), 3);
    EXPECT_EQ(lines(log("2024_2.csv")), 2);
    // The file has a line for each of the thirty places, although just one day has been measured.
    EXPECT_EQ(lines(log("30Day_Ave_2.txt")), 30);
    doc::EndOfStepDayStats back;
    doc::EndOfStepReferenceTable reference = {};
    ASSERT_TRUE(doc::ReadEndOfStepDayFile(log("1Day_2.txt"), back, reference));
    EXPECT_STREQ(back.DayText, "20240103");
    EXPECT_FLOAT_EQ(reference[0][1][3], 4.8e-7f);
    out.log.clear();
    // The maximum of 5e-7 is above both 4.4e-7 and 4.8e-7, so warning and error come on together.
    // The step after it reaches 4.5e-7, which keeps the warning and drops the error.
    step({4e-7f, 5e-7f}, kDay1 + 86400 + 60);
    const auto& max = st().Sets[acq::MaxSet];
    EXPECT_EQ(max.state[1][2], 1);
    EXPECT_EQ(max.state[1][3], 1);
    EXPECT_TRUE(out.has("log 1 2 on set 3"));
    EXPECT_TRUE(out.has("log 1 3 on set 3"));
    step({4e-7f, 4.5e-7f}, kDay1 + 86400 + 120);
    EXPECT_EQ(max.state[1][2], 1);
    EXPECT_EQ(max.state[1][3], 0);
}

TEST_F(EndOfStepTest, ExactErrorHighDoesNotRaise) {
    step({4e-7f, 4e-7f}, kDay1);
    reply(0, 1, 0.0f, kDay1 + 86400);
    // The limit is read back from the table, so the step carries exactly the stored float.
    // End-of-step levels need a value beyond the limit; equality is not enough, unlike in the
    // real-time judgement.
    const float th = doc->EndOfStepReference[0][1][3];
    step({th, th}, kDay1 + 86400 + 1);
    EXPECT_EQ(st().Sets[acq::MaxSet].state[1][3], 0);
}

TEST_F(EndOfStepTest, ClockBackClearsEverything) {
    step({4e-7f, 4e-7f}, kDay1);
    reply(0, 1, 0.0f, kDay1 + 86400);
    step({9e-7f, 9e-7f}, kDay1 + 86400 + 1);
    ASSERT_EQ(st().Sets[acq::MaxSet].state[1][3], 1);
    out.log.clear();
    // The reply is dated one day before the current one. References, history and the 30-day file
    // no longer fit the calendar and are dropped, and the latched alarm goes with them.
    reply(0, 1, 0.0f, kDay1);
    EXPECT_EQ(st().Sets[acq::MaxSet].state[1][3], 0);
    EXPECT_TRUE(out.has("log -3 5 off set 3"));
    EXPECT_EQ(doc->EndOfStepReference[0][1][4], 0.0f);
    EXPECT_STREQ(doc->EndOfStepHistory.Date[0], "Non");
    EXPECT_EQ(doc->EndOfStepHistory.StepCount[0][1], 0);
    EXPECT_FALSE(exists(log("30Day_Ave_2.txt")));
}

TEST_F(EndOfStepTest, DayWithoutAveStepsKeepsTheHistory) {
    step({4e-7f, 4e-7f}, kDay1);
    reply(0, 1, 0.0f, kDay1 + 86400);
    ASSERT_STREQ(doc->EndOfStepHistory.Date[0], "20240102");
    // The file is removed by hand so that its absence later proves it was not written again.
    std::remove(log("30Day_Ave_2.txt").c_str());
    // The day that ends here had no step, so it has no average to hand on. The history keeps its
    // one entry instead of taking an empty one.
    reply(0, 1, 0.0f, kDay1 + 2 * 86400);
    EXPECT_FALSE(exists(log("30Day_Ave_2.txt")));   // not rewritten
    EXPECT_STREQ(doc->EndOfStepHistory.Date[0], "20240102");
    EXPECT_STREQ(doc->EndOfStepHistory.Date[1], "Non");
}

TEST_F(EndOfStepTest, BothWordsToZeroJudgeAndClearInOneReply) {
    step({4e-7f, 4e-7f}, kDay1);
    reply(0, 1, 0.0f, kDay1 + 86400);
    out.log.clear();
    reply(1, 1, 9e-7f, kDay1 + 86400 + 1);
    // Discharge and idle/process word fall in the same reply. The end of the step is judged first
    // and raises the error, then the change to idle clears it, so both lines are logged and the
    // state ends at 0.
    reply(0, 0, 9e-7f, kDay1 + 86400 + 2);
    EXPECT_TRUE(out.has("log 1 3 on set 3"));
    EXPECT_TRUE(out.has("log -3 5 off set 3"));
    EXPECT_EQ(st().Sets[acq::MaxSet].state[1][3], 0);
}

// The step's statistics come from its replies, not from the record list,
// which a midnight restart under plant remote control may have emptied.
TEST_F(EndOfStepTest, StepAcrossARecordListRestart) {
    reply(1, 1, 1e-7f, kDay1);
    reply(1, 1, 3e-7f, kDay1);
    doc->RecordCount = 0;   // the list restarted
    reply(0, 1, 2e-7f, kDay1);
    EXPECT_FLOAT_EQ(doc->EndOfStepDay.Value[0][1], 3e-7f);
    EXPECT_FLOAT_EQ(doc->EndOfStepDay.Value[1][1], 1e-7f);
    EXPECT_FLOAT_EQ(doc->EndOfStepDay.Value[2][1], 2e-7f);
}

}  // namespace

// ---- the five-condition panel's reset of one end-of-step condition ------------------

namespace {

// Prepares figures that differ by kind, so that each part of a reset can be recognised: limits 1
// to 4 with the reference 5, a day value of 2 from 3 steps, and a history of one day.
class EndOfStepResetTest : public EndOfStepTest {
public:
    void SetUp() override {
        EndOfStepTest::SetUp();
        // The folder is made here because opening the file at the end of SetUp would not create
        // it.
        ASSERT_TRUE(std::filesystem::create_directories(program.folder + "EndOfStepLog"));
        for (int s = 0; s < 3; ++s)
            for (int row = 0; row < doc::kEndOfStepRows; ++row) {
                for (int c = 0; c < 5; ++c)
                    doc->EndOfStepReference[s][row][c] = 1.0f + float(c);
                doc->EndOfStepDay.Value[s][row] = 2.0f;
                doc->EndOfStepDay.StepCount[s][row] = 3;
            }
        std::snprintf(doc->EndOfStepDay.DayText, sizeof doc->EndOfStepDay.DayText, "%s", "20240102");
        doc->EndOfStepHistory.Average[0][1] = 5.0f;
        doc->EndOfStepHistory.StepCount[0][1] = 4;
        std::snprintf(doc->EndOfStepHistory.Date[0], sizeof doc->EndOfStepHistory.Date[0], "%s", "20240102");
        std::ofstream(log("30Day_Ave_2.txt")) << "old\n";
    }
};

}  // namespace

// One end-of-step condition with the table it owns and the reason and set number its clear lines
// must carry.
struct EndOfStepResetCase {
    int condition;
    int set;            // index of AlarmStates::Sets
    int reason, logSet;
};

class EndOfStepResetEach : public EndOfStepResetTest, public ::testing::WithParamInterface<EndOfStepResetCase> {};

TEST_P(EndOfStepResetEach, LatchedLevelsGoWithTheirWordsAndOneClearLineEach) {
    const EndOfStepResetCase c = GetParam();
    // The three tables follow one another from MaxSet, so the difference is the index 0, 1 or 2 of
    // the day and reference figures.
    const int s = c.set - acq::MaxSet;
    acq::AlarmStateTable& tab = st().Sets[c.set];
    tab.state[1][ErrorHigh] = 1;
    tab.state[3][WarningLow] = 1;
    tab.state[5][ErrorLow] = 2;     // not latched by the judgement: left alone
    tab.state[0][0] = 1;            // the condition's output flag stays
    tab.exceed[1][ErrorHigh] = tab.clear[4][4] = 7;
    tab.state[2][4] = 1;
    st().Sets[acq::IdleSet].state[1][ErrorHigh] = 1;   // another condition
    // Picks a neighbouring end-of-step table, to prove that the reset stays within its own
    // condition.
    const int otherSet = c.set == acq::MaxSet ? acq::MinSet : acq::MaxSet;
    st().Sets[otherSet].state[1][ErrorHigh] = 1;

    acq::ResetEndOfStepCondition(*doc, out, c.condition);

    const std::string clear = "log -3 " + std::to_string(c.reason) + " off set " + std::to_string(c.logSet);
    // Two rows are latched with 1, and each gives a status write and a clear line in row order.
    // The state 2 in row 5, the output flag in row 0 and the entry in column 4 give no line.
    EXPECT_EQ(out.take(), (std::vector<std::string>{"status 2 row 1", clear, "status 2 row 3", clear}));
    EXPECT_EQ(tab.state[1][ErrorHigh], 0);
    EXPECT_EQ(tab.state[3][WarningLow], 0);
    EXPECT_EQ(tab.state[5][ErrorLow], 2);
    EXPECT_EQ(tab.state[0][0], 1);
    // Column 4 lies outside the four levels but is zeroed without a line, as are the counts.
    EXPECT_EQ(tab.state[2][4], 0);
    EXPECT_EQ(tab.exceed[1][ErrorHigh], 0);
    EXPECT_EQ(tab.clear[4][4], 0);
    EXPECT_EQ(st().Sets[acq::IdleSet].state[1][ErrorHigh], 1);
    EXPECT_EQ(st().Sets[otherSet].state[1][ErrorHigh], 1);
    for (int row = 0; row < doc::kEndOfStepRows; ++row) {
        for (int k = 0; k < 3; ++k) {
            const bool mine = k == s;
            // Index 4 is the reference itself: 0 for the condition that was reset, and still 5 for
            // the other two.
            EXPECT_EQ(doc->EndOfStepReference[k][row][4], mine ? 0.0f : 5.0f) << k << " " << row;
            EXPECT_EQ(doc->EndOfStepDay.Value[k][row], mine ? 0.0f : 2.0f);
            EXPECT_EQ(doc->EndOfStepDay.StepCount[k][row], mine ? 0 : 3);
        }
    }
    // The day file carries the cleared figures.
    doc::EndOfStepDayStats day;
    doc::EndOfStepReferenceTable reference = {};
    ASSERT_TRUE(doc::ReadEndOfStepDayFile(log("1Day_2.txt"), day, reference));
    EXPECT_EQ(reference[s][1][4], 0.0f);
    EXPECT_EQ(day.StepCount[s][1], 0);
    // The next statistic, taken round the three, must be in the file with its old reference, so
    // the day file is written whole.
    EXPECT_EQ(reference[(s + 1) % 3][1][4], 5.0f);
    // Only AVE forgets the 30-day history and its file.
    const bool ave = c.condition == recipes::EndOfStepAve;
    EXPECT_EQ(exists(log("30Day_Ave_2.txt")), !ave);
    EXPECT_EQ(doc->EndOfStepHistory.StepCount[0][1], ave ? 0 : 4);
    EXPECT_STREQ(doc->EndOfStepHistory.Date[0], ave ? "Non" : "20240102");
}

// Reasons 5, 6 and 7 and sets 3, 4 and 5 belong to MAX, MIN and AVE in that order, the same
// numbers the automatic clears use.
INSTANTIATE_TEST_SUITE_P(Conditions, EndOfStepResetEach,
                         ::testing::Values(EndOfStepResetCase{recipes::EndOfStepMax, acq::MaxSet, 5, 3},
                                           EndOfStepResetCase{recipes::EndOfStepMin, acq::MinSet, 6, 4},
                                           EndOfStepResetCase{recipes::EndOfStepAve, acq::AveSet, 7, 5}));

TEST_F(EndOfStepResetTest, NothingLatchedStillClearsTheFiguresAndAMissingFileIsNoFailure) {
    // AVE is the condition that deletes this file, so it is taken away first; the reset must still
    // run through and write the day file.
    std::filesystem::remove(log("30Day_Ave_2.txt"));
    acq::ResetEndOfStepCondition(*doc, out, recipes::EndOfStepAve);
    EXPECT_TRUE(out.take().empty());
    EXPECT_EQ(doc->EndOfStepReference[2][1][4], 0.0f);
    EXPECT_TRUE(exists(log("1Day_2.txt")));
    EXPECT_FALSE(exists(log("30Day_Ave_2.txt")));
}

TEST_F(EndOfStepResetTest, RealTimeConditionsAreNoEndOfStepReset) {
    st().Sets[acq::IdleSet].state[1][ErrorHigh] = 1;
    // The two real-time conditions and two numbers outside the list are ignored completely: no
    // output, no changed figure and no day file.
    for (int c : {int(recipes::Idle), int(recipes::Process), -1, 9})
        acq::ResetEndOfStepCondition(*doc, out, c);
    EXPECT_TRUE(out.take().empty());
    EXPECT_EQ(st().Sets[acq::IdleSet].state[1][ErrorHigh], 1);
    EXPECT_EQ(doc->EndOfStepReference[0][1][4], 5.0f);
    EXPECT_FALSE(exists(log("1Day_2.txt")));
}
