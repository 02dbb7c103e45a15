// The automatic Remote sequence of a sensor window against a scripted stand-in
// of the document's automatic checks: timer 21's entry test and one step per
// firing, the calibration and degas hand-overs and their return, the stop
// watch, and a degas the plant no longer permits.
#include <gtest/gtest.h>

#include <functional>

#include "sensorlink/connect/doc_commands.h"
#include "tests/sensorwindow/auto_fake.h"
#include "view/view_state.h"

using namespace sensorwindow;
using swtest::FakeAutoHost;
using swtest::Rig;
using swtest::ScriptedChecks;

namespace {

// Runs the real AutoSequence through the sequencer's timer handler, with scripted checks and a
// recording host. The sequence is built on the members declared above it, so their order matters.
struct AutoRig {
    Rig r;
    FakeAutoHost host{r.win};
    ScriptedChecks checks{r.win};
    AutoSequence sequence{*r.app, *r.doc, r.win, host, &checks};
    explicit AutoRig(int sensor = 1, int mode = kTrend) : r(sensor, mode) {
        r.app->AutoMesFlag = 1;
        r.doc->RemoteModeFlag = 1;
        // Equals the default type of recipe(), so a recipe set up there fits this sensor unless a
        // test passes another type.
        r.app->Sensor[sensor].Type = 3;
        r.seq->SetAutomation(&sequence, nullptr);
        host.doc = r.doc.get();
    }
    AutoState& a() { return Automation(*r.doc); }
    // Fires a timer as pending, with a period of 1 that the handler is expected to replace or
    // remove. Afterwards armed() and period() tell whether it was stopped or armed again, and the
    // log holds the lines of this firing only.
    void fire(int id = kAutoSequence) {
        r.win.log.clear();
        r.win.timers[id] = 1;
        r.seq->OnTimer(id);
    }
    // With this flag a step asks the checks for the pressure decision itself; without it, a step
    // sends a gauge request.
    void plcRegime() { r.app->PlcFlag = 1; }
    // A recipe slot of the sensor's type in `mode`.
    void recipe(int slot, int mode, int type = 3) {
        r.app->Recipe(slot).sensorType = std::uint8_t(type);
        r.app->Recipe(slot).mode = std::uint8_t(mode);
    }
    bool armed(int id) const { return r.win.timers.count(id) != 0; }
    // Indexing the map creates an entry of 0 for an unknown id, after which armed() would be true.
    // Ask armed() first when the timer may be off.
    int period(int id) { return r.win.timers[id]; }
};

// Each case changes one or two conditions from an idle Remote sensor and states whether timer 21
// comes back, and after how long.
struct EntryCase {
    const char* name;
    int autoMes, remote, measuring, suspended, trouble, gaugeBusy, switchBusy, degasState;
    int rearmedAt;   // -1: timer 21 stays off
    bool reads;      // an "AN" went out
};

class SequenceEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SequenceEntry, EndsWaitsOrSteps) {
    const EntryCase& c = GetParam();
    AutoRig t;
    t.r.app->AutoMesFlag = c.autoMes;
    t.r.doc->RemoteModeFlag = c.remote;
    t.r.measuring(c.measuring);
    t.r.doc->CommandsSuspendedFlag = c.suspended;
    t.r.s().SensorTrouble = c.trouble;
    t.r.link().GaugeBusy = c.gaugeBusy;
    t.a().SwitchBusy = c.switchBusy;
    t.a().DegasState = c.degasState;
    // A sensor busy with a data request does not hold the sequence back.
    t.r.link().DataRequestBusy = 1;
    t.fire();
    if (c.rearmedAt < 0)
        EXPECT_FALSE(t.armed(kAutoSequence));
    else
        EXPECT_EQ(t.period(kAutoSequence), c.rearmedAt);
    // A step that waits must not send its gauge request, so the request is tested apart from the
    // timer.
    EXPECT_EQ(t.r.win.has("AN 1"), c.reads);
}

