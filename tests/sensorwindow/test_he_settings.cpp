// The He sensitivity calibration settings: set-date and current checks, the
// current as the dialog shows it, the initial-value and conditions commands
// with their HeProof.INI entries, and the state window's texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/varnix_app.h"
#include "document/history_files.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/ui/prompts.h"
#include "resources/calibration_setting_resources.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/he_settings.h"
#include "tests/support/test_env.h"
#include "tests/support/prompt_test.h"
#include "tests/support/ui_test_util.h"

using namespace sensorwindow;

TEST(HeSettings, SetDateChecks) {
    struct Case {
        int y, m, d;
        HeDateField bad;
    };
    // Years from 1980 to 2100 are accepted, both ends included. The Gregorian leap rule applies in
    // full: 2000 has a 29 February, while 2100, divisible by 100 but not by 400, has none. The
    // result names the field at fault.
    const Case cases[] = {
        {2024, 2, 29, HeDateField::None},  {2023, 2, 29, HeDateField::Day},   {2100, 2, 29, HeDateField::Day},
        {2000, 2, 29, HeDateField::None},  {2024, 2, 30, HeDateField::Day},   {1979, 1, 1, HeDateField::Year},
        {2101, 1, 1, HeDateField::Year},   {1980, 1, 1, HeDateField::None},   {2100, 12, 31, HeDateField::None},
        {2024, 0, 1, HeDateField::Month},  {2024, 13, 1, HeDateField::Month}, {2024, 4, 31, HeDateField::Day},
        {2024, 6, 31, HeDateField::Day},   {2024, 9, 31, HeDateField::Day},   {2024, 11, 31, HeDateField::Day},
        {2024, 12, 31, HeDateField::None}, {2024, 1, 0, HeDateField::Day},    {2024, 1, 32, HeDateField::Day},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckHeSetDate(c.y, c.m, c.d), c.bad) << c.y << "/" << c.m << "/" << c.d;
}

