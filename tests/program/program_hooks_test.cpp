// The hooks the program installs behind the documents, the views and the
// PLC link, driven through the program's own services against the
// simulated units and the recording PLC library: the host data of the data
// files, the views' host data and plant values, the start
// check's answer on the chamber line, the head family and communication
// flag the PLC words use, the saved SEM setting of a calibration, the Trend
// wait of the He calibration, and the bars of windows that are not active.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <string>

#include "acquisition/acquisition.h"
#include "app/varnix_app.h"
#include "document/split_services.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/plc_interface.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/window_automation.h"
#include "tests/plant/fake_kavlet.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "view/chamber_line.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kPressureWordAddress = 1200;
constexpr int kBaseAddress = 1300;   // Ch1's pressure word at +20

class ProgramHooks : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        fakeplc::reset();
        ASSERT_NO_FATAL_FAILURE(startProgram("hooks"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypes[1] = connecttest::MakeType("WDZ100", 1, 100, 60);
        app.SensorTypeCount = 2;
        connecttest::MakeTrendRecipe(app.Recipe(60), 0, {{28, 1}});
        connecttest::MakeTrendRecipe(app.Recipe(61), 0, {{28, 1}}, recipes::ModeCalibration);
        connecttest::MakeTrendRecipe(app.Recipe(62), 1, {{28, 1}});
        for (int n = 1; n <= 2; ++n) {
            useSensor(n, 0, 60);
            app.Sensor[n].SaveFolder = dir + "/data/";
        }
        loopbackAddresses();
        ASSERT_TRUE(startSim(2, 5));
    }
    // The PLC link open on the recording library (CC-Link layout), with
    // sensor 1's pressure word and measured-value words.
    void openPlc() {
        plant::PlcAddressMap map;
        map.Sensor[0].PressAddress = kPressureWordAddress;
        map.Sensor[0].BaseAddress = kBaseAddress;
        map.LotIDStrAddress[0] = 77;
        services->Plc().SetAddressMap(map);
        app.CCLinkFlg = 1;
        services->Plc().OpenWithoutThreads(fakeplc::entries());
        app.PlcWorkerStarted = 1;
    }
    CChildFrame* connect(int n = 1) {
        services->ConnectSensor(n);
        return window(n);
    }
    // Filament on and measurement started through the window's own
    // handlers; `replies` data replies of the unit awaited.
    void startMeasuring(CChildFrame& w, int n = 1, long replies = 3) {
        ASSERT_TRUE(switchOn(&w));
        w.Sequencer().SwitchMeasurement(true);
        ASSERT_TRUE(waitFor([&] { return w.Sequencer().SensorMeasuring() && dataReplies(n) >= replies; }));
    }
};

TEST_F(ProgramHooks, RemoteStartGivesHostDataToViewsAndTrendCsv) {
    openPlc();
    CChildFrame* w = connect();
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    EXPECT_FALSE(d.SplitSvc().hostDataShown(d));
    d.RemoteModeFlag = 1;   // as the Remote command leaves it
    ASSERT_NO_FATAL_FAILURE(startMeasuring(*w));
    EXPECT_EQ(d.RemoteStartFlag, 1);
    EXPECT_EQ(view::Extra(d).HostDataPresent, 1);
    EXPECT_TRUE(waitFor([&] { return view::Extra(d).HostDataRecorded == 1; }));
    ASSERT_NE(w->GraphView(), nullptr);
    EXPECT_TRUE(w->GraphView()->IsHostDataShown());
    EXPECT_TRUE(d.SplitSvc().hostDataShown(d));

    // A measurement in Local operation takes none.
    w->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return !d.MeasuringFlag.load() && !w->Sequencer().SensorMeasuring(); }));
    d.RemoteModeFlag = 0;
    w->Sequencer().SwitchMeasurement(true);
    ASSERT_TRUE(waitFor([&] { return w->Sequencer().SensorMeasuring(); }));
    EXPECT_EQ(view::Extra(d).HostDataPresent, 0);
    EXPECT_EQ(view::Extra(d).HostDataRecorded, 0);
    EXPECT_FALSE(d.SplitSvc().hostDataShown(d));
}

