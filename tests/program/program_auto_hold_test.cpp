// Automatic Remote operation under the plant's regime after a failure, in
// the program on the shipped folder against the simulated unit and the
// simulated PLC: a lost link or a filament fault holds the automatic
// sequence (the unit is not asked again while the link is down, nor switched
// on by itself once it answers again) until the operator chooses Local;
// Remote then starts it, and the plant's calibration runs the sensor's
// Calibration recipe. An automatic
// start whose "ST" fails leaves no filament wait behind for the next start,
// and is the only start asked for while its "ST" is tried.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/alarm_log.h"
#include "plant/plc_interface.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/error_report.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/window_commands.h"
#include "tests/program/plc_image_program.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

// The shipped TVL100M (type 0) demo recipes.
constexpr int kShippedTrend = 62, kShippedCalibration = 64;
// Sensor 1's plant words.
constexpr int kPressure = 100, kValve = 101, kCalibStart = 103, kStatus = 110, kCalibStatus = 113;
constexpr int kCalibFailedBit = 1 << 10;

class AutoHoldProgram : public testsupport::PlcImageProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("autohold"));
        program->createLogs();
        ASSERT_NE(services->AlarmLog(), nullptr);
    }
    // The PLC link on sensor 1's words, automatic measurement on, the chamber
    // ready, the sensor connected on the shipped Trend recipe in Remote
    // operation. With `measure` the plant's start is waited for.
    void underThePlant(bool measure) {
        plant::PlcAddressMap map;
        plant::PlcSensorAddresses& a = map.Sensor[0];
        a.PressAddress = kPressure;
        a.ValbeAddress = kValve;
        a.DorskAlarmAddress = kStatus;
        a.CalibStartAddress = kCalibStart;
        a.CalibStatusAddress = kCalibStatus;
        app.Sensor[1].RecipeNo[recipes::ModeCalibration] = kShippedCalibration;   // the sensor's own
        ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, measure));
    }
    // The Mode bar's button, as the idle update leaves it.
    bool clickMode(int id) {
        program->Frame()->UpdateCommandUI();
        plat::ui::ToolBar* bar = window(1)->FindToolBar(sensorwindow::IDR_MODE_BAR);
        const bool clicked = bar && bar->Click(id);
        uitest::processEvents();
        return clicked;
    }
    int boxesCaptioned(const std::string& caption) {
        int k = 0;
        for (const auto& b : boxes())
            k += b.caption == caption;
        return k;
    }
    // Every command to the unit gets no reply, until the faults are cleared.
    void dropTheLink() {
        sensorsim::FaultRule silent;
        silent.sensor = 1;
        silent.command = "";
        silent.kind = sensorsim::FaultKind::NoReply;
        silent.times = -1;
        sim.addFault(silent);
    }
    bool never() { return false; }
};

// The failure that holds the sequence: the link lost (every command
// unanswered, then answered again), or a filament fault while measuring
// (the Error Report window, closed by the operator, the unit sound again).
enum class Failure { LostLink, FilamentFault };

class AutoHoldAfter : public AutoHoldProgram, public ::testing::WithParamInterface<Failure> {};

