// The document's automatic start and stop checks against a recording
// window: the gauge thresholds of both gauge kinds and units, the
// confirmation delays, a reply without a reading, the plant's permission and
// the switch inputs of the Ver.2 board.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "acquisition/acq_env.h"
#include "sensorwindow/auto_checks.h"
#include "tests/sensorwindow/sequencer_fake.h"

using namespace sensorwindow;
using swtest::Rig;

namespace {

// Takes the switching requests of the checks and logs them in the window's log, so the order of
// filament and measurement steps can be compared. It holds references to the window and the
// document, which must outlive it.
struct FakeCheckHost : AutoCheckHost {
    swtest::FakeWindow& w;
    bool filamentOk = true, allowed = true;
    int calibStart = 0;
    bool inputs[2] = {};   // bit 0 filament/RF, bit 1 measurement (after polarity)
    CVarnixMVXDoc& doc;
    FakeCheckHost(swtest::FakeWindow& win, CVarnixMVXDoc& d) : w(win), doc(d) {}
    // Only logs. The measuring flags stay as the test set them, so the next check still sees the
    // state from before the switch.
    void SwitchMeasurement(bool start) override { w.add(start ? "measure on" : "measure off"); }
    // As the window's switch: the parts the recipe switches are on after a
    // switch-on the unit accepted, off after a switch-off.
    bool switchFilament(bool on) {
        w.add(on ? "filament on" : "filament off");
        // A refused switch leaves both flags as they were. After an accepted switch-on each flag
        // follows its own button option, so a recipe that switches only one part raises only that
        // flag. FilState is not touched here.
        if (filamentOk) {
            doc.FilamentOnFlag = on && doc.FilamentButtonOption[0] ? 1 : 0;
            doc.RfOnFlag = on && doc.FilamentButtonOption[1] ? 1 : 0;
        }
        return filamentOk;
    }
    // The switch-on ends at once here.
    void SwitchFilamentOn(std::function<void(bool)> done) override { done(switchFilament(true)); }
    // False because SwitchFilamentOn calls done before it returns, so no switch-on is ever pending
    // between two checks.
    bool SwitchingOn() override { return false; }
    bool SwitchFilamentOff() override { return switchFilament(false); }
    bool IsMeasurementAllowed(int) override { return allowed; }
    int ReadCalibStart(int) override { return calibStart; }
    void WriteCalibStatus(int, int status) override { w.add("calib status " + std::to_string(status)); }
    void ClearPlantStatus(int) override { w.add("status cleared"); }
    void CloseMainMessage() override { w.add("main message closed"); }
    void RedrawIfFollowing() override {}
    bool DigitalInput(int bit, int polarity) override {
        // Polarity 0 inverts the input.
        return polarity == 0 ? !inputs[bit] : inputs[bit];
    }
};

// Joins a trend-mode rig to the real checks, with conditions under which one reading decides:
// automatic measurement on, Remote, and no confirmation delay. Tests change single values from
// there.
struct CheckRig {
    Rig r{1, kTrend};
    FakeCheckHost host{r.win, *r.doc};
    DocumentAutoChecks checks{*r.app, *r.doc, r.win, host};
    CheckRig() {
        r.app->AutoMesFlag = 1;
        r.doc->RemoteModeFlag = 1;
        // With no delay the first check that meets a condition acts on it; tests of the waiting
        // set 5.
        r.app->Sensor[1].MesDelayTime = 0;
        r.doc->GaugeKind = 3;
        // Start and end are equal for this pair, while the two pairs below leave a gap between 1.0
        // and 1.6 in which nothing is decided.
        r.doc->AutoPressure[doc::AutoStart] = 5e-3f;
        r.doc->AutoPressure[doc::AutoEnd] = 5e-3f;
        r.doc->AutoPressure[doc::PgStart] = 1.0f;
        r.doc->AutoPressure[doc::PgEnd] = 1.6f;
        r.doc->AutoPressure[doc::Vk4Start] = 1.0f;
        r.doc->AutoPressure[doc::Vk4End] = 1.6f;
        r.doc->AppliedRecipe.mode = kTrend;
        // Ten tenths is a one-second sampling, which makes a stop wait for the delay whenever one
        // is set.
        r.doc->AppliedRecipe.trendSamplingTenths = 10;
    }
    // The log is cleared first, so started() and stopped() speak of the latest check only.
    int check(float p) {
        r.win.log.clear();
        return checks.CheckAutoStartByPressure(p);
    }
    bool started() const { return r.win.has("measure on"); }
    // An idle sensor is stopped by switching its filament off, so either line counts as a stop.
    bool stopped() const { return r.win.has("measure off") || r.win.has("filament off"); }
};

// The thresholds are in Pa whatever the unit, so a case with another unit also tests the
// conversion.
struct GaugeCase {
    const char* name;
    int kind, unit;
    float pgStart, vk4Start;   // Pa
    float pressure;            // in the unit
    bool measuring;
    bool start, stop;
};

class GaugeRegime : public ::testing::TestWithParam<GaugeCase> {};

TEST_P(GaugeRegime, StartsOrStopsAtTheThresholds) {
    const GaugeCase& c = GetParam();
    CheckRig t;
    t.r.doc->GaugeKind = c.kind;
    t.r.doc->PressureUnit = c.unit;
    t.r.doc->AutoPressure[doc::PgStart] = c.pgStart;
    t.r.doc->AutoPressure[doc::Vk4Start] = c.vk4Start;
    t.r.measuring(c.measuring);
    t.r.s().FilState = 1;   // the FIL box is on: a stop switches the filament off
    const int result = t.check(c.pressure);
    EXPECT_EQ(t.started(), c.start);
    // The check returns 1 for a start and 0 otherwise, a stop included.
    EXPECT_EQ(result, c.start ? 1 : 0);
    EXPECT_EQ(t.stopped(), c.stop);
    // A stop sends "measure off" only to a measuring sensor; an idle one gets just the filament
    // switch-off.
    EXPECT_EQ(t.r.win.has("measure off"), c.stop && c.measuring);
}

// The start threshold itself still starts. In Torr, 5e-3 Pa is about 3.75e-5, so 3.7e-5 starts and
// 4.0e-5 stops. In mbar, the 1.6 Pa end is 0.016, so 0.017 stops. For kind 2 with a PG start of
// 3.8 and a VK4 start of 0.4, a reading of 1.0 lies under the first but over the second and does
// nothing, which shows that the VK4 pair decides. A zero reading starts kind 2, while 5e-8 stops
// kind 3.
INSTANTIATE_TEST_SUITE_P(
    Table, GaugeRegime,
    ::testing::Values(
        GaugeCase{"kind3_at_start_threshold_starts", 3, 0, 1.0f, 1.0f, 5e-3f, false, true, false},
        GaugeCase{"kind3_above_start_stops", 3, 0, 1.0f, 1.0f, 6e-3f, false, false, true},
        GaugeCase{"kind3_at_floor_stops", 3, 0, 1.0f, 1.0f, 5e-8f, false, false, true},
        GaugeCase{"kind3_above_end_stops_measuring", 3, 0, 1.0f, 1.0f, 1e-2f, true, false, true},
        GaugeCase{"kind3_measuring_below_end_keeps", 3, 0, 1.0f, 1.0f, 1e-3f, true, false, false},
        GaugeCase{"kind3_torr_thresholds_converted", 3, 1, 1.0f, 1.0f, 3.7e-5f, false, true, false},
        GaugeCase{"kind3_torr_above_converted_start", 3, 1, 1.0f, 1.0f, 4.0e-5f, false, false, true},
        GaugeCase{"kind2_zero_starts", 2, 0, 1.0f, 1.0f, 0.0f, false, true, false},
        GaugeCase{"kind2_pg_pair_decides_nothing", 2, 0, 3.8f, 0.4f, 1.0f, false, false, false},
        GaugeCase{"kind2_at_vk4_start_starts", 2, 0, 3.8f, 0.4f, 0.4f, false, true, false},
        GaugeCase{"kind2_above_end_stops", 2, 0, 1.0f, 1.0f, 1.7f, true, false, true},
        GaugeCase{"kind2_mbar_end_converted", 2, 2, 1.0f, 1.0f, 0.017f, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoChecks, NoReadingArmsAndDecidesNothing) {
    CheckRig t;
    t.r.app->Sensor[1].MesDelayTime = 5;
    t.r.s().FilState = 1;
    // Armed by a real reading; a reply without one keeps the countdown as it was.
    t.check(1e-3f);
    // A countdown of 1 means armed: the reading met the start condition, but the delay of 5 has
    // not passed.
    ASSERT_EQ(t.r.s().AutoStartCountdown, 1);
    EXPECT_EQ(t.check(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_TRUE(t.r.win.log.empty());
    EXPECT_EQ(t.r.s().AutoStartCountdown, 1);
    // Measuring: no stop either.
    t.r.measuring(true);
    // NaN stands for a reply without a reading, and here it must not arm a stop either.
    EXPECT_EQ(t.check(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_FALSE(t.stopped());
    EXPECT_EQ(Automation(*t.r.doc).StopCountdown, 0);
}

TEST(AutoChecks, StartWaitsForTheDelayAndRestartsAfterAGap) {
    CheckRig t;
    t.r.app->Sensor[1].MesDelayTime = 5;
    // With the filament already on, the start consists of the measurement alone.
    t.r.s().FilState = 1;
    const std::int64_t t0 = t.r.win.now;
    // The wait begins at t0, so the last of these checks is 4 into a delay of 5.
    for (int k = 0; k < 5; ++k) {
        t.r.win.now = t0 + k;
        EXPECT_EQ(t.check(1e-3f), 0) << k;
    }
    // One check without the condition restarts the wait.
    t.r.win.now = t0 + 5;
    // This check comes just when the delay would have run out. A pressure of 1.0 is above the
    // start threshold, so the wait is lost and begins anew at t0 + 6.
    t.check(1.0f);
    for (int k = 6; k < 11; ++k) {
        t.r.win.now = t0 + k;
        // The comma runs the check first and then asks started(), dropping the check's own result.
        // At t0 + 10 the new wait is 4 old, and at t0 + 11 it is 5 and the start goes out.
        EXPECT_FALSE((t.check(1e-3f), t.started())) << k;
    }
    t.r.win.now = t0 + 11;
    EXPECT_EQ(t.check(1e-3f), 1);
    EXPECT_TRUE(t.started());
    EXPECT_EQ(t.r.s().AutoFilamentOff, 1);
}

TEST(AutoChecks, FilamentStartDefersTheRunningStateAndAFailureStaysArmed) {
    CheckRig t;
    t.host.filamentOk = false;
    // The result is 1 although the unit refused the filament: it reports that a start was
    // attempted, not that a measurement runs.
    EXPECT_EQ(t.check(1e-3f), 1);
    EXPECT_TRUE(t.r.win.has("filament on"));
    EXPECT_FALSE(t.started());
    EXPECT_EQ(t.r.s().AutoFilamentOff, 0);
    // Still armed, so the next check tries again without a new wait.
    EXPECT_EQ(t.r.s().AutoStartCountdown, 1);
    t.host.filamentOk = true;
    EXPECT_EQ(t.check(1e-3f), 1);
    EXPECT_TRUE(t.started());
    EXPECT_EQ(t.r.link().StartDeferral.load(), 1);
}

TEST(AutoChecks, StopWaitsOnlyForAFastSampling) {
    struct Case { int tenths; bool atOnce; };
    // A sampling of 100 tenths (10 s) stops at the first reading over the end threshold; one of 10
    // tenths (1 s) waits out the delay of 5.
    for (const Case c : {Case{100, true}, Case{10, false}}) {
        CheckRig t;
        t.r.app->Sensor[1].MesDelayTime = 5;
        t.r.doc->AppliedRecipe.trendSamplingTenths = c.tenths;
        t.r.measuring(true);
        t.check(1.0f);
        EXPECT_EQ(t.r.win.has("measure off"), c.atOnce) << c.tenths;
        EXPECT_EQ(acq::State(*t.r.doc).autoStopFlag, c.atOnce ? 1 : 0);
        t.r.win.now += 5;
        t.check(1.0f);
        // The log was cleared by the second check, so this line tests the fast sampling only; the
        // slow one has already been tested above.
        EXPECT_TRUE(t.r.win.has("measure off") || c.atOnce) << c.tenths;
    }
}

TEST(AutoChecks, PlantRefusalSwitchesOffAnIdleFilamentAtOnce) {
    CheckRig t;
    t.r.app->PlcFlag = 1;
    t.r.app->WaitTime = 7;
    // A delay that must not hold back the switch-off: the refusal acts in the first check.
    t.r.app->Sensor[1].MesDelayTime = 5;
    t.r.s().FilState = 1;
    t.host.allowed = false;
    // The pressure is ignored.
    EXPECT_EQ(t.check(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_TRUE(t.r.win.has("filament off"));
    EXPECT_FALSE(t.r.win.has("measure off"));
    // A permitted start takes the plant's delay as the sensor's.
    t.host.allowed = true;
    // The plant's 7 replaces the sensor's 5 during this check, which therefore only arms the
    // start.
    t.check(0.0f);
    EXPECT_EQ(t.r.app->Sensor[1].MesDelayTime, 7);
    EXPECT_FALSE(t.started());
}

// The plant allows the measurement while a start of the sensor is already
// under way (the SEM settling before it, or its "ST" being tried): no second
// start is asked for, and the start is not left armed for later.
TEST(AutoChecks, PlantStartIsNotAskedForAgainWhileOneIsUnderWay) {
    struct Case { const char* name; int startRequest, documentMeasuring; };
    for (const Case c : {Case{"SEM settling", 1, 0}, Case{"ST tried", 1, 1}}) {
        CheckRig t;
        t.r.app->PlcFlag = 1;
        // Without a delay, a wrongly repeated start would show up in this single check.
        t.r.app->WaitTime = 0;
        t.r.s().FilState = 1;
        t.r.doc->StartRequestFlag = c.startRequest;
        // Written directly and not through measuring(), so the document says measuring while the
        // link does not, as when "ST" is being tried.
        t.r.doc->MeasuringFlag = c.documentMeasuring;
        EXPECT_EQ(t.check(0.0f), 0) << c.name;
        EXPECT_FALSE(t.started()) << c.name;
        EXPECT_FALSE(t.stopped()) << c.name;
        EXPECT_EQ(t.r.s().AutoStartCountdown, 0) << c.name;
    }
}

struct SwitchCase {
    const char* name;
    bool measurementIn, filamentIn, measuring, filBox;
    int result;
    const char* actions;   // in order, separated by ','
};

class SwitchRegime : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchRegime, TruthTable) {
    const SwitchCase& c = GetParam();
    CheckRig t;
    // Polarity 1 passes the inputs through, so the table's columns are what the checks read.
    t.r.app->SignalMes = 1;
    t.r.app->SignalFilRf = 1;
    t.host.inputs[kMeasurementInputBit] = c.measurementIn;
    t.host.inputs[kFilamentInputBit] = c.filamentIn;
    t.r.measuring(c.measuring);
    t.r.s().FilState = c.filBox;
    // The switch check is called directly here, without check() to clear the log.
    t.r.win.log.clear();
    EXPECT_EQ(t.checks.CheckAutoStartBySwitch(), c.result);
    std::string got;
    for (const auto& l : t.r.win.log) got += (got.empty() ? "" : ",") + l;
    EXPECT_EQ(got, c.actions);
    // The automatic stop flag goes with a stopped measurement; switching off only the filament
    // leaves it 0.
    EXPECT_EQ(acq::State(*t.r.doc).autoStopFlag, t.r.win.has("measure off") ? 1 : 0);
}

// A start needs both inputs, whatever the FIL box shows. While the measurement input is on, losing
// the filament input does not stop a running measurement. Once the measurement input is off, the
// measurement stops first and the filament then follows its own input: kept or switched on if
// wanted, switched off if not.
INSTANTIATE_TEST_SUITE_P(
    Table, SwitchRegime,
    ::testing::Values(
        // measurement in, filament in, measuring, FIL box
        SwitchCase{"start_with_filament", true, true, false, false, 1, "filament on,measure on"},
        SwitchCase{"start_filament_already_on", true, true, false, true, 1, "measure on"},
        SwitchCase{"start_without_filament_input_waits", true, false, false, false, 0, ""},
        SwitchCase{"start_box_on_filament_input_off_waits", true, false, false, true, 0, ""},
        SwitchCase{"measuring_inputs_on_keeps", true, true, true, true, 0, ""},
        SwitchCase{"measuring_filament_input_off_keeps", true, false, true, true, 0, ""},
        SwitchCase{"off_filament_wanted_stops_keeps_filament", false, true, true, true, 0, "measure off"},
        SwitchCase{"off_filament_wanted_switches_it_on", false, true, false, false, 0, "filament on"},
        SwitchCase{"off_nothing_wanted_stops_and_filament_off", false, false, true, true, 0,
                   "measure off,filament off"},
        SwitchCase{"off_idle_filament_off", false, false, false, true, 0, "filament off"},
        SwitchCase{"off_all_off_already", false, false, false, false, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoChecks, SwitchInputsFollowTheirPolarity) {
    CheckRig t;
    // Polarity 0 inverts: both inputs read "on" while the lines are low.
    t.r.app->SignalMes = 0;
    t.r.app->SignalFilRf = 0;
    // Both lines are low and polarity 0 reads each as !false, so the start condition holds.
    EXPECT_EQ(t.checks.CheckAutoStartBySwitch(), 1);
    EXPECT_TRUE(t.r.win.has("measure on"));
}

}  // namespace
