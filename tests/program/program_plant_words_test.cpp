// A Remote window of the program on the shipped program folder under the
// plant's regime, its words on the shared PLC image set by the simulated PLC,
// against the simulated control unit: the plant's pressure and valve words
// start the shipped Trend recipe; its degas word stops it, finishing its
// files, and hands the sensor to the degas sequence; the unit's T.P. setpoint report lights the
// lamp and the status bit, and the stop puts both out. Its calibration word
// takes an FC sensor through the shipped Calibration recipe on the SEM and
// back to the Faraday cup, with nobody asked. The pressure word is the
// plant pressure of a Remote Scan's records, of its partial pressures
// against the host's pressure and of its host-pressure gate. Two sensors
// switched from Local to Remote together: both mode words follow their
// Remote measurements. The close box of a window whose Trend the plant
// started finishes every split file with its trailer. An interlock pause
// ends with the interlock bit off; a unit that refuses its filament holds
// the automatic start.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/data_file_format.h"
#include "document/mvx_data.h"
#include "document/split_files.h"
#include "document/varnix_doc.h"
#include "mainframe/control_panel.h"
#include "mainframe/main_frame.h"
#include "plant/plc_interface.h"
#include "platform/core/archive.h"
#include "platform/core/clock.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"
#include "recipes/alarm_sets.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/mode_dialog.h"
#include "tests/program/plc_image_program.h"
#include "tests/support/program_fixture.h"
#include "tests/support/trailer_check.h"
#include "tests/support/ui_test_util.h"
#include "tools/plcsim/plc_sim.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;
using sensorwindow::Lamp;

namespace {

// The shipped TVL100M (type 0) demo recipes.
constexpr int kShippedScan = 60, kShippedTrend = 62, kShippedCalibration = 64, kShippedDegas = 65;
constexpr int kScanMode = 1, kTrendMode = 2, kCalibrationMode = 4, kDegasMode = 5;
// Sensor 1's words.
constexpr int kPressure = 100, kValve = 101, kDegasWord = 102, kCalibStart = 105, kCalibStatus = 106, kStatus = 110,
              kModeWord = 111, kDegasComplete = 112;
constexpr int kCommErrorBit = 1 << 0, kTpInterlockBit = 1 << 4, kTpSetpointBit = 1 << 6;
constexpr int kTrendWord = 1;   // the mode word of a Remote Trend

class PlantWords : public testsupport::PlcImageProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("plant-words"));
        plant::PlcAddressMap map;
        plant::PlcSensorAddresses& a = map.Sensor[0];
        a.PressAddress = kPressure;
        a.ValbeAddress = kValve;
        a.DegasAddress = kDegasWord;
        a.CalibStartAddress = kCalibStart;
        a.CalibStatusAddress = kCalibStatus;
        a.DorskAlarmAddress = kStatus;
        a.ModeAddress = kModeWord;
        a.DegasCompAddress = kDegasComplete;
        editMap(map);
        openLink(map);
        app.PlcFlag = 1;
        app.AutoMesFlag = 1;
        // The chamber not ready yet: 5.00 Pa, valve closed.
        set("set D100=500,0,0");
        useSensor(1, 0, firstRecipe());
        editRecipes();
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
        ASSERT_NO_FATAL_FAILURE(switchToRemote());
    }
    // The recipe the sensor connects with, and what the operator changed in
    // the shipped recipes before.
    virtual int firstRecipe() { return kShippedTrend; }
    virtual void editRecipes() {}
    // What the plant's address file adds to the words above.
    virtual void editMap(plant::PlcAddressMap&) {}

    // The relay changes the unit logged.
    std::vector<std::string> relays() {
        std::vector<std::string> v;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().relayLog; });
        return v;
    }
    bool unitOnFaradayCup() {
        bool fc = false;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { fc = s.state().faradayCup; });
        return fc;
    }

    // The plant lets the sensor measure (1.00 Pa, valve open): the window's
    // automatic sequence starts the Trend, which records.
    void plantStartsTheTrend() {
        set("set D100=100,1");
        CVarnixMVXDoc& d = window(1)->Document();
        ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 2; }, 40))
            << "measuring " << app.Link[1].Measuring.load() << ", " << d.RecordCount << " records";
    }
};