// After the failure the automatic sequence is held: the unit gets no "F1"
// and no "ST" for a minute, though the plant allows the measurement all the
// while; while the link is down the unit is not asked again. Local then
// Remote starts it, and the plant's calibration runs the Calibration recipe.
TEST_P(AutoHoldAfter, TheSequenceStaysHeldUntilLocal) {
    ASSERT_NO_FATAL_FAILURE(underThePlant(true));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    prompts.ClearRecords();
    if (GetParam() == Failure::LostLink) {
        dropTheLink();
        ASSERT_TRUE(runUntil([&] { return boxesCaptioned("Communication error Sensor 1") >= 1; }, 60));
        ASSERT_TRUE(stopped());
        EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 1);
        // The link down: nothing more is sent, no second box.
        sim.clearReceived();
        runUntil([&] { return never(); }, 30);
        EXPECT_TRUE(sim.commands(1).empty()) << ::testing::PrintToString(sim.commands(1));
        EXPECT_EQ(boxesCaptioned("Communication error Sensor 1"), 1);
        sim.clearFaults();
    } else {
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x10; });
        ASSERT_TRUE(runUntil([&] { return w->ErrorReportWindow() != nullptr; }, 30));
        ASSERT_TRUE(stopped());
        EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 1);
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0; });
        auto* report = qobject_cast<sensorwindow::CDlgEsError*>(w->ErrorReportWindow());
        ASSERT_NE(report, nullptr);
        report->OnOK();
        ASSERT_TRUE(runUntil([&] { return w->ErrorReportWindow() == nullptr; }, 5));
    }
    sim.clearReceived();

    // The unit answers again: the sequence stays held.
    runUntil([&] { return never(); }, 60);
    EXPECT_EQ(countCommand(1, "F1"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "ST"), 0);
    EXPECT_FALSE(measuring());
    EXPECT_EQ(d.RemoteModeFlag, 1) << "the window stays in Remote";

    // Local, then Remote: the plant starts it again.
    ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 0);
    EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 0);
    ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 1);
    ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, app.WaitTime + 10))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "ST"), 1);

    // The plant's calibration: the Calibration recipe runs.
    set("set D103=1");
    ASSERT_TRUE(runUntil([&] { return d.MeasurementMode == recipes::ModeCalibration && measuring(); }, 60))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(KavletGetData('D', kCalibStatus), 1);
    EXPECT_EQ(services->AlarmLog()->StatusBits(1) & kCalibFailedBit, 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, AutoHoldAfter, ::testing::Values(Failure::LostLink, Failure::FilamentFault),
                         [](const ::testing::TestParamInfo<Failure>& i) {
                             return i.param == Failure::LostLink ? "LostLink" : "FilamentFault";
                         });

// An automatic start whose "ST" gets no reply: the start is aborted and the
// sequence held. After Local the operator's own start is applied as soon as
// the unit acknowledges it, not after the automatic start's filament wait.
TEST_F(AutoHoldProgram, AFailedAutomaticStartLeavesNoStartWaitBehind) {
    sensorsim::FaultRule silentStart;
    silentStart.sensor = 1;
    silentStart.command = "ST";
    silentStart.kind = sensorsim::FaultKind::NoReply;
    silentStart.times = -1;
    sim.addFault(silentStart);
    ASSERT_NO_FATAL_FAILURE(underThePlant(false));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "ST") > 0 && boxesCaptioned("Communication error") >= 1; },
                         60))
        << ::testing::PrintToString(sim.commands(1));
    // Every start still in flight has had its answer.
    services->Link().WaitForCommandThreads();
    runUntil([&] { return never(); }, 1);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 1);
    sim.clearFaults();

    ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 0);
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    ASSERT_TRUE(w->FilChecked());
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(runUntil([&] { return app.Link[1].Measuring.load() != 0; }, 10));
    // The acknowledgement is applied within the step that saw it.
    EXPECT_TRUE(runUntil([&] { return d.WindowRunFlag != 0; }, 1)) << "applied late";
    EXPECT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, 10));
}

// An automatic start whose "ST" gets no reply: while the link tries it the
// stop watch asks for no second start, so one failure gives one series of
// "ST" attempts and one box, and the held sequence sends none afterwards.
TEST_F(AutoHoldProgram, AFailingStartIsOneSeriesOfAttemptsAndOneBox) {
    sensorsim::FaultRule silentStart;
    silentStart.sensor = 1;
    silentStart.command = "ST";
    silentStart.kind = sensorsim::FaultKind::NoReply;
    silentStart.times = -1;
    sim.addFault(silentStart);
    ASSERT_NO_FATAL_FAILURE(underThePlant(false));
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_TRUE(runUntil([&] { return boxesCaptioned("Communication error") >= 1; }, 60))
        << ::testing::PrintToString(sim.commands(1));
    const long series = countCommand(1, "ST");
    ASSERT_GE(series, 1);
    services->Link().WaitForCommandThreads();
    runUntil([&] { return never(); }, 30);
    services->Link().WaitForCommandThreads();
    runUntil([&] { return never(); }, 1);
    EXPECT_EQ(countCommand(1, "ST"), series) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(boxesCaptioned("Communication error"), 1);
    for (const auto& b : boxes())
        if (b.caption != "Communication error")
            ADD_FAILURE() << b.caption << ": " << b.text;
    EXPECT_TRUE(stopped());
    EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 1);
}

}  // namespace
