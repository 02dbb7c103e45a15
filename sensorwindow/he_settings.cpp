/*
 * Lets the operator set the starting values and the schedule of a sensor's He calibration, and
 * shows its state. Both commands fill a dialog from the document's ConnectDocState, run it through
 * the host and, after OK, change the document first, then HeProof.INI, then have the views
 * refreshed. The rules for dates and currents are plain functions that the dialogs and commands
 * call. A dialog or message box can let the window close, so the commands ask Gone() before they
 * go on. HeCalibToday holds the day for which ElapsedDays was last worked out and so links the two
 * commands.
 */
#include "sensorwindow/he_settings.h"
#include "platform/core/settings_write.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/varnix_app.h"
#include "document/history_files.h"
#include "document/split_services.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompts.h"
#include "recipes/alarm_sets.h"
#include "resources/calibration_setting_resources.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorlink/connect/doc_commands.h"

namespace sensorwindow {

namespace {

using plat::ui::MB_ICONEXCLAMATION;
using plat::ui::MB_OK;

// Century years count only when 400 divides them: 2000 is a leap year, 2100 is not, and both lie
// in the range CheckHeSetDate accepts.
bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Uses the same text form as the set date, so that the result can be compared as a string with
// HeCalibToday.
std::string todayText() {
    const plat::LocalTime t = plat::clock().localNow();
    return HeDateText(t.year, t.month, t.day);
}

// Digits of `s` from `from`, `count` characters (0 when there are none).
int numberIn(std::string_view s, std::size_t from, std::size_t count) {
    // Stops at the end of the text or at the first character that is no digit, so a short or
    // damaged date gives 0 or a partial number instead of an error. At most four characters are
    // asked for, which keeps v far from overflow.
    int v = 0;
    bool any = false;
    for (std::size_t i = from; i < s.size() && i < from + count; ++i) {
        // Blanks are skipped only before the first digit, because HeDateText pads a short year
        // with them.
        if (s[i] == ' ' && !any)
            continue;
        if (s[i] < '0' || s[i] > '9')
            break;
        v = v * 10 + (s[i] - '0');
        any = true;
    }
    return v;
}

// Elapsed days from the set date to today; a result of 0 or less is
// reported and becomes 1.
int elapsedDays(HeSettingsHost& host, const std::string& setDate, const std::string& today,
                const char* zeroCaption, const char* laterCaption) {
    int days = sensorconnect::CheckHeCalibrationDate(setDate, today);
    if (days == 0)
        host.MessageBox("The number of elapsed days is not correct. Set the number of elapsed days at 1.", zeroCaption,
                        MB_OK | MB_ICONEXCLAMATION);
    else if (days < 0)
        host.MessageBox("The date on which the initial set current was set is later than the current date. "
                        "\nSet the number of elapsed days at 1.",
                        laterCaption, MB_OK | MB_ICONEXCLAMATION);
    return days <= 0 ? 1 : days;
}

// The document keeps the currents twice: for the runner and for its history.
void storeCurrents(CVarnixMVXDoc& doc, double initial, double target) {
    auto& st = doc.Extension<sensorconnect::ConnectDocState>();
    st.InitialIon = static_cast<float>(initial);
    // The history copies these narrowed float values, not the doubles, so both places hold exactly
    // the same numbers.
    st.TargetCurrent = static_cast<float>(target);
    auto& h = doc.Extension<doc::HeCalibHistory>();
    h.InitialSetCurrent = st.InitialIon;
    h.TargetedCurrent = st.TargetCurrent;
}

// The name is appended without a separator, so ProgramFolder has to end with one.
std::string heProofPath(const CVarnixMVXApp& app) { return app.ProgramFolder + "HeProof.INI"; }

}  // namespace

// ------------------------------------------------------------ pure rules

HeDateField CheckHeSetDate(int year, int month, int day) {
    // Year and month are settled before the day, since the length of the month depends on both. A
    // date text that could not be read arrives as year 0 and is refused here.
    if (year < 1980 || year > 2100)
        return HeDateField::Year;
    if (month < 1 || month > 12)
        return HeDateField::Month;
    if (day < 1 || day > 31)
        return HeDateField::Day;
    if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11))
        return HeDateField::Day;
    // For example 2023/02/29 is refused and 2024/02/29 passes.
    if (month == 2 && (day > 29 || (day == 29 && !leapYear(year))))
        return HeDateField::Day;
    return HeDateField::None;
}

