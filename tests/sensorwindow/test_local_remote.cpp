// Local and Remote operation, the mode dialog's follow-up, the variable IP
// address and the previous-recipe buttons against recording windows.
#include <gtest/gtest.h>

#include "acquisition/acquisition.h"
#include "acquisition/alarm_state.h"
#include "platform/core/clock.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_types.h"
#include "sensorwindow/auto_sequence.h"
#include "tests/sensorwindow/degas_end_waits.h"
#include "tests/sensorwindow/local_remote_fake.h"
#include "tests/support/test_env.h"
#include "view/view_state.h"

using namespace sensorwindow;
using swtest::ModeRig;

namespace {

// The answers a test puts into the recording window for its question boxes. A case can therefore
// state which reply it gives and compare what followed from it.
constexpr int kYes = plat::ui::IDYES, kNo = plat::ui::IDNO;

// The expected entry carries the word "box", the title and the whole text, including the space
// before the line break. A change of the wording in the program has to be repeated here.
const std::string kBadA =
    "box Cancellation of measurement mode change: Because a vertical axis unit is set to [A], it is not changed to "
    "Remote mode. \nPlease change a vertical axis unit to [Pa].";
const std::string kBadPpm =
    "box Cancellation of measurement mode change: Because a vertical axis unit is set to [ppm], it is not changed to "
    "Remote mode. \nPlease change a vertical axis unit to [Pa].";
// This text names [A] as a way out as well. It belongs to Scan with ppm while PressureOnly is off;
// with PressureOnly on, Scan gets the text that offers just [Pa], as Trend does in both cases.
const std::string kBadPpmOrA =
    "box Cancellation of measurement mode change: Because a vertical axis unit is set to [ppm], it is not changed to "
    "Remote mode. \nPlease change a vertical axis unit to [Pa] or [A].";

// The application object every test builds first. A ModeRig receives a reference to it, so App has
// to be declared before the rig: locals are destroyed in reverse order, and the rig then goes
// while the application still exists.
struct App {
    std::unique_ptr<CVarnixMVXApp> app = std::make_unique<CVarnixMVXApp>();
    App() {
        // Precondition for nearly everything tested here: with this flag at 0 the mode dialog does
        // not open and SetLocalRemote returns without touching anything. Two tests below clear it
        // again to check just that.
        app->AutoMesFlag = 1;
        app->QLogFlag = 0;
        // An acknowledged address is written to the program's INI at once:
        // the folder is the test's own.
        app->SetProgramFolder(testenv::makeTempDir("local_app"));
    }
};

// ------------------------------------------------------------- unit refusals

struct UnitCase {
    const char* name;
    // The unit is the number stored in the recipe: 0 gives the refusal for [A], 2 the one for
    // [ppm], and 1 is [Pa], which is accepted throughout the table.
    int mode, unit;
    bool pressureOnly;
    const std::string* box;   // null: Remote is entered
};

class UnitRefusals : public ::testing::TestWithParam<UnitCase> {};

// Trend keeps its vertical axis unit in a recipe field of its own, so the case's unit goes into
// the field that belongs to the mode under test. Setting the other one would leave the check
// looking at a default.
TEST_P(UnitRefusals, UnderThePlcLink) {
    const UnitCase& c = GetParam();
    App a;
    // The unit check applies under a plant link. Without this flag the refusal cases would enter
    // Remote, as the first half of OnlyUnderAPlantLink shows with ppm in Trend.
    a.app->PlcFlag = 1;
    ModeRig r(*a.app, 2, c.mode);
    (c.mode == kTrend ? r.doc->AppliedRecipe.trendYAxisUnit : r.doc->AppliedRecipe.yAxisUnit) = std::uint8_t(c.unit);
    ModeState(*r.doc).PressureOnly = c.pressureOnly;
    r.modes->OnRemoteMode();
    if (c.box) {
        EXPECT_TRUE(r.win.has(*c.box));
        EXPECT_EQ(r.win.log.size(), 1u) << "a refusal changes nothing else";
        EXPECT_EQ(r.doc->RemoteModeFlag, 0);
        EXPECT_EQ(r.host.modeBar, 0);
    } else {
        EXPECT_EQ(r.doc->RemoteModeFlag, 1);
        EXPECT_EQ(r.host.modeBar, 1);
        // Entering Remote hands over to the automatic sequence by starting its timer at 200 ms. If
        // the timer was not set, the lookup yields 0 and the comparison fails.
        EXPECT_EQ(r.win.timers[kAutoSequence], 200);
    }
}

// Read the table by unit. [Pa] passes; [A] is refused when PressureOnly is set, in Trend and in
// Scan; [ppm] is refused in both with or without it. He leak is exempt: ppm with PressureOnly
// still enters Remote.
INSTANTIATE_TEST_SUITE_P(Table, UnitRefusals, ::testing::Values(
    UnitCase{"TrendPa", kTrend, 1, false, nullptr},
    UnitCase{"TrendPaPressureOnly", kTrend, 1, true, nullptr},
    UnitCase{"TrendCurrent", kTrend, 0, false, nullptr},
    UnitCase{"TrendCurrentPressureOnly", kTrend, 0, true, &kBadA},
    UnitCase{"TrendPpm", kTrend, 2, false, &kBadPpm},
    UnitCase{"TrendPpmPressureOnly", kTrend, 2, true, &kBadPpm},
    UnitCase{"ScanPa", kScan, 1, true, nullptr},
    UnitCase{"ScanCurrent", kScan, 0, false, nullptr},
    UnitCase{"ScanCurrentPressureOnly", kScan, 0, true, &kBadA},
    UnitCase{"ScanPpm", kScan, 2, false, &kBadPpmOrA},
    UnitCase{"ScanPpmPressureOnly", kScan, 2, true, &kBadPpm},
    UnitCase{"HeLeakPpm", kHeLeak, 2, true, nullptr}),
    [](const auto& i) { return std::string(i.param.name); });

// A plain TEST may share the name of the parameterised fixture, because googletest registers the
// table's cases under "Table/UnitRefusals" and the two suites stay separate.
TEST(UnitRefusals, OnlyUnderAPlantLink) {
    App a;
    ModeRig r(*a.app, 2, kTrend);
    r.doc->AppliedRecipe.trendYAxisUnit = 2;
    r.modes->OnRemoteMode();
    EXPECT_EQ(r.doc->RemoteModeFlag, 1);
    // The second rig shares the application, which now has CC-Link set and PlcFlag untouched.
    // Either link is therefore enough to bring in the unit check.
    a.app->CCLinkFlg = 1;
    ModeRig q(*a.app, 3, kScan);
    q.doc->AppliedRecipe.yAxisUnit = 2;
    q.modes->OnRemoteMode();
    EXPECT_TRUE(q.win.has(kBadPpmOrA));
}

// ------------------------------------------------------ Local/Remote questions

struct SwitchCase {
    const char* name;
    bool toRemote;
    bool measuring, degas, suppressed, autoFilamentOff, gaugeBusy;
    int answer;
    int questions;     // questions asked
    int remoteAfter;   // Remote flag afterwards
    bool stopped;      // the measurement (or the degas) was stopped
};

class Switching : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switching, AsksAndSwitches) {
    const SwitchCase& c = GetParam();
    App a;
    // Link is indexed by the sensor number itself, so entry 4 belongs to the rig of sensor 4. An
    // entry for another sensor would have no influence on the question.
    a.app->Link[4].ModeChangeQuestionOff = c.suppressed;
    ModeRig r(*a.app, 4, kTrend);
    // The sensor starts in the opposite operation. A handler that did nothing would then leave the
    // wrong flag and be noticed in the cases that expect a change.
    r.doc->RemoteModeFlag = c.toRemote ? 0 : 1;
    r.measuring(c.measuring);
    view::Extra(*r.doc).DegasPowerOn = c.degas;
    r.s().AutoFilamentOff = c.autoFilamentOff;
    a.app->Link[4].GaugeBusy = c.gaugeBusy;
    r.win.boxAnswer = c.answer;
    if (c.toRemote)
        r.modes->OnRemoteMode();
    else
        r.modes->OnLocalMode();
    EXPECT_EQ(r.questions(), c.questions);
    EXPECT_EQ(r.doc->RemoteModeFlag, c.remoteAfter);
    // The Mode bar is not compared for a degas: there the change to Local is not finished when the
    // handler returns, and the Remote flag stays 1 after Yes as well as after No.
    if (!c.degas) {
        EXPECT_EQ(r.host.modeBar, c.remoteAfter) << "the Mode bar shows the state";
    }
    // A running measurement is stopped by the sensor's own number, a degas through the view.
    // Either entry counts as the stop the case expects.
    const bool stopped = r.win.has("stop 4") || r.win.has("view degas stop");
    EXPECT_EQ(stopped, c.stopped);
    if (r.win.has("stop 4")) {
        EXPECT_EQ(ModeState(*r.doc).ModeChangeStop, 0) << "the stop has taken the flag";
    }
}

