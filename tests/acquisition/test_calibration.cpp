// Calibration replies: the steps of a run from the FC phase to the SEM
// adjustment of both methods, the "CD1" command text, the FC sensitivity
// limit by sensor type and the ends of a run.
#include <cmath>
#include <limits>

#include "acquisition/calibration.h"
#include "tests/acquisition/acq_fakes.h"

using namespace acqtest;

namespace {

struct CalWindow : FakeWindow {
    using FakeWindow::FakeWindow;
    std::vector<std::string> reports;
    std::function<void()> duringReport;
    void setSemLamp(int s) override { r.add("semLamp" + std::to_string(s)); }
    void reportCalibrationEnd(bool success, const std::string& text, bool plainBox) override {
        reports.push_back(std::string(success ? "ok:" : "fail:") + (plainBox ? "box:" : "") + text);
        if (duringReport) duringReport();
    }
};

struct CalHost : FakeHost {
    using FakeHost::FakeHost;
    int sensitivitySet = 0;
    void setSemSensitivity(int, double, double) override { ++sensitivitySet; }
};

class CalibrationTest : public AcqTest {
public:
    CalibrationTest() : calWindow(rec), calHost(rec) {}
    void SetUp() override {
        AcqTest::SetUp();
        acq::SetAcqEnv(*doc, {&calWindow, &view, &plant, &files, &steps, &calHost});
        doc->MeasurementMode = 4;
        auto& r = doc->AppliedRecipe;
        r.mode = 4;
        r.calibrationCurrent = 1e-9f;
        r.calibrationPressure = 1e-4f;
        r.semGain = 50;
        setType("TVL100M");
        doc->SensorTypeNumber = 1;
        doc->SensorTypeCopy.commandMode = 1;
        doc->SensorTypeCopy.semSettingLow = 10;
        doc->SensorTypeCopy.semSettingHigh = 20;
        doc->SemVoltageSetting = 12;
        acq::SaveSemSetting(*doc);
    }
    // One reply `seconds` after the first.
    void reply(double current, double total = 2.5e-4) {
        feed(TrendReply({current}, Extras{total}), 1000 + seconds, std::uint32_t(seconds * 1000));
        ++seconds;
    }
    // The SEM gain of the simulated head at the present setting.
    double gain() const { return 50.0 * std::pow(10.0, (doc->SemVoltageSetting - 15) / 10.0); }
    // Replies up to the SEM phase: 5 s settling, five FC replies with `fc`,
    // the switch and 3 s settling on the SEM.
    void upToSemPhase(double fc, double total = 2.5e-4) {
        for (int i = 0; i < 6; ++i) reply(fc, total);
        for (int i = 0; i < 5; ++i) reply(fc, total);
        ASSERT_EQ(doc->CalibrationStepCounter, 20);
        for (int i = 0; i < 4; ++i) reply(fc * gain(), total);
        ASSERT_EQ(doc->CalibrationStepCounter, 40);
    }
    // SEM replies with the simulated gain until the run ends (at most `limit`).
    void semReplies(double fc, int limit = 200) {
        for (int i = 0; i < limit && calWindow.reports.empty(); ++i) reply(fc * gain());
    }

    CalWindow calWindow;
    CalHost calHost;
    int seconds = 0;
};

}  // namespace

TEST(CalibrationCommand, FactorTexts) {
    struct Case {
        double value;
        const char* command;  // nullptr: refused
    } cases[] = {
        {2.34567e5, "CD12345"}, {1.0, "CD11000"},        {1e5, "CD11005"},
        {9.99999, "CD19990"},   {1.5e100, "CD1150100"},  {0.999, nullptr},
        {0.0, nullptr},         {-3e5, nullptr},
        {std::numeric_limits<double>::quiet_NaN(), nullptr},
        {std::numeric_limits<double>::infinity(), nullptr},
    };
    for (const Case& c : cases) {
        std::string command = "unchanged";
        const bool made = acq::SemFactorCommand(c.value, command);
        EXPECT_EQ(made, c.command != nullptr) << c.value;
        if (c.command) EXPECT_EQ(command, c.command) << c.value;
    }
}

