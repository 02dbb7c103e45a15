// He sensitivity calibration of Trend replies: the m/z 4 value of a record,
// the steps, the ends and the schedule that starts a run at its hour only
// when the recipe can calibrate.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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
    // A question (OK/Cancel) is recorded as asked and answered at once;
    // a plain box as the fake window records it.
    void reportBox(const std::string& text, const std::string& caption, unsigned flags,
                   std::function<void(int)> then) override {
        if ((flags & 0xF) == 0) {
            FakeWindow::reportBox(text, caption, flags, std::move(then));
            return;
        }
        r.add("ask:" + caption);
        if (then) then(answer);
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

namespace {

constexpr std::int64_t kJan2Midnight = 1704153600;  // 2024-01-02 00:00:00 UTC
constexpr std::int64_t kHour = 3600;

class HeScheduleTest : public HeCalibrationTest {
public:
    // The unit's gain doubles every 100 settings; the target is met at 1540.
    double he() const { return 1e-9 * std::pow(2.0, (doc->SemVoltageSetting - 1540) / 100.0); }
    // A reply at `epoch` (the program's clock set there first).
    void replyAt(std::int64_t epoch) {
        clock.setNow(epoch);
        reply(he());
    }
    // Replies at `epoch` until the run that started ends (a second apart).
    void finishRunAt(std::int64_t epoch) {
        for (int i = 0; i < 400 && doc->HeCalibrationState == 1; ++i) replyAt(epoch + i);
        ASSERT_EQ(doc->HeCalibrationState, 2);
    }
    int logCount() { return doc->Extension<doc::HeCalibHistory>().Count; }
};

}  // namespace

// The last start hour is 23 when the day changes: hour 0 is a new hour, so
// midnight starts its run, and the new day's target is one day older.
TEST_F(HeScheduleTest, MidnightStartsTheRunOfHourZero) {
    cs().SemAdjTime = {0, 23, 30, 30, 30, 30};
    const std::int64_t lateEvening = kJan2Midnight + 23 * kHour + 58 * 60;
    replyAt(lateEvening);
    ASSERT_EQ(doc->HeCalibrationState, 1);
    EXPECT_EQ(cs().ScheduleHour, 23);
    ASSERT_NO_FATAL_FAILURE(finishRunAt(lateEvening + 1));
    const float targetOfJan2 = cs().TargetCurrent;
    const int daysOfJan2 = cs().ElapsedDays;

    const struct {
        std::int64_t at;
        int state;   // after the reply
        int scheduleHour;
        const char* what;
    } steps[] = {
        {kJan2Midnight + 23 * kHour + 59 * 60 + 59, 2, 23, "23:59:59, the same hour"},
        {kJan2Midnight + 24 * kHour, 1, 0, "00:00:00, the new day's hour 0"},
    };
    for (const auto& s : steps) {
        replyAt(s.at);
        EXPECT_EQ(doc->HeCalibrationState, s.state) << s.what;
        EXPECT_EQ(cs().ScheduleHour, s.scheduleHour) << s.what;
    }
    EXPECT_EQ(cs().ElapsedDays, daysOfJan2 + 1);
    EXPECT_FLOAT_EQ(cs().TargetCurrent, float(targetOfJan2 * 0.9997805));
    EXPECT_EQ(host.heCalibrationDay(1), "2024/01/03");
    ASSERT_NO_FATAL_FAILURE(finishRunAt(kJan2Midnight + 24 * kHour + 1));
    // The rest of hour 0 starts nothing more.
    replyAt(kJan2Midnight + 24 * kHour + 59 * 60);
    EXPECT_EQ(doc->HeCalibrationState, 2);
    EXPECT_EQ(logCount(), 2);
}

// A day of replies, one every ten minutes from 03:30: each scheduled hour
// starts one run, at its hour, whatever the order or repeats of the six
// settings; unused entries (30) never match.
TEST_F(HeScheduleTest, SixScheduledHoursStartOneRunEachThroughTheDay) {
    const struct {
        std::array<int, 6> hours;
        std::vector<int> starts;   // hours of the runs, in order
    } cases[] = {
        {{2, 6, 10, 14, 18, 22}, {6, 10, 14, 18, 22, 2}},
        {{0, 6, 12, 18, 30, 30}, {6, 12, 18, 0}},
        {{18, 6, 6, 18, 30, 30}, {6, 18}},
        {{3, 3, 3, 3, 3, 3}, {3}},   // the first reply's own hour
        {{30, 30, 30, 30, 30, 30}, {}},
    };
    for (const auto& c : cases) {
        SetUp();
        cs().SemAdjTime = c.hours;
        cs().ScheduleHour = -1;
        std::vector<int> started;
        heWindow.periods.clear();
        const std::int64_t first = kJan2Midnight + 3 * kHour + 30 * 60;
        for (std::int64_t t = first; t < first + 24 * kHour; t += 600) {
            replyAt(t);
            if (doc->HeCalibrationState == 1) {
                started.push_back(cs().ScheduleHour);
                ASSERT_NO_FATAL_FAILURE(finishRunAt(t + 1));
            }
        }
        EXPECT_EQ(started, c.starts) << c.hours[0];
        EXPECT_EQ(logCount(), int(c.starts.size())) << c.hours[0];
        // Every period the runs set was the SEM's settle wait; between runs
        // none was set, so the window's poll kept the Trend period.
        for (int p : heWindow.periods) EXPECT_EQ(p, 2000);
        EXPECT_EQ(heWindow.periods.empty(), c.starts.empty());
        TearDown();
    }
}

// Timer 2 runs at the settle wait while the SEM is stepped; the replies of
// a run that send nothing (its start and initialisation) and those after
// it leave the window's Trend period, which its poll sets each time.
TEST_F(HeScheduleTest, PollPeriodIsTheSettleWaitOnlyWhileStepping) {
    replyAt(kJan2Midnight + 3 * kHour + 10 * 60);   // the 03:00 run starts
    ASSERT_EQ(doc->HeCalibrationState, 1);
    std::vector<int> perReply;
    for (int i = 1; i < 400 && doc->HeCalibrationState == 1; ++i) {
        const std::size_t before = heWindow.periods.size();
        replyAt(kJan2Midnight + 3 * kHour + 10 * 60 + i);
        perReply.push_back(heWindow.periods.size() > before ? heWindow.periods.back() : 0);
    }
    ASSERT_EQ(doc->HeCalibrationState, 2);
    // Step 1 -> 2 and the initialisation wait for nothing; then every step
    // sends one setting and waits 2 s, 1500 to 1540 one setting at a time,
    // and the end sends the closer point and waits as well.
    ASSERT_EQ(perReply.size(), 2u + 41u);
    EXPECT_EQ(perReply[0], 0);
    EXPECT_EQ(perReply[1], 0);
    EXPECT_EQ(std::count(perReply.begin() + 2, perReply.end(), 2000), long(perReply.size() - 2));
    const std::size_t afterRun = heWindow.periods.size();
    for (int i = 0; i < 5; ++i) replyAt(kJan2Midnight + 3 * kHour + 30 * 60 + i);
    EXPECT_EQ(heWindow.periods.size(), afterRun);
}