// GaugeBusy blocks the change to Local but not the one to Remote, and AutoFilamentOff blocks both
// without a question. The suppressed cases answer No on purpose: if LocalMeasuringSuppressed asked
// after all, the sensor would stay in Remote and the flag would be 1 instead of 0.
INSTANTIATE_TEST_SUITE_P(Table, Switching, ::testing::Values(
    // to Local
    SwitchCase{"LocalIdle", false, false, false, false, false, false, kYes, 0, 0, false},
    SwitchCase{"LocalMeasuringYes", false, true, false, false, false, false, kYes, 1, 0, true},
    SwitchCase{"LocalMeasuringNo", false, true, false, false, false, false, kNo, 1, 1, false},
    SwitchCase{"LocalMeasuringSuppressed", false, true, false, true, false, false, kNo, 0, 0, true},
    SwitchCase{"LocalDegasYes", false, false, true, false, false, false, kYes, 1, 1, true},
    SwitchCase{"LocalDegasNo", false, false, true, false, false, false, kNo, 1, 1, false},
    SwitchCase{"LocalAutoFilamentOff", false, true, false, false, true, false, kYes, 0, 1, false},
    SwitchCase{"LocalGaugeBusy", false, false, false, false, false, true, kYes, 0, 1, false},
    // to Remote
    SwitchCase{"RemoteIdle", true, false, false, false, false, false, kYes, 0, 1, false},
    SwitchCase{"RemoteMeasuringYes", true, true, false, false, false, false, kYes, 1, 1, true},
    SwitchCase{"RemoteMeasuringNo", true, true, false, false, false, false, kNo, 1, 0, false},
    SwitchCase{"RemoteMeasuringSuppressed", true, true, false, true, false, false, kNo, 0, 1, true},
    SwitchCase{"RemoteAutoFilamentOff", true, false, false, false, true, false, kYes, 0, 0, false},
    SwitchCase{"RemoteGaugeBusy", true, false, false, false, false, true, kYes, 0, 1, false}),
    [](const auto& i) { return std::string(i.param.name); });

// The stop of a change to Local asks no He calibration question: the
// operator has just answered the change's own.
TEST(Switching, ChangeToLocalDuringAHeCalibrationAsksOnlyOnce) {
    App a;
    a.app->SetProgramFolder(testenv::makeTempDir("local_he"));
    // The global application pointer is set for this test and cleared at its end. The rig lives in
    // an inner block so that it is destroyed while the pointer is still valid, and the pointer is
    // cleared before the application itself goes.
    SetTheApp(a.app.get());
    {
        ModeRig r(*a.app, 1, kTrend);
        r.doc->AppliedRecipe.mode = kTrend;
        r.doc->SensorTypeCopy.commandMode = 2;
        r.doc->SensorTypeCopy.semSettingHigh = 3000;
        // 1250 is saved as the SEM setting, then 1400 is set as the value in use during the
        // calibration. The expected command SE1250 thus proves that the stop goes back to the
        // saved value; SE1400 would mean that it sent the current one.
        r.doc->SemVoltageSetting = 1250;
        acq::SaveSemSetting(*r.doc);
        r.doc->SemVoltageSetting = 1400;
        r.doc->HeCalibrationActive = 1;
        r.doc->HeCalibrationState = 1;
        r.doc->RemoteModeFlag = 1;
        r.measuring(true);
        r.modes->OnLocalMode();
        // Exactly one question: the one about the change of mode. The calibration's own
        // confirmation is looked for separately, so a wrong box is told apart from a missing one.
        EXPECT_EQ(r.questions(), 1);
        EXPECT_FALSE(r.win.has(
            "box Confirmation of end of measurement: He sensitivity is being calibrated. Do you want to terminate "
            "measurement."));
        EXPECT_TRUE(r.win.has("SE1250"));
        EXPECT_TRUE(r.win.has("stop 1"));
        // ModeChangeStop is meant for a single stop. Left set, it would still be there for the
        // next stop, which may not come from a change of mode at all.
        EXPECT_EQ(ModeState(*r.doc).ModeChangeStop, 0);
    }
    SetTheApp(nullptr);
}