// Conditions that end the sequence leave the timer off, while those that pass by themselves arm it
// again: 200 for a gauge reading in flight, 1000 for a filament switch. DegasState 3 lets the
// steps go on in Local, but a measuring or suspended sensor still ends them.
INSTANTIATE_TEST_SUITE_P(Table, SequenceEntry, ::testing::Values(
    EntryCase{"RemoteIdleReadsTheGauge", 1, 1, 0, 0, 0, 0, 0, 0, 1000, true},
    EntryCase{"WithoutAutomaticMeasurementNothing", 0, 1, 0, 0, 0, 0, 0, 0, -1, false},
    EntryCase{"LocalEnds", 1, 0, 0, 0, 0, 0, 0, 0, -1, false},
    EntryCase{"MeasuringEnds", 1, 1, 1, 0, 0, 0, 0, 0, -1, false},
    EntryCase{"SuspendedEnds", 1, 1, 0, 1, 0, 0, 0, 0, -1, false},
    EntryCase{"TroubleEnds", 1, 1, 0, 0, 1, 0, 0, 0, -1, false},
    EntryCase{"GaugeReadingInFlightWaits200", 1, 1, 0, 0, 0, 1, 0, 0, 200, false},
    EntryCase{"FilamentSwitchInProgressWaits1000", 1, 1, 0, 0, 0, 0, 1, 0, 1000, false},
    EntryCase{"AutomaticDegasStepsInLocal", 1, 0, 0, 0, 0, 0, 0, 3, 1000, true},
    EntryCase{"AutomaticDegasMeasuringEnds", 1, 0, 1, 0, 0, 0, 0, 3, -1, false},
    EntryCase{"AutomaticDegasSuspendedEnds", 1, 1, 0, 1, 0, 0, 0, 3, -1, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(AutoSequence, EachStepSendsOneGaugeRequestExpecting17Bytes) {
    AutoRig t;
    int reads = 0;
    for (int i = 0; i < 5; ++i) {
        t.fire();
        reads += t.r.win.count("AN 1");
        EXPECT_EQ(t.period(kAutoSequence), 1000);
    }
    EXPECT_EQ(reads, 5);
    // The length is left on the link by the request, for whoever takes the reply.
    EXPECT_EQ(t.r.link().ExpectedReplyLength.load(), 17);
    EXPECT_FALSE(t.r.win.has("check pressure"));   // the reply path checks the gauge pressure
}

TEST(AutoSequence, SwitchInputsDecideForSensorOneInTrendOnTheVer2Board) {
    AutoRig t;
    t.r.app->AnaOut2Flag = 1;
    t.r.app->AnalogOut2Ready = 1;
    // One answer is used per check: 0 arms the sequence again, 1 leaves it off because a
    // measurement was started.
    t.checks.switchAnswers = {0, 1};
    t.fire();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check switch", "timer 21 1000"}));
    t.fire();   // it started a measurement: the sequence waits for the stop
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check switch"}));
    EXPECT_FALSE(t.armed(kAutoSequence));
    // Another sensor, or another mode, reads its gauge.
    AutoRig u(2, kTrend);
    // The board flags are the same as above, so the sensor number alone sends this window to its
    // gauge.
    u.r.app->AnaOut2Flag = 1;
    u.r.app->AnalogOut2Ready = 1;
    u.fire();
    EXPECT_TRUE(u.r.win.has("AN 2"));
}

TEST(AutoSequence, PlantRegimeStartArmsTheStopWatch) {
    AutoRig t;
    t.plcRegime();
    // The only scripted answer is a start, used by the first firing; the second firing finds none
    // left and gets no start.
    t.checks.pressureAnswers = {1};
    t.fire();
    // A start hands over from timer 21 to timer 22, so the sequence and the stop watch do not run
    // side by side.
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 22 1000"}));
    EXPECT_FALSE(t.armed(kAutoSequence));
    // Put in by hand so that its removal by the next step can be seen; KillTimer writes no log
    // line.
    t.r.win.timers[kAutoStopWatch] = 1000;
    t.fire();   // no start: the watch goes, the sequence comes back in a second
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000"}));
    EXPECT_FALSE(t.armed(kAutoStopWatch));
    EXPECT_FALSE(t.r.win.has("AN 1"));
}

TEST(AutoSequence, StopWatchChecksEverySecondWhileRemote) {
    AutoRig t;
    t.plcRegime();
    t.r.measuring(true);
    t.fire(kAutoStopWatch);
    // The watch arms itself again after each check, for as long as the sensor is in Remote.
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 22 1000"}));
    t.fire(kAutoSequence);   // a measuring sensor gets no sequence steps
    EXPECT_TRUE(t.r.win.log.empty());
    t.r.link().DataRequestBusy = 1;
    t.fire(kAutoStopWatch);   // the window's busy deferral holds for the watch
    // A busy link postpones the watch by 100 with no check made. The sequence timer is not held
    // back by the same flag.
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"timer 22 100"}));
    t.r.link().DataRequestBusy = 0;
    t.r.doc->RemoteModeFlag = 0;
    t.fire(kAutoStopWatch);
    // In Local the watch makes no check and does not arm itself again.
    EXPECT_TRUE(t.r.win.log.empty());
}