TEST_F(PlantWords, DegasWordStopsTheTrendAndStartsTheDegasSequence) {
    app.Sensor[1].RecipeNo[kDegasMode] = kShippedDegas;   // the sensor's degas recipe
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    CVarnixMVXDoc& d = window(1)->Document();
    const auto& split = d.Extension<doc::SplitState>();
    ASSERT_EQ(split.LotDateFilesOpen, 1) << "a measurement started by the plant is split";
    std::vector<std::string> files;
    for (const auto& f : split.Files)
        if (f.isOpen())
            files.push_back(f.Path);
    ASSERT_FALSE(files.empty());
    sim.clearReceived();

    set("set D102=1");
    ASSERT_TRUE(runUntil([&] { return stopped() && split.LotDateFilesOpen == 0; }, 20))
        << "the degas word stops the Trend: " << ::testing::PrintToString(sim.commands(1)) << ", automatic degas "
        << sensorwindow::Automation(d).DegasState;
    EXPECT_EQ(countCommand(1, "SP"), 1);
    EXPECT_EQ(split.LotDateFilesOpen, 0);
    for (const std::string& path : files) {
        CVarnixMVXDoc stored;
        EXPECT_TRUE(stored.OnOpenDocument(path)) << path;
    }
    // The sequence switches to the degas recipe and puts the unit into degas mode.
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "DM1") >= 1; }, 20)) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(d.MeasurementMode, kDegasMode);
    EXPECT_EQ(countCommand(1, "DM1"), 1);
    EXPECT_EQ(countCommand(1, "SP"), 1);
}

// The sensor window of a Trend the plant started is closed by its close box
// while it measures into its lot, date, substrate and hour files: each of
// them is finished as at a measurement end and reads to its trailer.
TEST_F(PlantWords, CloseBoxFinishesEverySplitFileWithItsTrailer) {
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    CVarnixMVXDoc& d = window(1)->Document();
    const auto& split = d.Extension<doc::SplitState>();
    ASSERT_EQ(split.LotDateFilesOpen, 1);
    std::vector<std::string> files;
    for (const auto& f : split.Files)
        if (f.isOpen())
            files.push_back(f.Path);
    // Lot (or date) and run files at least, the substrate and hour files too.
    ASSERT_GE(files.size(), 4u) << ::testing::PrintToString(files);
    ASSERT_TRUE(runUntil([&] { return d.RecordCount >= 4; }, 20));
    sim.clearReceived();

    // "Save the measurement data?" when it comes: No, the split files hold them.
    prompts.PushAnswer(plat::ui::IDNO);
    window(1)->SubWindow()->close();
    ASSERT_TRUE(runUntil(
        [&] {
            uitest::flushDeletes();
            return window(1) == nullptr;
        },
        30));
    EXPECT_EQ(countCommand(1, "SP"), 1);
    for (const std::string& path : files)
        EXPECT_EQ(testsupport::trailerFault(path), "");
}

// The operator measures on the Faraday cup (Control Panel, idle); the plant
// asks for a calibration during the Trend: the window switches to the
// sensor's Calibration recipe, which moves the sensor to the SEM without
// asking anybody, and once the plant takes its word back the window returns
// the sensor to the Faraday cup and to the Trend.
TEST_F(PlantWords, PlantCalibrationOfAnFcSensorAsksNobodyAndReturnsToTheFaradayCup) {
    app.Sensor[1].RecipeNo[kCalibrationMode] = kShippedCalibration;   // the sensor's calibration recipe
    CVarnixMVXDoc& d = window(1)->Document();
    prompts.PushDialogAction([](QDialog& q) {
        auto& p = dynamic_cast<CDlgConPane&>(q);
        p.m_nCollector = 1;
        p.UpdateData(false);
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
    ASSERT_EQ(d.CollectorSelect, 1);
    ASSERT_TRUE(unitOnFaradayCup());
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    prompts.ClearRecords();
    sim.clearReceived();

    set("set D105=1");
    ASSERT_TRUE(runUntil([&] { return d.MeasurementMode == kCalibrationMode && measuring(); }, 40))
        << "mode " << d.MeasurementMode << ", calibration state " << sensorwindow::Automation(d).CalibrationState;
    EXPECT_FALSE(boxShown("Ion collector change"));
    EXPECT_TRUE(boxes().empty()) << boxes().front().text;
    EXPECT_EQ(d.CollectorSelect, 0);

    set("set D105=0");
    const sensorwindow::AutoState& a = sensorwindow::Automation(d);
    ASSERT_TRUE(runUntil([&] { return a.CalibrationState == 0 && d.MeasurementMode == kTrendMode; }, 40))
        << "calibration state " << a.CalibrationState << ": " << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(d.CollectorSelect, 1);
    EXPECT_TRUE(unitOnFaradayCup());
    // The calibration's stop put the SEM setting back ("SS"); the return
    // selects the Faraday cup after it.
    std::string lastCollector;
    for (const std::string& c : sim.commands(1))
        if (c == "SF" || c == "SS")
            lastCollector = c;
    EXPECT_EQ(lastCollector, "SF") << ::testing::PrintToString(sim.commands(1));
    EXPECT_TRUE(boxes().empty());
    // The switch was undone once: nothing is left to undo at a later end.
    EXPECT_EQ(d.Extension<sensorconnect::ConnectDocState>().CollectorSwitched, 0);
}

TEST_F(PlantWords, StopPutsOutTheSetpointLampAndItsStatusBit) {
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    CChildFrame* w = window(1);
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().tpSetpointReached = true; });
    ASSERT_TRUE(runUntil([&] { return w->LampState(Lamp::TpSetpoint) == 1; }, 10));
    EXPECT_NE(KavletGetData('D', kStatus) & kTpSetpointBit, 0);

    // The chamber's pressure rises: the sequence stops the measurement.
    set("set D100=500");
    ASSERT_TRUE(runUntil([&] { return stopped(); }, 20));
    EXPECT_EQ(w->LampState(Lamp::TpSetpoint), 0);
    // The plant's words follow the stop's wait before its measured values
    // clear, as they always did; the window thread no longer sleeps through it.
    runUntil([&] { return (KavletGetData('D', kStatus) & kTpSetpointBit) == 0; }, 2);
    EXPECT_EQ(KavletGetData('D', kStatus) & kTpSetpointBit, 0);
}