// No measurement runs here, so no stop does the tidying up; the change to Local has to do it
// itself. Both timers must go, and the calibration that stood at step 2 must be back at 0 with its
// message window closed.
TEST(Switching, LocalWhileIdleEndsThePendingCalibrationAndTheStatusCheck) {
    App a;
    ModeRig r(*a.app, 1, kCalibration);
    r.doc->RemoteModeFlag = 1;
    // The flag and the timer of the status check belong together. Local has to clear both.
    r.seq->KeepStatusCheck = 1;
    r.win.timers[kStatusCheck] = 5000;
    r.win.timers[kAutoSequence] = 1000;
    r.doc->CalibrationStepCounter = 2;
    a.app->HostCOMFlag = 1;
    r.modes->OnLocalMode();
    EXPECT_FALSE(r.win.timers.count(kAutoSequence));
    EXPECT_FALSE(r.win.timers.count(kStatusCheck));
    EXPECT_EQ(r.seq->KeepStatusCheck, 0);
    EXPECT_TRUE(r.win.has("host clear"));
    EXPECT_TRUE(r.win.has("calibration status 0"));
    EXPECT_TRUE(r.win.has("SS"));
    EXPECT_TRUE(r.win.has("main message destroyed"));
    EXPECT_EQ(r.doc->CalibrationStepCounter, 0);
}

TEST(Switching, LocalDuringADegasEndsTheDegasAndRemembersToStayLocal) {
    App a;
    ModeRig r(*a.app, 1, kTrend);
    r.doc->RemoteModeFlag = 1;
    view::Extra(*r.doc).DegasPowerOn = 1;
    // No answer is set, so the rig's default has to count as Yes: with No the degas would go on,
    // as the case LocalDegasNo shows.
    r.modes->OnLocalMode();
    EXPECT_TRUE(r.win.has("view degas stop"));
    EXPECT_TRUE(r.win.has("message Degassing is being stopped."));
    EXPECT_EQ(Automation(*r.doc).ReturnToLocalAfterDegas, 1) << "the automatic sequence ends it in Local";
}

TEST(Switching, RemoteAfterTroubleChecksTheSensorFirst) {
    struct Case {
        int flags;
        bool started;       // timer 21 at 200 ms
        const char* line;   // what the answer led to
    };
    // Each row is one status answer to the check made before Remote starts. 0 lets the sequence
    // start; 128 ends in the communication error box; the interlock and filament flags each lead
    // to a report of their own, and the sequence timer stays off.
    const Case cases[] = {
        {0, true, nullptr},
        {128, false, "box Communication error Sensor 3: The communication error occurred. "},
        {kTpInterlock, false, "interlock status 2"},
        {kFaultFilament, false, "error report 16"},
    };
    for (const Case& c : cases) {
        App a;
        ModeRig r(*a.app, 3, kTrend);
        r.doc->SensorTypeCopy.totalPressureInput = 1;   // a T.P. gauge, its interlock active
        r.doc->FilamentOnFlag = 1;
        // Commands are suspended when the change begins, yet "ES" is expected in the log for every
        // row. The check has to get its command out despite this state, or a sensor in trouble
        // could not be brought back this way.
        r.doc->CommandsSuspendedFlag = 1;
        r.s().SensorTrouble = 1;
        r.win.statusReplies = {c.flags};
        a.app->ChamberNames[3] = "CH3";
        a.app->EquipmentNames[3] = "EQ";
        r.modes->OnRemoteMode();
        // After a communication error the title is not compared; the other answers must leave it
        // showing the sensor as connecting, with chamber and equipment name in that order.
        if (c.flags != 128) {
            EXPECT_EQ(r.doc->Title(), "Sensor 3 CH3 EQ -connecting-") << c.flags;
        }
        EXPECT_TRUE(r.win.has("ES")) << c.flags;
        // The count is tested first so that the lookup after it does not insert an entry for a
        // timer that was not started.
        EXPECT_EQ(r.win.timers.count(kAutoSequence) && r.win.timers[kAutoSequence] == 200, c.started) << c.flags;
        if (c.line) {
            EXPECT_TRUE(r.win.has(c.line)) << c.flags;
        }
        if (c.started) {
            EXPECT_EQ(r.s().SensorTrouble, 0);
            EXPECT_EQ(r.win.lamps[int(Lamp::TpInterlock)], 0);
        }
        // Checked for every row, the failing ones included: a return path that left SecondBusy set
        // would keep the sensor marked as busy after the check had ended.
        EXPECT_EQ(a.app->Link[3].SecondBusy.load(), 0);
    }
}

// In Remote the Tavik setting works with a Trend recipe. The stored one is kept if it fits the
// sensor type and mode; otherwise the type's first default recipe plus 2 takes its place.
TEST(Switching, TavikRemoteRepairsTheTrendRecipeAndSwitchesToIt) {
    struct Case {
        int last;            // the sensor's last Trend recipe
        int defaultRecipe;   // the type's first default recipe
        int expected;
    };
    // With the default at 60 the replacement is 60 + 2 = 62, which is set up below as a Trend
    // recipe of type 2. With 998 the sum is 1000, past the end of the table, so the stored number
    // stays -1.
    const Case cases[] = {
        {-1, 60, 62},
        {5000, 60, 62},     // outside the table: never read
        {7, 60, 62},        // recipe 7 belongs to another type
        {9, 60, 9},         // fits
        {-1, 998, -1},      // default + 2 lies outside the table
    };
    for (const Case& c : cases) {
        App a;
        a.app->TavikFlag = 1;
        a.app->Recipe(7).sensorType = 4;
        a.app->Recipe(7).mode = kTrend;
        a.app->Recipe(9).sensorType = 2;
        a.app->Recipe(9).mode = kTrend;
        a.app->Recipe(62).sensorType = 2;
        a.app->Recipe(62).mode = kTrend;
        ModeRig r(*a.app, 5, kScan);
        r.doc->SensorTypeNumber = 2;
        r.doc->SensorTypeCopy.defaultRecipe = c.defaultRecipe;
        a.app->Sensor[5].RecipeNo[kTrend] = c.last;
        r.modes->OnRemoteMode();
        EXPECT_EQ(a.app->Sensor[5].RecipeNo[kTrend], c.expected) << c.last;
        // Remote is entered in every row, also where no usable Trend recipe was found.
        EXPECT_EQ(r.doc->RemoteModeFlag, 1);
    }
}