// A held sequence and a unit whose link failed get no check from the watch,
// which could switch the unit on; the watch ends.
TEST(AutoSequence, StopWatchEndsWhileHeldOrSuspended) {
    // Each pass sets one of the two conditions, so either one alone must end the watch.
    for (const bool held : {true, false}) {
        AutoRig t;
        t.plcRegime();
        if (held)
            Sequence(*t.r.doc).AutoHold = 1;
        else
            t.r.doc->CommandsSuspendedFlag = 1;
        t.fire(kAutoStopWatch);
        EXPECT_TRUE(t.r.win.log.empty()) << held;
        EXPECT_FALSE(t.armed(kAutoStopWatch)) << held;
    }
}

// The slot asked for is separate from the recipe, which is put in slot 7 in each case.
struct RecipeCase {
    const char* name;
    int slot;           // the sensor's recipe number for the mode
    int recipeType;     // sensor type of the recipe in slot 7
    int recipeMode;     // its mode
    int measuring, docMode, hold, tavik, remote, fromFile;
    bool allowed;
};

class RecipeFit : public ::testing::TestWithParam<RecipeCase> {};

TEST_P(RecipeFit, AllowedOrNot) {
    const RecipeCase& c = GetParam();
    AutoRig t(1, c.docMode);
    // Filled even for cases that ask for another slot, so those are refused because of the number
    // and not because the table is empty.
    t.recipe(7, c.recipeMode, c.recipeType);
    t.r.measuring(c.measuring);
    t.r.s().AutoHold = c.hold;
    t.r.app->TavikFlag = c.tavik;
    t.r.doc->RemoteModeFlag = c.remote;
    t.r.doc->LoadedFromFileFlag = c.fromFile;
    EXPECT_EQ(AutoRecipeAllowed(*t.r.app, *t.r.doc, c.slot, kCalibration), c.allowed);
}

// A negative number is refused before anything else. After that, a sensor already measuring in the
// wanted mode is allowed, which is why a number past the table, a recipe of another type or a hold
// does not matter there. Otherwise the number must be below kRecipeSlots and the recipe must fit
// in type and mode. With TavikFlag set, Local is allowed even while held and Remote is refused.
INSTANTIATE_TEST_SUITE_P(Table, RecipeFit, ::testing::Values(
    RecipeCase{"FittingRecipe", 7, 3, kCalibration, 0, kTrend, 0, 0, 1, 0, true},
    RecipeCase{"NoRecipe", -1, 3, kCalibration, 0, kTrend, 0, 0, 1, 0, false},
    RecipeCase{"NoRecipeEvenWhenAlreadyCalibrating", -1, 3, kCalibration, 1, kCalibration, 0, 0, 1, 0, false},
    RecipeCase{"NumberPastTheTable", kRecipeSlots, 3, kCalibration, 0, kTrend, 0, 0, 1, 0, false},
    RecipeCase{"FarPastTheTable", 1 << 30, 3, kCalibration, 0, kTrend, 0, 0, 1, 0, false},
    RecipeCase{"PastTheTableWhileCalibratingStays", kRecipeSlots + 5, 3, kCalibration, 1, kCalibration, 0, 0, 1,
               0, true},
    RecipeCase{"OtherSensorType", 7, 4, kCalibration, 0, kTrend, 0, 0, 1, 0, false},
    RecipeCase{"OtherMode", 7, 3, kTrend, 0, kTrend, 0, 0, 1, 0, false},
    RecipeCase{"Measuring", 7, 3, kCalibration, 1, kTrend, 0, 0, 1, 0, false},
    RecipeCase{"Held", 7, 3, kCalibration, 0, kTrend, 1, 0, 1, 0, false},
    RecipeCase{"HeldWithTavikInLocal", 7, 3, kCalibration, 0, kTrend, 1, 1, 0, 0, true},
    RecipeCase{"TavikInRemote", 7, 3, kCalibration, 0, kTrend, 0, 1, 1, 0, false},
    RecipeCase{"ReadFromAFile", 7, 3, kCalibration, 0, kTrend, 0, 0, 1, 1, false},
    RecipeCase{"AlreadyCalibratingAndMeasuring", 7, 4, kTrend, 1, kCalibration, 1, 0, 1, 0, true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(AutoCalibration, WithoutARecipeTheRequestIsRefusedOnce) {
    AutoRig t;
    t.plcRegime();
    // A negative number means that the sensor has no recipe for this mode.
    t.r.app->Sensor[1].RecipeNo[kCalibration] = -1;
    t.a().CalibrationState = 2;
    t.fire();
    // The pressure check and the new timer come before the state is handled, so the sequence goes
    // on after a refusal.
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000", "calib status 3",
                                                     "plc bit 10 on", "main message Calibration recipe is nothing."}));
    // The state moves on from 2 although nothing was started. That keeps later steps from refusing
    // the same request again.
    EXPECT_EQ(t.a().CalibrationState, 3);
    EXPECT_EQ(t.a().PlcCalibrationStatus, 3);
    for (int i = 0; i < 3; ++i)
        t.fire();
    // The host's own counter is used because fire() clears the log each time: four firings, one
    // message.
    EXPECT_EQ(t.host.mainMessages, 1);
    EXPECT_EQ(t.a().CalibrationState, 3);
}

