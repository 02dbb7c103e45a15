// The partial-pressure lamp panels in the program: command 32843 of a
// connected sensor's window opens the panel of its recipe and alarm scheme
// from the program's window factory; against the simulated unit a Trend
// channel above Error(Hi) lights its lamp, and Stop Output switches the
// relay off and writes the alarm log's clear line.
#include <gtest/gtest.h>

#include <QPointer>
#include <fstream>
#include <sstream>

#include "acquisition/alarm_state.h"
#include "alarms/lamp_panels.h"
#include "document/varnix_doc.h"
#include "plant/alarm_log.h"
#include "platform/ui/frame_extras.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kCmd = 32843;

class LampPanelProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("lamps"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{28, 1}});
        // Ch1 (m/z 28) at 2e-9 A, ten times that from reply 3 on; Error(Hi)
        // at 1e-8 A held by Keep output.
        recipes::RecipeRecord& r = app.Recipe(62);
        r.trendYAxisUnit = 0;
        r.pressureWarningActive = 1;
        r.judgmentCount = 1;
        r.keepOutput = 1;
        r.singleAlarmSet.threshold[1][0][recipes::ErrorHigh] = 1e-8f;
        r.singleAlarmSet.enable[1][recipes::ErrorHigh] = 1;
        r.singleAlarmSet.threshold[1][0][recipes::WarningHigh] = 1e-6f;   // never reached
        r.singleAlarmSet.enable[1][recipes::WarningHigh] = 1;
        useSensor(1, 0, 62);
        app.Sensor[1].SaveFolder = dir + "/data/";
        loopbackAddresses();
        program->createLogs();
        ASSERT_NE(services->AlarmLog(), nullptr);
    }
    void connect() {
        ASSERT_TRUE(startSim(1, 5));
        peak.current = 2e-9;
        peak.steps = {{3, 10.0}};
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { s.generator().peaks[28] = peak; });
        services->ConnectSensor(1);
        ASSERT_NE(window(), nullptr);
        window()->MDIActivate();
        uitest::processEvents();
    }
    std::vector<std::string> relays() {
        std::vector<std::string> v;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().relayLog; });
        return v;
    }
    std::string alarmLogText() {
        std::ifstream f(services->AlarmLog()->CurrentFile(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    bool commandEnabled() {
        uitest::processEvents();
        return program->Frame()->QueryCommand(kCmd).enabled;
    }
    sensorsim::Generator::Peak peak;
};

TEST_F(LampPanelProgram, ErrorHighLightsCh1AndStopOutputSendsE0AndLogsTheClear) {
    ASSERT_NO_FATAL_FAILURE(connect());
    CChildFrame* w = window();
    ASSERT_TRUE(switchOn(w));
    w->Sequencer().SwitchMeasurement(true);
    ASSERT_TRUE(waitFor([&] { return relays().size() == 1; })) << ::testing::PrintToString(relays());
    EXPECT_EQ(relays().front(), "E1");

    ASSERT_TRUE(commandEnabled());
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    QPointer<alarms::CDlgPresErrDisp> panel = qobject_cast<alarms::CDlgPresErrDisp*>(w->LampPanelWindow(0));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle().toStdString(), "Output of Error & Warning  Sensor 1");
    // Ch1's Error(Hi) lamp bright red within a tick; Warning(Hi) olive.
    ASSERT_TRUE(waitFor([&] { return panel->LampById(1320)->Image() == alarms::LampImage::ErrorOn; }));
    EXPECT_EQ(panel->LampById(1319)->Image(), alarms::LampImage::WarningOff);
    EXPECT_EQ(panel->LampById(1317)->Image(), alarms::LampImage::Disabled);
    // While it is shown the command is grey, and issued anyway makes none.
    EXPECT_FALSE(commandEnabled());
    w->OnErrorWarningDisplay();
    EXPECT_EQ(w->LampPanelWindow(0), panel.data());

    ASSERT_TRUE(panel->Notify(res::IDC_STOP_ERROR, plat::ui::Notification::Clicked));
    EXPECT_EQ(panel->LampById(1320)->Image(), alarms::LampImage::ErrorOff) << "at once, not at the next tick";
    EXPECT_TRUE(waitFor([&] { return relays().size() == 2; }));
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1", "E0"}));
    EXPECT_EQ(acq::Alarms(w->Document()).ErrorStopRequest, 1);
    EXPECT_TRUE(waitFor([&] { return alarmLogText().find("Error Clear (Stop Output)") != std::string::npos; }))
        << alarmLogText();

    panel->OnOK();
    uitest::processEvents();
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(commandEnabled());
}

TEST_F(LampPanelProgram, TheRecipeAndSchemeChooseThePanel) {
    ASSERT_NO_FATAL_FAILURE(connect());
    CChildFrame* w = window();
    app.MultiAlarmFlag = 1;
    ASSERT_TRUE(commandEnabled());
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    auto* five = qobject_cast<alarms::CDlgPresErrDisp1*>(w->LampPanelWindow(2));
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->LampCount(), 440);
    EXPECT_EQ(w->LampPanelWindow(0), nullptr);
    EXPECT_FALSE(commandEnabled());
    // A Scan recipe gets the Scan panel whatever the scheme.
    w->Document().AppliedRecipe.mode = recipes::ModeScan;
    w->Document().AppliedRecipe.scanFirstMass = 0;
    app.MultiAlarmFlag = 0;
    ASSERT_TRUE(commandEnabled());
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    auto* scan = qobject_cast<alarms::CDlgPresErrDispScan*>(w->LampPanelWindow(1));
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->m_nFirstMass, 1);
    // Alarms off: grey.
    w->Document().AppliedRecipe.pressureWarningActive = 0;
    EXPECT_FALSE(commandEnabled());
}

