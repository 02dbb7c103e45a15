// The display and measurement conditions a connected sensor's document
// keeps between connects, in the program against the simulated unit: what
// the operator changed in the document comes back in the next connect's
// document, in the sensor's settings and in the profile section
// "Sensor%d" in between; and a Calibration recipe's fixed display range.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <cstring>
#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/messages.h"
#include "program/program_services.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kScanRecipe = 60, kTrendRecipe = 62, kCalibrationRecipe = 64;

class ConditionsProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("conditions"));
        app.SettingsReady = 1;   // the profile section is written when a document closes
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(kScanRecipe), 0, 1, 100);
        connecttest::MakeTrendRecipe(app.Recipe(kTrendRecipe), 0, {{28, 1}, {44, 1}});
        recipes::RecipeRecord& c = app.Recipe(kCalibrationRecipe);
        connecttest::MakeTrendRecipe(c, 0, {}, recipes::ModeCalibration);
        std::strcpy(c.name, "Calibration recipe");
        c.calibrationMass = 28;
        c.semGainMass = 4;
        useSensor(1, 0, kTrendRecipe);
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
    }
    CChildFrame* connect(int recipe) {
        app.Sensor[1].RecipeNo[0] = recipe;
        services->ConnectSensor(1);
        return window();
    }
    // The window closed as the operator does it (nothing saved).
    void close() {
        for (int i = 0; i < 3; ++i)
            prompts.PushAnswer(plat::ui::IDNO);
        window()->SubWindow()->close();
        ASSERT_TRUE(waitFor([&] { return app.Link[1].Connected.load() == 0; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int profileInt(const std::string& key) { return app.Profile->getInt("Sensor1", key, -999); }
};

// Changed in the Trend document, closed, connected again: every condition
// comes back, and the profile holds it under the settings' own keys.
TEST_F(ConditionsProgram, TrendDisplayConditionsSurviveAClose) {
    CChildFrame* w = connect(kTrendRecipe);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    d.YRanges.Log[0] = 0;                       // linear main axis
    d.YRanges.Top1[0] = 5, d.YRanges.Top2[0] = -7, d.YRanges.Bottom1[0] = 2, d.YRanges.Bottom2[0] = -11;
    d.YRanges.Top2[4] = 1, d.YRanges.Bottom2[4] = -9;   // pressure row
    d.YRanges.Top2[8] = 6;                      // concentration row
    d.YRanges.Log[2] = 0;
    d.TrendGraphSettings[0] = 9;                // time scale
    d.TrendDisplaySelector = 0;                 // numeric display off
    d.ChannelMarks[1] = 1;
    d.GraphDisplayMode = 1;                     // the bar graph beside the trend
    d.ScanViewValue = 4;
    d.TrendGraphSettings[2] = 1;                // bar of Ch2
    d.TrendGraphSettings[21] = 1;               // bar of the total pressure
    d.TrendExtraAlarmSwitch[0] = 0;
    d.ScanExtraAlarmSwitch[2] = 0;
    d.SensitivityPressureSem = 3.5e-5f;
    d.AnalogInput[1].DataType = 2;
    d.AnalogInput[1].Gain = 2.5f;
    ASSERT_NO_FATAL_FAILURE(close());

    const SensorSettings& s = app.Sensor[1];
    EXPECT_EQ(s.Log[0], 0);
    EXPECT_EQ(s.Top1C[0], 5);
    EXPECT_EQ(s.Top2C[0], -7);
    EXPECT_EQ(s.Bottom1C[0], 2);
    EXPECT_EQ(s.Bottom2C[0], -11);
    EXPECT_EQ(s.Top2P0, 1);
    EXPECT_EQ(s.Bottom2P0, -9);
    EXPECT_EQ(s.Top2M0, 6);
    EXPECT_EQ(s.Log[2], 0);
    EXPECT_EQ(s.H_Scale, 9);
    EXPECT_EQ(s.DispTrendNum, 0);
    EXPECT_EQ(s.MarkCh[2], 1);
    EXPECT_EQ(s.BarinTrendCh[0], 1);
    EXPECT_EQ(s.BarinTrendRatio, 4);
    EXPECT_EQ(s.BarinTrendCh[2], 1);
    EXPECT_EQ(s.BarinTrendCh[21], 1);
    EXPECT_EQ(s.TrendTrace[0], 0);
    EXPECT_EQ(s.ScanTrace[2], 0);
    EXPECT_FLOAT_EQ(float(s.SensSEM1), 3.5e-5f);
    EXPECT_EQ(s.Ana2Type, 2);
    EXPECT_FLOAT_EQ(float(s.Ana2A), 2.5f);
    // The profile under the same keys.
    for (const auto& [key, value] : std::vector<std::pair<std::string, int>>{
             {"Log0", 0}, {"Top1C0", 5}, {"Top2C0", -7}, {"Bottom2C0", -11}, {"Top2P0", 1}, {"Top2M0", 6},
             {"Log2", 0}, {"H_Scale", 9}, {"DispTrendNum", 0}, {"MarkCh2", 1}, {"BarinTrendCh0", 1},
             {"BarinTrendRatio", 4}, {"BarinTrendCh21", 1}, {"TrendT", 0}, {"Scan2", 0}, {"Ana2Type", 2}})
        EXPECT_EQ(profileInt(key), value) << key;

    w = connect(kTrendRecipe);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& e = w->Document();
    EXPECT_EQ(e.YRanges.Log[0], 0);
    EXPECT_EQ(e.YRanges.Top1[0], 5);
    EXPECT_EQ(e.YRanges.Top2[0], -7);
    EXPECT_EQ(e.YRanges.Top2[4], 1);
    EXPECT_EQ(e.YRanges.Top2[8], 6);
    EXPECT_EQ(e.TrendGraphSettings[0], 9);
    EXPECT_EQ(e.TrendDisplaySelector, 0);
    EXPECT_EQ(e.ChannelMarks[1], 1);
    EXPECT_EQ(e.GraphDisplayMode, 1);
    EXPECT_EQ(e.ScanViewValue, 4);
    EXPECT_EQ(e.TrendGraphSettings[2], 1);
    EXPECT_EQ(e.TrendGraphSettings[21], 1);
    EXPECT_EQ(e.TrendExtraAlarmSwitch[0], 0);
    EXPECT_FLOAT_EQ(e.SensitivityPressureSem, 3.5e-5f);
    EXPECT_EQ(e.AnalogInput[1].DataType, 2);
}

// The Scan display's trend part and cursor come back too; the Scan
// document's two-graph fields are the trend-in-Scan ones, and the Trend
// bar graph's settings are left as they were.
TEST_F(ConditionsProgram, ScanDisplayConditionsSurviveAClose) {
    app.Sensor[1].BarinTrendCh[0] = 1;
    app.Sensor[1].BarinTrendRatio = 5;
    CChildFrame* w = connect(kScanRecipe);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    d.ScanGraphValue = 44;                      // cursor mass
    d.ScanGraphXStart = 10, d.ScanGraphXEnd = 60;
    d.GraphDisplayMode = 1;                     // trend part on
    d.ScanViewValue = 3;
    d.TraceTable[18].Selected = 1;
    d.TraceTable[18].TraceId = 17;
    d.ScanDisplaySelector = 0;
    ASSERT_NO_FATAL_FAILURE(close());

    const SensorSettings& s = app.Sensor[1];
    EXPECT_EQ(s.CursorScan, 44);
    EXPECT_EQ(s.DispFMassScan, 10);
    EXPECT_EQ(s.DispLMassScan, 60);
    EXPECT_EQ(s.TrendinScan, 1);
    EXPECT_EQ(s.TrendinScanRatio, 3);
    EXPECT_EQ(s.TrendinScanCh[18], 1);
    EXPECT_EQ(s.TrendinScanMass[18], 17);
    EXPECT_EQ(s.DispScanNum, 0);
    EXPECT_EQ(s.BarinTrendCh[0], 1);
    EXPECT_EQ(s.BarinTrendRatio, 5);
    EXPECT_EQ(profileInt("CursorScan"), 44);
    EXPECT_EQ(profileInt("TrendinScan"), 1);
    EXPECT_EQ(profileInt("TrendinScanMass18"), 17);

    w = connect(kScanRecipe);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& e = w->Document();
    EXPECT_EQ(e.ScanGraphValue, 44);
    EXPECT_EQ(e.GraphDisplayMode, 1);
    EXPECT_EQ(e.ScanViewValue, 3);
    EXPECT_EQ(e.TraceTable[18].Selected, 1);
    EXPECT_EQ(e.TraceTable[18].TraceId, 17);
    EXPECT_EQ(e.ScanDisplaySelector, 0);
}

// A change of recipe from Scan to Trend in the same document hands the
// two-graph fields over: the Scan ones kept, the Trend ones taken.
TEST_F(ConditionsProgram, RecipeChangeHandsTheTwoGraphFieldsOver) {
    app.Sensor[1].BarinTrendCh[0] = 0;
    app.Sensor[1].BarinTrendRatio = 5;
    CChildFrame* w = connect(kScanRecipe);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    d.GraphDisplayMode = 1;
    d.ScanViewValue = 3;
    d.RecipeNumber = kTrendRecipe;
    ASSERT_NE(w->CommandOps(), nullptr);
    EXPECT_TRUE(w->CommandOps()->SetRecipeToSensor());
    EXPECT_EQ(d.MeasurementMode, recipes::ModeTrend);
    EXPECT_EQ(d.GraphDisplayMode, 0);
    EXPECT_EQ(d.ScanViewValue, 5);
    EXPECT_EQ(app.Sensor[1].TrendinScan, 1);
    EXPECT_EQ(app.Sensor[1].TrendinScanRatio, 3);
}

// A Calibration recipe sets the first display range: one decade either
// side of the target current, or 1e-4 .. 1e-12 with the second mass.
TEST_F(ConditionsProgram, CalibrationRecipeSetsItsDisplayRange) {
    struct Case {
        int secondMass;
        float current;
        int top1, top2, bottom1, bottom2;
    };
    for (const Case& c : {Case{0, 2.5e-9f, 2, -8, 2, -10}, Case{0, 9.99e-7f, 9, -6, 9, -8},
                          Case{1, 2.5e-9f, 1, -4, 1, -12}}) {
        SCOPED_TRACE(std::to_string(c.current) + (c.secondMass ? " second mass" : ""));
        app.Recipe(kCalibrationRecipe).calibrationMethod = c.secondMass;
        app.Recipe(kCalibrationRecipe).calibrationCurrent = c.current;
        CChildFrame* w = connect(kCalibrationRecipe);
        ASSERT_NE(w, nullptr);
        const doc::YAxisRanges& y = w->Document().YRanges;
        EXPECT_EQ(y.Top1[0], c.top1);
        EXPECT_EQ(y.Top2[0], c.top2);
        EXPECT_EQ(y.Bottom1[0], c.bottom1);
        EXPECT_EQ(y.Bottom2[0], c.bottom2);
        ASSERT_NO_FATAL_FAILURE(close());
    }
}

}  // namespace