TEST(AutoCalibration, ARecipeNumberPastTheTableIsRefused) {
    AutoRig t;
    t.plcRegime();
    t.r.app->Sensor[1].RecipeNo[kCalibration] = kRecipeSlots + 100;
    t.a().CalibrationState = 2;
    t.fire();
    EXPECT_TRUE(t.r.win.has("plc bit 10 on"));
    // The number must be turned down before it is used for a download.
    EXPECT_FALSE(t.r.win.has("previous recipe 4"));
}

TEST(AutoCalibration, SwitchesToCalibrationAndBackToTheModeBefore) {
    AutoRig t;
    t.plcRegime();
    t.recipe(12, kCalibration);
    t.r.app->Sensor[1].RecipeNo[kCalibration] = 12;
    t.a().CalibrationState = 2;
    // Kept from before the switch; it selects the recipe for the way back.
    t.a().ModeBeforeCalibration = kTrend;
    t.fire();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000", "previous recipe 4",
                                                     "remote"}));
    EXPECT_EQ(t.a().CalibrationState, 3);
    // The plant withdrew its start word and the run was stopped.
    auto& connectState = t.r.doc->Extension<sensorconnect::ConnectDocState>();
    // State 4 is the way back: collector first, then the recipe of the mode before, then Remote.
    t.a().CalibrationState = 4;
    // With this flag set the way back sends "SF" and selects collector 1. The flag is cleared in
    // the same step, so the next way back below sends "SS" and selects 0.
    connectState.CollectorSwitched = 1;   // the Calibration recipe moved FC to SEM
    t.fire();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000", "SF", "previous recipe 2",
                                                     "remote"}));
    EXPECT_EQ(t.r.doc->CollectorSelect, 1);
    EXPECT_EQ(connectState.CollectorSwitched, 0);
    EXPECT_EQ(t.a().CalibrationState, 0);
    // A Scan run before, and the SEM collector.
    t.a().CalibrationState = 4;
    t.a().ModeBeforeCalibration = kScan;
    t.fire();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000", "SS", "previous recipe 1",
                                                     "remote"}));
    EXPECT_EQ(t.r.doc->CollectorSelect, 0);
}

