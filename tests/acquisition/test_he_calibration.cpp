// He sensitivity calibration of Trend replies: the m/z 4 value of a record,
// the steps, the ends and the schedule that starts a run at its hour only
// when the recipe can calibrate.
#include <cmath>

#include "acquisition/he_calibration.h"
#include "document/history_files.h"
#include "sensorlink/connect/doc_commands.h"
#include "tests/acquisition/acq_fakes.h"

using namespace acqtest;

namespace {

struct HeWindow : FakeWindow {
    using FakeWindow::FakeWindow;
    int answer = 1;
    std::vector<int> periods;
    int askBox(const std::string& text, const std::string& caption, unsigned) override {
        r.add("ask:" + caption);
        return answer;
    }
    void semAdjustStatus(bool open) override { r.add(open ? "statusOpen" : "statusClosed"); }
    void setPollPeriod(int timer, int ms) override {
        if (timer == 2) periods.push_back(ms);
    }
};

class HeCalibrationTest : public AcqTest {
public:
    HeCalibrationTest() : heWindow(rec) {}
    void SetUp() override {
        AcqTest::SetUp();
        acq::SetAcqEnv(*doc, {&heWindow, &view, &plant, &files, &steps, &host});
        // m/z 2, a disabled m/z 18, m/z 4: the He value is the record's second.
        trendRecipe({2, 18, 4});
        doc->AppliedRecipe.channelOn[1] = 0;
        doc->SemOnFlag = 1;
        doc->TrendRequestPeriodMs = 1000;
        doc->SensorTypeCopy.commandMode = 2;
        doc->SensorTypeCopy.semSettingLow = 1000;
        doc->SensorTypeCopy.semSettingHigh = 3000;
        doc->SemVoltageSetting = 1500;
        auto& cs = doc->Extension<sensorconnect::ConnectDocState>();
        cs.SemAdjFlag = 1;
        cs.SemAdjTime = {3, 30, 30, 30, 30, 30};  // the clock starts at 03:04:05
        cs.InitialIon = 1e-9f;
        cs.SetDate = "2024/01/02";
    }
    // A reply with `he` on m/z 4 (two values: m/z 2 and m/z 4).
    void reply(double he) {
        feed(TrendReply({1e-10, he}), 1000 + seconds, std::uint32_t(seconds * 1000));
        ++seconds;
    }
    acq::HeRunState& run() { return acq::HeRun(*doc); }
    sensorconnect::ConnectDocState& cs() { return doc->Extension<sensorconnect::ConnectDocState>(); }

    HeWindow heWindow;
    int seconds = 0;
};

}  // namespace

TEST_F(HeCalibrationTest, ReadyNamesTheRecordsValueOfMassFour) {
    int channel = -1;
    ASSERT_TRUE(acq::HeCalibrationReady(*doc, channel));
    EXPECT_EQ(channel, 1);
    doc->SemOnFlag = 0;
    EXPECT_FALSE(acq::HeCalibrationReady(*doc, channel));
    doc->SemOnFlag = 1;
    doc->AppliedRecipe.channelOn[2] = 0;
    EXPECT_FALSE(acq::HeCalibrationReady(*doc, channel));
}

TEST_F(HeCalibrationTest, DailyTargetDecaysFromTheSetDate) {
    cs().SetDate = "2023/12/31";  // three days with today
    reply(1e-9);
    EXPECT_EQ(cs().ElapsedDays, 3);
    EXPECT_FLOAT_EQ(cs().TargetCurrent, float(1e-9 * std::pow(0.9997805, 3)));
    EXPECT_EQ(host.heCalibrationDay(1), "2024/01/02");
    // A set date after today: one day, after the box.
    cs().SetDate = "2024/02/01";
    host.setHeCalibrationDay(1, "");
    reply(1e-9);
    EXPECT_TRUE(rec.hasPrefix("box:The date on which the initial set current was set is later"));
    EXPECT_EQ(cs().ElapsedDays, 1);
}