// The unit reports a T.P. interlock while the plant's Trend runs: the
// window pauses and the plant reads the interlock bit. The chamber is not
// ready when the unit reports the interlock gone: the sequence waits for
// the plant, which no longer reads an interlock meanwhile, and measures
// again once the chamber is ready.
TEST_F(PlantWords, InterlockBitClearsWhenTheUnitReportsItGone) {
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    CChildFrame* w = window(1);
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().errorFlags = 0x02; });
    ASSERT_TRUE(runUntil([&] { return stopped() && w->InterlockWindow() != nullptr; }, 20));
    EXPECT_EQ(KavletGetData('D', kStatus), kTpInterlockBit);
    EXPECT_EQ(w->LampState(Lamp::TpInterlock), 1);

    set("set D100=500");
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().errorFlags = 0; });
    ASSERT_TRUE(runUntil([&] { return w->LampState(Lamp::TpInterlock) != 1; }, 20));
    runUntil([] { return false; }, 3);
    EXPECT_FALSE(measuring());
    EXPECT_EQ(KavletGetData('D', kStatus), 0);

    set("set D100=100");
    CVarnixMVXDoc& d = w->Document();
    ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 2; }, 40))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(KavletGetData('D', kStatus), 0);
    EXPECT_EQ(KavletGetData('D', kModeWord), kTrendWord);
}

// The plant lets the sensor measure, but the unit refuses to switch its
// filament on: the automatic start measures nothing. It switches the parts
// off again, starts nothing and holds, and the plant reads the failed
// command; after Local and Remote the sequence starts with the filament on.
TEST_F(PlantWords, AutomaticStartHoldsWhenTheUnitRefusesTheFilament) {
    CChildFrame* w = window(1);
    auto unitMeasures = [&] {
        bool m = false;
        sim.withSensor(1, [&](sensorsim::SimSensor& u) { m = u.state().measuring; });
        return m;
    };
    sim.addFault({1, "F1", sensorsim::FaultKind::Nak, 1});
    sim.clearReceived();
    set("set D100=100,1");
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "F1") >= 1; }, 20));
    runUntil([] { return false; }, 20);
    EXPECT_EQ(countCommand(1, "ST"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(unitMeasures());
    EXPECT_FALSE(measuring());
    EXPECT_EQ(countCommand(1, "F1"), 1) << "the sequence holds instead of trying again";
    EXPECT_EQ(KavletGetData('D', kStatus) & kCommErrorBit, kCommErrorBit) << KavletGetData('D', kStatus);
    EXPECT_EQ(KavletGetData('D', kModeWord), 0);
    EXPECT_TRUE(boxShown("Communication error"));

    plat::ui::ToolBar* bar = w->FindToolBar(sensorwindow::IDR_MODE_BAR);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->Click(sensorwindow::ID_LOCAL_MODE));
    ASSERT_EQ(w->Document().RemoteModeFlag, 0);
    ASSERT_TRUE(bar->Click(sensorwindow::ID_REMOTE_MODE));
    ASSERT_EQ(w->Document().RemoteModeFlag, 1);
    ASSERT_TRUE(runUntil([&] { return measuring() && w->Document().RecordCount >= 2; }, 40))
        << ::testing::PrintToString(sim.commands(1));
    bool filament = false;
    sim.withSensor(1, [&](sensorsim::SimSensor& u) { filament = u.state().filament; });
    EXPECT_TRUE(filament);
    EXPECT_EQ(KavletGetData('D', kModeWord), kTrendWord);
}

