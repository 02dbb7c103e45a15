// Automatic operation of connected sensors' windows against the simulated
// units: a Trend sensor that connects with automatic measurement on enters
// Remote operation and reads its gauge about once a second; a sensor whose
// filament is on reads its filament hours at once, keeps them in the
// application and the profile, and serves the plant's reset ("FR1", then
// "LF1" answering 0).
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "program/corvane_program.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_automation.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"
#include "tools/sensorsim/sim_sensor.h"

using sensorwindow::CChildFrame;

namespace {

class AutomaticOperation : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("sensorauto"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeTrendRecipe(app.Recipe(60), 0, {{2, 1}, {18, 1}, {28, 1}});
        connecttest::MakeTrendRecipe(app.Recipe(61), 0, {}, recipes::ModeAnalog);
        app.Recipe(61).analogFirstMass = 1;
        app.Recipe(61).analogLastMass = 50;
        for (int n = 1; n <= 2; ++n) {
            useSensor(n, 0, n == 1 ? 60 : 61);
            app.Sensor[n].Ana1Type = 0;
        }
        loopbackAddresses();
        ASSERT_TRUE(startSim(2, 5));
    }
};

TEST_F(AutomaticOperation, RemoteTrendSensorReadsItsGaugeAboutOnceASecond) {
    app.AutoMesFlag = 1;
    // The unit's gauge stays above the start threshold.
    app.Sensor[1].RemotePress = 1e-9;
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Document().RemoteModeFlag, 1);
    ASSERT_TRUE(waitFor([&] { return countCommand(1, "AN") >= 1; }));
    const long first = countCommand(1, "AN");
    waitFor([] { return false; }, 4000);
    const long read = countCommand(1, "AN") - first;
    EXPECT_GE(read, 3);
    EXPECT_LE(read, 5);
    EXPECT_EQ(countCommand(1, "DD"), 0);   // nothing started it
    EXPECT_EQ(app.Link[1].Measuring.load(), 0);
    if (const char* shots = std::getenv("CORVANE_SCREENSHOTS")) {
        program->Frame()->resize(1400, 640);   // wide enough for every bar
        if (w->SubWindow())
            w->SubWindow()->showMaximized();
        waitFor([] { return false; }, 500);
        EXPECT_TRUE(uitest::grabToPng(program->Frame(), std::string(shots) + "/sensor-window-remote.png"));
    }
    // Local operation ends the readings.
    w->Document().RemoteModeFlag = 0;
    waitFor([] { return false; }, 1200);
    const long after = countCommand(1, "AN");
    waitFor([] { return false; }, 2000);
    EXPECT_EQ(countCommand(1, "AN"), after);
}

// A calibration request of the plant without a Calibration recipe: the
// window's main-message window says so, once, and the gauge is no longer
// read (the plant decides).
TEST_F(AutomaticOperation, CalibrationWithoutRecipeShowsItsMessageOnce) {
    app.AutoMesFlag = 1;
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->Automation(), nullptr);
    EXPECT_TRUE(w->Automation()->plant.writeCalibStatus);
    EXPECT_TRUE(w->Automation()->plant.isMeasurementAllowed);
    ASSERT_TRUE(waitFor([&] { return countCommand(1, "AN") >= 1; }));
    // The plant keeps asking for the calibration.
    w->Automation()->plant.readCalibStart = [](int) { return 1; };
    app.PlcFlag = 1;
    app.Sensor[1].RecipeNo[sensorwindow::kCalibration] = -1;
    sensorwindow::Automation(w->Document()).CalibrationState = 2;
    ASSERT_TRUE(waitFor([&] { return w->Automation()->MainMessage() != nullptr; }));
    EXPECT_EQ(w->Automation()->MainMessage()->MessageText(), "Calibration recipe is nothing.");
    EXPECT_EQ(sensorwindow::Automation(w->Document()).CalibrationState, 3);
    const long reads = countCommand(1, "AN");
    waitFor([] { return false; }, 2500);
    EXPECT_LE(countCommand(1, "AN"), reads + 1);   // at most one reading was still under way
    EXPECT_EQ(sensorwindow::Automation(w->Document()).CalibrationState, 3);
}