TEST_F(ProgramHooks, DataFileKeepsItsRemoteStartAsHostData) {
    CChildFrame* w = connect();
    ASSERT_NE(w, nullptr);
    ASSERT_NO_FATAL_FAILURE(startMeasuring(*w));
    w->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return !w->Document().MeasuringFlag.load(); }));
    for (int latch : {1, 0}) {
        w->Document().RemoteStartFlag = latch;
        const std::string path = dir + "/remote" + std::to_string(latch) + ".kzt";
        ASSERT_TRUE(w->Document().OnSaveDocument(path));
        ASSERT_TRUE(services->OpenDataFile(path));
        auto* sub = program->Frame()->MdiArea()->activeSubWindow();
        auto* file = sub ? qobject_cast<CChildFrame*>(sub->widget()) : nullptr;
        ASSERT_NE(file, nullptr);
        ASSERT_FALSE(file->IsLive());
        EXPECT_EQ(view::Extra(file->Document()).HostDataPresent, latch) << path;
    }
}

TEST_F(ProgramHooks, SensorWindowServesThePlantsValuesToItsView) {
    openPlc();
    app.ChamberNames[1] = "Chamber A";
    app.EquipmentNames[1] = "Line 3";
    CChildFrame* w = connect();
    ASSERT_NE(w, nullptr);
    view::ViewLinks& links = *w;
    EXPECT_EQ(links.HostData(1).PressAddress, kPressureWordAddress);
    EXPECT_EQ(links.HostData(1).LotIdStrAddress, 77);
    EXPECT_EQ(links.HostData(1).LotIdFlag, 1);
    // The host pressure is the chamber pressure the plant's start check read
    // last (a TVL head's word in hundredths of a pascal).
    app.PlcFlag = 1;
    fakeplc::setWord(kPressureWordAddress, 250);
    services->Plc().IsMeasurementAllowed(1);
    app.PlcFlag = 0;
    EXPECT_FLOAT_EQ(links.HostPressure(1), 2.5f);
    EXPECT_EQ(links.ChamberName(1), "Chamber A");
    EXPECT_EQ(links.EquipmentName(1), "Line 3");
    // The status errors are the alarm log's active status bits.
    program->createLogs();
    EXPECT_FALSE(links.StatusError(1));
    services->Plc().SetAlarmBit(1, 3, true, 0);   // SEM fault
    EXPECT_TRUE(links.StatusError(1));
    EXPECT_FALSE(links.StatusError(2));
    services->Plc().SetAlarmBit(1, -1, false, 3);
    EXPECT_FALSE(links.StatusError(1));
    links.MaximizeFrame();
    ASSERT_NE(w->SubWindow(), nullptr);
    EXPECT_TRUE(w->SubWindow()->isMaximized());
}

// A TVL head reports its pressure in hundredths of a pascal and is judged
// against the TVL threshold (1.2 Pa by default); the answer is the one the
// chamber line shows.
TEST_F(ProgramHooks, StartCheckJudgesTvlHeadsByTheirRuleAndTheChamberLineShowsIt) {
    openPlc();
    app.PlcFlag = 1;
    CChildFrame* w = connect();
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    fakeplc::setWord(kPressureWordAddress, 100);   // 1.00 Pa
    ASSERT_NE(services->Plc().hooks().document(1), nullptr);
    EXPECT_EQ(services->Plc().hooks().document(1)->HeadFamily(), 1);
    EXPECT_TRUE(services->Plc().IsMeasurementAllowed(1));
    EXPECT_FLOAT_EQ(services->Plc().LastChamberPressure(1), 1.0f);

    // The automatic degas's check of the plant stores its answer where the
    // chamber line reads it.
    ASSERT_NE(w->Automation(), nullptr);
    // (A degas that runs: the check leaves one that does not alone.)
    view::SetMeasurementAllowed(d, false);
    sensorwindow::Automation(d).DegasState = 3;
    view::Extra(d).DegasStartTime = 1;
    w->Automation()->Sequence().DegasStopCheck();
    EXPECT_TRUE(view::MeasurementAllowed(d));
    EXPECT_EQ(d.DegasStopRequestFlag, 0);
    view::Extra(d).DegasStartTime = 0;
    sensorwindow::Automation(d).DegasState = 0;
}

