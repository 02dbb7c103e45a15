// A connected sensor's window going back to Local operation in the program,
// against the simulated control unit, with the PLC link on the recording
// library: the sensor's PLC output words zeroed, the gas-peak alarm words
// rewritten from the cleared state, the partial-pressure alarms switched
// off (relay, lamp, log line with the mode-change reason), and the Ver.2
// board's outputs of sensor 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

#include "acquisition/alarm_state.h"
#include "program/corvane_program.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/alarm_log_writer.h"
#include "plant/analog_out.h"
#include "platform/ui/prompts.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/local_remote_frame.h"
#include "tests/plant/fake_kavlet.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;
using sensorwindow::Lamp;

namespace {

// Sensor 1's words on the PLC.
constexpr int kSpAlarm = 1000, kBase = 2000, kGasAlarm = 3000, kModeWord = 3100, kRecipeUnit = 3101;
constexpr int kModeChangeReason = 2;

struct ClearLine {
    int kind, reason;
    bool scan;
};

class ModeChangeProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        fakeplc::reset();
        ASSERT_NO_FATAL_FAILURE(startProgram("modechange"));
        app.AutoMesFlag = 1;
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        // No total-pressure input: a change of operation sends nothing to the unit.
        app.SensorTypes[0].totalPressureInput = 0;
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{28, 1}});
        app.Sensor[1].Type = 0;
        app.Sensor[1].Check = 1;
        app.Sensor[1].TypeGM = 2;
        loopbackAddresses();
        services->SetAlarmLog(&log);
    }
    // Sensor 1 connected with the recipe of `recipe`; with automatic
    // measurement on it comes up in Remote operation.
    void connect(int recipe) {
        app.Sensor[1].RecipeNo[0] = recipe;
        for (int tries = 0; tries < 3 && !window(); ++tries) {
            if (services->Link().NetworkOpen())
                services->Link().CloseSensorNetwork();
            sim.stop();
            ASSERT_TRUE(startSim(1, 5));
            services->ConnectSensor(1);
        }
        ASSERT_NE(window(), nullptr);
    }
    // The PLC link open on the recording library, writing words directly
    // (the CC-Link layout), every word of sensor 1 set to show it was not
    // written yet.
    void openPlc() {
        plant::PlcAddressMap map;
        map.Sensor[0].SPAlarmAddress = kSpAlarm;
        map.Sensor[0].BaseAddress = kBase;
        map.Sensor[0].GasAlarmAddress = kGasAlarm;
        map.Sensor[0].ModeAddress = kModeWord;
        map.Sensor[0].RcpUnitAddress = kRecipeUnit;
        services->Plc().SetAddressMap(map);
        app.CCLinkFlg = 1;
        app.ScanModePLCEnableFlag = 1;
        app.ScanModeAlarmPLCEnableFlag = 1;
        app.ScanModePLC_ChannelMax = 100;
        services->Plc().OpenWithoutThreads(fakeplc::entries());
        app.PlcWorkerStarted = 1;   // the connect must not start the worker over this map
        for (int a : {kSpAlarm, kBase, kBase + 1, kGasAlarm, kGasAlarm + 1, kModeWord, kRecipeUnit})
            fakeplc::setWord(a, 0x55);
    }
    // How often the unit received `command` since the last clearReceived.
    long sent(const std::string& command) { return countCommand(1, command); }

    struct RecordingLog final : plant::AlarmLogWriter {
        void WriteAlarmEvent(CVarnixMVXDoc&, int row, int level, bool, float, int) override {
            if (row < 0) clears.push_back({row, level, false});
        }
        void WriteScanAlarmEvent(CVarnixMVXDoc&, int mass, int level, bool) override {
            if (mass < 0) clears.push_back({mass, level, true});
        }
        void WriteGasAlarmEvent(CVarnixMVXDoc&, bool, const std::string&) override {}
        void WriteCalcAlarmEvent(CVarnixMVXDoc&, bool, const std::string&) override {}
        std::vector<ClearLine> clears;
    };

    RecordingLog log;
};

// The window's mode-change calls reach the program's plant.
TEST_F(ModeChangeProgram, TheProgramInstallsTheWindowsPlantCalls) {
    ASSERT_NO_FATAL_FAILURE(connect(60));
    const sensorwindow::FrameModeHost::Plant& p = window()->ModeHost().plant;
    EXPECT_TRUE(p.clearOutputs);
    EXPECT_TRUE(p.writeGasAlarmWords);
    EXPECT_TRUE(p.writeCalcAlarmWords);
    EXPECT_TRUE(p.clearModeChangeAlarms);
    EXPECT_TRUE(p.resetVer2Outputs);
}