// --------------------------------------------------------------- mode dialog

TEST(ModeDialog, OffersWhatAutomaticOperationAllows) {
    struct Case {
        const char* name;
        int tavik, plc, manualOnly, mode, autoHold, autoFilamentOff, remote;
        // allowed is 2 where Local and Remote are both offered, 1 for Local alone and 0 for
        // neither. shownMode is the operation the dialog starts with and equals the Remote flag in
        // each row, even where Remote is not on offer.
        int allowed, shownMode;
    };
    // What counts as automatic depends on the setup. Scan with a PLC gives 1 while Trend gives 2;
    // Analog gives 1 normally but 2 under Tavik. A hold reduces Trend from 2 to 1, and
    // AutoFilamentOff takes the choice down to 0.
    const Case cases[] = {
        {"Trend", 0, 0, 0, kTrend, 0, 0, 1, 2, 1},
        {"HeldOnlyLocal", 0, 0, 0, kTrend, 1, 0, 1, 1, 1},
        {"AutoFilamentOffNeither", 0, 0, 0, kScan, 0, 1, 0, 0, 0},
        {"AnalogNotAutomatic", 0, 0, 0, kAnalog, 0, 0, 1, 1, 1},
        {"ManualOnly", 0, 0, 1, kTrend, 0, 0, 0, 1, 0},
        {"PlcScan", 0, 1, 0, kScan, 0, 0, 1, 1, 1},
        {"PlcTrend", 0, 1, 0, kTrend, 0, 0, 0, 2, 0},
        {"TavikAnalog", 1, 0, 0, kAnalog, 0, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        App a;
        a.app->TavikFlag = c.tavik;
        a.app->PlcFlag = c.plc;
        ModeRig r(*a.app, 2, c.mode);
        ModeState(*r.doc).ManualOnly = c.manualOnly;
        r.s().AutoHold = c.autoHold;
        r.s().AutoFilamentOff = c.autoFilamentOff;
        r.doc->RemoteModeFlag = c.remote;
        // False stands for Cancel. The dialog's inputs are still recorded, so they can be compared
        // without a change of mode following.
        r.host.modeOk = false;
        r.modes->OnMeasurementModeSetting();
        EXPECT_EQ(r.host.dialogAllowed, c.allowed) << c.name;
        EXPECT_EQ(r.host.dialogMode, c.shownMode) << c.name;
        // Cancel leaves the operation as it was, also where only Local is offered.
        EXPECT_EQ(r.doc->RemoteModeFlag, c.remote) << c.name;
    }
}

using sensorwindowtest::DegasEndWaits;

TEST(ModeDialog, RemoteDuringADegasStopsTheDegasFirst) {
    DegasEndWaits waits;
    struct Case {
        bool powerFails;   // "DG000" gets no answer
        bool suspended;
    };
    // The three runs differ in what reaches the unit. Normally DG000, F0, DM0 and then the stop
    // are seen. If DG000 fails, its error box comes between, and F0 and DM0 are still sent. With
    // commands suspended none of the three goes out and "stop 2" stands alone.
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        App a;
        ModeRig r(*a.app, 2, kTrend);
        r.measuring(true);
        view::ViewDocState& x = view::Extra(*r.doc);
        // DegasPowerOn is already 0 here, so the degas has to be recognised by its other traces,
        // such as the filament and mode flags set below. A check of the power flag alone would
        // miss this phase and stop just the measurement.
        x.DegasPowerOn = 0;          // the last 30 s of a run
        x.DegasStartTime = 500;
        r.doc->DegasFilamentOnFlag = 1;
        r.doc->DegasModeFlag = 1;
        r.doc->CommandsSuspendedFlag = c.suspended;
        if (c.powerFails)
            r.win.failing["DG000"] = true;
        r.host.chooseMode = 1;
        r.win.boxAnswer = kYes;
        r.modes->OnMeasurementModeSetting();
        waits.pass();
        std::vector<std::string> sent;
        // The log holds many other entries. Just the commands, the stop and the communication
        // boxes are kept, in their order, so the comparison below fixes the sequence: the degas
        // must be ended before the measurement is stopped.
        for (const auto& l : r.win.log)
            if (l == "DG000" || l == "F0" || l == "DM0" || l == "stop 2" || l.rfind("box Communication", 0) == 0)
                sent.push_back(l);
        std::vector<std::string> expected;
        if (!c.suspended) {
            expected = {"DG000"};
            if (c.powerFails)
                expected.push_back("box Communication error: Sensor2\nThe communication error occurred by Degas power off");
            expected.insert(expected.end(), {"F0", "DM0"});
        }
        expected.push_back("stop 2");
        EXPECT_EQ(sent, expected) << c.powerFails << c.suspended;
        // PLC bit 0 reports a failed command. Suspended commands are not sent at all and must not
        // raise it.
        EXPECT_EQ(r.win.has("plc bit 0 on"), c.powerFails);
        EXPECT_TRUE(r.win.has("message Degassing is being stopped."));
        EXPECT_TRUE(r.win.has("degas complete word 0"));
        // A unit that could not be told stays in degas mode as far as the
        // window knows: leaving the Degas recipe takes it out.
        EXPECT_EQ(r.doc->DegasModeFlag, c.suspended ? 1 : 0);
        EXPECT_EQ(r.doc->DegasFilamentOnFlag, 0);
        EXPECT_EQ(r.doc->RemoteModeFlag, 1);
        EXPECT_FALSE(r.win.timers.count(kDegasStep));
    }
}

TEST(ModeDialog, NothingWithoutAutomaticMeasurement) {
    App a;
    a.app->AutoMesFlag = 0;
    ModeRig r(*a.app, 2, kTrend);
    r.modes->OnMeasurementModeSetting();
    // The dialog itself writes an entry to this log, so an empty log also proves that it did not
    // open.
    EXPECT_TRUE(r.win.log.empty());
}