TEST(AutoDegas, HandOverRunAndReturnToRemote) {
    AutoRig t;
    t.plcRegime();
    t.recipe(20, kDegas);
    t.r.app->Sensor[1].RecipeNo[kDegas] = 20;
    // State 2 is a requested degas. The step downloads the Degas recipe, goes to Remote and
    // presses the degas button in the same firing, then waits in state 3.
    t.a().DegasState = 2;
    t.a().ModeBeforeDegas = kTrend;
    t.fire();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000", "previous recipe 5", "remote",
                                                     "toggle degas"}));
    EXPECT_EQ(t.a().DegasState, 3);
    // The degas ends: the degas timer hands it back to the sequence.
    t.r.s().DegasCompleted = 1;
    t.r.doc->DegasRequestFlag = 1;
    view::Extra(*t.r.doc).DegasStartTime = 0;
    t.r.win.timers[kDegasStep] = 1000;
    t.fire(kDegasStep);
    EXPECT_FALSE(t.armed(kDegasStep));
    EXPECT_EQ(t.period(kAutoSequence), 1000);
    // The request is withdrawn at the end of the run, before the sequence has brought the window
    // back.
    EXPECT_EQ(t.r.doc->DegasRequestFlag, 0);
    // The return takes one more firing of the sequence: the recipe of the mode before, Remote, and
    // then the message is closed.
    t.fire();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000", "previous recipe 2", "remote",
                                                     "child message closed"}));
    EXPECT_EQ(t.a().DegasState, 0);
}

// The unit refuses the degas: the plant hears a refused degas, the window
// goes back to the recipe it measured on, and the sequence holds instead of
// asking again at its next step.
TEST(AutoDegas, RefusedByTheUnitTellsThePlantReturnsAndHolds) {
    AutoRig t;
    t.plcRegime();
    t.recipe(20, kDegas);
    t.r.app->Sensor[1].RecipeNo[kDegas] = 20;
    t.a().DegasState = 2;
    t.a().ModeBeforeDegas = kTrend;
    // Raised beforehand so that the test can see the refusal lower it again.
    t.r.doc->DegasRequestFlag = 1;
    t.host.degasRefused = true;
    t.fire();
    // The whole way there and back fits in one step: the button is refused, the plant is told, and
    // the Trend recipe and Remote follow at once.
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000", "previous recipe 5", "remote",
                                                     "toggle degas", "degas complete 0", "plc bit 9 on",
                                                     "previous recipe 2", "remote", "child message closed"}));
    EXPECT_EQ(t.a().DegasState, 0);
    EXPECT_EQ(t.r.doc->DegasRequestFlag, 0);
    EXPECT_EQ(t.r.s().AutoHold, 1);
    // The step had already armed timer 21 before the refusal, so holding must also take that timer
    // down.
    EXPECT_FALSE(t.armed(kAutoSequence));
    EXPECT_FALSE(t.armed(kAutoStopWatch));
}

// The unit refuses the recipe of a way the plant's sequence takes: the step
// ends there, with no Remote to start a run on a recipe the unit did not
// take, and the sequence holds until Local. A refused Calibration recipe is
// a refused calibration for the plant.
TEST(AutoSequence, RefusedRecipeDownloadEndsTheStepAndHolds) {
    // Each case brings the rig to the state just before its download; the log then shows where the
    // step broke off.
    struct Case {
        const char* name;
        std::function<void(AutoRig&)> reach;
        std::vector<std::string> log;
    };
    const Case kCases[] = {
        {"calibration start",
         [](AutoRig& t) {
             t.recipe(12, kCalibration);
             t.r.app->Sensor[1].RecipeNo[kCalibration] = 12;
             t.a().CalibrationState = 2;
         },
         {"check pressure", "timer 21 1000", "previous recipe 4", "calib status 3", "plc bit 10 on"}},
        {"way back after a calibration",
         [](AutoRig& t) {
             t.a().CalibrationState = 4;
             t.a().ModeBeforeCalibration = kTrend;
         },
         {"check pressure", "timer 21 1000", "SS", "previous recipe 2"}},
        {"way back after a degas",
         [](AutoRig& t) {
             t.a().DegasState = 3;
             t.a().ModeBeforeDegas = kTrend;
             t.r.s().DegasCompleted = 1;
         },
         {"check pressure", "timer 21 1000", "previous recipe 2", "child message closed"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AutoRig t;
        t.plcRegime();
        // The host refuses the recipe, so none of the expected logs contains "remote". What stood
        // before the download, such as "SS" on the way back from a calibration, has still gone
        // out.
        t.host.recipeTaken = false;
        c.reach(t);
        t.fire();
        EXPECT_EQ(t.r.win.log, c.log);
        // The hold is what keeps the sequence from trying the same download again a second later.
        EXPECT_EQ(t.r.s().AutoHold, 1);
        EXPECT_FALSE(t.armed(kAutoSequence));
        EXPECT_FALSE(t.armed(kAutoStopWatch));
    }
}

TEST(AutoDegas, OperatorChoseLocalMeanwhile) {
    AutoRig t;
    t.plcRegime();
    t.a().DegasState = 3;
    t.a().ModeBeforeDegas = kScan;
    // Makes the return end in Local: the window is switched first and the Scan recipe follows,
    // with no "remote" line.
    t.a().ReturnToLocalAfterDegas = 1;
    // The step still runs in Local because DegasState is 3.
    t.r.doc->RemoteModeFlag = 0;
    t.r.s().DegasCompleted = 1;
    t.fire();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000", "local", "previous recipe 1",
                                                     "child message closed"}));
}