// The operator's filament-1 usage limit of 1,000 hours on a unit at 1,201:
// the plant sees "usage time reached" in Remote; Local clears the whole
// status word; back in Remote the plant sees the bit again as soon as the
// window reads the counter, at its next tick with the filament on.
class UsageLimit : public PlantWords {
protected:
    void editRecipes() override { app.Sensor[1].Fil1_Time_Alarm = 1000; }
    bool usageBit() { return (KavletGetData('D', kStatus) & kFilamentUsageBit) != 0; }
    static constexpr int kFilamentUsageBit = 1 << 12;
};

TEST_F(UsageLimit, FilamentUsageBitReturnsWithRemote) {
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().filamentHours = 1201; });
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    ASSERT_TRUE(runUntil([&] { return usageBit(); }, 5)) << KavletGetData('D', kStatus);
    CChildFrame* w = window(1);
    plat::ui::ToolBar* bar = w->FindToolBar(sensorwindow::IDR_MODE_BAR);
    ASSERT_NE(bar, nullptr);

    prompts.PushAnswer(plat::ui::IDYES);   // Local while measuring
    ASSERT_TRUE(bar->Click(sensorwindow::ID_LOCAL_MODE));
    ASSERT_TRUE(runUntil([&] { return stopped(); }, 20));
    ASSERT_EQ(w->Document().RemoteModeFlag, 0);
    EXPECT_EQ(KavletGetData('D', kStatus), 0);
    runUntil([] { return false; }, 3);
    EXPECT_FALSE(usageBit());   // nothing is written in Local

    ASSERT_TRUE(bar->Click(sensorwindow::ID_REMOTE_MODE));
    ASSERT_EQ(w->Document().RemoteModeFlag, 1);
    ASSERT_TRUE(runUntil([&] { return w->Document().FilamentOnFlag.load() != 0; }, 30));
    EXPECT_TRUE(runUntil([&] { return usageBit(); }, 2)) << KavletGetData('D', kStatus);
}

// The shipped Scan as the operator set it: partial pressures against the
// total pressure from the host, and the error output only while the host's
// pressure is below 0.90 Pa (m/z 28's Error(Low) holds at any value).
class PlantPressure : public PlantWords {
protected:
    int firstRecipe() override { return kShippedScan; }
    void editRecipes() override {
        app.ScanModePLCEnableFlag = 1;   // the plant takes Scan measurements too
        recipes::RecipeRecord& r = app.Recipe(kShippedScan);
        r.yAxisUnit = 1;
        r.pressureReference = 4;
        r.pressureWarningActive = 1;
        r.hostPressureCondition = 1;
        r.hostPressureThreshold = 0.9f;
        r.scanAlarmSet.judgmentCount = 1;
        r.scanAlarmSet.threshold[28][1][recipes::ErrorLow] = 1e30f;
        r.scanAlarmSet.enable[28][recipes::ErrorLow] = 1;
    }
    // The sum of a Scan record's partial pressures.
    double partialPressures(const CMVXData& rec) {
        double sum = 0;
        for (int i = 0; i < window(1)->Document().ScanPointCount; ++i)
            sum += rec.Value(i);
        return sum;
    }
};

// The plant's pressure word at 1.00 Pa and then 0.80 Pa: the newest record
// carries it, its partial pressures add up to it, and the error output
// waits until it is below the gate's 0.90 Pa.
TEST_F(PlantPressure, RecordsPartialPressuresAndTheHostGateFollowThePressureWord) {
    set("set D100=100,1");
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 3; }, 40))
        << "measuring " << app.Link[1].Measuring.load() << ", " << d.RecordCount << " records";
    ASSERT_EQ(d.MeasurementMode, kScanMode);
    const CMVXData* rec = d.Record(d.RecordCount - 1);
    EXPECT_FLOAT_EQ(rec->HostPressure, 1.0f);
    EXPECT_NEAR(partialPressures(*rec), 1.0, 0.01);
    EXPECT_TRUE(relays().empty()) << ::testing::PrintToString(relays());

    set("set D100=80");
    ASSERT_TRUE(runUntil([&] { return d.Record(d.RecordCount - 1)->HostPressure == 0.8f && !relays().empty(); }, 20))
        << "host pressure " << d.Record(d.RecordCount - 1)->HostPressure << ", relays "
        << ::testing::PrintToString(relays());
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1"}));
    rec = d.Record(d.RecordCount - 1);
    EXPECT_NEAR(partialPressures(*rec), 0.8, 0.008);
    EXPECT_TRUE(measuring());
}