// Sensors 1..6: 1 runs the dialog, 4 has no document, 2, 3, 5 and 6 measure.
struct Others {
    // Declared before the rigs and so destroyed after them, since each rig refers to this
    // application.
    App a;
    std::map<int, std::unique_ptr<ModeRig>> rigs;
    std::vector<int> order;   // sensors whose measurement was stopped, in order
    // remote is the operation to change to; the sensors start in the opposite one. The callbacks
    // keep a pointer to this object, so it must not be copied or moved once it is built.
    Others(bool remote) {
        for (int n : {1, 2, 3, 5, 6}) {
            rigs[n] = std::make_unique<ModeRig>(*a.app, n, kTrend);
            rigs[n]->doc->RemoteModeFlag = remote ? 0 : 1;
            // Sensor 1 stays idle, so the one question it can ask is the follow-up about the other
            // sensors.
            if (n != 1) rigs[n]->measuring(true);
            rigs[n]->win.boxAnswer = kNo;   // any question would keep the sensor as it is
            rigs[n]->win.duringStop = [this, n] { order.push_back(n); };
        }
        // Looks the sensor up at the moment of the call. A number without a rig, such as 4, and a
        // window marked gone both give null, which the run has to skip.
        for (auto& [n, rig] : rigs)
            rig->host.others = [this](int k) -> LocalRemote* {
                auto it = rigs.find(k);
                return it == rigs.end() || it->second->win.gone ? nullptr : it->second->modes.get();
            };
        ModeRig& first = *rigs[1];
        first.host.chooseMode = remote ? 1 : 0;
        first.host.chooseOthers = 1;
        // The list of answers goes ahead of boxAnswer. Sensor 1 therefore says Yes to the
        // follow-up although its general answer is No.
        first.win.answers = {kYes};
    }
};

TEST(ModeDialog, OtherSensorsFollowInOrderWithoutQuestions) {
    for (bool remote : {true, false}) {
        Others o(remote);
        o.rigs[1]->modes->OnMeasurementModeSetting();
        EXPECT_TRUE(o.rigs[1]->win.has(
            "box Confirmation: Change mode for other connected sensors?\n(The sensor during measurement stops measurement)"));
        EXPECT_EQ(o.order, (std::vector<int>{2, 3, 5, 6})) << remote;
        for (int n : {2, 3, 5, 6}) {
            EXPECT_EQ(o.rigs[n]->questions(), 0) << n;
            EXPECT_EQ(o.rigs[n]->doc->RemoteModeFlag, remote ? 1 : 0) << n;
        }
        // Every sensor's question must be on again after the run. A flag left set would let the
        // operator's next own change stop a measurement unasked, as the suppressed cases of
        // Switching show.
        for (int n = 1; n <= 32; ++n)
            EXPECT_EQ(o.a.app->Link[n].ModeChangeQuestionOff, 0) << n;
        EXPECT_EQ(o.rigs[1]->doc->RemoteModeFlag, remote ? 1 : 0);
    }
}

// A person's own change of a sensor while the run switches another one
// still asks that sensor's question: the run goes without the questions of
// the sensor it switches, not of every sensor.
TEST(ModeDialog, ASensorsOwnChangeDuringTheRunStillAsks) {
    Others o(true);
    // This replaces the callback set by Others, so it has to record sensor 2 itself. Sensor 6 is
    // changed from within sensor 2's stop, when the run is under way but has not reached 6 yet.
    o.rigs[2]->win.duringStop = [&o] {
        o.order.push_back(2);
        o.rigs[6]->modes->OnRemoteMode();
    };
    o.rigs[1]->modes->OnMeasurementModeSetting();
    EXPECT_EQ(o.rigs[6]->questions(), 1);
    // Answered No; the run then switches it without asking again.
    EXPECT_EQ(o.order, (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(o.rigs[6]->doc->RemoteModeFlag, 1);
}

TEST(ModeDialog, OtherSensorsAnsweredNoStayAsTheyAre) {
    Others o(true);
    // Replaces the Yes given by Others. The follow-up is asked before the first of the other
    // sensors is touched, so No leaves their measurements running.
    o.rigs[1]->win.answers = {kNo};
    o.rigs[1]->modes->OnMeasurementModeSetting();
    EXPECT_TRUE(o.order.empty());
    EXPECT_EQ(o.rigs[2]->doc->RemoteModeFlag, 0);
}

// The run must fetch each sensor by number just before switching it. A list of pointers made at
// the start would still hold sensor 3, whose object no longer exists when its turn comes.
TEST(ModeDialog, OtherSensorsSurviveWindowsClosedMeanwhile) {
    Others o(true);
    // While sensor 2 stops, its own window and sensor 3's go away: 3's
    // window and document are destroyed, 2's is marked closing.
    o.rigs[2]->win.duringStop = [&o] {
        o.order.push_back(2);
        o.rigs[2]->win.gone = true;
        o.rigs.erase(3);
    };
    o.rigs[1]->modes->OnMeasurementModeSetting();
    // Sensor 2 is in the list because its stop had already begun; 3 is skipped, and the run still
    // reaches 5 and 6.
    EXPECT_EQ(o.order, (std::vector<int>{2, 5, 6}));
    EXPECT_EQ(o.rigs[5]->doc->RemoteModeFlag, 1);
    EXPECT_EQ(o.rigs[6]->doc->RemoteModeFlag, 1);
    for (int n = 1; n <= 32; ++n)
        EXPECT_EQ(o.a.app->Link[n].ModeChangeQuestionOff, 0) << n;
}

// The dialog returns with a choice made and its window gone. Nothing may follow: the log ends with
// the dialog, the sensor's own mode is unchanged and the others are not stopped.
TEST(ModeDialog, AWindowClosedDuringTheDialogAsksNothingMore) {
    Others o(true);
    o.rigs[1]->host.goneAfterDialog = true;
    o.rigs[1]->modes->OnMeasurementModeSetting();
    EXPECT_TRUE(o.order.empty());
    EXPECT_EQ(o.rigs[1]->win.log, (std::vector<std::string>{"mode dialog"}));
    EXPECT_EQ(o.rigs[1]->doc->RemoteModeFlag, 0);
}

// -------------------------------------------------------------- IP address

std::string irReply(const std::string& address, std::size_t length = 27) {
    // A complete answer has 27 characters: 5 for "#03IR", 15 for an address with three digits per
    // octet, and 7 for the rest including the line end. The resize leaves that as it is; a shorter
    // length cuts the answer and a longer one pads it with spaces.
    std::string r = "#03IR" + address + " ABCD\r\n";
    r.resize(length, ' ');
    return r;
}

TEST(OptionalIpAddress, ReadsTheSensorsAddress) {
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        std::array<std::uint8_t, 4> shown;
    };
    // The leading zeros are padding, so 010 reads as 10 and 023 as 23. The faulty rows each break
    // one rule: 26 characters instead of 27, no answer, 256 in an octet, a letter, and "-10",
    // which has the right width but is not three digits.
    const Case cases[] = {
        {"Valid", irReply("192.168.010.023"), true, {192, 168, 10, 23}},
        {"Short", irReply("192.168.010.023").substr(0, 26), false, {}},
        {"Missing", "", false, {}},
        {"OctetAbove255", irReply("192.168.256.023"), false, {}},
        {"LetterInOctet", irReply("192.1x8.010.023"), false, {}},
        {"SignInOctet", irReply("192.168.-10.023"), false, {}},
    };
    for (const Case& c : cases) {
        App a;
        ModeRig r(*a.app, 3, kTrend);
        r.host.irReply = c.reply;
        r.host.addressOk = false;
        r.modes->OnOptionalIpAddress();
        EXPECT_TRUE(r.win.has("address dialog")) << c.name << ": the dialog opens in both cases";
        EXPECT_EQ(r.host.dialogShown, c.shown) << c.name;
        EXPECT_EQ(r.win.has("plc bit 0 on"), !c.ok) << c.name;
        EXPECT_EQ(r.win.has("box Communication error: Sensor3\n IR The communication error occurred \nby Original IP "
                            "Address reading value."),
                  !c.ok)
            << c.name;
    }
}

TEST(OptionalIpAddress, DuplicateRefusedOwnAddressResent) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> entered;
        bool sent;
    };
    const Case cases[] = {
        {"SensorFivesAddress", {10, 0, 0, 5}, false},
        {"OwnAddressAgain", {10, 0, 0, 3}, true},
        {"NewAddress", {10, 0, 0, 99}, true},
    };
    for (const Case& c : cases) {
        App a;
        for (int k = 1; k <= 32; ++k)
            a.app->Address.oSensor[std::size_t(k - 1)] = 0x0A000000u + std::uint32_t(k);
        const int typeBefore = a.app->Address.IpTypeSensor[2];
        const std::uint32_t effectiveBefore = a.app->Address.Effective[2].load();
        ModeRig r(*a.app, 3, kTrend);
        r.host.irReply = irReply("010.000.000.003");
        r.host.enteredAddress = c.entered;
        r.modes->OnOptionalIpAddress();
        const std::string ip = "IP" + FormatAddress(c.entered);
        EXPECT_EQ(r.win.has(ip), c.sent) << c.name;
        EXPECT_EQ(r.win.has("box Setting error: Sensor3\nDuplicate IP address(" + FormatAddress(c.entered) +
                            ").\nPlease set IP address again."),
                  !c.sent)
            << c.name;
        // After a refusal the entry still holds sensor 3's old address; after sending, it holds
        // the one entered. Comparing an address with the sensor's own entry must not count as a
        // duplicate.
        EXPECT_EQ(a.app->Address.oSensor[2], c.sent ? AddressValue(c.entered) : 0x0A000003u) << c.name;
        // Type and effective address stay as they were.
        EXPECT_EQ(a.app->Address.IpTypeSensor[2], typeBefore) << c.name;
        EXPECT_EQ(a.app->Address.Effective[2].load(), effectiveBefore) << c.name;
    }
}