HeCurrentParts SplitHeCurrent(double current) {
    if (!std::isfinite(current) || current <= 0)
        current = 1.0e-8;
    char b[40];
    // Rounding to the shown digits comes before the exponent is counted. Otherwise 9.9999E-09
    // would give exponent 9 with a mantissa that displays as 10.00; rounded first, it becomes
    // 1.000E-08 and gives 1.0 and 8.
    std::snprintf(b, sizeof b, "%1.3E", current);
    const double shown = std::strtod(b, nullptr);
    HeCurrentParts p;
    // The tiny addend makes up for rounding in the repeated multiplication. Without it 1.0e-8
    // could end just below 1 after eight steps and take a ninth, giving mantissa 10 and exponent
    // 9.
    double v = shown + 1e-20;
    int i = 0;
    // A positive double reaches 1 within 324 steps; the bound only guards.
    while (v < 1.0 && i < 400) {
        v *= 10.0;
        ++i;
    }
    p.exponent = i;
    // Scales the rounded value and not v, so the addend never reaches the mantissa: 2.5E-09 gives
    // 2.5 and 9.
    p.mantissa = static_cast<float>(shown * std::pow(10.0, i));
    return p;
}

// Reverses SplitHeCurrent: mantissa 2.5 and exponent 9 give 2.5e-9 A.
double HeCurrentOf(float mantissa, int exponent) { return mantissa / std::pow(10.0, exponent); }

// The limits apply to the resulting current, not to the mantissa alone. Mantissa 20 with exponent
// 5 is 2e-4 A and fails, although the exponent is allowed.
HeCurrentFault CheckHeCurrent(float mantissa, int exponent) {
    if (exponent < 5 || exponent > 12)
        return HeCurrentFault::Exponent;
    const double v = HeCurrentOf(mantissa, exponent);
    // Written as a negated "inside" test so that a mantissa that is not a number is refused too.
    if (!(v >= 1e-12 && v <= 1e-5))
        return HeCurrentFault::Range;
    return HeCurrentFault::None;
}

// The decay is compounded per day from the initial current: 1.0e-8 A after 365 days gives about
// 9.23e-9 A.
double HeTargetCurrent(double initial, int elapsedDays) { return initial * std::pow(kHeDailyDecay, elapsedDays); }


// SplitHeDate reads fixed character positions, so this layout and those positions must change
// together. Years from 1980 to 2100 give ten characters.
std::string HeDateText(int year, int month, int day) { return plat::cformat("%4d/%02d/%02d", year, month, day); }

void SplitHeDate(std::string_view date, int& year, int& month, int& day) {
    year = numberIn(date, 0, 4);
    month = numberIn(date, 5, 2);
    day = numberIn(date, 8, 2);
}

// The file is loaded before the two entries are set, because WriteHeConditions keeps its own
// entries in the same section. The current is stored with two decimals: 1.234e-8 becomes
// "1.23e-08".
bool WriteHeInitialValue(const std::string& path, int sensor, double initialIon, const std::string& setDate) {
    plat::IniDocument ini = plat::IniDocument::load(path);
    const std::string section = "Sensor" + std::to_string(sensor);
    ini.setString(section, "InitialIon", plat::cformat("%.2e", initialIon));
    ini.setString(section, "SetDate", setDate);
    return plat::SaveSettingsFile(ini, path);
}

