/*
 * Checks how the sequencer reacts when something goes wrong: trouble bits in a status reply, a
 * lost link, a refused filament command or a start that fails. A test builds a Rig, puts the
 * document, link and sensor state into a chosen situation, calls the sequencer and then reads what
 * the rig's window recorded: commands, boxes, lamps, PLC bits and timers. Where order matters, the
 * window's log is compared as a sequence, because the unit has to be stopped and the data saved in
 * a fixed order. The tables cover the choice between stopping, pausing and carrying on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tests/sensorwindow/sequencer_fake.h"
#include "view/view_state.h"

using namespace sensorwindow;
using swtest::Rig;

namespace {

// ---------------------------------------------------- status classification

struct StatusCase {
    const char* name;
    int mode;
    bool autoRemote;
    bool filamentOn, semOn, rfOn;
    // The value the rig gives back for "ES". Bits can be combined, as in 0x12, which is 0x10 and
    // 0x02 together; 128 stands for a unit that did not answer.
    int flags;
    // "clean" has no expectation of its own: such a row passes only if no report, no interlock
    // pause, no kept check and no box appeared.
    const char* outcome;   // "stop", "pause", "keep", "clean", "commerror"
};

class StatusCheck : public ::testing::TestWithParam<StatusCase> {};

// The expectations compare two conditions for equality, so a row also proves that the other
// outcomes did not happen. A pause logs only the two low bits: 0x02 & 3 gives "interlock status
// 2".
TEST_P(StatusCheck, Classifies) {
    const StatusCase& c = GetParam();
    Rig r(1, c.mode);
    // Automatic measurement and Remote mode are switched together, so the rows tell apart full
    // automatic operation and none of it, not one flag without the other.
    r.app->AutoMesFlag = c.autoRemote;
    r.doc->RemoteModeFlag = c.autoRemote;
    r.doc->FilamentOnFlag = c.filamentOn;
    r.doc->SemOnFlag = c.semOn;
    r.doc->RfOnFlag = c.rfOn;
    r.s().FilState = 1;
    r.win.statusReplies = {c.flags};
    r.seq->CheckSensorStatus();
    const std::string o = c.outcome;
    EXPECT_EQ(r.win.errorReports == 1, o == "stop");
    EXPECT_EQ(r.win.has("interlock status " + std::to_string(c.flags & 3)), o == "pause");
    EXPECT_EQ(r.seq->KeepStatusCheck == 1, o == "pause" || o == "keep");
    EXPECT_EQ(r.win.has("box Communication error Sensor 1: The communication error occurred. "), o == "commerror");
    if (o == "pause" || o == "keep")
        EXPECT_EQ(r.win.timers[kStatusCheck], 5000);
    // Whatever the outcome, the flag was held during "ES" and is released.
    EXPECT_EQ(r.win.busyDuringStatus, std::vector<int>{1});
    EXPECT_EQ(r.link().SecondBusy.load(), 0);
}

// The same bits lead to different outcomes. 0x10 with the filament off keeps checking under
// automatic operation but stops outside it; 0x02 pauses an automatic Trend but stops a
// calibration. In the last row 0x12 adds a filament fault, with the filament on, to the interlock,
// and the fault wins: stop, not pause.
INSTANTIATE_TEST_SUITE_P(Table, StatusCheck, ::testing::Values(
    StatusCase{"Clean", kTrend, false, true, false, true, 0, "clean"},
    StatusCase{"NoReply", kTrend, false, true, false, true, 128, "commerror"},
    StatusCase{"FilamentFaultWhileOffUnderAuto", kTrend, true, false, false, false, 0x10, "keep"},
    StatusCase{"TpInterlockUnderAutoTrend", kTrend, true, true, false, true, 0x02, "pause"},
    StatusCase{"TpInterlockUnderAutoCalibration", kCalibration, true, true, false, true, 0x02, "stop"},
    StatusCase{"SemFaultOutsideAuto", kTrend, false, true, true, true, 0x08, "stop"},
    StatusCase{"HarmlessOutsideAuto", kTrend, false, false, false, false, 0x10, "stop"},
    StatusCase{"InterlockWithRelevantFault", kScan, true, true, false, true, 0x12, "stop"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(StatusCheck, NoReplyWhileSuspendedStillReleasesTheFlag) {
    Rig r(1, kTrend);
    // Without this the tick would end before sending "ES", since a status timer that finds the
    // filament state off and no kept check does not go on.
    r.s().FilState = 1;
    // With commands already suspended, the missing reply must not open another box, yet the busy
    // flag still has to come back to 0, or later ticks would go on deferring.
    r.doc->CommandsSuspendedFlag = 1;
    r.win.statusReplies = {128};
    r.seq->OnTimer(kStatusCheck);
    EXPECT_EQ(r.link().SecondBusy.load(), 0);
    EXPECT_FALSE(r.win.has("box Communication error Sensor 1: The communication error occurred. "));
}

TEST(StatusCheck, PollTickDuringTroubleCheckIsDeferred) {
    // The main frame runs the check on a reply's trouble character, with no
    // busy flag set; a poll tick that fires while "ES" waits must not send a
    // data request between "ES" and the stop.
    Rig r(1, kTrend);
    r.measuring(true);
    r.doc->FilamentOnFlag = 1;
    r.win.statusReplies = {0x10};
    // Fires the poll tick from inside the wait for the "ES" reply, which is the moment the two
    // could interleave.
    r.win.duringStatus = [&] { r.seq->OnTimer(kTrendPoll); };
    r.seq->CheckSensorStatus();
    EXPECT_EQ(r.win.requests, 0);
    std::vector<std::string> cmds;
    // Keeps only what goes to the unit, in order. Requests are kept too, so one slipping in
    // between "ES" and "SP" would break the comparison below.
    for (const auto& l : r.win.log)
        if (l == "ES" || l == "SP" || l == "F0S0R0" || l.rfind("request", 0) == 0) cmds.push_back(l);
    EXPECT_EQ(cmds, (std::vector<std::string>{"ES", "SP", "F0S0R0"}));
    EXPECT_EQ(r.link().SecondBusy.load(), 0);
}

// ----------------------------------------------------------- error stops

TEST(StopOnSensorError, LampsAndPlcBitsPerFlag) {
    // Columns: trouble bits, whether the parts were on, the PLC bits expected in order, then the
    // filament, SEM, RF, T.P. interlock and external interlock lamps. A part's lamp goes to 2 only
    // if the part was on. PLC bits follow the order of the checks, not their numbers: 0x1F gives
    // 1, 3, 2, 4, 5, as SEM (bit 3) comes before RF (bit 2).
    struct { int flags; bool partsOn; std::vector<int> bits; int f, s, rl, p, e; } cases[] = {
        {0x10, true, {1}, 2, 0, 0, 3, 0},
        {0x10, false, {1}, 0, 0, 0, 3, 0},
        {0x08, true, {3}, 0, 2, 0, 3, 0},
        {0x04, true, {2}, 0, 0, 2, 3, 0},
        {0x02, false, {4}, 0, 0, 0, 1, 0},
        {0x01, false, {5}, 0, 0, 0, 3, 1},
        {0x1F, true, {1, 3, 2, 4, 5}, 2, 2, 2, 1, 1}};
    for (const auto& c : cases) {
        Rig r(1, kTrend);
        // Without a gauge the T.P. lamp shows 3 whenever 0x02 is absent; with 0x02 it shows 1.
        r.doc->SensorTypeCopy.totalPressureInput = 0;   // no T.P. gauge
        r.doc->FilamentOnFlag = c.partsOn;
        r.doc->SemOnFlag = c.partsOn;
        r.doc->RfOnFlag = c.partsOn;
        r.seq->StopOnSensorError(c.flags);
        std::vector<int> bits;
        // Picks the bits switched on out of the log. "plc bit 3 on" has 12 characters, and the
        // number starts at index 8, right after the prefix; entries ending in "off" are skipped.
        for (const auto& l : r.win.log)
            if (l.rfind("plc bit ", 0) == 0 && l.size() > 11 && l.substr(l.size() - 2) == "on")
                bits.push_back(std::stoi(l.substr(8)));
        EXPECT_EQ(bits, c.bits) << c.flags;
        EXPECT_EQ(r.win.lamps[int(Lamp::Filament)], c.f) << c.flags;
        EXPECT_EQ(r.win.lamps[int(Lamp::Sem)], c.s) << c.flags;
        EXPECT_EQ(r.win.lamps[int(Lamp::Rf)], c.rl) << c.flags;
        EXPECT_EQ(r.win.lamps[int(Lamp::TpInterlock)], c.p) << c.flags;
        EXPECT_EQ(r.win.lamps[int(Lamp::ExtInterlock)], c.e) << c.flags;
        // Holds for each row, including those with only an interlock bit: an error stop turns the
        // filament off whatever the cause.
        EXPECT_EQ(r.doc->FilamentOnFlag.load(), 0);
        EXPECT_EQ(r.s().SensorTrouble, 1);
    }
}

TEST(StopOnSensorError, AllFlagsInScanClearAlarmsAndModeWord) {
    Rig r(1, kScan);
    r.measuring(true);
    r.seq->StopOnSensorError(0x1F);
    EXPECT_TRUE(r.win.has("SP"));
    EXPECT_TRUE(r.win.has("F0S0R0"));
    EXPECT_TRUE(r.win.has("clear scan alarms"));
    EXPECT_TRUE(r.win.has("mode word 0"));
    EXPECT_TRUE(r.win.has("save 0"));
    EXPECT_TRUE(r.win.has("leave 1"));
    // The measurement counts as ended as soon as the stop returns, without waiting for a further
    // acknowledgement.
    EXPECT_EQ(r.link().Measuring.load(), 0);
}

TEST(StopOnSensorError, DegasSendsFilamentOffThenNormalMode) {
    Rig r(1, kDegas);
    r.seq->StopOnSensorError(0x10);
    std::vector<std::string> cmds;
    // "SP" is collected although it is not expected, so the exact comparison also proves that a
    // degas stop does not send it.
    for (const auto& l : r.win.log)
        if (l == "F0S0R0" || l == "DM0" || l == "SP") cmds.push_back(l);
    EXPECT_EQ(cmds, (std::vector<std::string>{"F0S0R0", "DM0"}));
}

// A trouble stop or a lost link ends the degas run but not the degas tick,
// which runs for as long as the Degas recipe is applied: the view's next
// Start needs it.
TEST(DegasTrouble, TheDegasTickStays) {
    for (const bool commError : {false, true}) {
        Rig r(1, kDegas);
        r.win.timers[kDegasStep] = 1000;
        // A start time other than 0 marks a degas run in progress, here 100 seconds old; ending
        // the run sets it back to 0.
        view::Extra(*r.doc).DegasStartTime = r.win.now - 100;
        if (commError)
            r.seq->OnCommunicationError(false);
        else
            r.seq->StopOnSensorError(0x10);
        EXPECT_EQ(view::Extra(*r.doc).DegasStartTime, 0) << commError;
        EXPECT_EQ(r.win.timers[kDegasStep], 1000) << commError;
    }
}

// An episode lasts from the first report until it is acknowledged. The second fault adds neither a
// report nor a timer; the closing tick rearms itself at 100 ms until ack is set, then closes the
// report, and only the next fault raises the count to 2.
TEST(StopOnSensorError, OneErrorReportPerEpisode) {
    Rig r(1, kTrend);
    r.seq->StopOnSensorError(0x10);
    r.seq->StopOnSensorError(0x08);
    EXPECT_EQ(r.win.errorReports, 1);
    EXPECT_EQ(r.win.count("timer 23 100"), 1);
    r.seq->OnTimer(kCloseErrorReport);
    EXPECT_EQ(r.win.timers[kCloseErrorReport], 100);
    r.win.ack = true;
    r.seq->OnTimer(kCloseErrorReport);
    EXPECT_TRUE(r.win.has("error report closed"));
    r.seq->StopOnSensorError(0x04);
    EXPECT_EQ(r.win.errorReports, 2);
}

TEST(StopOnSensorError, CalibrationBeforeFirstReplySendsNoSs) {
    Rig r(1, kCalibration);
    r.measuring(true);
    // Step 0 means the calibration has had no reply yet, so there is nothing to end with "SS" even
    // though the measurement is already marked as running.
    r.doc->CalibrationStepCounter = 0;
    r.seq->StopOnSensorError(0x10);
    EXPECT_FALSE(r.win.has("SS"));
    EXPECT_FALSE(r.win.has("plc bit 10 on"));
}

TEST(PauseOnInterlock, ExternalOnlySetsBit5AndLampE) {
    Rig r(1, kTrend);
    // With a gauge fitted and 0x02 absent the T.P. lamp stays 0, unlike the value 3 shown when
    // there is no gauge.
    r.doc->SensorTypeCopy.totalPressureInput = 1;   // T.P. gauge, interlock active by default
    r.seq->PauseOnInterlock(0x01);
    EXPECT_TRUE(r.win.has("plc bit 5 on"));
    EXPECT_FALSE(r.win.has("plc bit 4 on"));
    EXPECT_EQ(r.win.lamps[int(Lamp::TpInterlock)], 0);
    EXPECT_EQ(r.win.lamps[int(Lamp::ExtInterlock)], 1);
    EXPECT_FALSE(r.win.has("F0S0R0"));   // nothing was on
    EXPECT_TRUE(r.win.has("interlock status 1"));
}

// A fault that ends a Trend measurement puts the serial host line's record of
// the sensor in error; other modes, a line that is off or a sensor not
// measuring leave it.
TEST(HostLineError, SetByTheFaultsOfATrendMeasurement) {
    struct Case {
        const char* name;
        int mode;
        int hostCom;
        bool measuring;
        int fault;  // 0 sensor error, 1 interlock, 2 communication error
        bool reported;
    };
    const Case cases[] = {
        {"sensor error", kTrend, 1, true, 0, true},    {"interlock", kTrend, 1, true, 1, true},
        {"comm error", kTrend, 1, true, 2, true},      {"line off", kTrend, 0, true, 0, false},
        {"not measuring", kTrend, 1, false, 0, false}, {"Scan", kScan, 1, true, 0, false},
        {"comm error in Scan", kScan, 1, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sensor 4 rather than 1, so the number in "host line error 4" must come from the sensor
        // itself.
        Rig r(4, c.mode);
        r.app->HostCOMFlag = c.hostCom;
        r.measuring(c.measuring);
        if (c.fault == 0)
            r.seq->StopOnSensorError(0x10);
        else if (c.fault == 1)
            r.seq->PauseOnInterlock(0x01);
        else
            r.seq->OnCommunicationError(false);
        EXPECT_EQ(r.win.has("host line error 4"), c.reported);
    }
}

// --------------------------------------------------------- comm errors

TEST(CommunicationError, TrendSavesBeforeTheBoxAndTitles) {
    Rig r(3, kTrend);
    r.measuring(true);
    // On an ordinary stop this setting would give another kind of save; a lost link still has to
    // log "save 0".
    r.doc->Recipe().setU8(doc::rcp::DataSave, 2);   // saved whatever the mode
    r.seq->OnCommunicationError(false);
    const auto save = std::find(r.win.log.begin(), r.win.log.end(), "save 0");
    const auto box = std::find(r.win.log.begin(), r.win.log.end(),
                               "box Communication error Sensor 3: The communication error occurred. ");
    ASSERT_NE(save, r.win.log.end());
    ASSERT_NE(box, r.win.log.end());
    // The box waits for a person, so the records must be saved before it opens.
    EXPECT_LT(save - r.win.log.begin(), box - r.win.log.begin());
    EXPECT_EQ(r.doc->Title(), "Sensor 3 Communication Error");
    EXPECT_EQ(r.doc->CommandsSuspendedFlag.load(), 1);
    EXPECT_TRUE(r.win.has("leave 3"));
    EXPECT_TRUE(r.win.has("plc bit 0 on"));
}

TEST(CommunicationError, ChecksumTextAndRepeatOnlyReports) {
    Rig r(1, kTrend);
    r.measuring(true);
    r.seq->OnCommunicationError(true);
    EXPECT_TRUE(r.win.has("box Communication error Sensor 1: The communication error occurred. (CheckSum Err)"));
    // Empties the log so that what follows comes from the second error alone: the PLC bit is
    // raised again, but nothing is saved twice.
    r.win.log.clear();
    r.seq->OnCommunicationError(false);
    EXPECT_FALSE(r.win.has("save 0"));
    EXPECT_TRUE(r.win.has("plc bit 0 on"));
}

// ---------------------------------------------------------- filament

TEST(Filament, DisabledPartsSendNothingButStatusCheckArms) {
    Rig r(1, kTrend);
    r.doc->FilamentButtonOption[0] = r.doc->FilamentButtonOption[1] = 0;
    // Nothing to settle: the switch-on ends at once.
    std::optional<bool> on;
    // An empty optional would mean the callback has not run, so the check below also proves that
    // it was called before SwitchFilamentOn returned.
    r.seq->SwitchFilamentOn(true, [&](bool ok) { on = ok; });
    EXPECT_EQ(on, std::optional<bool>(true));
    EXPECT_FALSE(r.win.has("F1"));
    EXPECT_FALSE(r.win.has("R1"));
    EXPECT_EQ(r.win.lamps[int(Lamp::Filament)], 0);
    EXPECT_EQ(r.win.timers[kStatusCheck], 5000);
    EXPECT_EQ(r.s().FilState, 1);
}

TEST(Filament, TroubleAtSwitchOnStops) {
    Rig r(1, kTrend);
    // The switch-on asks for the status first; this fault makes it report false through the
    // callback before any "F1" goes out.
    r.win.statusReplies = {0x08};
    r.doc->SemOnFlag = 1;
    std::optional<bool> on;
    r.seq->SwitchFilamentOn(true, [&](bool ok) { on = ok; });
    EXPECT_EQ(on, std::optional<bool>(false));
    EXPECT_EQ(r.win.errorReports, 1);
    EXPECT_EQ(r.s().FilState, 0);
    EXPECT_FALSE(r.win.has("F1"));
}

// ------------------------------------------------------------ automatic hold

// Every failure that holds automatic Remote operation ends both the
// sequence step (timer 21) and the stop watch (timer 22): the watch would
// otherwise see the plant's start condition and switch the unit on again.
struct HoldCase {
    const char* name;
    // Receives a rig that is measuring under automatic operation and may change that state before
    // causing its failure.
    std::function<void(Rig&)> fail;
};

class AutomaticHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(AutomaticHold, EndsTheSequenceAndTheStopWatch) {
    Rig r(1, kTrend);
    r.app->AutoMesFlag = 1;
    r.doc->RemoteModeFlag = 1;
    r.doc->FilamentOnFlag = 1;
    r.doc->RfOnFlag = 1;
    r.s().FilState = 1;
    r.measuring(true);
    r.win.timers[kAutoSequence] = 1000;
    r.win.timers[kAutoStopWatch] = 1000;
    GetParam().fail(r);
    EXPECT_EQ(r.s().AutoHold, 1);
    // Looks the timer up with count, because indexing would create the missing entry.
    EXPECT_FALSE(r.win.timers.count(kAutoSequence));
    EXPECT_FALSE(r.win.timers.count(kAutoStopWatch));
}

INSTANTIATE_TEST_SUITE_P(Table, AutomaticHold, ::testing::Values(
    HoldCase{"CommunicationError", [](Rig& r) { r.seq->OnCommunicationError(false); }},
    HoldCase{"SensorFault", [](Rig& r) { r.seq->StopOnSensorError(0x10); }},
    HoldCase{"FilamentOffRefused", [](Rig& r) {
        r.measuring(false);
        // Makes the rig refuse "F0", so the failure comes from the command itself and not from a
        // sensor fault.
        r.win.failing["F0"] = true;
        r.seq->SwitchFilamentOff();
    }},
    HoldCase{"StartAborted", [](Rig& r) {
        r.measuring(false);
        r.seq->AbortMeasurementStart(true);
    }}),
    [](const auto& i) { return std::string(i.param.name); });

// A start that failed leaves no filament wait of an automatic start behind.
TEST(AbortMeasurementStart, ClearsTheStartDeferral) {
    Rig r(1, kTrend);
    // Left at 1, it would hold the next start's acknowledgement back for 2000 ms on timer 30, even
    // for a start made by hand.
    r.link().StartDeferral = 1;
    r.seq->AbortMeasurementStart(false);
    EXPECT_EQ(r.link().StartDeferral.load(), 0);
}

}  // namespace