TEST(CalibrationCommand, FcLimitBySensorTypeAndFamily) {
    struct Case {
        int type, family;
        double limit;
    } cases[] = {{1, 3, 1e-8}, {3, 3, 1e-8}, {5, 3, 1e-8}, {9, 3, 1e-8}, {2, 3, 1e-7},
                 {0, 3, 1e-7}, {2, 1, 1e-8}, {7, 2, 1e-8}, {0, 0, 1e-8}};
    for (const Case& c : cases)
        EXPECT_EQ(acq::FcSensitivityLimit(c.type, c.family), c.limit) << c.type << "/" << c.family;
}

TEST_F(CalibrationTest, StepsFromSettlingToTheSemPhase) {
    reply(2e-11);
    EXPECT_EQ(doc->CalibrationStepCounter, 5);
    for (int i = 0; i < 4; ++i) reply(2e-11);
    EXPECT_EQ(doc->CalibrationStepCounter, 5);  // 4 s
    reply(2e-11);
    EXPECT_EQ(doc->CalibrationStepCounter, 10);  // 5 s
    for (int i = 0; i < 5; ++i) reply(2e-11);
    EXPECT_EQ(doc->CalibrationStepCounter, 20);
    EXPECT_FLOAT_EQ(acq::Calibration(*doc).fcCurrent, 2e-11f);
    reply(1e-9);
    EXPECT_EQ(doc->CalibrationStepCounter, 30);
    EXPECT_TRUE(rec.has("semLamp1"));
    reply(1e-9);
    reply(1e-9);
    EXPECT_EQ(doc->CalibrationStepCounter, 30);  // 2 s after the switch: not more than 2 s
    reply(1e-9);
    EXPECT_EQ(doc->CalibrationStepCounter, 40);
    EXPECT_EQ(doc->RecordCount, 15);
    EXPECT_FLOAT_EQ(doc->Record(3)->Value(1), 2.5e-4f);
    EXPECT_EQ(rec.count("free"), 15);
}

TEST_F(CalibrationTest, ReferenceGasRaisesTheSemUntilTheCurrentMeetsTheTarget) {
    ASSERT_NO_FATAL_FAILURE(upToSemPhase(2e-11));
    semReplies(2e-11);
    ASSERT_EQ(calWindow.reports, (std::vector<std::string>{"ok:The calibration ended successfully."}));
    EXPECT_EQ(doc->SemVoltageSetting, 15);
    EXPECT_TRUE(rec.has("stop"));
    const auto& cal = acq::Calibration(*doc);
    EXPECT_NEAR(cal.sensitivityFactor, 1e5, 1e5 * 1e-3);
    EXPECT_FLOAT_EQ(cal.referenceValue, 1e-4f);
    // No command operations here: the sensor did not accept the factor.
    EXPECT_EQ(calHost.sensitivitySet, 0);
    // A reply still on its way steps nothing.
    const int records = doc->RecordCount;
    reply(1e-9);
    EXPECT_EQ(calWindow.reports.size(), 1u);
    EXPECT_EQ(doc->RecordCount, records + 1);
    EXPECT_EQ(doc->SemVoltageSetting, 15);
}

TEST_F(CalibrationTest, TorrFactorUsesTheUnitFactor) {
    doc->PressureUnit = 1;
    ASSERT_NO_FATAL_FAILURE(upToSemPhase(2e-11, 2.5e-4 / 0.0075));
    semReplies(2e-11);
    ASSERT_EQ(calWindow.reports.size(), 1u);
    EXPECT_NEAR(acq::Calibration(*doc).sensitivityFactor, 1e-4 / (1e-9 * 0.0075), 1e-4 / (1e-9 * 0.0075) * 1e-3);
}

TEST_F(CalibrationTest, SemAtItsLimitFailsAndRestoresTheSavedSetting) {
    doc->AppliedRecipe.calibrationCurrent = 1e-6f;  // out of reach
    ASSERT_NO_FATAL_FAILURE(upToSemPhase(2e-11));
    semReplies(2e-11);
    ASSERT_EQ(calWindow.reports, (std::vector<std::string>{"fail:The calibration did not end normally."}));
    EXPECT_EQ(doc->SemVoltageSetting, 12);
    EXPECT_TRUE(rec.has("stop"));
}