// The window's Recipe command (32773) refuses a recipe the selector offers
// while the sensor is Remote under the host data link (any mode but Trend)
// and after the plant's automatic stop; the sensor keeps its recipe and its
// Remote operation.
TEST_F(PlantWords, TheRecipeSelectorRefusesForARemoteOrAutomaticallyStoppedSensor) {
    constexpr int kShippedScan = 60;
    ASSERT_EQ(app.Recipe(kShippedScan).mode, 1);
    ASSERT_EQ(app.Recipe(kShippedScan).sensorType, 0);
    CVarnixMVXDoc& d = window(1)->Document();
    struct Row {
        const char* what;
        int slot;
        int hostLink;   // [TAVIK] TavikFlag
        const char* refusal;
    };
    auto choose = [&](const Row& r) {
        SCOPED_TRACE(r.what);
        app.TavikFlag = r.hostLink;
        prompts.ClearRecords();
        const std::size_t mark = sim.commands(1).size();
        prompts.PushDialogAction([&r](QDialog& q) {
            auto& sel = dynamic_cast<recipes::CDlgRcpSelect&>(q);
            sel.FocusSlot(r.slot);
            sel.OnOK();
            return sel.HasEnded() ? plat::ui::IDOK : plat::ui::IDCANCEL;
        });
        window(1)->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(program->Frame()->QueryCommand(32773).enabled);
        ASSERT_TRUE(program->Frame()->ClickMenu(32773));
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].caption, "Recipe select");
        EXPECT_EQ(b[0].text, r.refusal);
        EXPECT_EQ(d.RecipeNumber, kShippedTrend);
        EXPECT_EQ(d.MeasurementMode, 2);
        EXPECT_EQ(d.RemoteModeFlag, 1);
        const auto sent = sim.commands(1);
        for (std::size_t i = mark; i < sent.size(); ++i)
            EXPECT_NE(sent[i].rfind("G0", 0), 0u) << "no Scan conditions go out: " << sent[i];
        app.TavikFlag = 0;
    };
    // Remote and idle, the chamber not ready.
    choose({"Remote under the host data link", kShippedScan, 1, "Condition cannot be set."});
    // The plant starts the Trend and stops it again as the pressure rises.
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    set("set D100=500");
    ASSERT_TRUE(runUntil([&] { return stopped(); }, 20));
    choose({"stopped by the plant", kShippedTrend, 0, "Recipe cannot be set."});
}

// Two sensors on the words of the demo's PLC address file: the chamber
// pressure and valve words the plant sets, the status and mode words the
// program writes.
class ModeWords : public testsupport::PlcImageProgram {
protected:
    static constexpr int kPressureOf[3] = {0, 100, 200};
    static constexpr int kModeWordOf[3] = {0, 1045, 2045};
    static constexpr int kTrendWord = 1;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("mode-words"));
        plant::PlcAddressMap map;
        for (int n : {1, 2}) {
            plant::PlcSensorAddresses& a = map.Sensor[n - 1];
            a.PressAddress = kPressureOf[n];
            a.ValbeAddress = kPressureOf[n] + 1;
            a.BaseAddress = n * 1000;
            a.DorskAlarmAddress = n * 1000 + 44;
            a.ModeAddress = kModeWordOf[n];
        }
        openLink(map);
        app.PlcFlag = 1;
        app.ClusterFlag = 1;
        app.AutoMesFlag = 1;
        // The chambers ready: 1.00 Pa, valves open.
        set("set D100=100,1");
        set("set D200=100,1");
        for (int n : {1, 2})
            useSensor(n, 0, kShippedTrend);
        loopbackAddresses();
        ASSERT_TRUE(startSim(2, 5));
        for (int n : {1, 2}) {
            services->ConnectSensor(n);
            ASSERT_NE(window(n), nullptr) << n;
        }
        // Both in Local operation, measuring as the operator started them.
        for (int n : {1, 2}) {
            CChildFrame* w = window(n);
            if (w->Document().RemoteModeFlag) {
                if (app.Link[n].Measuring.load())
                    prompts.PushAnswer(plat::ui::IDYES);
                w->Modes().OnLocalMode();
            }
            ASSERT_TRUE(runUntil([&] { return stopped(n); }, 20, {1, 2})) << n;
            ASSERT_EQ(w->Document().RemoteModeFlag, 0) << n;
            activate(n);
            ASSERT_TRUE(testsupport::ClickFil(*program, *services)) << n;
            runUntil([] { return false; }, 1, {1, 2});
            ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP)) << n;
        }
        ASSERT_TRUE(runUntil([&] { return measuring(1) && measuring(2); }, 20, {1, 2}));
        prompts.ClearRecords();
    }
    void activate(int n) {
        program->Frame()->MdiArea()->setActiveSubWindow(window(n)->SubWindow());
        uitest::processEvents();
    }
    // Setting > Measurement mode... of the active window: `remote` for it
    // and for the other sensors, Yes to both questions.
    void chooseForAll(bool remote) {
        prompts.PushDialogAction([remote](QDialog& q) {
            auto& d = dynamic_cast<sensorwindow::CDlgSelectMesMode&>(q);
            uitest::click(&d, remote ? sensorwindow::IDC_MODE_REMOTE : sensorwindow::IDC_MODE_LOCAL);
            uitest::click(&d, sensorwindow::IDC_MODE_OTHER_SENSORS);
            return plat::ui::IDOK;
        });
        prompts.PushAnswer(plat::ui::IDYES);   // although measurement is continuing
        prompts.PushAnswer(plat::ui::IDYES);   // the other connected sensors
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_MODE_SETTING));
    }
    // How far the program's clock moved while `f` ran on the window thread:
    // the test's clock moves only when the test moves it, so this is the
    // time the window thread slept.
    std::uint32_t sleptDuring(const std::function<void()>& f) {
        const std::uint32_t before = clock.tickMs();
        f();
        return clock.tickMs() - before;
    }
    std::size_t dataRequests(int n) {
        const auto c = sim.commands(n);
        return std::size_t(std::count(c.begin(), c.end(), "DD"));
    }
    // The sensor measures again, now started by the automatic sequence.
    bool measuringRemotely(int n) {
        CVarnixMVXDoc& d = window(n)->Document();
        return measuring(n) && d.RemoteModeFlag == 1 && d.RemoteStartFlag == 1 && d.RecordCount >= 2;
    }
};