// The hours are numbered from 1 in the file, so hours[0] goes to SemAdjTime1 and hours[5] to
// SemAdjTime6.
bool WriteHeConditions(const std::string& path, int sensor, int flag, const std::array<int, 6>& hours) {
    plat::IniDocument ini = plat::IniDocument::load(path);
    const std::string section = "Sensor" + std::to_string(sensor);
    ini.setString(section, "SemAdjFlag", std::to_string(flag));
    for (int k = 0; k < 6; ++k)
        ini.setString(section, "SemAdjTime" + std::to_string(k + 1), std::to_string(hours[std::size_t(k)]));
    return plat::SaveSettingsFile(ini, path);
}


// ------------------------------------------------------------- dialogs

CDlgSemAdjInit::CDlgSemAdjInit(QWidget* parent) : plat::ui::Dialog(res::SemAdjInitTemplate(), parent) {}

bool CDlgSemAdjInit::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetWindowText(plat::cformat("Setting of initial value of He sensitivity proofreading  Sensor %d", m_nSensorNo));
    return true;
}

void CDlgSemAdjInit::DoDataExchange(plat::ui::DataExchange& dx) {
    DDX_Text(&dx, res::IDC_HE_YEAR, m_nYear);
    DDX_Text(&dx, res::IDC_HE_MONTH, m_nMonth);
    DDX_Text(&dx, res::IDC_HE_DAY, m_nDay);
    DDX_Text(&dx, res::IDC_HE_MANTISSA, m_fMantissa);
    DDX_Text(&dx, res::IDC_HE_EXPONENT, m_nExponent);
}

// A refused value shows a message, puts the focus on a field and returns before EndDialog, so the
// dialog stays open with the entries as typed. After IDOK the caller can therefore rely on a valid
// date and a current in range.
void CDlgSemAdjInit::OnOK() {
    if (!UpdateData(true))
        return;
    auto refuse = [this](const char* text, const char* caption, int focus) {
        plat::ui::MessageBox(text, caption, MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(focus);
    };
    switch (CheckHeSetDate(m_nYear, m_nMonth, m_nDay)) {
    case HeDateField::Year: return refuse("Set date is not correct.", "Fault of set date", res::IDC_HE_YEAR);
    case HeDateField::Month: return refuse("Set date is not correct.", "Fault of set date", res::IDC_HE_MONTH);
    case HeDateField::Day: return refuse("Set date is not correct.", "Fault of set date", res::IDC_HE_DAY);
    case HeDateField::None: break;
    }
    switch (CheckHeCurrent(m_fMantissa, m_nExponent)) {
    case HeCurrentFault::Exponent:
        return refuse("Set the exponential range of the initial set current value to 5 to 12.", "Fault of set value",
                      res::IDC_HE_EXPONENT);
    case HeCurrentFault::Range:
        return refuse("Set the exponential range of the initial set current value to 1.00E-12A to 1.00E-5A.",
                      "Fault of set value", res::IDC_HE_EXPONENT);
    case HeCurrentFault::None: break;
    }
    EndDialog(plat::ui::IDOK);
}

CDlgSemAdjCond::CDlgSemAdjCond(QWidget* parent) : plat::ui::Dialog(res::SemAdjCondTemplate(), parent) {
    OnCommand(res::IDC_HE_FLAG_NO, &CDlgSemAdjCond::OnFlagClicked);
    OnCommand(res::IDC_HE_FLAG_EXEC, &CDlgSemAdjCond::OnFlagClicked);
    OnCommand(res::IDC_HE_CALIBRATE_NOW, &CDlgSemAdjCond::OnCalibrateNow);
}

bool CDlgSemAdjCond::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetWindowText(plat::cformat("Condition setting of He sensitivity proofreading  Sensor %d", m_nSensorNo));
    SetDlgItemText(res::IDC_HE_INITIAL_TEXT, m_strInitial);
    SetDlgItemText(res::IDC_HE_DATE_TEXT, m_strDate);
    SetDlgItemText(res::IDC_HE_TARGET_TEXT, m_strTarget);
    // Automatic calibration can be chosen freely while no trend measurement runs; during one the
    // applied recipe must be ready for it.
    EnableDlgItem(res::IDC_HE_FLAG_EXEC, !m_bMeasuringTrend || m_bHeReady);
    // Sets the first state of the "Calibrate now" button, which otherwise changes only on a click.
    OnFlagClicked();
    return true;
}