TEST_F(CalibrationTest, FcRatioAtTheLimitFails) {
    // 1e-12 A over 1e-4 Pa is exactly 1e-8: the test is strictly greater.
    for (int i = 0; i < 11; ++i) reply(1e-12, 1e-4);
    ASSERT_EQ(calWindow.reports, (std::vector<std::string>{"fail:box:" + std::string(acq::kLowFcSensitivity)}));
    EXPECT_EQ(doc->CalibrationStepCounter, 10);
    // Later replies do not step on.
    reply(1e-12, 1e-4);
    EXPECT_EQ(calWindow.reports.size(), 1u);
    EXPECT_EQ(doc->CalibrationStepCounter, 10);
}

TEST_F(CalibrationTest, FamilyThreeTypesOutsideTheListNeedTenTimesTheRatio) {
    setType("WDZ100");
    doc->SensorTypeNumber = 4;
    for (int i = 0; i < 11; ++i) reply(5e-12, 1e-4);  // 5e-8: enough for the others, not for these
    ASSERT_EQ(calWindow.reports.size(), 1u);
    doc->SensorTypeNumber = 2;
    setType("TVL100M");
    doc->ResetForNewMeasurement();
    calWindow.reports.clear();
    for (int i = 0; i < 11; ++i) reply(5e-12, 1e-4);
    EXPECT_TRUE(calWindow.reports.empty());
    EXPECT_EQ(doc->CalibrationStepCounter, 20);
}

TEST_F(CalibrationTest, FactorBelowOneTakesTheFailurePath) {
    // A calibration pressure far below the current gives a factor below 1:
    // no "CD1" text carries it.
    doc->AppliedRecipe.calibrationPressure = 1e-10f;
    ASSERT_NO_FATAL_FAILURE(upToSemPhase(2e-11));
    semReplies(2e-11);
    ASSERT_EQ(calWindow.reports, (std::vector<std::string>{"fail:The calibration did not end normally."}));
    EXPECT_EQ(doc->SemVoltageSetting, 12);
    EXPECT_EQ(calHost.sensitivitySet, 0);
}

TEST_F(CalibrationTest, SemGainMethodMeetsTheGain) {
    doc->AppliedRecipe.calibrationMethod = 1;
    doc->SensorTypeCopy.commandMode = 2;
    doc->SensorTypeCopy.semSettingLow = 0;
    doc->SensorTypeCopy.semSettingHigh = 2000;
    doc->SemVoltageSetting = 1000;
    acq::SaveSemSetting(*doc);
    // Gain 50 at 1000, tenfold every 400 units; the method steps by 20 or 50.
    auto g = [&] { return 50.0 * std::pow(10.0, (doc->SemVoltageSetting - 1000) / 400.0); };
    doc->AppliedRecipe.semGain = 200;
    for (int i = 0; i < 11; ++i) reply(2e-11);
    for (int i = 0; i < 4; ++i) reply(2e-11 * g());
    ASSERT_EQ(doc->CalibrationStepCounter, 40);
    for (int i = 0; i < 200 && calWindow.reports.empty(); ++i) reply(2e-11 * g());
    ASSERT_EQ(calWindow.reports, (std::vector<std::string>{"ok:The calibration ended successfully."}));
    EXPECT_NEAR(g(), 200, 200 * 0.15);
    // Two steps of 50 while the gain was below half the target, then of 20.
    EXPECT_EQ(doc->SemVoltageSetting, 1230);
}

TEST_F(CalibrationTest, WindowClosedDuringTheReportEndsQuietly) {
    ASSERT_NO_FATAL_FAILURE(upToSemPhase(2e-11));
    calWindow.duringReport = [&] { doc.reset(); };
    for (int i = 0; i < 200 && doc; ++i) reply(2e-11 * gain());
    EXPECT_FALSE(doc);
}