// The command goes out but is not acknowledged. The table must then keep the old address, since
// the sensor has not confirmed the new one; storing before the answer would leave the two
// different.
TEST(OptionalIpAddress, RefusedAddressIsNotStored) {
    App a;
    const std::uint32_t before = a.app->Address.oSensor[2];
    ModeRig r(*a.app, 3, kTrend);
    r.host.irReply = irReply("010.000.000.003");
    r.host.enteredAddress = {10, 0, 0, 77};
    r.host.ipAcked = false;
    r.modes->OnOptionalIpAddress();
    EXPECT_TRUE(r.win.has("IP010.000.000.077"));
    EXPECT_EQ(a.app->Address.oSensor[2], before);
    EXPECT_TRUE(r.win.has(
        "box Communication error: Sensor3\n IP The communication error occurred \nby Original IP Address sending value."));
    EXPECT_TRUE(r.win.has("plc bit 0 on"));
}

TEST(OptionalIpAddress, CancelSendsNothing) {
    App a;
    ModeRig r(*a.app, 3, kTrend);
    r.host.irReply = irReply("010.000.000.003");
    r.host.addressOk = false;
    r.modes->OnOptionalIpAddress();
    // Just entries that begin with "IP" are ruled out. The reading that precedes the dialog uses
    // "IR" and is expected even when the operator cancels.
    for (const auto& l : r.win.log)
        EXPECT_NE(l.rfind("IP", 0), 0u) << l;
}

// --------------------------------------------------------- previous recipes

struct ButtonCase {
    const char* name;
    // The mode whose button is asked about; the mode the document is in is part of the inputs.
    // Most rows depend on whether the two are the same.
    int mode;
    RecipeButtonInputs in;
    bool enabled;
};

RecipeButtonInputs inputs(int docMode, bool fits, bool measuring = false) {
    RecipeButtonInputs in;
    in.docMode = docMode;
    in.fits = fits;
    in.measuring = measuring;
    return in;
}
// Works on its own copy of the inputs and returns it, so calls can be nested to set several
// conditions, as in the row TavikLocalHeldScan.
RecipeButtonInputs with(RecipeButtonInputs in, std::function<void(RecipeButtonInputs&)> f) {
    f(in);
    return in;
}

class RecipeButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(RecipeButtons, Enabling) {
    EXPECT_EQ(PreviousRecipeEnabled(GetParam().mode, GetParam().in), GetParam().enabled);
}

const auto locked = [](RecipeButtonInputs& i) { i.locked = true; };
const auto fromFile = [](RecipeButtonInputs& i) { i.fromFile = true; };
const auto tavikRemote = [](RecipeButtonInputs& i) { i.tavik = i.remote = true; };
const auto tavik = [](RecipeButtonInputs& i) { i.tavik = true; };
const auto held = [](RecipeButtonInputs& i) { i.autoHold = true; };