TEST(AutoDegas, RefusedWithoutADegasRecipe) {
    AutoRig t;
    t.plcRegime();
    // Slot 20 exists but holds a Trend recipe, so the number alone must not be enough.
    t.recipe(20, kTrend);
    t.r.app->Sensor[1].RecipeNo[kDegas] = 20;
    t.a().DegasState = 2;
    t.fire();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"check pressure", "timer 21 1000", "degas complete 0",
                                                     "plc bit 9 on"}));
    // Back to 0 and not on to 3: no recipe was changed, so there is nothing to return from.
    EXPECT_EQ(t.a().DegasState, 0);
}

TEST(AutoDegas, PermissionWithdrawnStopsTheDegasOnce) {
    AutoRig t(1, kDegas);
    t.a().DegasState = 3;
    t.host.allowed = false;
    // The clock stands at 1000, so the run began at 990 and has 590 of its 600 seconds left: the
    // degas is plainly running.
    view::Extra(*t.r.doc).DegasStartTime = t.r.win.now - 10;   // a ten-minute degas runs, 10 s in
    view::Extra(*t.r.doc).DegasEndTime = 600;
    t.r.doc->DegasModeFlag = 1;
    t.fire(kDegasStep);
    // The degas timer is armed again first, because the run goes on until the unit has stopped.
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"timer 5 1000", "toggle degas", "child message closed",
                                                     "child message Degassing is being stopped."}));
    // This flag keeps the next firing from pressing the button again. A second press could start a
    // new degas.
    EXPECT_EQ(t.r.doc->DegasStopRequestFlag, 1);
    t.fire(kDegasStep);
    EXPECT_EQ(t.r.win.count("toggle degas"), 0);
    // Permitted: nothing happens.
    AutoRig u(1, kDegas);
    u.a().DegasState = 3;
    view::Extra(*u.r.doc).DegasStartTime = u.r.win.now - 10;
    view::Extra(*u.r.doc).DegasEndTime = 600;
    u.r.doc->DegasModeFlag = 1;
    u.fire(kDegasStep);
    EXPECT_FALSE(u.r.win.has("toggle degas"));
    // A run that a trouble stop or a lost link ended is not "stopped": the
    // button would start a degas.
    for (const bool suspended : {false, true}) {
        AutoRig e(1, kDegas);
        e.a().DegasState = 3;
        e.host.allowed = false;
        e.r.doc->DegasModeFlag = 1;
        if (suspended) {
            view::Extra(*e.r.doc).DegasStartTime = e.r.win.now - 10;
            view::Extra(*e.r.doc).DegasEndTime = 600;
            e.r.doc->CommandsSuspendedFlag = 1;
        }
        e.fire(kDegasStep);
        EXPECT_FALSE(e.r.win.has("toggle degas")) << suspended;
        EXPECT_EQ(e.r.doc->DegasStopRequestFlag, 0) << suspended;
    }
    // Outside an automatic degas the plant's answer is not asked.
    AutoRig v(1, kDegas);
    v.host.allowed = false;
    v.r.doc->DegasModeFlag = 1;
    v.fire(kDegasStep);
    EXPECT_FALSE(v.r.win.has("toggle degas"));
}

TEST(AutoSequence, WithoutChecksThePlantRegimeStillStepsItsStates) {
    AutoRig t;
    t.plcRegime();
    // Takes the checks away after construction, so a step has nobody to ask about the pressure and
    // must go on to its states.
    t.sequence.SetChecks(nullptr);
    t.a().CalibrationState = 2;
    t.r.app->Sensor[1].RecipeNo[kCalibration] = -1;
    t.fire();
    EXPECT_EQ(t.period(kAutoSequence), 1000);
    // The refusal for the missing Calibration recipe still reaches the plant, which shows that the
    // state step does not depend on the checks.
    EXPECT_TRUE(t.r.win.has("plc bit 10 on"));
}