// Scan: every output word of the sensor zero (the mode word only goes with
// the full clear), the gas-peak words written from the zeroed state, the
// held error switched off on the unit and the lamp, one clear line with the
// mode-change reason.
TEST_F(ModeChangeProgram, ScanSensorBackToLocal) {
    ASSERT_NO_FATAL_FAILURE(connect(60));
    CVarnixMVXDoc& d = window()->Document();
    ASSERT_EQ(d.RemoteModeFlag, 1);
    openPlc();
    acq::AlarmStates& st = acq::Alarms(d);
    st.Scan.errorOutput() = 1;
    st.GasPeak.state[0] = 1;
    window()->SetLamp(Lamp::PpError, 1);
    log.clears.clear();
    sim.clearReceived();

    window()->Modes().OnLocalMode();
    // The sensor's words go to rest after their wait, on the window's timers.
    EXPECT_TRUE(waitFor([] { return fakeplc::word(kModeWord) == 0; }));

    EXPECT_EQ(d.RemoteModeFlag, 0);
    for (int a : {kSpAlarm, kBase, kBase + 1, kModeWord, kRecipeUnit})
        EXPECT_EQ(fakeplc::word(a), 0) << a;
    EXPECT_EQ(fakeplc::word(kGasAlarm), 0);
    EXPECT_EQ(fakeplc::word(kGasAlarm + 1), 0);
    EXPECT_EQ(st.GasPeak.state[0], 0);
    EXPECT_EQ(st.Scan.errorOutput(), 0);
    EXPECT_EQ(sent("E0"), 1);
    EXPECT_EQ(sent("W0"), 0);
    EXPECT_EQ(window()->LampState(Lamp::PpError), 0);
    ASSERT_EQ(log.clears.size(), 1u);
    EXPECT_TRUE(log.clears[0].scan);
    EXPECT_EQ(log.clears[0].kind, -3);
    EXPECT_EQ(log.clears[0].reason, kModeChangeReason);
}

// Trend: the Trend tables are cleared, with the same reason; the gas-peak
// states are Scan's and stay as they were, while their words go to rest
// with every other output of the sensor.
TEST_F(ModeChangeProgram, TrendSensorBackToLocal) {
    ASSERT_NO_FATAL_FAILURE(connect(62));
    CVarnixMVXDoc& d = window()->Document();
    ASSERT_EQ(d.RemoteModeFlag, 1);
    openPlc();
    acq::AlarmStates& st = acq::Alarms(d);
    st.Sets[acq::SingleSet].errorOutput() = 1;
    st.GasPeak.state[0] = 1;
    log.clears.clear();
    sim.clearReceived();

    window()->Modes().OnLocalMode();
    EXPECT_TRUE(waitFor([] { return fakeplc::word(kModeWord) == 0; }));

    EXPECT_EQ(d.RemoteModeFlag, 0);
    for (int a : {kSpAlarm, kBase, kModeWord, kRecipeUnit})
        EXPECT_EQ(fakeplc::word(a), 0) << a;
    EXPECT_EQ(fakeplc::word(kGasAlarm), 0);
    EXPECT_EQ(st.GasPeak.state[0], 1);
    EXPECT_EQ(st.Sets[acq::SingleSet].errorOutput(), 0);
    EXPECT_EQ(sent("E0"), 1);
    EXPECT_EQ(sent("W0"), 0);
    ASSERT_EQ(log.clears.size(), 1u);
    EXPECT_FALSE(log.clears[0].scan);
    EXPECT_EQ(log.clears[0].kind, -3);
    EXPECT_EQ(log.clears[0].reason, kModeChangeReason);
}

// Without the PLC link the alarms are still switched off with the reason;
// no word is written.
TEST_F(ModeChangeProgram, WithoutThePlcLinkOnlyTheAlarmsClear) {
    ASSERT_NO_FATAL_FAILURE(connect(62));
    CVarnixMVXDoc& d = window()->Document();
    acq::Alarms(d).Sets[acq::SingleSet].warningOutput() = 1;
    log.clears.clear();
    sim.clearReceived();
    window()->Modes().OnLocalMode();
    EXPECT_EQ(fakeplc::countOf("KavletPutData"), 0);
    EXPECT_EQ(sent("W0"), 1);
    EXPECT_EQ(sent("E0"), 0);
    ASSERT_EQ(log.clears.size(), 1u);
    EXPECT_EQ(log.clears[0].reason, kModeChangeReason);
}

// Sensor 1's Ver.2 board: both digital outputs off and the status level 3
// (3 V on board channel 4).
TEST_F(ModeChangeProgram, Ver2BoardLeavesTheMeasuringState) {
    app.AnaOut2Flag = 1;
    std::snprintf(app.DeviceName, sizeof app.DeviceName, "AIOM%d", int(::getpid() % 100000));
    app.SignalStatic = 1;
    app.SignalError = 1;
    const std::string folder = plant::FolderAioLibrary::DefaultFolder(app.DeviceName);
    std::filesystem::create_directories(folder);   // the board is present
    ASSERT_TRUE(services->OpenAnalogOut2());
    app.AnalogOut2Ready = 1;
    ASSERT_NO_FATAL_FAILURE(connect(62));
    // The board as a measurement leaves it.
    services->Boards().WriteDigitalOutputs(1, 1);
    services->Boards().Ver2().OutputStatusLevel(4, 4);
    ASSERT_EQ(plant::FolderAioLibrary::ReadDigitalOutputs(folder), (std::array<int, 2>{1, 1}));

    window()->ModeHost().ResetVer2Outputs();

    EXPECT_EQ(plant::FolderAioLibrary::ReadDigitalOutputs(folder), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(plant::FolderAioLibrary::ReadOutputs(folder)[4], plant::VoltsToCode(3.0f, plant::kModelDa16));
    std::filesystem::remove_all(folder);
}

}  // namespace
