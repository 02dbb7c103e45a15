// A sensor's maintenance window under the plant's regime, on the shipped
// program folder against the simulated unit and the simulated PLC: while the
// window is open (an FC offset adjustment under way, the unit in its own
// command mode) the plant's start and its degas word wait; the window's
// Cancel stops the adjustment and returns the unit, and only then does the
// plant's request run.
#include <gtest/gtest.h>

#include <QPointer>
#include <algorithm>
#include <string>
#include <vector>

#include "calibration/unit_maintenance.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/plc_interface.h"
#include "platform/ui/prompts.h"
#include "program/unit_service_commands.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/fc_settings.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/window_commands.h"
#include "tests/program/plc_image_program.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

// The shipped TVL100M (type 0) demo recipes.
constexpr int kShippedTrend = 62, kShippedDegas = 65;
// Sensor 1's plant words.
constexpr int kPressure = 100, kValve = 101, kDegasWord = 102, kStatus = 110, kDegasComplete = 112;

enum class PlantRequest { Start, Degas };

// The commands sent to sensor 1 since `mark`, without the periodic ones.
class UnderThePlant : public testsupport::PlcImageProgram {
protected:
    std::vector<std::string> sentSince(std::size_t mark) {
        const auto all = sim.commands(1);
        std::vector<std::string> out;
        for (std::size_t i = std::min(mark, all.size()); i < all.size(); ++i)
            if (all[i] != "DD" && all[i] != "ES" && all[i] != "AN" && all[i] != "DS")
                out.push_back(all[i]);
        return out;
    }
};

class MaintenanceUnderThePlant : public UnderThePlant, public ::testing::WithParamInterface<PlantRequest> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOnImage("maintplant")); }
};

TEST_P(MaintenanceUnderThePlant, PlantRequestWaitsForTheWindow) {
    const PlantRequest request = GetParam();
    plant::PlcAddressMap map;
    plant::PlcSensorAddresses& a = map.Sensor[0];
    a.PressAddress = kPressure;
    a.ValbeAddress = kValve;
    a.DegasAddress = kDegasWord;
    a.DorskAlarmAddress = kStatus;
    a.DegasCompAddress = kDegasComplete;
    app.Sensor[1].RecipeNo[recipes::ModeDegas] = kShippedDegas;
    ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, false));
    CChildFrame* w = window(1);
    // The chamber not ready yet: the valve closed.
    set("set D101=0");
    w->Modes().OnLocalMode();
    uitest::processEvents();
    ASSERT_EQ(w->Document().RemoteModeFlag, 0);
    ASSERT_TRUE(runUntil([&] { return stopped() && !w->Document().FilamentOnFlag.load(); }, 10));

    // The operator's FC offset adjustment, a long one.
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 100000; });
    program->Frame()->UpdateCommandUI();
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_UNIT_MAINTENANCE));
    uitest::processEvents();
    QPointer<calib::CDlgSensUnitMaint> maint = startup::UnitMaintenanceWindowOf(*w);
    ASSERT_TRUE(maint);
    prompts.PushAnswer(plat::ui::IDOK);   // the pressure is low
    ASSERT_TRUE(uitest::click(maint, calib::IDC_ADJUST_FC));
    ASSERT_NE(maint->Progress(), nullptr);

    // The plant takes the unit and asks.
    ASSERT_NO_FATAL_FAILURE(switchToRemote());
    const std::size_t mark = sim.commands(1).size();
    set("set D101=1");
    if (request == PlantRequest::Degas)
        set("set D102=1");
    runUntil([] { return false; }, 15);
    std::vector<std::string> v = sentSince(mark);
    EXPECT_EQ(std::find(v.begin(), v.end(), "ST"), v.end()) << ::testing::PrintToString(v);
    EXPECT_TRUE(stopped());
    EXPECT_NE(w->Document().MeasurementMode, recipes::ModeDegas);
    ASSERT_TRUE(maint);
    EXPECT_NE(maint->Progress(), nullptr) << "the adjustment goes on";

    // Cancel: the adjustment stopped, the unit back in its command mode;
    // then the plant's request runs.
    ASSERT_TRUE(uitest::click(maint, plat::ui::IDCANCEL));
    ASSERT_TRUE(runUntil([&] { return maint.isNull(); }, 5));
    v = sentSince(mark);
    const auto gc0 = std::find(v.begin(), v.end(), "GC0");
    ASSERT_NE(gc0, v.end()) << ::testing::PrintToString(v);
    ASSERT_GE(v.end() - gc0, 3);
    EXPECT_EQ(std::vector<std::string>(gc0, gc0 + 3), (std::vector<std::string>{"GC0", "R0", "CM2"}));
    if (request == PlantRequest::Start)
        EXPECT_TRUE(runUntil([&] { return measuring(); }, 40)) << ::testing::PrintToString(sentSince(mark));
    else
        EXPECT_TRUE(runUntil([&] { return w->Document().MeasurementMode == recipes::ModeDegas; }, 40))
            << ::testing::PrintToString(sentSince(mark));
}