// A running measurement leaves just its own mode's button, even if the recipe does not fit. A lock
// spares Degas; a hold spares Trend, and Scan too under Tavik in Local. Tavik in Remote leaves
// Trend alone. Data from a file allows its own mode, but not Calibration or Degas.
INSTANTIATE_TEST_SUITE_P(Table, RecipeButtons, ::testing::Values(
    ButtonCase{"ScanFits", kScan, inputs(kTrend, true), true},
    ButtonCase{"ScanDoesNotFit", kScan, inputs(kTrend, false), false},
    ButtonCase{"ScanWhileTrendMeasures", kScan, inputs(kTrend, true, true), false},
    ButtonCase{"ScanOwnMeasurement", kScan, inputs(kScan, false, true), true},
    ButtonCase{"ScanLocked", kScan, with(inputs(kTrend, true), locked), false},
    ButtonCase{"DegasLocked", kDegas, with(inputs(kTrend, true), locked), true},
    ButtonCase{"ScanHeld", kScan, with(inputs(kTrend, true), held), false},
    ButtonCase{"TrendHeld", kTrend, with(inputs(kScan, true), held), true},
    ButtonCase{"AnalogHeldOwnMeasurement", kAnalog, with(inputs(kAnalog, true, true), held), false},
    ButtonCase{"CalibrationHeld", kCalibration, with(inputs(kScan, true), held), false},
    ButtonCase{"TavikRemoteScan", kScan, with(inputs(kTrend, true), tavikRemote), false},
    ButtonCase{"TavikRemoteAnalog", kAnalog, with(inputs(kTrend, true), tavikRemote), false},
    ButtonCase{"TavikRemoteDegas", kDegas, with(inputs(kTrend, true), tavikRemote), false},
    ButtonCase{"TavikRemoteHeLeak", kHeLeak, with(inputs(kTrend, true), tavikRemote), false},
    ButtonCase{"TavikRemoteCalibration", kCalibration, with(inputs(kTrend, true), tavikRemote), false},
    ButtonCase{"TavikRemoteTrend", kTrend, with(inputs(kScan, true), tavikRemote), true},
    ButtonCase{"TavikLocalHeldScan", kScan, with(with(inputs(kTrend, true), tavik), held), true},
    ButtonCase{"FileOwnMode", kScan, with(inputs(kScan, false), fromFile), true},
    ButtonCase{"FileOtherMode", kScan, with(inputs(kTrend, true), fromFile), false},
    ButtonCase{"FileCalibration", kCalibration, with(inputs(kCalibration, true), fromFile), false},
    ButtonCase{"FileDegas", kDegas, with(inputs(kDegas, true), fromFile), false}),
    [](const auto& i) { return std::string(i.param.name); });

struct RecipeRig {
    // Must stand before the rig, whose initialiser already uses the application; members are built
    // in the order they are declared.
    App a;
    ModeRig r{*a.app, 6, kTrend};
    RecipeRig() {
        r.doc->SensorTypeNumber = 2;
        r.doc->SensorTypeCopy.maxMass = 300;
        r.doc->SensorTypeCopy.ionVoltageMin = 10;
        r.doc->SensorTypeCopy.ionVoltageMax = 100;
        // Three Scan recipes that would all fit type 2 with 70 as ionization voltage, inside the
        // 10 to 100 allowed above. Two are then spoilt, each in one respect, so that a refusal can
        // be traced to that one rule.
        for (int slot : {10, 11, 12}) {
            a.app->Recipe(slot).sensorType = 2;
            a.app->Recipe(slot).mode = kScan;
            a.app->Recipe(slot).ionizationVoltage = 70;
            a.app->Recipe(slot).scanLastMass = 100;
        }
        a.app->Recipe(11).sensorType = 3;           // another type's recipe
        a.app->Recipe(12).ionizationVoltage = 200;  // not for this head
        a.app->Sensor[6].RecipeNo[kScan] = 10;
    }
};

TEST(PreviousRecipe, AppliesTheLastRecipeOfTheMode) {
    RecipeRig g;
    g.r.modes->OnPreviousRecipe(kScan);
    EXPECT_TRUE(g.r.win.has("recipe to sensor"));
    EXPECT_EQ(g.r.doc->RecipeNumber, 10);
    EXPECT_TRUE(g.r.modes->PreviousRecipeButtonEnabled(kScan));
}

// Besides the two recipes that do not fit, 5000 and -7 lie outside the table and have to be caught
// before the table is read. In all four cases the stored number becomes -1, so the button goes off
// and the message is not repeated.
TEST(PreviousRecipe, ARecipeThatNoLongerFitsIsForgotten) {
    for (int slot : {11, 12, 5000, -7}) {
        RecipeRig g;
        g.a.app->Sensor[6].RecipeNo[kScan] = slot;
        g.r.modes->OnPreviousRecipe(kScan);
        EXPECT_FALSE(g.r.win.has("recipe to sensor")) << slot;
        EXPECT_TRUE(g.r.win.has("box Recipe change: It is a different kind of Sensor.")) << slot;
        EXPECT_EQ(g.a.app->Sensor[6].RecipeNo[kScan], -1) << slot;
        EXPECT_FALSE(g.r.modes->PreviousRecipeButtonEnabled(kScan)) << slot;
    }
}

TEST(PreviousRecipe, TheCurrentModesButtonDoesNothing) {
    RecipeRig g;
    // With modified data a change of recipe would ask first. The empty log thus shows that the
    // press was dropped before the question.
    g.r.doc->SetModifiedFlag(true);
    g.r.modes->OnPreviousRecipe(kTrend);
    EXPECT_TRUE(g.r.win.log.empty());
}

TEST(PreviousRecipe, DuringAnAutomaticStartOnlyTheButtonsAreRestored) {
    RecipeRig g;
    g.r.s().AutoFilamentOff = 1;
    g.r.modes->OnPreviousRecipe(kScan);
    EXPECT_TRUE(g.r.win.log.empty());
    // The pressed button must come up again and the current mode's go down, or the bar would show
    // a change that did not happen. The map is compared whole, so touching a third button would
    // fail.
    EXPECT_EQ(g.r.host.recipeButtons, (std::map<int, bool>{{kScan, false}, {kTrend, true}}));
}