// Remote for all from sensor 1's window: each sensor's Local measurement
// stops and the automatic sequence starts it again; while they measure in
// Remote both mode words say Trend, the window's own sensor's too.
TEST_F(ModeWords, RemoteForAllFromSensor1sWindowSetsBothModeWords) {
    for (int n : {1, 2})
        EXPECT_EQ(KavletGetData('D', kModeWordOf[n]), 0) << "a Local measurement writes no mode word: " << n;
    activate(1);
    ASSERT_NO_FATAL_FAILURE(chooseForAll(true));
    ASSERT_TRUE(runUntil([&] { return measuringRemotely(1) && measuringRemotely(2); }, 60, {1, 2}))
        << "sensor 1 " << measuring(1) << "/" << window(1)->Document().RemoteStartFlag << ", sensor 2 "
        << measuring(2) << "/" << window(2)->Document().RemoteStartFlag;
    // A while later, the words still stand.
    runUntil([] { return false; }, 3, {1, 2});
    ASSERT_TRUE(measuring(1) && measuring(2));
    EXPECT_EQ(KavletGetData('D', kModeWordOf[1]), kTrendWord);
    EXPECT_EQ(KavletGetData('D', kModeWordOf[2]), kTrendWord);
}

// The plant's lot and substrate identifiers as texts in its words, the
// automatic CSV on: a lot file that cannot be made at a lot change stops
// the Trend as every stop of a plant-started measurement does: the
// substrate and hour files are finished with their trailers, and no whole
// measurement file or CSV of the AutoSave recipe appears beside them.
class PlantSplitFiles : public PlantWords {
protected:
    static constexpr int kLotText = 300, kGlassText = 310;
    void editMap(plant::PlcAddressMap& map) override {
        map.Lot_Glass_ID_Enable = 1;
        map.LotIDStrAddress[0] = kLotText;
        map.GlassIDStrAddress[0] = kGlassText;
    }
    void editRecipes() override {
        app.Auto_CSV_Save_Flag = 1;
        csv = dir + "csv/";
        std::filesystem::create_directories(csv);
        std::snprintf(app.Auto_CSV_Save_Path, sizeof app.Auto_CSV_Save_Path, "%s", csv.c_str());
    }
    // Two characters a word, the first in the high byte.
    void setText(int address, const std::string& text) {
        std::string words;
        for (std::size_t i = 0; i < 8; ++i) {
            const unsigned hi = 2 * i < text.size() ? static_cast<unsigned char>(text[2 * i]) : 0;
            const unsigned lo = 2 * i + 1 < text.size() ? static_cast<unsigned char>(text[2 * i + 1]) : 0;
            words += (i ? "," : "") + std::to_string(hi << 8 | lo);
        }
        set("set D" + std::to_string(address) + "=" + words);
    }
    // The file read as the separate reader reads it, every record and not a
    // byte more, and ending in the trailer: its tag, then the analyser-
    // protection rows (the reader takes a file cut before them as well).
    static bool readsToItsTrailer(const std::string& path) {
        std::FILE* fp = std::fopen(path.c_str(), "rb");
        struct stat st{};
        if (!fp || fstat(fileno(fp), &st) != 0) {
            if (fp) std::fclose(fp);
            return false;
        }
        CVarnixMVXDoc stored;
        plat::ArchiveReader ar = plat::ArchiveReader::streaming(fp, static_cast<std::uint64_t>(st.st_size));
        const bool read = stored.Serialize(ar) && !stored.NotDataFileFlag;
        const bool whole = read && ar.ok() && ar.remaining() == 0;
        const long trailer = 1 + 20L * doc::kImAiRows;
        bool tagged = false;
        if (st.st_size >= trailer && std::fseek(fp, long(st.st_size - trailer), SEEK_SET) == 0)
            tagged = std::fgetc(fp) == 2;
        std::fclose(fp);
        return whole && tagged;
    }
    static std::vector<std::string> filesIn(const std::string& folder, const std::string& ext) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.is_regular_file() && e.path().extension() == ext)
                out.push_back(e.path().string());
        return out;
    }
    std::string csv;
};