TEST(HeSettings, CurrentAsMantissaAndExponent) {
    struct Case {
        double current;
        float mantissa;
        int exponent;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The exponent is returned without its minus sign: 3.2e-11 becomes 3.2 and 11. The value first
    // passes through "%1.3E", so 1.2346e-6 is read as 1.235E-06. Splitting does not enforce the
    // dialog's limits, as 2.0 with exponent 0 and 9.999e-13 with exponent 13 show.
    const Case cases[] = {
        {3.2e-11, 3.2f, 11}, {3.5e-9, 3.5f, 9}, {1e-8, 1.0f, 8},  {1.2346e-6, 1.235f, 6},  // "%1.3E" first
        {2.0, 2.0f, 0},      {1e-5, 1.0f, 5},   {9.999e-13, 9.999f, 13},
        // Not a finite positive current: the dialog shows 1.00E-08.
        {nan, 1.0f, 8},      {inf, 1.0f, 8},    {-inf, 1.0f, 8},  {0.0, 1.0f, 8},           {-3e-9, 1.0f, 8},
    };
    for (const auto& c : cases) {
        const HeCurrentParts p = SplitHeCurrent(c.current);
        EXPECT_FLOAT_EQ(p.mantissa, c.mantissa) << c.current;
        EXPECT_EQ(p.exponent, c.exponent) << c.current;
    }
    // The smallest positive value still ends (the 1e-20 added first stops it
    // at 20; the dialog then refuses the exponent).
    const HeCurrentParts tiny = SplitHeCurrent(std::numeric_limits<double>::denorm_min());
    // Adding 1e-20 to the smallest positive double gives 1e-20, so the scaling stops at 20, which
    // lies outside the accepted 5 to 12.
    EXPECT_EQ(tiny.exponent, 20);
    EXPECT_EQ(CheckHeCurrent(tiny.mantissa, tiny.exponent), HeCurrentFault::Exponent);
}

TEST(HeSettings, CurrentChecks) {
    struct Case {
        float mantissa;
        int exponent;
        HeCurrentFault fault;
    };
    // The exponent must be 5 to 12, and the current itself 1.00E-12 to 1.00E-5 A, both ends
    // included. Both checks are needed: 9.99E-5 and 0.5E-12 have valid exponents but lie above and
    // below the current range. A NaN mantissa is a range fault.
    const Case cases[] = {
        {9.99f, 5, HeCurrentFault::Range},  {2.0f, 12, HeCurrentFault::None},   {0.5f, 12, HeCurrentFault::Range},
        {1.0f, 13, HeCurrentFault::Exponent}, {1.0f, 4, HeCurrentFault::Exponent}, {1.0f, 5, HeCurrentFault::None},
        {1.0f, 12, HeCurrentFault::None},   {0.0f, 8, HeCurrentFault::Range},   {-1.0f, 8, HeCurrentFault::Range},
        {std::numeric_limits<float>::quiet_NaN(), 8, HeCurrentFault::Range},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckHeCurrent(c.mantissa, c.exponent), c.fault) << c.mantissa << "E-" << c.exponent;
}

TEST(HeSettings, TargetAfterAYear) {
    // The set date counts as day 1, so 1 January to 31 December 2023 gives 365 although the dates
    // are 364 days apart.
    EXPECT_EQ(sensorconnect::CheckHeCalibrationDate("2023/01/01", "2023/12/31"), 365);
    // The target falls by the factor 0.9997805 for each counted day: 0.9997805 to the power 365 is
    // about 0.923. One elapsed day already applies the factor once.
    EXPECT_NEAR(HeTargetCurrent(1e-8, 365) / 1e-8, 0.923, 0.0005);
    EXPECT_DOUBLE_EQ(HeTargetCurrent(1e-8, 1), 1e-8 * 0.9997805);
    int y, m, d;
    SplitHeDate("2024/02/29", y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
    // Parts missing from a short text come back as 0: "20" gives year 20, month 0 and day 0,
    // packed here as 200000.
    SplitHeDate("20", y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 200000);
}

namespace {

// Records boxes, dialogs, timer stops and window calls in one log, so that a test can check their
// order against each other. The dialog's answer and the box's answer are scripted separately,
// since one command may show both.
struct FakeHeHost : HeSettingsHost {
    std::vector<std::string> log;
    int answer = plat::ui::IDOK;
    int boxAnswer = plat::ui::IDYES;
    bool measuring = false;
    std::function<void(plat::ui::Dialog&)> fill;
    int MessageBox(const std::string& text, const std::string& caption, unsigned) override {
        log.push_back(caption + "|" + text.substr(0, 30));
        return boxAnswer;
    }
    int RunDialog(plat::ui::Dialog& d) override {
        log.push_back("dialog " + std::to_string(d.TemplateId()));
        if (fill)
            fill(d);
        return answer;
    }
    bool Measuring() override { return measuring; }
    void StopSemAdjustTimer() override { log.push_back("stop timer 13"); }
    void CloseSemAdjustStatus() override { log.push_back("close state window"); }
    void RefreshViews() override { log.push_back("refresh"); }
};

class HeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testenv::makeTempDir("he_settings");
        app.SetProgramFolder(dir);
        SetTheApp(&app);   // the history file goes to the test's folder
        doc.SensorNumber = 2;
        auto& st = doc.Extension<sensorconnect::ConnectDocState>();
        st.SetDate = "2024/01/01";
        st.InitialIon = 1e-8f;
        // Agrees with the set date and the clock below: 1 January is day 1, so 2 January is day 2.
        st.ElapsedDays = 2;
        std::snprintf(app.Link[2].HeCalibToday, sizeof app.Link[2].HeCalibToday, "2024/01/02");
    }
    // The global pointer must be cleared while the app still exists, because the app is a member
    // and is destroyed after this call.
    void TearDown() override { SetTheApp(nullptr); }
    sensorconnect::ConnectDocState& st() { return doc.Extension<sensorconnect::ConnectDocState>(); }
    // Loads the file again at each call, so the checks see what the command has written to disk
    // and not a copy held in memory.
    plat::IniDocument ini() { return plat::IniDocument::load(app.ProgramFolder + "HeProof.INI"); }
    // 2024-01-02 local noon.
    plat::ManualClock clock{plat::fromLocalTime(plat::LocalTime{2024, 1, 2, 12, 0, 0, 0})};
    // Declared after the clock it refers to and before the app and the document, so both of these
    // are built and destroyed while the manual clock is in place.
    plat::ScopedClock scoped{clock};
    std::string dir;
    CVarnixMVXApp app;
    CVarnixMVXDoc doc;
    FakeHeHost host;
};

}  // namespace

