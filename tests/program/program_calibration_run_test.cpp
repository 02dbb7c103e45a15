// A Calibration run of the shipped demo Calibration recipe in the program,
// against the simulated control unit whose SEM gain rises with its SEM
// setting: FIL and MES from the window's menu, the FC phase, the switch to
// the SEM ("SS", "S1"), the "SE" steps until the current meets the target,
// the factor sent with "CD1", and the end dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "acquisition/calibration.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kDemoCalibrationRecipe = 64;  // "TVL100M Calibration": m/z 28, 1e-9 A, 1e-4 Pa

class CalibrationRunProgram : public testsupport::SimProgramFixture {
protected:
    CalibrationRunProgram() { plat::setClock(&clock); }
    ~CalibrationRunProgram() override { plat::setClock(nullptr); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("calibration-run"));
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        loopbackAddresses();
        useSensor(1, 0, kDemoCalibrationRecipe);
        ASSERT_TRUE(startSim(1, 5));
    }

    // The unit: 2e-11 A of m/z 28 on the FC over 2.5e-4 Pa, a SEM gain of 50
    // at setting 803 that grows tenfold every 10 settings.
    void scriptUnit(double fcCurrent) {
        sim.withSensor(1, [&](sensorsim::SimSensor& s) {
            sensorsim::Generator& g = s.generator();
            g.peaks[28].current = fcCurrent;
            g.totalPressure = 2.5e-4;
            g.semGain = 50;
            g.semGainSetting = 803;
            g.semGainDecade = 10;
        });
    }

    bool dialogShown(const std::string& templateId) {
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Dialog && r.text == templateId) return true;
        return false;
    }

    // FIL and MES from the window's menu, then the replies until the run
    // ends (at most `seconds` of the program's clock).
    void runCalibration(int seconds) {
        CChildFrame* w = window(1);
        ASSERT_NE(w, nullptr);
        w->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        CVarnixMVXDoc& d = w->Document();
        for (int i = 0; i < seconds && !acq::Calibration(d).ended; ++i) runSeconds(clock, 1);
        ASSERT_TRUE(acq::Calibration(d).ended) << "step " << d.CalibrationStepCounter << " SEM " << d.SemVoltageSetting;
    }

    std::vector<std::string> commandsLike(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : sim.commands(1))
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    plat::ManualClock clock;
};

}  // namespace

TEST_F(CalibrationRunProgram, DemoRecipeStepsTheSemAndSendsTheFactor) {
    scriptUnit(2e-11);
    ASSERT_TRUE(connectSensor1());
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_EQ(d.MeasurementMode, 4);
    // A fresh TVL sensor starts at the head family's setting, 800.
    ASSERT_EQ(d.SemVoltageSetting, 800);
    prompts.ClearRecords();
    sim.clearReceived();
    ASSERT_NO_FATAL_FAILURE(runCalibration(120));
    // The run's end stops the measurement; the unit acknowledges the stop in
    // its own time, on a command thread.
    ASSERT_TRUE(waitFor([&] { return d.MeasuringFlag.load() == 0; }, 60000));

    // The FC phase, then the SEM: its collector and its high voltage.
    const auto all = sim.commands(1);
    const auto sf = std::find(all.begin(), all.end(), "SF");
    const auto ss = std::find(all.begin(), all.end(), "SS");
    const auto s1 = std::find(all.begin(), all.end(), "S1");
    ASSERT_NE(sf, all.end());
    ASSERT_NE(ss, all.end());
    ASSERT_NE(s1, all.end());
    EXPECT_LT(sf, ss);
    EXPECT_LT(ss, s1);
    // One setting at a time until 803 gives 50 x 2e-11 = 1e-9 A, in the four
    // digits of the head's command mode 2.
    EXPECT_EQ(commandsLike("SE"), (std::vector<std::string>{"SE0801", "SE0802", "SE0803"}));
    // 1e-4 Pa / 1e-9 A = 1.00000e+05.
    EXPECT_EQ(commandsLike("CD1"), (std::vector<std::string>{"CD11005"}));
    EXPECT_EQ(d.SemVoltageSetting, 803);
    EXPECT_DOUBLE_EQ(app.Sensor[1].SensSEM1, double(1e-4f));
    EXPECT_NEAR(app.Sensor[1].SensSEM2, 1e-9, 1e-11);
    EXPECT_TRUE(dialogShown("174"));
    EXPECT_EQ(d.CalibrationStepCounter, 40);
}

TEST_F(CalibrationRunProgram, WeakFcEndsWithItsMessageAndNoFactor) {
    scriptUnit(1e-13);  // 4e-10 of the T.P.: too weak
    ASSERT_TRUE(connectSensor1());
    prompts.ClearRecords();
    sim.clearReceived();
    ASSERT_NO_FATAL_FAILURE(runCalibration(60));
    bool shown = false;
    for (const auto& b : boxes()) shown = shown || b.text == acq::kLowFcSensitivity;
    EXPECT_TRUE(shown);
    EXPECT_FALSE(dialogShown("174"));
    EXPECT_TRUE(commandsLike("CD1").empty());
    EXPECT_TRUE(commandsLike("SE").empty());
    EXPECT_EQ(window(1)->Document().CalibrationStepCounter, 10);
}