TEST_F(PlantSplitFiles, ALotFileThatCannotBeMadeStopsAndFinishesTheOtherSplitFiles) {
    setText(kLotText, "A1");
    setText(kGlassText, "G7");
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    CVarnixMVXDoc& d = window(1)->Document();
    const auto& split = d.Extension<doc::SplitState>();
    ASSERT_EQ(split.LotDateFilesOpen, 1);
    ASSERT_EQ(d.DataSaveSetting(), 0) << "the shipped Trend recipe saves automatically";
    const std::string substrate = split.Files[doc::SplitSubstrate].Path;
    const std::string hour = split.Files[doc::SplitHour].Path;
    ASSERT_TRUE(split.Files[doc::SplitSubstrate].isOpen());
    ASSERT_TRUE(split.Files[doc::SplitHour].isOpen());
    // No lot folder can be made any more: a plain file stands in its place
    // (the open lot file lives on in the folder moved aside).
    const std::string data = app.Sensor[1].SaveFolder;
    std::filesystem::rename(data + "LotData", dir + "LotData.moved");
    std::ofstream(data + "LotData") << "not a folder";
    prompts.ClearRecords();

    setText(kLotText, "B2");
    ASSERT_TRUE(runUntil([&] { return stopped(); }, 30)) << ::testing::PrintToString(sim.commands(1));
    ASSERT_TRUE(runUntil([&] { return boxShown("File error"); }, 5));
    EXPECT_EQ(boxes().front().text, "Data saving file cannot be created. Stop measurement.");
    // Every split file is finished at the stop, the failed lot file's
    // partners as well.
    for (const auto& f : split.Files)
        EXPECT_FALSE(f.isOpen()) << f.Path;
    EXPECT_TRUE(readsToItsTrailer(substrate)) << substrate;
    EXPECT_TRUE(readsToItsTrailer(hour)) << hour;
    // Nothing saved whole as an AutoSave recipe would be.
    EXPECT_TRUE(filesIn(data, ".kzt").empty()) << filesIn(data, ".kzt").front();
    EXPECT_TRUE(filesIn(csv, ".CSV").empty()) << filesIn(csv, ".CSV").front();
    std::filesystem::remove(data + "LotData");
}

}  // namespace

// Sensor 1 stopped and then its window closed by the operator under the
// plant link, while sensor 2 measures beside it: each of them waits before
// sensor 1's plant words go to rest, and those waits hold neither the window
// thread nor sensor 2's polling, which goes on every second. Sensor 1's
// words end at rest as before. (On the test's clock, a sleep on the window
// thread shows as time the test did not move.)
TEST_F(ModeWords, StopAndCloseOfOneSensorLeaveTheOtherPolledEverySecond) {
    set("set D1020=7");   // sensor 1's first pressure word
    set("set D1045=3");   // its mode word
    std::uint32_t longest = 0, gap = 0, lastPoll = 0;
    std::size_t polls = 0;
    auto onWindowThread = [&](const std::function<void()>& f) { longest = std::max(longest, sleptDuring(f)); };
    // Runs the program's clock in tenths of a second, noting when sensor 2
    // was asked for its data.
    auto run = [&](int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            clock.advance(100);
            onWindowThread([&] {
                uitest::processEvents();
                plat::ui::FireDueTimers();
                for (int n : {1, 2})
                    waitFor([&] { return app.Link[n].DataRequestBusy.load() == 0; }, 2000);
            });
            const std::size_t now = dataRequests(2);
            if (now != polls) {
                if (polls != 0)
                    gap = std::max(gap, clock.tickMs() - lastPoll);
                polls = now;
                lastPoll = clock.tickMs();
            }
        }
    };
    run(3);
    ASSERT_GE(polls, 2u) << "sensor 2 measures and is polled";
    gap = 0;

    for (int i = 0; i < 2; ++i)
        prompts.PushAnswer(plat::ui::IDNO);   // the measurement is not saved
    activate(1);
    onWindowThread([&] { ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP)); });
    run(3);
    ASSERT_TRUE(stopped(1));
    EXPECT_EQ(KavletGetData('D', 1020), 0) << "sensor 1's pressure word after the stop";

    prompts.PushAnswer(plat::ui::IDNO);   // in case the close asks to save
    QMdiSubWindow* sub = window(1)->SubWindow();
    onWindowThread([&] {
        sub->close();
        uitest::processEvents();
    });
    EXPECT_EQ(KavletGetData('D', 1045), 3) << "sensor 1's words wait before they go to rest";
    run(3);
    ASSERT_EQ(app.Link[1].Doc, nullptr) << "sensor 1's window closed";
    EXPECT_TRUE(measuring(2));
    EXPECT_LT(longest, 250u) << "the window thread slept";
    EXPECT_LT(gap, 1500u) << "sensor 2's polling stood still";
    EXPECT_EQ(KavletGetData('D', 1020), 0) << "sensor 1's pressure word";
    EXPECT_EQ(KavletGetData('D', 1045), 0) << "sensor 1's mode word";
    EXPECT_EQ(KavletGetData('D', 1044), 0) << "sensor 1's status word";
}