TEST(AutoSequence, ClosingTheWindowStopsEveryAutomaticTimer) {
    AutoRig t;
    // Entered directly in the map, so the test does not depend on how each timer is normally
    // started.
    for (int id : {kAutoSequence, kAutoStopWatch, kMassCalibration, kOnTimeHousekeeping, kChamberStatus})
        t.r.win.timers[id] = 1000;
    t.r.seq->WindowClosing();
    for (int id : {kAutoSequence, kAutoStopWatch, kMassCalibration, kOnTimeHousekeeping, kChamberStatus})
        EXPECT_FALSE(t.armed(id)) << id;
}

TEST(OtherTimers, MassCalibrationStepAndChamberStatusLine) {
    Rig r;
    int steps = 0;
    // The step function is still empty here, so the handler must cope with that and not arm the
    // timer again.
    r.seq->OnTimer(kMassCalibration);   // no run yet: the timer ends
    EXPECT_EQ(r.win.timers.count(kMassCalibration), 0u);
    r.seq->MassCalibrationStep = [&] { ++steps; };
    r.seq->OnTimer(kMassCalibration);
    EXPECT_EQ(steps, 1);
    r.seq->OnTimer(kChamberStatus);
    // The chamber status line draws once per firing and arms itself again.
    EXPECT_EQ(r.win.timers[kChamberStatus], 1000);
    EXPECT_EQ(r.win.draws, 1);
}

}  // namespace

namespace {

// Describes the sensor at the moment its stop is acknowledged, and whether the sequence and the
// Trend recipe should follow.
struct StopCase {
    const char* name;
    int remote, failed, suspended, tavik, mode;
    bool resumes;
    bool trendRecipe;
};

class StopAcknowledged : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopAcknowledged, SequenceResumesAfterACleanStop) {
    const StopCase& c = GetParam();
    AutoRig t(1, c.mode);
    t.r.doc->RemoteModeFlag = c.remote;
    t.r.doc->StartStopFailedFlag = c.failed;
    t.r.doc->CommandsSuspendedFlag = c.suspended;
    t.r.app->TavikFlag = c.tavik;
    // Reports the measurement as ended, which is the point at which the sequence may come back.
    t.r.seq->ApplyMeasurementState(false);
    // armed() is asked first, so period() does not create an entry for a timer that is off.
    EXPECT_EQ(t.armed(kAutoSequence) && t.period(kAutoSequence) == 200, c.resumes);
    EXPECT_EQ(t.r.win.has("previous recipe 2"), c.trendRecipe);
    // A failed start or stop holds the sequence only in Remote.
    EXPECT_EQ(t.r.s().AutoHold, c.failed && c.remote ? 1 : 0);
}

// A normal stop in Remote brings the sequence back after 200, sooner than its usual 1000.
// Suspended commands keep it off without a hold. With TavikFlag set, a stop in Scan first returns
// to the Trend recipe, and a stop in Trend has nothing to change.
INSTANTIATE_TEST_SUITE_P(Table, StopAcknowledged, ::testing::Values(
    StopCase{"RemoteResumesIn200", 1, 0, 0, 0, kTrend, true, false},
    StopCase{"FailedStartStopHolds", 1, 1, 0, 0, kTrend, false, false},
    StopCase{"SuspendedWaits", 1, 0, 1, 0, kTrend, false, false},
    StopCase{"LocalDoesNothing", 0, 0, 0, 0, kTrend, false, false},
    StopCase{"HostLinkReturnsToTrend", 1, 0, 0, 1, kScan, true, true},
    StopCase{"HostLinkInTrendStays", 1, 0, 0, 1, kTrend, true, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(AutoSequence, AGaugeReadingInFlightDefersTheWindowsOwnExchanges) {
    Rig r;
    r.s().FilState = 1;
    // A gauge reading occupies the link, so the status check must not send "ES" now and tries
    // again after 100.
    r.link().GaugeBusy = 1;
    r.seq->OnTimer(kStatusCheck);
    EXPECT_FALSE(r.win.has("ES"));
    EXPECT_EQ(r.win.timers[kStatusCheck], 100);
}

}  // namespace
