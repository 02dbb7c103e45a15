#include <algorithm>
#include <gtest/gtest.h>

#include "acquisition/acq_env.h"
#include "platform/core/clock.h"
#include "platform/ui/messages.h"
#include "tests/sensorwindow/degas_end_waits.h"
#include "tests/sensorwindow/sequencer_fake.h"
#include "view/view_state.h"

using namespace sensorwindow;
using swtest::Rig;

namespace {

// Entry rule of a tick: what one firing of `id` leads to.
struct EntryCase {
    const char* name;
    int id;
    bool measuring;
    bool fil;
    bool requestBusy;
    bool statusBusy;
    bool keepStatus;
    int rearmedAt;     // -1: the chain ends
    bool runs;         // the tick's own work ran (a request or "ES")
};

class TimerEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(TimerEntry, EndsDefersOrTicks) {
    const EntryCase& c = GetParam();
    Rig r(1, kTrend);
    r.measuring(c.measuring);
    r.s().FilState = c.fil;
    r.link().DataRequestBusy = c.requestBusy;
    r.link().SecondBusy = c.statusBusy;
    r.seq->KeepStatusCheck = c.keepStatus;
    r.win.timers[c.id] = 1;   // pending: the tick kills it first
    r.seq->OnTimer(c.id);
    if (c.rearmedAt < 0)
        EXPECT_EQ(r.win.timers.count(c.id), 0u);
    else
        EXPECT_EQ(r.win.timers[c.id], c.rearmedAt);
    EXPECT_EQ(r.win.has("request 1") || r.win.has("ES"), c.runs);
}

INSTANTIATE_TEST_SUITE_P(Table, TimerEntry, ::testing::Values(
    EntryCase{"PollNotMeasuringEnds", 2, false, true, false, false, false, -1, false},
    EntryCase{"PollMeasuringTicks", 2, true, true, false, false, false, 100, true},
    EntryCase{"PollRequestBusyDefers", 2, true, true, true, false, false, 100, false},
    EntryCase{"PollStatusBusyDefers", 2, true, true, false, true, false, 100, false},
    EntryCase{"ScanPollNotMeasuringEnds", 1, false, true, false, false, false, -1, false},
    EntryCase{"StatusWhileMeasuringEnds", 10, true, true, false, false, false, -1, false},
    EntryCase{"StatusFilOffEnds", 10, false, false, false, false, false, -1, false},
    EntryCase{"StatusFilOffKeepRuns", 10, false, false, false, false, true, 5000, true},
    EntryCase{"StatusFilOnRuns", 10, false, true, false, false, false, 5000, true},
    EntryCase{"StatusRequestBusyDefers", 10, false, true, true, false, false, 100, false},
    EntryCase{"DeferredStartFilOffEnds", 11, false, false, false, false, false, -1, false},
    EntryCase{"DeferredStartBusyDefers", 11, false, true, true, false, false, 100, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(PollTick, StoresExpectedLengths) {
    struct { int mode; int id; int points; int length; } cases[] = {
        {kScan, 1, 100, 626}, {kScan, 1, 10, 86}, {kTrend, 2, 0, 146}, {kAnalog, 3, 0, 233},
        {kCalibration, 4, 0, 146}, {kHeLeak, 6, 0, 146}};
    for (const auto& c : cases) {
        Rig r(3, c.mode);
        r.doc->ScanPointCount = c.points;
        r.measuring(true);
        r.seq->OnTimer(c.id);
        EXPECT_EQ(r.link().ExpectedReplyLength.load(), c.length) << "mode " << c.mode;
    }
}

TEST(PollTick, RefusedRequestRetriesAt40AcceptedAtPeriod) {
    struct { int mode; int id; int period; } cases[] = {
        {kScan, 1, 500}, {kTrend, 2, 100}, {kCalibration, 4, 1000}, {kHeLeak, 6, 100}};
    for (const auto& c : cases) {
        Rig r(1, c.mode);
        r.measuring(true);
        r.win.grant = false;
        r.seq->OnTimer(c.id);
        EXPECT_EQ(r.win.timers[c.id], 40);
        r.win.grant = true;
        r.seq->OnTimer(c.id);
        EXPECT_EQ(r.win.timers[c.id], c.period);
    }
}

TEST(PollTick, TrendHoldSendsNothingUntilTimer14) {
    Rig r(1, kTrend);
    r.measuring(true);
    r.seq->TrendHold = 1;
    r.seq->OnTimer(kTrendPoll);
    EXPECT_EQ(r.win.requests, 0);
    EXPECT_EQ(r.win.timers[kTrendPoll], 100);
    r.seq->OnTimer(kTrendHoldEnd);
    EXPECT_EQ(r.seq->TrendHold, 0);
    r.seq->OnTimer(kTrendPoll);
    EXPECT_EQ(r.win.requests, 1);
}

TEST(PollTick, AnalogPeriodBySpeedCode) {
    const int expected[] = {50, 100, 200, 500, 1000, 2000, 2000, 2000};
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(AnalogPeriodMs(code), expected[code]);
}

// ----------------------------------------------------------- start and stop

TEST(StartStop, SemSwitchedOnStartsThreeSecondsLater) {
    Rig r(1, kTrend);
    r.doc->FilamentButtonOption[2] = 1;
    r.s().FilState = 1;
    r.seq->OnMeasureCheck(true);
    EXPECT_TRUE(r.win.has("S1"));
    EXPECT_FALSE(r.win.has("start 1"));
    EXPECT_EQ(r.win.timers[kDeferredStart], 3000);
    r.seq->OnTimer(kDeferredStart);
    EXPECT_TRUE(r.win.has("start 1"));
}

// The settling start's timer met a busy link and waits another 100 ms: a
// filament switched off meanwhile still gives the start up (its SEM off, no
// timer left to start a run, MES unchecked).
TEST(StartStop, SettlingStartDeferredByABusyLinkIsGivenUpByTheFilamentOff) {
    Rig r(1, kTrend);
    r.doc->FilamentButtonOption[2] = 1;
    r.s().FilState = 1;
    r.seq->OnMeasureCheck(true);
    ASSERT_EQ(r.win.timers[kDeferredStart], 3000);
    r.link().DataRequestBusy = 1;
    r.seq->OnTimer(kDeferredStart);
    ASSERT_EQ(r.win.timers[kDeferredStart], 100);
    r.link().DataRequestBusy = 0;
    r.win.log.clear();
    r.seq->OnFilamentCheck(false);
    EXPECT_TRUE(r.win.has("S0")) << "the SEM the start switched on stays on";
    EXPECT_EQ(r.win.timers.count(kDeferredStart), 0u) << "a start is still due";
    EXPECT_EQ(r.win.mesChecked, 0);
    r.seq->OnTimer(kDeferredStart);
    EXPECT_FALSE(r.win.has("start 1"));
}

TEST(StartStop, UncheckBeforeAcknowledgementSendsNothing) {
    Rig r(1, kTrend);
    r.doc->MeasuringFlag = 1;   // requested, not acknowledged
    r.seq->OnMeasureCheck(false);
    EXPECT_EQ(r.win.mesChecked, 1);
    EXPECT_FALSE(r.win.has("stop 1"));
}

TEST(StartStop, CheckWhileStopPendingDoesNothing) {
    Rig r(1, kTrend);
    r.s().StopPending = 1;
    r.seq->OnMeasureCheck(true);
    EXPECT_TRUE(r.win.log.empty());
}

TEST(StartStop, AcknowledgedStartPollsAtOnceAndJoinsQueue) {
    Rig r(1, kTrend);
    r.measuring(true);
    r.link().SecondBusy = 1;
    r.seq->ApplyMeasurementState(true);
    EXPECT_TRUE(r.win.has("join 1"));
    EXPECT_EQ(r.link().SecondBusy.load(), 0);
    EXPECT_EQ(r.win.requests, 1);
    EXPECT_EQ(r.win.lamps[int(Lamp::Measuring)], 1);
    EXPECT_TRUE(r.win.has("mode word 1"));
    EXPECT_NE(r.doc->Title().find("-measuring-"), std::string::npos);
}

TEST(StartStop, AutomaticStartAcknowledgedOnceThroughTimer30) {
    Rig r(1, kTrend);
    r.measuring(true);
    r.link().StartDeferral = 1;
    r.seq->ApplyMeasurementState(true);
    EXPECT_EQ(r.win.timers[kDeferredAcknowledge], 2000);
    EXPECT_EQ(r.win.requests, 0);
    r.seq->OnTimer(kDeferredAcknowledge);
    EXPECT_EQ(r.win.count("join 1"), 1);
    EXPECT_EQ(r.win.count("timer 30 2000"), 1);
}

// The run an automatic start's wait acknowledges ends within the wait: the
// stop takes the wait away, and a tick already due applies nothing.
TEST(StartStop, AutomaticStartStoppedWithinItsWaitAppliesNothing) {
    Rig r(1, kTrend);
    r.measuring(true);
    r.link().StartDeferral = 1;
    r.seq->ApplyMeasurementState(true);
    ASSERT_EQ(r.win.timers[kDeferredAcknowledge], 2000);
    r.seq->SwitchMeasurement(false);
    EXPECT_EQ(r.win.timers.count(kDeferredAcknowledge), 0u);
    r.measuring(false);
    r.seq->ApplyMeasurementState(false);
    r.seq->OnTimer(kDeferredAcknowledge);
    EXPECT_EQ(r.win.count("join 1"), 0);
    EXPECT_EQ(r.win.lamps[int(Lamp::Measuring)], 0);
}

// An automatic start stopped between the unit's acknowledgement and the
// window's taking it: the run never begins, and its filament wait does not
// hold back the next start's acknowledgement.
TEST(StartStop, AutomaticStartStoppedBeforeItsAcknowledgementLeavesNoWait) {
    Rig r(1, kTrend);
    r.measuring(true);
    r.link().StartDeferral = 1;
    r.link().StopRequested = 1;   // the stop went out after the acknowledgement
    r.seq->ApplyMeasurementState(true);
    EXPECT_EQ(r.win.timers.count(kDeferredAcknowledge), 0u);
    EXPECT_EQ(r.win.count("join 1"), 0);
    r.measuring(false);
    r.seq->ApplyMeasurementState(false);
    // The next start, by hand, is applied at once.
    r.link().StopRequested = 0;
    r.measuring(true);
    r.seq->ApplyMeasurementState(true);
    EXPECT_EQ(r.win.count("join 1"), 1);
    EXPECT_EQ(r.win.timers.count(kDeferredAcknowledge), 0u);
}

TEST(StartStop, StopAcknowledgementSavesByDataSaveMode) {
    struct { int saveMode; int kind; } cases[] = {{0, int(SaveKind::Automatic)}, {1, int(SaveKind::ByCommand)},
                                                  {2, int(SaveKind::Keep)}, {3, int(SaveKind::CloseSplitFiles)}};
    for (const auto& c : cases) {
        Rig r(1, kTrend);
        r.doc->Recipe().setU8(doc::rcp::DataSave, std::uint8_t(c.saveMode));
        r.s().StopPending = 1;
        r.seq->ApplyMeasurementState(false);
        ASSERT_EQ(r.win.savedKinds.size(), 1u);
        EXPECT_EQ(r.win.savedKinds[0], c.kind);
        EXPECT_TRUE(r.win.has("leave 1"));
        EXPECT_EQ(r.win.timers[kStatusCheck], 5000);
        EXPECT_TRUE(r.seq->MesEnable);
        EXPECT_EQ(r.s().StopPending, 0);
    }
}

// A Repeat of save mode 1 stopped the unit for its Save dialog: the stop
// saves through the dialog and the next period starts after the answer; a
// save that failed keeps its records and starts nothing.
TEST(StartStop, StopOfAConfirmedRepeatStartsTheNextPeriodUnlessTheSaveFailed) {
    struct { bool repeat, saveOk; int starts; } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        Rig r(1, kTrend);
        r.doc->Recipe().setU8(doc::rcp::DataSave, 1);
        acq::State(*r.doc).repeatAfterSave = c.repeat;
        r.win.saveOk = c.saveOk;
        r.seq->ApplyMeasurementState(false);
        const std::string where = std::string("repeat ") + (c.repeat ? "1" : "0") + " saved " + (c.saveOk ? "1" : "0");
        EXPECT_EQ(r.win.count("start 1"), c.starts) << where;
        if (c.starts)
            EXPECT_LT(std::find(r.win.log.begin(), r.win.log.end(), "save 1"),
                      std::find(r.win.log.begin(), r.win.log.end(), "start 1")) << where;
        EXPECT_FALSE(acq::State(*r.doc).repeatAfterSave) << where;
    }
}

// After the save of a stopped measurement, the CSV text follows the save
// (automatic export only for the automatic save) when the program is set
// to export, the measurement is Scan or Trend and holds a record.
TEST(StartStop, StopAcknowledgementExportsCsvAfterTheSave) {
    struct { int mode, saveMode, csvFlag, records; const char* csv; } cases[] = {
        {kScan, 0, 1, 3, "csv automatic"}, {kTrend, 0, 1, 1, "csv automatic"},
        {kScan, 1, 1, 3, "csv"},           {kTrend, 1, 1, 2, "csv"},
        {kScan, 0, 0, 3, nullptr},         {kTrend, 1, 0, 3, nullptr},
        {kScan, 0, 1, 0, nullptr},         {kTrend, 1, 1, 0, nullptr},
        {kScan, 2, 1, 3, nullptr},         {kTrend, 3, 1, 3, nullptr},
        {kAnalog, 0, 1, 3, nullptr},       {kHeLeak, 0, 1, 3, nullptr},
    };
    for (const auto& c : cases) {
        Rig r(1, c.mode);
        r.app->Auto_CSV_Save_Flag = c.csvFlag;
        r.doc->RecordCount = c.records;
        r.doc->Recipe().setU8(doc::rcp::DataSave, std::uint8_t(c.saveMode));
        r.s().StopPending = 1;
        r.seq->ApplyMeasurementState(false);
        const std::string where = "mode " + std::to_string(c.mode) + " save " + std::to_string(c.saveMode) +
                                  " flag " + std::to_string(c.csvFlag) + " records " + std::to_string(c.records);
        EXPECT_EQ(r.win.count("csv") + r.win.count("csv automatic"), c.csv ? 1 : 0) << where;
        if (!c.csv)
            continue;
        const auto save = std::find(r.win.log.begin(), r.win.log.end(), "save " + std::to_string(c.saveMode));
        const auto csv = std::find(r.win.log.begin(), r.win.log.end(), std::string(c.csv));
        ASSERT_NE(csv, r.win.log.end()) << where;
        EXPECT_LT(save - r.win.log.begin(), csv - r.win.log.begin()) << where;
    }
}

// A start whose data files cannot be made stops again before polling.
TEST(StartStop, StartAcknowledgementStopsWhenItsFilesCannotBeMade) {
    for (int mode : {kScan, kTrend, kHeLeak}) {
        Rig r(1, mode);
        r.win.filesOk = false;
        r.seq->ApplyMeasurementState(true);
        EXPECT_EQ(r.win.count("start files"), 1) << mode;
        EXPECT_EQ(r.win.timers.count(mode), 0u) << mode;
    }
    Rig ok(1, kScan);
    ok.seq->ApplyMeasurementState(true);
    EXPECT_EQ(ok.win.count("start files"), 1);
}

TEST(StartStop, OneSemInterlockWindowPerEpisode) {
    Rig r(1, kTrend);
    acq::State(*r.doc).semInterlockState = 1;
    r.seq->ApplyMeasurementState(false);
    acq::State(*r.doc).semInterlockState = 1;
    r.seq->ApplyMeasurementState(false);
    EXPECT_EQ(r.win.count("sem interlock window"), 1);
    r.win.ack = true;
    r.seq->OnTimer(kCloseSemInterlock);
    EXPECT_EQ(r.s().SemInterlockMessageShown, 0);
}

// ------------------------------------------------------------------ degas

TEST(Degas, StepsOfEachPattern) {
    // pattern, seconds into the power phase, max, step -> next
    struct { int pattern; int t; int max; int step; int interval; int next; } cases[] = {
        {0, 0, 5, 0, 0, 1}, {0, 59, 5, 1, 0, 1}, {0, 60, 5, 1, 0, 2}, {0, 600, 5, 5, 0, 5},
        {1, 18, 5, 1, 0, 2}, {1, 17, 5, 1, 0, 1},
        {2, 10, 5, 1, 10, 2}, {2, 10, 5, 1, 0, 1}, {2, 60, 5, 1, -3, 2},   // interval <= 0 steps as pattern 0
        {3, 0, 7, 0, 0, 7}, {9, 60, 5, 1, 0, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(NextDegasStep(c.pattern, c.t, c.max, c.step, c.interval), c.next)
            << c.pattern << " " << c.t;
}

using sensorwindowtest::DegasEndWaits;

// The rig's window in a degas run of `minutes` up to power step `maxPower`,
// begun now.
void beginDegasRun(Rig& r, int minutes, int maxPower) {
    auto& x = view::Extra(*r.doc);
    r.doc->AppliedRecipe.degasMaxPower = maxPower;
    r.doc->AppliedRecipe.degasMinutes = minutes;
    x.DegasStartTime = r.win.now;
    x.DegasEndTime = minutes * 60;
    x.DegasPowerOn = 1;
}

TEST(Degas, RunOfPattern0EndsWithDm0AndNormalEnd) {
    DegasEndWaits waits;
    Rig r(1, kDegas);
    auto& x = view::Extra(*r.doc);
    r.doc->AppliedRecipe.degasMode = 0;
    beginDegasRun(r, 10, 5);
    for (int i = 0; i <= 600; ++i) {
        r.seq->OnDegasTick();
        waits.pass();
        ++r.win.now;
    }
    EXPECT_TRUE(r.win.has("F1"));
    EXPECT_TRUE(r.win.has("DG1"));
    EXPECT_TRUE(r.win.has("DG5"));
    EXPECT_FALSE(r.win.has("DG6"));
    EXPECT_EQ(r.win.count("DM0"), 1);
    EXPECT_TRUE(r.win.has("DG000"));
    EXPECT_TRUE(r.win.has("box Degas Mode: Degassing ended normally."));
    EXPECT_EQ(x.DegasStartTime, 0);
}

// A degas that ends by its time switches the unit on again as before it,
// inside its own end. That switch-on counts as one for the window and is
// cut like one: the FIL box unchecked in its first wait sends no "R1"
// after the "F0", and the degas still ends normally.
TEST(Degas, TheSwitchOnAtItsEndIsCutByTheFilamentOff) {
    DegasEndWaits waits;
    Rig r(1, kDegas);
    auto& x = view::Extra(*r.doc);
    r.s().FilState = 1;   // the filament was on before the degas
    beginDegasRun(r, 1, 2);
    // The run to its end, in steps of 100 ms after each tick, until the
    // end's switch-on has sent its "F1" and waits for the filament.
    auto inFirstWait = [&] { return r.win.has("DM0") && r.win.has("F1") && !r.win.has("R1"); };
    for (int i = 0; i <= 120 && !inFirstWait(); ++i) {
        r.seq->OnDegasTick();
        ++r.win.now;
        for (int k = 0; k < 10 && !inFirstWait(); ++k) {
            waits.clock.advance(100);
            plat::ui::FireDueTimers();
        }
    }
    ASSERT_TRUE(inFirstWait()) << ::testing::PrintToString(r.win.log);
    EXPECT_TRUE(r.seq->SwitchingOn()) << "the degas end's switch-on is not counted";
    r.win.log.clear();
    r.seq->OnFilamentCheck(false);
    waits.pass();
    EXPECT_TRUE(r.win.has("F0"));
    EXPECT_FALSE(r.win.has("R1")) << "the switch-on went on after the filament was switched off";
    EXPECT_FALSE(r.seq->SwitchingOn());
    EXPECT_EQ(r.s().FilState, 0);
    EXPECT_TRUE(r.win.has("box Degas Mode: Degassing ended normally.")) << ::testing::PrintToString(r.win.log);
    EXPECT_EQ(x.DegasStartTime, 0);
}

TEST(Degas, UserStopEndsWithDm0AndInterruptedMessage) {
    DegasEndWaits waits;
    Rig r(1, kDegas);
    auto& x = view::Extra(*r.doc);
    beginDegasRun(r, 10, 5);
    for (int i = 0; i < 300; ++i) {
        r.seq->OnDegasTick();
        ++r.win.now;
    }
    // The view's Stop: the end becomes elapsed + 30 s.
    x.DegasEndTime = (r.win.now - x.DegasStartTime) + 30;
    for (int i = 0; i <= 31; ++i) {
        r.seq->OnDegasTick();
        waits.pass();
        ++r.win.now;
    }
    EXPECT_EQ(r.win.count("DM0"), 1);
    EXPECT_TRUE(r.win.has("box Degas Mode: Degassing was interrupted by user. "));
    EXPECT_EQ(x.DegasEndTime, 600);
}

}  // namespace