TEST_F(ProgramHooks, CommunicationTypeOneSendsValuesOutsideRemoteOperation) {
    app.CommunicationType = 1;
    openPlc();
    CChildFrame* w = connect();
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    EXPECT_EQ(d.CommunicationFlag, 1);
    ASSERT_NE(services->Plc().hooks().document(1), nullptr);
    EXPECT_TRUE(services->Plc().hooks().document(1)->CommunicationTypeFlag());
    EXPECT_EQ(d.RemoteModeFlag, 0);
    ASSERT_NO_FATAL_FAILURE(startMeasuring(*w));
    EXPECT_TRUE(waitFor([&] { return fakeplc::word(kBaseAddress + 20) != 0; }))
        << "Ch1's pressure word stays empty";
}

TEST_F(ProgramHooks, CalibrationStartKeepsTheSemSettingToRestore) {
    app.Sensor[1].RecipeNo[0] = 61;
    CChildFrame* w = connect();
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, 4);
    d.SemVoltageSetting = 1234;
    prompts.PushAnswer(plat::ui::IDYES);   // "Sensor pressure is higher than 1e-5Pa?"
    ASSERT_NO_FATAL_FAILURE(startMeasuring(*w, 1, 0));
    // The acknowledgement may follow the start by a deferral.
    EXPECT_TRUE(waitFor([&] { return acq::GetSavedSemSetting(d) == 1234; }));
}

TEST_F(ProgramHooks, HeCalibrationFirstStepHoldsTheTrendPollForACycle) {
    CChildFrame* w = connect();
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_NO_FATAL_FAILURE(startMeasuring(*w));
    EXPECT_EQ(acq::TrendCycleTimeMs(d), 50);   // one channel at the fastest speed
    // The calibration's first step, whatever the switch that enables it says.
    d.HeCalibrationActive = 0;
    d.HeCalibrationState = 1;
    sensorconnect::DocCommandOps* ops = services->Connect().Connector().Ops(1);
    ASSERT_NE(ops, nullptr);
    EXPECT_TRUE(ops->SendSensorConditions());
    EXPECT_EQ(w->Sequencer().TrendHold, 1);
    const long replies = dataReplies();
    EXPECT_TRUE(waitFor([&] { return w->Sequencer().TrendHold == 0; }, 6000));
    EXPECT_TRUE(waitFor([&] { return dataReplies() > replies + 2; }));
    d.HeCalibrationState = 0;
}

// A click on an inactive window's button acts on that window: its bars
// follow its own state.
TEST_F(ProgramHooks, BarsOfAnInactiveWindowFollowItsState) {
    CChildFrame* w1 = connect(1);
    CChildFrame* w2 = connect(2);
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(w2, nullptr);
    w2->MDIActivate();
    ASSERT_TRUE(waitFor([&] { return program->Frame()->MDIGetActive() == w2; }));
    plat::ui::DialogBar* bar = w1->FindDialogBar(sensorwindow::IDD_SENSOR_CONTROL);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetDlgItem(sensorwindow::IDC_MES), nullptr);
    // Sensor 1's filament goes on while sensor 2's window is the active one
    // (as the plant's or the automatic operation's requests do).
    ASSERT_TRUE(switchOn(w1));
    ASSERT_TRUE(w1->Sequencer().MesEnable);
    program->Frame()->UpdateCommandUI();
    ASSERT_EQ(program->Frame()->MDIGetActive(), w2);
    EXPECT_TRUE(bar->GetDlgItem(sensorwindow::IDC_MES)->isEnabled());
    plat::ui::DialogBar* bar2 = w2->FindDialogBar(sensorwindow::IDD_SENSOR_CONTROL);
    ASSERT_NE(bar2, nullptr);
    EXPECT_FALSE(bar2->GetDlgItem(sensorwindow::IDC_MES)->isEnabled());
}

}  // namespace