// The unit's "AN" answers the volts of its analog input 1: below the start
// threshold of the "TRD250" gauge the window's start is armed; the unit's
// event steps the input above both thresholds and the next reading disarms
// it. No data reply, no start (the delay is long).
TEST_F(AutomaticOperation, GaugeReadingsArmTheStartAndTheUnitsStepDisarmsIt) {
    app.AutoMesFlag = 1;
    app.Sensor[1].GaugeKind = 2;
    app.Sensor[1].RemotePressVK4 = 1.0;
    app.Sensor[1].RemotePressVK4End = 1.6;
    app.Sensor[1].MesDelayTime = 30;
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().analogInput1 = 3.50; });   // 0.316 Pa
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Automation()->Sequence().Checks(), &w->Automation()->Checks());
    sensorwindow::SequenceState& s = sensorwindow::Sequence(w->Document());
    ASSERT_TRUE(waitFor([&] { return s.AutoStartCountdown == 1; }));
    const long readsBefore = countCommand(1, "AN");
    sim.withSensor(1, [](sensorsim::SimSensor& u) {
        sensorsim::SimEvent e;
        e.action = sensorsim::SimEvent::Action::Analog1;
        e.volts = 4.50;   // 3.16 Pa
        e.afterReplies = 0;
        u.state().events.push_back(e);
    });
    ASSERT_TRUE(waitFor([&] { return s.AutoStartCountdown == 0; }));
    // Each reading let the next one go out.
    EXPECT_TRUE(waitFor([&] { return countCommand(1, "AN") >= readsBefore + 2; }));
    EXPECT_EQ(countCommand(1, "ST"), 0);
    EXPECT_EQ(countCommand(1, "F1"), 0);
    EXPECT_EQ(app.Link[1].Measuring.load(), 0);
}

// The view starts the chamber status line's timer; the window draws it
// every second for as long as it lives.
TEST_F(AutomaticOperation, ChamberStatusLineIsDrawnEverySecond) {
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    int draws = 0;
    w->Automation()->drawChamberStatus = [&] { ++draws; };
    w->StartChamberStatusTimer();
    waitFor([] { return false; }, 3500);
    EXPECT_GE(draws, 2);
    EXPECT_LE(draws, 4);
    // Without a drawer of its own the window has the view draw its line
    // (the ticks go on without harm).
    w->Automation()->drawChamberStatus = nullptr;
    app.PlcFlag = 1;
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(window(1), w);
    app.PlcFlag = 0;
}

TEST_F(AutomaticOperation, WithoutAutomaticMeasurementNoGaugeIsRead) {
    services->ConnectSensor(1);
    ASSERT_NE(window(1), nullptr);
    EXPECT_EQ(window(1)->Document().RemoteModeFlag, 0);
    waitFor([] { return false; }, 2500);
    EXPECT_EQ(countCommand(1, "AN"), 0);
}

TEST_F(AutomaticOperation, FilamentHoursAreReadKeptAndResetByThePlant) {
    sim.withSensor(2, [](sensorsim::SimSensor& s) {
        s.state().filamentHours = 321;
        s.state().filament2Hours = 45;
    });
    services->ConnectSensor(2);
    CChildFrame* w = window(2);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(switchOn(w));
    w->Sequencer().SwitchMeasurement(true);
    ASSERT_TRUE(waitFor([&] { return app.Link[2].Fil1OnHours.load() == 321; }));
    EXPECT_EQ(countCommand(2, "LF2"), 0);
    ASSERT_NE(app.Profile, nullptr);
    EXPECT_EQ(app.Profile->getInt("Sensor2", "Filament1ONIntegralTime", -1), 321);
    // Read once, not every second.
    waitFor([] { return false; }, 2500);
    EXPECT_EQ(countCommand(2, "LF1"), 1);
    // The plant asks for a reset of filament 1.
    app.Link[2].Fil1ResetRequest = 1;
    ASSERT_TRUE(waitFor([&] { return app.Link[2].Fil1ResetDone.load() == 1; }));
    EXPECT_EQ(app.Link[2].Fil1OnHours.load(), 0);
    EXPECT_EQ(app.Profile->getInt("Sensor2", "Filament1ONIntegralTime", -1), 0);
    const auto c = sim.commands(2);
    const auto fr = std::find(c.begin(), c.end(), "FR1");
    ASSERT_NE(fr, c.end());
    EXPECT_NE(std::find(fr, c.end(), "LF1"), c.end());
    waitFor([] { return false; }, 2000);
    EXPECT_EQ(countCommand(2, "FR1"), 1);   // the request stayed 1
    // Filament 2's counter is its own.
    sim.withSensor(2, [](sensorsim::SimSensor& s) { EXPECT_EQ(s.state().filament2Hours, 45); });
}

}  // namespace