TEST_F(HeCommands, InitialValueKeepsTheDaysOfAnUnchangedDate) {
    host.fill = [](plat::ui::Dialog& d) {
        auto& i = dynamic_cast<CDlgSemAdjInit&>(d);
        EXPECT_EQ(i.m_nYear, 2024);
        EXPECT_EQ(i.m_nMonth, 1);
        EXPECT_EQ(i.m_nDay, 1);
        EXPECT_FLOAT_EQ(i.m_fMantissa, 1.0f);
        EXPECT_EQ(i.m_nExponent, 8);
        EXPECT_EQ(i.m_nSensorNo, 2);
        // Only the current is changed; the date fields keep the values the dialog was filled with,
        // which is the unchanged-date case.
        i.m_fMantissa = 3.2f;
        i.m_nExponent = 11;
    };
    SetHeInitialValue(app, doc, host);
    EXPECT_EQ(st().ElapsedDays, 2);
    EXPECT_NEAR(st().InitialIon, 3.2e-11f, 1e-17f);
    // Two elapsed days apply the daily factor twice: 3.2e-11 * 0.9997805^2 is about 3.1986e-11.
    EXPECT_NEAR(st().TargetCurrent, 3.2e-11 * std::pow(0.9997805, 2), 1e-17);
    EXPECT_FLOAT_EQ(doc.Extension<doc::HeCalibHistory>().InitialSetCurrent, st().InitialIon);
    EXPECT_EQ(ini().getString("Sensor2", "InitialIon", ""), "3.20e-011");   // the program's three exponent digits
    EXPECT_EQ(ini().getString("Sensor2", "SetDate", ""), "2024/01/01");
    EXPECT_EQ(host.log, (std::vector<std::string>{"dialog 239", "refresh"}));
}

TEST_F(HeCommands, InitialValueDatesTodayAndLater) {
    // Today: one elapsed day.
    host.fill = [](plat::ui::Dialog& d) {
        auto& i = dynamic_cast<CDlgSemAdjInit&>(d);
        // Moves the set date from 1 to 2 January, the day on the manual clock, so the count
        // restarts at 1.
        i.m_nDay = 2;
    };
    SetHeInitialValue(app, doc, host);
    EXPECT_EQ(st().SetDate, "2024/01/02");
    EXPECT_EQ(st().ElapsedDays, 1);
    EXPECT_NEAR(st().TargetCurrent, 1e-8 * 0.9997805, 1e-15);
    EXPECT_STREQ(app.Link[2].HeCalibToday, "2024/01/02");
    // Later than today: reported, one day.
    host.log.clear();
    // The set date is 2 January after the first run, so this makes it 2 March, two months ahead of
    // the clock. The day count then falls back to 1 instead of going negative.
    host.fill = [](plat::ui::Dialog& d) { dynamic_cast<CDlgSemAdjInit&>(d).m_nMonth = 3; };
    SetHeInitialValue(app, doc, host);
    EXPECT_EQ(st().ElapsedDays, 1);
    ASSERT_EQ(host.log.size(), 3u);
    EXPECT_EQ(host.log[1], "Fault of date|The date on which the initial ");
    // A broken stored current fills the dialog with 1.00E-08.
    st().InitialIon = std::numeric_limits<float>::quiet_NaN();
    // The dialog is cancelled because this run only looks at how its fields are filled from a NaN
    // current.
    host.answer = plat::ui::IDCANCEL;
    host.fill = [](plat::ui::Dialog& d) {
        auto& i = dynamic_cast<CDlgSemAdjInit&>(d);
        EXPECT_FLOAT_EQ(i.m_fMantissa, 1.0f);
        EXPECT_EQ(i.m_nExponent, 8);
    };
    SetHeInitialValue(app, doc, host);
}