TEST_F(HeCalibrationTest, ScheduledRunStepsUntilTheTargetIsPassed) {
    // The gain doubles every 100 settings; 1e-9 A at 1540.
    auto he = [&] { return 1e-9 * std::pow(2.0, (doc->SemVoltageSetting - 1540) / 100.0); };
    reply(he());
    EXPECT_EQ(doc->HeCalibrationState, 1);
    EXPECT_EQ(cs().ScheduleHour, 3);
    EXPECT_EQ(run().HeChannel, 1);
    reply(he());  // step 1 -> 2
    reply(he());  // initialise: the status window
    EXPECT_TRUE(rec.has("statusOpen"));
    EXPECT_EQ(acq::GetSavedSemSetting(*doc), 1500);
    for (int i = 0; i < 400 && doc->HeCalibrationState == 1; ++i) reply(he());
    ASSERT_EQ(doc->HeCalibrationState, 2);
    // One setting per step to the first point past the target, which is
    // closer than the one before.
    EXPECT_EQ(doc->SemVoltageSetting, 1540);
    auto& hist = doc->Extension<doc::HeCalibHistory>();
    ASSERT_EQ(hist.Count, 1);
    EXPECT_STREQ(hist.Records[0].EndState, doc::HeCalibEndState(0));
    // Each step waited for the SEM: timer 2 at 2 s, back at the end.
    ASSERT_FALSE(heWindow.periods.empty());
    EXPECT_EQ(heWindow.periods.front(), 2000);
    // The same hour does not start again.
    for (int i = 0; i < 5; ++i) reply(he());
    EXPECT_EQ(doc->HeCalibrationState, 2);
    EXPECT_TRUE(rec.has("statusClosed"));
}

TEST_F(HeCalibrationTest, StepSizesByCommandMode) {
    cs().TargetCurrent = 1e-9f;
    run().HeChannel = 1;
    doc->SemVoltageSetting = 1500;
    acq::SaveSemSetting(*doc);
    run().PreviousMeasured = 5e-11f;
    CMVXData r;
    ASSERT_TRUE(r.AllocateValues(2));
    r.Values()[1] = 5e-11f;
    int delay = 0;
    acq::StepHeCalibration(*doc, r, &delay);
    EXPECT_EQ(doc->SemVoltageSetting, 1510);
    EXPECT_EQ(delay, 2000);
    r.Values()[1] = 2e-10f;
    acq::StepHeCalibration(*doc, r, &delay);
    EXPECT_EQ(doc->SemVoltageSetting, 1511);
}

TEST_F(HeCalibrationTest, CrossingKeepsTheCloserPoint) {
    cs().TargetCurrent = 1e-9f;
    run().HeChannel = 1;
    doc->SemVoltageSetting = 1500;
    acq::SaveSemSetting(*doc);
    run().PreviousMeasured = 8e-10f;
    run().PreviousSetting = 1500;
    CMVXData r;
    ASSERT_TRUE(r.AllocateValues(2));
    int delay = 0;
    r.Values()[1] = 9e-10f;
    acq::StepHeCalibration(*doc, r, &delay);
    EXPECT_EQ(doc->SemVoltageSetting, 1501);
    r.Values()[1] = 1.05e-9f;
    acq::StepHeCalibration(*doc, r, &delay);
    EXPECT_EQ(doc->HeCalibrationState, 2);
    EXPECT_EQ(run().CurrentSetting, 1501);  // 0.05e-9 away beats 0.1e-9
}

TEST_F(HeCalibrationTest, UpperLimitAfterALargeChangeAsksAndCancelRestores) {
    cs().TargetCurrent = 1e-6f;
    run().HeChannel = 1;
    doc->SemVoltageSetting = 3000;
    acq::SaveSemSetting(*doc);
    doc->SemVoltageSetting = 1500;
    acq::SaveSemSetting(*doc);
    doc->SemVoltageSetting = 3000;
    run().PreviousMeasured = 1e-10f;
    run().RetryCount = 3;
    heWindow.answer = 2;  // Cancel
    CMVXData r;
    ASSERT_TRUE(r.AllocateValues(2));
    r.Values()[1] = 2e-10f;
    int delay = 0;
    acq::StepHeCalibration(*doc, r, &delay);
    EXPECT_TRUE(rec.has("ask:Stops He sensitivity calibration processing"));
    EXPECT_EQ(doc->SemVoltageSetting, 1500);
    EXPECT_EQ(doc->HeCalibrationState, 2);
    EXPECT_STREQ(doc->Extension<doc::HeCalibHistory>().Records[0].EndState, doc::HeCalibEndState(2));
}

TEST_F(HeCalibrationTest, StartWithoutHeReadyIsTakenAsDone) {
    doc->SemOnFlag = 0;
    reply(1e-9);
    EXPECT_EQ(doc->HeCalibrationState, 0);
    EXPECT_EQ(cs().ScheduleHour, 3);
    // A request is cleared the same way.
    run().CalibrateNow = 1;
    reply(1e-9);
    EXPECT_EQ(run().CalibrateNow, 0);
    EXPECT_EQ(doc->HeCalibrationState, 0);
    EXPECT_EQ(rec.count("analogOut"), 2);
}