INSTANTIATE_TEST_SUITE_P(Plant, MaintenanceUnderThePlant, ::testing::Values(PlantRequest::Start, PlantRequest::Degas),
                         [](const auto& i) { return i.param == PlantRequest::Start ? "Start" : "Degas"; });

// The Sensitivity Factor exchange under the plant's regime: from its "CM0"
// to its "CM2" the unit is in command mode 0 and the exchange holds it. The
// plant's automatic start asked for while its dialog is open waits; it runs
// after the "CM2".
class SensitivityFactorUnderThePlant : public UnderThePlant {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOnImage("sfplant")); }
};

TEST_F(SensitivityFactorUnderThePlant, PlantStartWaitsForTheDialog) {
    const plant::PlcAddressMap map = testsupport::sensor1PlantWords(kPressure, kValve, kStatus);
    ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, false));
    CChildFrame* w = window(1);
    // The chamber not ready yet: the valve closed.
    set("set D101=0");
    w->Modes().OnLocalMode();
    uitest::processEvents();
    ASSERT_TRUE(runUntil([&] { return stopped() && !w->Document().FilamentOnFlag.load(); }, 10));
    // Back to Remote: a stopped unit asks no question.
    w->Modes().OnRemoteMode();
    uitest::processEvents();
    ASSERT_EQ(w->Document().RemoteModeFlag, 1);
    ASSERT_TRUE(stopped());
    ASSERT_EQ(prompts.PendingAnswers(), 0u);

    // The unit holds a factor for the dialog to show.
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().fcDigits = "01004"; });
    const std::size_t mark = sim.commands(1).size();
    bool shown = false;
    int modeInDialog = -1;
    std::vector<std::string> inDialog;
    prompts.PushDialogAction([&](QDialog&) {
        shown = true;
        // The plant opens the valve while the dialog is open.
        set("set D101=1");
        runUntil([] { return false; }, 15);
        modeInDialog = sim.unitState(1).commandMode;
        inDialog = sentSince(mark);
        return plat::ui::IDCANCEL;
    });
    program->Frame()->UpdateCommandUI();
    ASSERT_TRUE(program->Frame()->QueryCommand(sensorwindow::ID_FC_SENSITIVITY).enabled);
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FC_SENSITIVITY));
    uitest::processEvents();
    ASSERT_TRUE(shown) << ::testing::PrintToString(sentSince(mark)) << " boxes " << boxes().size()
                       << (boxes().empty() ? "" : boxes().front().text);
    EXPECT_EQ(modeInDialog, 0) << "the exchange has the unit in command mode 0";
    for (const char* c : {"F1", "R1", "ST"})
        EXPECT_EQ(std::find(inDialog.begin(), inDialog.end(), c), inDialog.end())
            << c << " sent while the dialog held the unit: " << ::testing::PrintToString(inDialog);

    // Cancel still sends "CM2"; then the plant's start runs.
    ASSERT_TRUE(runUntil([&] { return measuring(); }, 40)) << ::testing::PrintToString(sentSince(mark));
    const std::vector<std::string> v = sentSince(mark);
    const auto cm2 = std::find(v.begin(), v.end(), "CM2");
    const auto st = std::find(v.begin(), v.end(), "ST");
    ASSERT_NE(cm2, v.end()) << ::testing::PrintToString(v);
    EXPECT_LT(cm2 - v.begin(), st - v.begin()) << ::testing::PrintToString(v);
}

}  // namespace