TEST_F(HeCommands, SwitchingOffARunningCalibration) {
    // Mode 2 together with a measuring host is what the dialog receives as a running Trend
    // measurement.
    doc.MeasurementMode = 2;
    host.measuring = true;
    st().SemAdjFlag = 1;
    doc.HeCalibrationActive = 1;
    doc.HeCalibrationState = 1;
    host.fill = [](plat::ui::Dialog& d) {
        auto& c = dynamic_cast<CDlgSemAdjCond&>(d);
        EXPECT_EQ(c.m_bUnderway, 1);
        EXPECT_EQ(c.m_bMeasuringTrend, 1);
        c.m_nFlag = 0;
    };
    // No: the run goes on and the file keeps the flag.
    host.boxAnswer = plat::ui::IDNO;
    SetHeConditions(app, doc, host);
    EXPECT_EQ(st().SemAdjFlag, 1);
    EXPECT_EQ(doc.HeCalibrationState, 1);
    // Answering No still writes the conditions to the file, with the flag as it was before and not
    // as the dialog left it.
    EXPECT_EQ(ini().getString("Sensor2", "SemAdjFlag", ""), "1");
    EXPECT_EQ(host.log[1], "Confirmation of setting|He sensitivity calibration is ");
    // Yes: forced end recorded, timer 13 and the state window go.
    host.log.clear();
    host.boxAnswer = plat::ui::IDYES;
    // Taken after the run answered No, so the increase of one below comes from the forced end
    // alone.
    const int records = doc.Extension<doc::HeCalibHistory>().Count;
    SetHeConditions(app, doc, host);
    EXPECT_EQ(st().SemAdjFlag, 0);
    EXPECT_EQ(doc.HeCalibrationActive, 0);
    EXPECT_EQ(doc.HeCalibrationState, 2);
    EXPECT_EQ(doc.Extension<doc::HeCalibHistory>().Count, records + 1);
    EXPECT_EQ(ini().getString("Sensor2", "SemAdjFlag", ""), "0");
    // The confirmation comes before anything is stopped. After it the timer is stopped, then the
    // state window is closed, and the views are refreshed last.
    EXPECT_EQ(host.log, (std::vector<std::string>{"dialog 240", "Confirmation of setting|He sensitivity calibration is ",
                                                  "stop timer 13", "close state window", "refresh"}));
}

