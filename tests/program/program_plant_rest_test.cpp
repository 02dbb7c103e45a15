// The plant's words of a sensor that leaves, in word mode: a Remote window
// of the program under the plant's regime runs the plant's degas or
// calibration, with gas alarm words standing, and leaves by its close box,
// by the program's close or, from the degas, by Local (a running
// calibration keeps the Mode bar locked). Afterwards every word the program
// gives the plant for the sensor is at rest: degas-complete, calibration
// status, the gas alarm words, the status word and the mode word. A plant
// degas cut by a lost link reaches the plant with its error bits.
#include <gtest/gtest.h>

#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/plc_interface.h"
#include "platform/plcimage/kavlet.h"
#include "platform/plcimage/plc_image.h"
#include "platform/ui/prompts.h"
#include "recipes/recipe_record.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/window_commands.h"
#include "tests/program/plc_image_program.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

// The shipped TVL100M (type 0) demo recipes.
constexpr int kShippedTrend = 62, kShippedCalibration = 64, kShippedDegas = 65;
// Sensor 1's plant words.
constexpr int kPressure = 100, kValve = 101, kDegasWord = 102, kCalibStart = 105, kCalibStatus = 106,
              kStatus = 110, kModeWord = 111, kDegasComplete = 112, kGasAlarm = 113;
constexpr int kCommErrorBit = 1 << 0, kDegasFailedBit = 1 << 9;

enum class Step { Degas, Calibration };
enum class Leave { CloseBox, ProgramClose, Local };

struct RestCase {
    Step step;
    Leave leave;
};

std::string caseName(const ::testing::TestParamInfo<RestCase>& i) {
    const char* step = i.param.step == Step::Degas ? "Degas" : "Calibration";
    const char* leave = i.param.leave == Leave::CloseBox       ? "CloseBox"
                        : i.param.leave == Leave::ProgramClose ? "ProgramClose"
                                                               : "Local";
    return std::string(step) + "Then" + leave;
}

class PlantRest : public testsupport::PlcImageProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("plant-rest"));
        program->createLogs();
        image = plcimage::AttachedImage();
        ASSERT_NE(image, nullptr);
    }
    // Sensor 1 measures the shipped Trend in Remote, started by the plant.
    void underThePlant() {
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
        a.GasAlarmAddress = kGasAlarm;
        app.Sensor[1].RecipeNo[recipes::ModeDegas] = kShippedDegas;
        app.Sensor[1].RecipeNo[recipes::ModeCalibration] = kShippedCalibration;
        ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, true));
    }
    // The word as the plant reads it, also once the program has gone.
    int word(int address) { return image->get('D', address); }
    bool runInSteps(const std::function<bool()>& done, int seconds, int stepMs) {
        return ProgramFixture::runInSteps(clock, done, seconds, stepMs);
    }
    // The plant's degas under way: its degas-complete word reads 1.
    void plantDegasRuns() {
        set("set D102=1");
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG001") >= 1 && word(kDegasComplete) == 1; }, 90, 1000))
            << ::testing::PrintToString(sim.commands(1)) << " degas-complete " << word(kDegasComplete);
    }
    // The plant's calibration under way: its status word reads 1.
    void plantCalibrationRuns() {
        CVarnixMVXDoc& d = window(1)->Document();
        set("set D105=1");
        ASSERT_TRUE(runUntil(
            [&] { return d.MeasurementMode == recipes::ModeCalibration && measuring() && word(kCalibStatus) == 1; }, 60))
            << "mode " << d.MeasurementMode << ", status " << word(kCalibStatus);
    }
    bool windowGone() {
        uitest::flushDeletes();
        return window(1) == nullptr;
    }

    plcimage::Image* image = nullptr;
};

class PlantRestTable : public PlantRest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(PlantRestTable, EveryWordOfTheSensorIsAtRestAfterwards) {
    const RestCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(underThePlant());
    if (c.step == Step::Degas)
        ASSERT_NO_FATAL_FAILURE(plantDegasRuns());
    else
        ASSERT_NO_FATAL_FAILURE(plantCalibrationRuns());
    // The gas peak alarms the sensor raised stand in both words.
    set("set D113=65535,65535");
    prompts.ClearRecords();

    switch (c.leave) {
    case Leave::CloseBox:
        window(1)->SubWindow()->close();
        ASSERT_TRUE(runUntil([&] { return windowGone(); }, 30));
        break;
    case Leave::ProgramClose:
        program->Frame()->PostMessage(plat::ui::WM_CLOSE);
        ASSERT_TRUE(runUntil([&] { return windowGone(); }, 30));
        program.reset();
        services.reset();
        break;
    case Leave::Local: {
        CVarnixMVXDoc& d = window(1)->Document();
        prompts.PushAnswer(plat::ui::IDYES);   // the change of operation, confirmed
        ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
        ASSERT_TRUE(runInSteps([&] { return d.RemoteModeFlag == 0 && stopped(); }, 60, 1000))
            << "Remote " << d.RemoteModeFlag << ", measuring " << d.MeasuringFlag.load();
        // The words go to rest after their wait, which no longer holds the
        // window thread.
        runUntil([&] { return word(kGasAlarm) == 0 && word(kGasAlarm + 1) == 0; }, 2);
        break;
    }
    }
    EXPECT_EQ(word(kDegasComplete), 0);
    EXPECT_EQ(word(kCalibStatus), 0);
    EXPECT_EQ(word(kGasAlarm), 0);
    EXPECT_EQ(word(kGasAlarm + 1), 0);
    EXPECT_EQ(word(kStatus), 0);
    EXPECT_EQ(word(kModeWord), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, PlantRestTable,
                         ::testing::Values(RestCase{Step::Degas, Leave::CloseBox},
                                           RestCase{Step::Degas, Leave::ProgramClose},
                                           RestCase{Step::Degas, Leave::Local},
                                           RestCase{Step::Calibration, Leave::CloseBox},
                                           RestCase{Step::Calibration, Leave::ProgramClose}),
                         caseName);

// The link to the unit is lost during the plant's degas: the plant reads
// the degas word go to 0 with the communication and degas-failed bits, not
// a degas that finished.
TEST_F(PlantRest, PlantDegasCutByALostLinkReachesThePlantWithItsErrorBits) {
    ASSERT_NO_FATAL_FAILURE(underThePlant());
    ASSERT_NO_FATAL_FAILURE(plantDegasRuns());
    dropLink();
    const int bits = kCommErrorBit | kDegasFailedBit;
    EXPECT_TRUE(runInSteps([&] { return word(kDegasComplete) == 0 && (word(kStatus) & bits) == bits; }, 60, 1000))
        << "degas-complete " << word(kDegasComplete) << ", status word " << word(kStatus);
    EXPECT_EQ(window(1)->Document().MeasurementMode, recipes::ModeDegas);
}

}  // namespace