void CDlgSemAdjCond::DoDataExchange(plat::ui::DataExchange& dx) {
    DDX_Radio(&dx, res::IDC_HE_FLAG_NO, m_nFlag);
    // The six hour fields are addressed by offset, so their control ids must stay consecutive from
    // IDC_HE_HOUR1.
    for (int k = 0; k < 6; ++k)
        DDX_Text(&dx, res::IDC_HE_HOUR1 + k, m_nHours[std::size_t(k)]);
}

void CDlgSemAdjCond::OnFlagClicked() {
    // Asks the buttons themselves because m_nFlag changes only when UpdateData runs. The result
    // follows the radio order of m_nFlag, with -1 when neither is chosen.
    const int flag = IsDlgButtonChecked(res::IDC_HE_FLAG_EXEC) ? 1 : IsDlgButtonChecked(res::IDC_HE_FLAG_NO) ? 0 : -1;
    EnableDlgItem(res::IDC_HE_CALIBRATE_NOW, m_bMeasuringTrend && flag == 1 && m_bHeReady && !m_bUnderway);
}

void CDlgSemAdjCond::OnCalibrateNow() {
    if (m_bUnderway) {
        plat::ui::MessageBeep();
        plat::ui::MessageBox(
            "[Calibrate now] cannot be executed because He sensitivity calibration is now underway.",
            "Calibrate now", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    OnOK();
    m_bCalibrateNow = 1;
}

void CDlgSemAdjCond::OnOK() {
    if (!UpdateData(true))
        return;
    // Hours run from 0 to 23; the first one outside gets the focus and the dialog stays open.
    for (int k = 0; k < 6; ++k) {
        const int h = m_nHours[std::size_t(k)];
        if (h < 0 || h > 23) {
            plat::ui::MessageBox("Set date is not correct.", "Fault of set date", MB_OK | MB_ICONEXCLAMATION);
            GotoDlgCtrl(res::IDC_HE_HOUR1 + k);
            return;
        }
    }
    EndDialog(plat::ui::IDOK);
}

CDlgSemAdjStat::CDlgSemAdjStat(QWidget* parent) : plat::ui::Dialog(res::SemAdjStatTemplate(), parent) {}

void CDlgSemAdjStat::UpdateState() {
    if (!m_pDoc)
        return;
    CVarnixMVXDoc& d = *m_pDoc;
    SetWindowText(plat::cformat("State of He sensitivity proofreading  Sensor %d", d.SensorNumber));
    const plat::LocalTime t = plat::clock().localNow();
    m_strTime = plat::cformat("%4d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    m_strTarget = plat::cformat("%.2e A", double(d.Extension<sensorconnect::ConnectDocState>().TargetCurrent));
    m_strMass = "4";
    // The sign is turned for display: a voltage of -1800 is shown as 1.800.
    const double kv = -d.SplitSvc().semVoltage(d) / 1000.0;
    m_strSem = plat::cformat("%5.3f", kv == 0 ? 0.0 : kv);   // never "-0.000"
    // The count test keeps the index from becoming -1 before the first record. When there is no
    // new record, m_strMeasured keeps the last value it showed.
    if (d.MeasuringFlag.load() && d.RecordCount >= 1)
        if (const CMVXData* r = d.Records.at(d.RecordCount - 1))
            m_strMeasured = plat::cformat("%.2e A", double(r->Value(d.Extension<HeRunState>().HeChannel)));
    SetDlgItemText(res::IDC_HE_STAT_TIME, m_strTime);
    SetDlgItemText(res::IDC_HE_STAT_TARGET, m_strTarget);
    SetDlgItemText(res::IDC_HE_STAT_MASS, m_strMass);
    SetDlgItemText(res::IDC_HE_STAT_SEM, m_strSem);
    SetDlgItemText(res::IDC_HE_STAT_MEASURED, m_strMeasured);
}

// ------------------------------------------------------------- commands

void SetHeInitialValue(CVarnixMVXApp& app, CVarnixMVXDoc& doc, HeSettingsHost& host) {
    const int n = doc.SensorNumber;
    // The sensor number indexes app.Link directly, counting from 1.
    if (n < 1 || n > kMaxSensors)
        return;
    auto& st = doc.Extension<sensorconnect::ConnectDocState>();
    // The dialog belongs to the sensor window, which its close, File > Exit
    // or a termination may take down while it is open.
    plat::ui::OwnedDialog<CDlgSemAdjInit> owned(host.DialogParent());
    CDlgSemAdjInit& dlg = *owned.dialog;
    SplitHeDate(st.SetDate, dlg.m_nYear, dlg.m_nMonth, dlg.m_nDay);
    const HeCurrentParts parts = SplitHeCurrent(st.InitialIon);
    dlg.m_fMantissa = parts.mantissa;
    dlg.m_nExponent = parts.exponent;
    dlg.m_nSensorNo = n;
    // The order of the tests matters: dlg refers to the owned dialog, so it must not be read once
    // owned.dialog is null.
    if (host.RunDialog(dlg) != plat::ui::IDOK || !owned.dialog || host.Gone())
        return;
    const std::string date = HeDateText(dlg.m_nYear, dlg.m_nMonth, dlg.m_nDay);
    // An unchanged date keeps the stored ElapsedDays, so a new current alone is decayed over the
    // days already counted.
    if (date != st.SetDate) {
        st.SetDate = date;
        const std::string today = todayText();
        std::snprintf(app.Link[n].HeCalibToday, sizeof app.Link[n].HeCalibToday, "%s", today.c_str());
        st.ElapsedDays = elapsedDays(host, date, today, "Fault of the number of elapsed days", "Fault of date");
        if (host.Gone())
            return;
    }
    const double initial = HeCurrentOf(dlg.m_fMantissa, dlg.m_nExponent);
    // With 1.0 and 8 entered and 10 elapsed days, the initial current is 1.0e-8 A and the target
    // about 9.98e-9 A.
    storeCurrents(doc, initial, HeTargetCurrent(initial, st.ElapsedDays));
    WriteHeInitialValue(heProofPath(app), n, initial, st.SetDate);
    if (host.Gone())
        return;
    host.RefreshViews();
}

void SetHeConditions(CVarnixMVXApp& app, CVarnixMVXDoc& doc, HeSettingsHost& host) {
    const int n = doc.SensorNumber;
    if (n < 1 || n > kMaxSensors)
        return;
    auto& st = doc.Extension<sensorconnect::ConnectDocState>();
    HeRunState& run = doc.Extension<HeRunState>();
    const bool trend = doc.MeasurementMode == 2;
    // The dialog belongs to the sensor window (see SetHeInitialValue).
    plat::ui::OwnedDialog<CDlgSemAdjCond> owned(host.DialogParent());
    CDlgSemAdjCond& dlg = *owned.dialog;
    dlg.m_nFlag = st.SemAdjFlag;
    dlg.m_nHours = st.SemAdjTime;
    dlg.m_strInitial = plat::cformat("%.2e A", double(st.InitialIon));
    dlg.m_strDate = st.SetDate;
    dlg.m_strTarget = plat::cformat("%.2e A", double(st.TargetCurrent));
    dlg.m_bMeasuringTrend = host.Measuring() && trend;
    // A snapshot taken when the dialog opens; state 1 stands for a running calibration.
    dlg.m_bUnderway = trend && st.SemAdjFlag == 1 && doc.HeCalibrationState == 1;
    int channel = 0;
    dlg.m_bHeReady = HeCalibrationReady(doc, channel);
    // HeChannel is replaced only by a usable index, and CDlgSemAdjStat reads the measured current
    // through it.
    if (dlg.m_bHeReady)
        run.HeChannel = channel;
    dlg.m_nSensorNo = n;
    if (host.RunDialog(dlg) != plat::ui::IDOK || !owned.dialog || host.Gone())
        return;

    const int before = st.SemAdjFlag, after = dlg.m_nFlag;
    // Re-arms the runner only when the flag changes to 1 during a trend measurement; pressing OK
    // with the flag already at 1 leaves its counters alone.
    if (dlg.m_bMeasuringTrend && after == 1 && after != before) {
        const std::string today = todayText();
        if (today != app.Link[n].HeCalibToday) {
            std::snprintf(app.Link[n].HeCalibToday, sizeof app.Link[n].HeCalibToday, "%s", today.c_str());
            doc.HeCalibrationState = 0;
            st.ElapsedDays = elapsedDays(host, st.SetDate, today, "Measurement", "Measurement");
            if (host.Gone())
                return;
            // The target is worked out again from the initial current and not from the old target,
            // so the decay is never applied twice.
            storeCurrents(doc, st.InitialIon, HeTargetCurrent(st.InitialIon, st.ElapsedDays));
        }
        st.ScheduleHour = st.ScheduleHour == 0 ? 23 : plat::clock().localNow().hour - 1;
        // Clears an old request. The request from this dialog is set at the end, after this reset.
        run.CalibrateNow = 0;
        run.Counters = {};
    }
    // Switching off a running calibration needs a yes. After any other answer SemAdjFlag stays 1,
    // because the branch that takes over the dialog's flag is skipped.
    if (trend && before == 1 && doc.HeCalibrationState == 1 && after == 0) {
        const int answer = host.MessageBox(
            "He sensitivity calibration is being calibrated. \nDo you want not to calibrate He sensitivity?",
            "Confirmation of setting", plat::ui::MB_YESNO | MB_ICONEXCLAMATION);
        if (host.Gone())
            return;
        if (answer == plat::ui::IDYES) {
            st.SemAdjFlag = 0;
            doc.RecordSemCorrection(1);
            doc.HeCalibrationState = 2;
            host.StopSemAdjustTimer();
            host.CloseSemAdjustStatus();
        }
    } else if (after == 0 || after == 1) {
        st.SemAdjFlag = after;
    }
    doc.HeCalibrationActive = st.SemAdjFlag;

    // Here a changed hour also puts the state back to 0, while equal hours leave it: with state 2,
    // moving one start hour from 8 to 9 gives state 0. In the other cases, a running calibration
    // among them, the hours are taken over and the state is untouched.
    if (trend && st.SemAdjFlag == 1 && doc.HeCalibrationState != 1) {
        for (std::size_t k = 0; k < 6; ++k)
            if (dlg.m_nHours[k] != st.SemAdjTime[k]) {
                st.SemAdjTime[k] = dlg.m_nHours[k];
                if (doc.HeCalibrationState != 0)
                    doc.HeCalibrationState = 0;
            }
    } else {
        st.SemAdjTime = dlg.m_nHours;
    }
    // Writes the flag the document ended up with, which differs from the dialog's when the
    // operator declined to stop.
    WriteHeConditions(heProofPath(app), n, st.SemAdjFlag, st.SemAdjTime);
    if (host.Gone())
        return;
    if (dlg.m_bCalibrateNow)
        run.CalibrateNow = 1;
    host.RefreshViews();
}

}  // namespace sensorwindow