TEST_F(LampPanelProgram, ApplyingARecipeAndClosingTheWindowTakeThePanelsAlong) {
    ASSERT_NO_FATAL_FAILURE(connect());
    CChildFrame* w = window();
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    QPointer<QWidget> panel = w->LampPanelWindow(0);
    ASSERT_TRUE(panel);
    // What the document calls when a recipe without alarms is applied.
    static_cast<sensorconnect::SensorWindowCalls*>(w)->ClosePartialPressurePanel();
    uitest::processEvents();
    EXPECT_TRUE(panel.isNull());
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    panel = w->LampPanelWindow(0);
    ASSERT_TRUE(panel);
    plat::ui::RequestClose(w);
    ASSERT_TRUE(waitFor([&] { return panel.isNull(); }));
}

// The Ch20 label greys exactly while channel 20 carries the background mass
// in the measurement (a pressure recipe on a head with the shipped base-line
// option), whatever the alarm scheme; its lamps follow the alarms either way.
struct Ch20Row {
    const char* name;
    int yUnit, multiAlarm, backgroundMassNo;
    bool grey;
};

class LampPanelCh20 : public LampPanelProgram, public ::testing::WithParamInterface<Ch20Row> {};

TEST_P(LampPanelCh20, LabelFollowsTheBackgroundChannel) {
    const Ch20Row& row = GetParam();
    app.BackgroundMassNo = row.backgroundMassNo;
    app.MultiAlarmFlag = row.multiAlarm;
    recipes::RecipeRecord& r = app.Recipe(62);
    r.trendYAxisUnit = std::uint8_t(row.yUnit);
    r.channelMass[19] = 46;
    r.channelOn[19] = 1;
    ASSERT_NO_FATAL_FAILURE(connect());
    CChildFrame* w = window();
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    auto* panel = qobject_cast<alarms::LampPanel*>(w->LampPanelWindow(row.multiAlarm ? 2 : 0));
    ASSERT_NE(panel, nullptr);
    panel->repaint();
    uitest::processEvents();
    const int ch20 = res::IDC_LAMP_LABEL_FIRST + 19;
    EXPECT_EQ(panel->GetDlgItemText(ch20), " Ch20  46");
    EXPECT_EQ(panel->IsDlgItemEnabled(ch20), !row.grey);
    EXPECT_EQ(panel->m_bBackgroundCh20, row.grey ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, LampPanelCh20,
                         ::testing::Values(Ch20Row{"PressureWithBackground", 1, 0, 46, true},
                                           Ch20Row{"IonCurrent", 0, 0, 46, false},
                                           Ch20Row{"IonCurrentFiveConditions", 0, 1, 46, false},
                                           Ch20Row{"PressureFiveConditions", 1, 1, 46, true},
                                           Ch20Row{"NoBackgroundMass", 1, 0, 0, false}),
                         [](const ::testing::TestParamInfo<Ch20Row>& i) { return std::string(i.param.name); });

}  // namespace
