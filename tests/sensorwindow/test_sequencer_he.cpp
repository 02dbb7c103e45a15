// The He sensitivity calibration when its Trend measurement ends: the
// question at a stop, the SEM setting restored (sent, or only kept when the
// unit does not answer), the history entry, timer 13 and the state window.
#include <gtest/gtest.h>

#include <limits>

#include "acquisition/acq_env.h"
#include "acquisition/acquisition.h"
#include "document/history_files.h"
#include "sensorwindow/he_settings.h"
#include "tests/sensorwindow/sequencer_fake.h"
#include "tests/support/test_env.h"

using namespace sensorwindow;
using swtest::Rig;

TEST(HeSemRestore, Rule) {
    struct Case {
        int saved, lo, hi, count;
        float kv;
        bool four;
        int v;
        bool corrected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1500, 0, 3000, 0, 0, true, 1500, false},      // inside: exactly that value
        {0, 0, 3000, 5, -2.0f, true, 0, false},
        {4000, 0, 3000, 1, -1.2f, true, 1500, true},   // one entry: the middle
        {4000, 0, 3000, 2, -1.2f, true, 1200, true},   // the newest entry's kV as a setting
        {4000, 0, 3000, 2, -1.2f, false, 120, true},   // three-digit settings: x -100
        {4000, 0, 3000, 2, 1.2f, true, 1200, true},    // a positive kV means the same setting
        {4000, 0, 3000, 2, -5.0f, true, 1500, true},   // still outside: the middle
        {-1, 100, 301, 2, nan, true, 200, true},       // a damaged entry: the middle
        {-1, 100, 301, 2, 1e30f, true, 200, true},
    };
    for (const auto& c : cases) {
        bool corrected = !c.corrected;
        EXPECT_EQ(RestoredSemSetting(c.saved, c.lo, c.hi, c.count, c.kv, c.four, corrected), c.v) << c.saved;
        EXPECT_EQ(corrected, c.corrected) << c.saved;
    }
}

namespace {

class HeStop : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testenv::makeTempDir("he_stop");
        r.app->SetProgramFolder(dir);
        SetTheApp(r.app.get());
        r.doc->AppliedRecipe.mode = kTrend;
        r.doc->SensorTypeCopy.commandMode = 2;
        r.doc->SensorTypeCopy.semSettingLow = 0;
        r.doc->SensorTypeCopy.semSettingHigh = 3000;
        r.doc->SemVoltageSetting = 1250;
        acq::SaveSemSetting(*r.doc);
        r.doc->SemVoltageSetting = 1400;   // the runner's last step
        r.doc->HeCalibrationActive = 1;
        r.doc->HeCalibrationState = 1;
        r.measuring(true);
        r.win.SetTimer(kSemAdjustRefresh, 1000);
        r.win.log.clear();
    }
    void TearDown() override { SetTheApp(nullptr); }
    int records() { return r.doc->Extension<doc::HeCalibHistory>().Count; }
    Rig r{1, kTrend};
    std::string dir;
};

const char* kQuestion =
    "box Confirmation of end of measurement: He sensitivity is being calibrated. Do you want to terminate measurement.";

}  // namespace

TEST_F(HeStop, MesBoxAnsweredNoKeepsMeasuring) {
    r.win.boxAnswer = plat::ui::IDNO;
    r.seq->OnMeasureCheck(false);
    EXPECT_EQ(r.win.log, std::vector<std::string>{kQuestion});
    EXPECT_EQ(r.win.mesChecked, 1);
    EXPECT_EQ(r.doc->HeCalibrationState, 1);
    EXPECT_EQ(r.win.timers.count(kSemAdjustRefresh), 1u);
}

TEST_F(HeStop, MesBoxAnsweredYesRestoresTheSemBeforeTheStop) {
    r.seq->OnMeasureCheck(false);
    EXPECT_EQ(r.win.log, (std::vector<std::string>{kQuestion, "SE1250", "He state window closed", "stop 1"}));
    EXPECT_EQ(r.doc->SemVoltageSetting, 1250);
    EXPECT_EQ(r.doc->HeCalibrationState, 2);
    EXPECT_EQ(r.win.timers.count(kSemAdjustRefresh), 0u);
}

TEST_F(HeStop, EndedCalibrationOnlyClosesItsWindow) {
    r.doc->HeCalibrationState = 2;
    r.seq->OnMeasureCheck(false);
    EXPECT_EQ(r.win.log, (std::vector<std::string>{"He state window closed", "stop 1"}));
    EXPECT_EQ(r.win.timers.count(kSemAdjustRefresh), 0u);
}

TEST_F(HeStop, StopsByTheProgramAsk) {
    // An ordinary stop asks; under the SEM interlock nothing is asked.
    r.win.boxAnswer = plat::ui::IDNO;
    r.seq->SwitchMeasurement(false);
    EXPECT_EQ(r.win.log, std::vector<std::string>{kQuestion});
    r.win.log.clear();
    acq::State(*r.doc).semInterlockState = 1;
    r.doc->SensorTypeCopy.commandMode = 1;
    r.doc->SemVoltageSetting = 1250;
    acq::SaveSemSetting(*r.doc);
    r.doc->SensorTypeCopy.semSettingHigh = 999;   // saved setting outside, one entry at most: the middle
    r.seq->SwitchMeasurement(false);
    EXPECT_EQ(r.win.log, (std::vector<std::string>{"SE499", "He state window closed", "stop 1"}));
    EXPECT_EQ(r.doc->Extension<doc::HeCalibHistory>().SemCorrectedFlag, 1);
}

TEST_F(HeStop, SensorFaultEndsTheCalibrationWithAHistoryEntry) {
    const int before = records();
    r.seq->StopOnSensorError(kFaultSem);
    const auto& log = r.win.log;
    const auto at = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    const std::string box = "box Stops He sensitivity calibration processing: Trouble has occurred in sensor 1. "
                            "Stops He sensitivity calibration processing.";
    ASSERT_LT(at("SE1250"), static_cast<long>(log.size()));
    ASSERT_LT(at(box), static_cast<long>(log.size()));
    // The unit is stopped before the box waits for a person; the SEM
    // setting from before the calibration goes back after it.
    EXPECT_LT(at("SP"), at(box));
    EXPECT_LT(at(box), at("SE1250"));
    EXPECT_EQ(records(), before + 1);
    EXPECT_EQ(r.doc->HeCalibrationState, 2);
    EXPECT_EQ(r.win.timers.count(kSemAdjustRefresh), 0u);
}

TEST_F(HeStop, CommunicationErrorKeepsTheSettingWithoutSendingIt) {
    const int before = records();
    r.seq->OnCommunicationError(false);
    EXPECT_TRUE(r.win.has("box Stops He sensitivity calibration processing: Communication error has occurred in "
                          "sensor 1. Stop He sensitivity calibration processing."));
    EXPECT_FALSE(r.win.has("SE1250"));
    EXPECT_EQ(r.doc->SemVoltageSetting, 1250);
    EXPECT_EQ(records(), before + 1);
    EXPECT_EQ(r.doc->HeCalibrationState, 2);
    EXPECT_TRUE(r.win.has("He state window closed"));
}

TEST_F(HeStop, Timer13RefreshesTheStateWindowEverySecond) {
    r.seq->OnTimer(kSemAdjustRefresh);
    EXPECT_EQ(r.win.log, (std::vector<std::string>{"He state window", "timer 13 1000"}));
}