TEST_F(HeCommands, SwitchingOnDuringATrendMeasurementRearmsTheSchedule) {
    doc.MeasurementMode = 2;
    host.measuring = true;
    // Yesterday's date, hour 0, state 2, the pending request and the nonzero counters are left
    // over on purpose: each must be replaced when the flag goes from off to on.
    std::snprintf(app.Link[2].HeCalibToday, sizeof app.Link[2].HeCalibToday, "2023/12/31");
    st().ScheduleHour = 0;
    doc.HeCalibrationState = 2;
    // A reference into the document's extension, so the checks after each command see the values
    // that the command has changed.
    HeRunState& run = doc.Extension<HeRunState>();
    run.CalibrateNow = 1;
    run.Counters = {4, 5, 6};
    host.fill = [](plat::ui::Dialog& d) {
        auto& c = dynamic_cast<CDlgSemAdjCond&>(d);
        c.m_nFlag = 1;
        c.m_nHours = {7, 8, 9, 10, 11, 12};
    };
    SetHeConditions(app, doc, host);
    EXPECT_STREQ(app.Link[2].HeCalibToday, "2024/01/02");
    EXPECT_EQ(doc.HeCalibrationState, 0);
    EXPECT_EQ(st().ElapsedDays, 2);
    // The hour is set to 23, not to the current hour 12 and not left at 0.
    EXPECT_EQ(st().ScheduleHour, 23);
    EXPECT_EQ(run.CalibrateNow, 0);
    EXPECT_EQ(run.Counters, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(st().SemAdjFlag, 1);
    EXPECT_EQ(st().SemAdjTime, (std::array<int, 6>{7, 8, 9, 10, 11, 12}));
    const plat::IniDocument f = ini();
    // The keys count from 1 while the array counts from 0, so SemAdjTime1 holds element 0 and
    // SemAdjTime6 element 5.
    EXPECT_EQ(f.getString("Sensor2", "SemAdjTime1", ""), "7");
    EXPECT_EQ(f.getString("Sensor2", "SemAdjTime6", ""), "12");
    // Calibrate now asks the runner to start.
    host.fill = [](plat::ui::Dialog& d) { dynamic_cast<CDlgSemAdjCond&>(d).m_bCalibrateNow = 1; };
    // A value other than 23 shows whether the schedule is rearmed. The flag is already on from the
    // first run, so the hour must stay at 5 while the request to calibrate is passed on.
    st().ScheduleHour = 5;
    SetHeConditions(app, doc, host);
    EXPECT_EQ(run.CalibrateNow, 1);
    EXPECT_EQ(st().ScheduleHour, 5);   // the flag did not change
}

// ------------------------------------------------------------- dialogs

namespace {

class HeDialogs : public testsupport::ScriptedPromptTest {};

}  // namespace

TEST_F(HeDialogs, InitialValueChecksInOrder) {
    struct Case {
        const char *y, *m, *d, *mantissa, *exponent;
        const char* box;   // null: accepted
    };
    const char* date = "Fault of set date|Set date is not correct.";
    const char* exp = "Fault of set value|Set the exponential range of the initial set current value to 5 to 12.";
    const char* range =
        "Fault of set value|Set the exponential range of the initial set current value to 1.00E-12A to 1.00E-5A.";
    // Several rows break more than one rule to fix the order of the checks: date, then exponent,
    // then current. 1979 with exponent 13 reports the date, and 1 with exponent 13 reports the
    // exponent although 1E-13 is also below the current range.
    const Case cases[] = {
        {"2024", "2", "29", "3.2", "11", nullptr},
        {"2100", "2", "29", "3.2", "11", date},
        {"1979", "2", "29", "3.2", "13", date},     // the date first
        {"2024", "2", "29", "1", "13", exp},
        {"2024", "2", "29", "9.99", "5", range},
        {"2024", "2", "29", "0.5", "12", range},
        {"2024", "2", "29", "2", "12", nullptr},
    };
    for (const auto& c : cases) {
        CDlgSemAdjInit dlg;
        dlg.m_nSensorNo = 4;
        prompts.PushDialogAction([&c](QDialog& q) {
            auto& d = dynamic_cast<CDlgSemAdjInit&>(q);
            EXPECT_EQ(d.GetWindowText(), "Setting of initial value of He sensitivity proofreading  Sensor 4");
            d.SetDlgItemText(res::IDC_HE_YEAR, c.y);
            d.SetDlgItemText(res::IDC_HE_MONTH, c.m);
            d.SetDlgItemText(res::IDC_HE_DAY, c.d);
            d.SetDlgItemText(res::IDC_HE_MANTISSA, c.mantissa);
            d.SetDlgItemText(res::IDC_HE_EXPONENT, c.exponent);
            return plat::ui::IDOK;
        });
        EXPECT_EQ(dlg.DoModal(), c.box ? plat::ui::IDCANCEL : plat::ui::IDOK) << c.y << " " << c.mantissa;
        const auto b = boxes();
        if (c.box)
            EXPECT_EQ(b, std::vector<std::string>{c.box}) << c.y << " " << c.mantissa;
        else
            EXPECT_TRUE(b.empty());
    }
}

TEST_F(HeDialogs, ConditionsHoursAndCalibrateNow) {
    // The values just outside the hours 0 to 23.
    for (const char* bad : {"24", "-1"}) {
        CDlgSemAdjCond dlg;
        // The hours are checked even though the calibration is switched off.
        dlg.m_nFlag = 0;
        dlg.m_nSensorNo = 1;
        prompts.PushDialogAction([bad](QDialog& q) {
            auto& d = dynamic_cast<CDlgSemAdjCond&>(q);
            EXPECT_EQ(d.GetWindowText(), "Condition setting of He sensitivity proofreading  Sensor 1");
            // The fourth of the hour fields, whose control numbers follow each other. A bad hour
            // is reported with the same text as a bad date.
            d.SetDlgItemText(res::IDC_HE_HOUR1 + 3, bad);
            return plat::ui::IDOK;
        });
        EXPECT_EQ(dlg.DoModal(), plat::ui::IDCANCEL);
        EXPECT_EQ(boxes(), std::vector<std::string>{"Fault of set date|Set date is not correct."}) << bad;
    }
    // "Execution" needs He readiness while a Trend measurement runs; Calibrate
    // now needs the flag as well and no run under way.
    struct Case {
        int measuringTrend, heReady, underway, flag;
        bool execEnabled, nowEnabled;
    };
    // Without a Trend measurement the execution choice is open but Calibrate now is not. During
    // one, lacking readiness blocks both. The last two rows each take away one further condition
    // of Calibrate now: the flag, then the absence of a run under way.
    const Case cases[] = {
        {0, 0, 0, 1, true, false}, {1, 0, 0, 1, false, false}, {1, 1, 0, 1, true, true},
        {1, 1, 0, 0, true, false}, {1, 1, 1, 1, true, false},
    };
    for (const auto& c : cases) {
        CDlgSemAdjCond dlg;
        dlg.m_bMeasuringTrend = c.measuringTrend;
        dlg.m_bHeReady = c.heReady;
        dlg.m_bUnderway = c.underway;
        dlg.m_nFlag = c.flag;
        prompts.PushDialogAction([&c](QDialog& q) {
            auto& d = dynamic_cast<CDlgSemAdjCond&>(q);
            EXPECT_EQ(uitest::findControl(&d, res::IDC_HE_FLAG_EXEC)->isEnabled(), c.execEnabled);
            EXPECT_EQ(uitest::findControl(&d, res::IDC_HE_CALIBRATE_NOW)->isEnabled(), c.nowEnabled);
            // Cancelling is enough, since only the enabled states at opening are of interest.
            return plat::ui::IDCANCEL;
        });
        dlg.DoModal();
    }
    // Calibrate now while a run is under way: refused with its message.
    CDlgSemAdjCond dlg;
    dlg.m_bUnderway = 1;
    dlg.m_nFlag = 1;
    prompts.PushDialogAction([](QDialog& q) {
        // Called directly and not through the button, so the refusal inside the handler is tested
        // whether or not the button is enabled.
        dynamic_cast<CDlgSemAdjCond&>(q).OnCalibrateNow();
        return plat::ui::IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), plat::ui::IDCANCEL);
    // The request must stay 0 after the refusal, as the command would otherwise pass it on to the
    // runner.
    EXPECT_EQ(dlg.m_bCalibrateNow, 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Calibrate now|[Calibrate now] cannot be executed because He "
                                                "sensitivity calibration is now underway."});
    // Otherwise it runs OK and asks for the calibration.
    CDlgSemAdjCond now;
    now.m_nFlag = 1;
    prompts.PushDialogAction([](QDialog& q) {
        dynamic_cast<CDlgSemAdjCond&>(q).OnCalibrateNow();
        return plat::ui::IDCANCEL;
    });
    // The scripted action returns IDCANCEL, so IDOK here shows that the handler itself had already
    // closed the dialog with OK.
    EXPECT_EQ(now.DoModal(), plat::ui::IDOK);
    EXPECT_EQ(now.m_bCalibrateNow, 1);
}