TEST(PreviousRecipe, ModifiedDataAsksFirst) {
    struct Case {
        int answer;
        int calibration;   // automatic calibration state
        bool asked, applied;
    };
    // The last row answers No and still expects the recipe to be applied: with the automatic
    // calibration at state 2 the question is skipped, so the answer has no effect.
    for (const Case& c : {Case{kNo, 0, true, false}, Case{kYes, 0, true, true}, Case{kNo, 2, false, true}}) {
        RecipeRig g;
        g.r.doc->SetModifiedFlag(true);
        Automation(*g.r.doc).CalibrationState = c.calibration;
        g.r.win.boxAnswer = c.answer;
        g.r.modes->OnPreviousRecipe(kScan);
        EXPECT_EQ(g.r.win.has("box Confirmation: When the recipe is changed, data is lost. \nAre you Sure ?"), c.asked);
        EXPECT_EQ(g.r.win.has("recipe to sensor"), c.applied);
        if (!c.applied) {
            EXPECT_EQ(g.r.host.recipeButtons[kTrend], true);
        }
    }
}

// Degas keeps the Fil box disabled. Once another mode's recipe is applied the box has to be usable
// again, and with the filament state at 1 the Mes box as well.
TEST(PreviousRecipe, LeavingDegasEnablesTheFilAgain) {
    RecipeRig g;
    g.r.doc->MeasurementMode = kDegas;
    g.r.seq->FilEnable = false;
    g.r.s().FilState = 1;
    g.r.modes->OnPreviousRecipe(kScan);
    EXPECT_TRUE(g.r.seq->FilEnable);
    EXPECT_TRUE(g.r.seq->MesEnable);
}

// The sensor number is used as an index, so 40 must be replaced first: the current sensor 6 is
// taken and written back to the document. When both numbers are 0 there is no valid sensor, and
// the button is simply off.
TEST(PreviousRecipe, ASensorNumberOutsideTheTableTakesTheCurrentSensor) {
    RecipeRig g;
    g.a.app->CurrentSensor = 6;
    g.r.doc->SensorNumber = 40;
    EXPECT_TRUE(g.r.modes->PreviousRecipeButtonEnabled(kScan));
    EXPECT_EQ(g.r.doc->SensorNumber, 6);
    g.r.doc->SensorNumber = 0;
    g.a.app->CurrentSensor = 0;
    EXPECT_FALSE(g.r.modes->PreviousRecipeButtonEnabled(kScan));
}

// ------------------------------------------------------------ SetLocalRemote

TEST(SetLocalRemote, NothingAtAllWithoutAutomaticMeasurement) {
    App a;
    a.app->AutoMesFlag = 0;
    ModeRig r(*a.app, 2, kScan);
    // Set to true because the first call, a change to Remote, would clear it. Its staying true
    // shows that the call returned early.
    r.seq->FilEnable = true;
    r.modes->SetLocalRemote(1, 1);
    r.modes->SetLocalRemote(0, 1);
    EXPECT_TRUE(r.win.log.empty());
    EXPECT_EQ(r.host.modeBar, -1);
    EXPECT_TRUE(r.seq->FilEnable);
}

TEST(SetLocalRemote, RemoteTakesTheBoxesAway) {
    App a;
    ModeRig r(*a.app, 2, kTrend);
    r.seq->FilEnable = r.seq->MesEnable = true;
    r.modes->SetLocalRemote(1, -1);
    EXPECT_EQ(r.host.modeBar, 1);
    EXPECT_FALSE(r.seq->FilEnable);
    EXPECT_FALSE(r.seq->MesEnable);
    // The whole log is compared: Remote passes the total pressure kind on unchanged and updates
    // the views, but clears no outputs or alarms, unlike Local below.
    EXPECT_EQ(r.win.log, (std::vector<std::string>{"tp settings -1", "views updated"}));
}

TEST(SetLocalRemote, LocalClearsOutputsAndAlarms) {
    App a;
    ModeRig r(*a.app, 2, kScan);
    r.doc->RfOnFlag = 1;
    r.s().FilState = 1;
    acq::Alarms(*r.doc).GasPeak.state[3] = 1;
    acq::Alarms(*r.doc).Calc.andAlarm[7].state = 1;
    r.measuring(true);
    r.modes->SetLocalRemote(0, 1);
    EXPECT_EQ(r.host.modeBar, 0);
    EXPECT_TRUE(r.seq->FilEnable);
    EXPECT_TRUE(r.seq->MesEnable);
    // The order is part of the check: PLC word and outputs first, then the alarms, then the total
    // pressure settings. The scan entry depends on the mode; the Degas test below gets the trend
    // one in its place.
    EXPECT_EQ(r.win.log, (std::vector<std::string>{"plc status word cleared", "plc outputs cleared",
                                                   "mode change scan alarms", "gas alarm words", "calc alarm words",
                                                   "tp settings 1"}));
    EXPECT_EQ(r.win.lamps.count(int(Lamp::Rf)), 0u) << "a part that is on keeps its lamp";
    EXPECT_EQ(r.win.lamps[int(Lamp::Filament)], 0);
    // The alarm states kept in memory are cleared together with the words sent out. If they stayed
    // at 1, the program would still hold alarms that the outputs no longer show.
    EXPECT_EQ(acq::Alarms(*r.doc).GasPeak.state[3], 0u);
    EXPECT_EQ(acq::Alarms(*r.doc).Calc.andAlarm[7].state, 0u);
}

// Local normally enables the Fil box, as the test above shows. In Degas mode it has to stay as it
// was.
TEST(SetLocalRemote, DegasModeKeepsTheFilBoxOff) {
    App a;
    ModeRig r(*a.app, 2, kDegas);
    r.seq->FilEnable = false;
    r.modes->SetLocalRemote(0, -1);
    EXPECT_FALSE(r.seq->FilEnable);
    EXPECT_TRUE(r.win.has("mode change trend alarms"));
}

// The kind is 1 for a sensor type with a total pressure input and -1 without one. The last step
// checks that OnLocalMode works it out from the type itself, since no kind is passed in.
TEST(SetLocalRemote, KindFollowsTheSensorType) {
    App a;
    ModeRig r(*a.app, 2, kTrend);
    r.doc->SensorTypeCopy.totalPressureInput = 1;
    EXPECT_EQ(r.modes->TotalPressureKind(), 1);
    r.doc->SensorTypeCopy.totalPressureInput = 0;
    EXPECT_EQ(r.modes->TotalPressureKind(), -1);
    r.doc->RemoteModeFlag = 1;
    r.modes->OnLocalMode();
    EXPECT_TRUE(r.win.has("tp settings -1"));
}

}  // namespace