// Sensor 1's window closed and the sensor connected again at once, before
// the closed window's plant words had waited their time: the new connection
// begins with those words at rest, and nothing of the closed window is left
// waiting to clear the new window's words later.
TEST_F(ModeWords, ASensorConnectedAgainAtOnceBeginsWithItsLastWindowsWordsAtRest) {
    for (int i = 0; i < 2; ++i)
        prompts.PushAnswer(plat::ui::IDNO);   // the measurement is not saved
    activate(1);
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(runUntil([&] { return stopped(1); }, 5, {1, 2}));
    runUntil([] { return false; }, 1, {1, 2});
    set("set D1045=3");   // sensor 1's mode word
    prompts.PushAnswer(plat::ui::IDNO);   // in case the close asks to save
    window(1)->SubWindow()->close();
    uitest::processEvents();
    ASSERT_EQ(app.Link[1].Doc, nullptr);
    ASSERT_EQ(KavletGetData('D', 1045), 3) << "the closed window's words wait before they go to rest";

    services->ConnectSensor(1);
    ASSERT_NE(window(1), nullptr);
    EXPECT_EQ(KavletGetData('D', 1045), 0) << "the new connection began with the closed window's words";
    // A word the new window's sensor has now; past the closed window's wait
    // (the new window's own writes may change it, never to 0).
    set("set D1045=9");
    for (int i = 0; i < 6; ++i) {
        clock.advance(100);
        uitest::processEvents();
        plat::ui::FireDueTimers();
    }
    EXPECT_NE(KavletGetData('D', 1045), 0) << "a clear of the closed window came after the new connection";
}

// File > Exit with both sensors measuring under the plant link: each
// sensor's close waits before its plant words go to rest, and those waits
// run beside each other and beside the rest of the exit, so the window
// thread never sleeps through them. Both sensors' words end at rest.
TEST_F(ModeWords, ExitPutsThePlantWordsAtRestWithoutHoldingTheWindowThread) {
    for (int n : {1, 2}) {
        const int base = n * 1000;
        set("set D" + std::to_string(base + 20) + "=7");   // a pressure value
        set("set D" + std::to_string(base + 45) + "=3");   // the mode word
    }
    for (int i = 0; i < 4; ++i)
        prompts.PushAnswer(plat::ui::IDNO);   // the measurements are not saved
    std::uint32_t slept = 0, longest = 0;
    auto onWindowThread = [&](const std::function<void()>& f) {
        const std::uint32_t jump = sleptDuring(f);
        slept += jump;
        longest = std::max(longest, jump);
    };
    onWindowThread([&] { ASSERT_TRUE(program->Frame()->ClickMenu(57665)); });
    for (int i = 0; i < 600 && !program->Frame()->Destroyed(); ++i) {
        clock.advance(100);
        onWindowThread([] {
            uitest::processEvents();
            plat::ui::FireDueTimers();
        });
    }
    ASSERT_TRUE(program->Frame()->Destroyed());
    EXPECT_LT(longest, 500u) << "the window thread slept " << slept << " ms in all during the exit";
    for (int n : {1, 2}) {
        const int base = n * 1000;
        EXPECT_EQ(KavletGetData('D', base + 20), 0) << "sensor " << n << "'s pressure word";
        EXPECT_EQ(KavletGetData('D', base + 45), 0) << "sensor " << n << "'s mode word";
    }
}
