#pragma once
// The operator's side of the He sensitivity calibration of a sensor: the
// initial value (set date and initial set current), the automatic
// calibration conditions (flag and six start hours) with their HeProof.INI
// entries, and the state window the sensor window refreshes every second
// while a calibration runs. The calibration itself runs in the document.
#include <array>
#include <string>
#include <string_view>

#include "acquisition/he_calibration.h"
#include "document/varnix_doc.h"
#include "platform/ui/dialog.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace sensorwindow {

inline constexpr int ID_HE_INITIAL_VALUE = 32855, ID_HE_CONDITIONS = 32856;

// Daily decay of the targeted He current.
inline constexpr double kHeDailyDecay = 0.9997805;

// The document's He calibration runner, which the conditions command re-arms.
using acq::HeRunState;

// Which field of a set date is wrong (the first one in year, month, day
// order), or none.
enum class HeDateField { None, Year, Month, Day };
HeDateField CheckHeSetDate(int year, int month, int day);

// A current as the dialog shows it: mantissa x 10^-exponent. A current that
// is not a finite positive number is shown as 1.00E-08.
struct HeCurrentParts {
    float mantissa = 1.0f;
    int exponent = 8;
};
HeCurrentParts SplitHeCurrent(double current);
// The entered current, or 0 when the exponent lies outside 5..12 (first
// check) or the current outside 1e-12..1e-5 A.
enum class HeCurrentFault { None, Exponent, Range };
HeCurrentFault CheckHeCurrent(float mantissa, int exponent);
double HeCurrentOf(float mantissa, int exponent);

double HeTargetCurrent(double initial, int elapsedDays);
std::string HeDateText(int year, int month, int day);
// Year, month and day of a set date text (characters 1-4, 6-7 and 9-10).
void SplitHeDate(std::string_view date, int& year, int& month, int& day);

// The SEM setting an interrupted He calibration goes back to.
using acq::RestoredSemSetting;

// HeProof.INI of the program folder, section "Sensor%d".
bool WriteHeInitialValue(const std::string& path, int sensor, double initialIon, const std::string& setDate);
bool WriteHeConditions(const std::string& path, int sensor, int flag, const std::array<int, 6>& hours);

// "Initial value setting of He sensitivity calibration" (template 239).
class CDlgSemAdjInit : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgSemAdjInit(QWidget* parent = nullptr);
    float m_fMantissa = 0;
    int m_nExponent = 0;
    int m_nYear = 0, m_nMonth = 0, m_nDay = 0;
    int m_nSensorNo = 0;
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// "Set He sensitivity calibration conditions" (template 240).
class CDlgSemAdjCond : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgSemAdjCond(QWidget* parent = nullptr);
    std::string m_strInitial, m_strDate, m_strTarget;
    std::array<int, 6> m_nHours{};
    int m_nFlag = -1;
    int m_bMeasuringTrend = 0, m_bUnderway = 0, m_bCalibrateNow = 0, m_nSensorNo = 0, m_bHeReady = 0;
    void OnOK() override;
    void OnCalibrateNow();
    void OnFlagClicked();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// "He sensitivity calibration state" (template 241), modeless.
class CDlgSemAdjStat : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgSemAdjStat(QWidget* parent = nullptr);
    CVarnixMVXDoc* m_pDoc = nullptr;
    std::string m_strTime, m_strTarget, m_strMass, m_strSem, m_strMeasured;
    void UpdateState();
};

// What the two settings commands reach of their window.
class HeSettingsHost {
public:
    virtual ~HeSettingsHost() = default;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    virtual int RunDialog(plat::ui::Dialog& dlg) = 0;
    virtual bool Measuring() = 0;
    virtual void StopSemAdjustTimer() = 0;
    virtual void CloseSemAdjustStatus() = 0;
    virtual void RefreshViews() = 0;
    virtual bool Gone() { return false; }
    // The window the dialogs belong to.
    virtual QWidget* DialogParent() { return nullptr; }
};

// Whether the applied recipe can calibrate now (its m/z 4 value index in
// `channel`).
using acq::HeCalibrationReady;

// 32855 and 32856.
void SetHeInitialValue(CVarnixMVXApp& app, CVarnixMVXDoc& doc, HeSettingsHost& host);
void SetHeConditions(CVarnixMVXApp& app, CVarnixMVXDoc& doc, HeSettingsHost& host);

}  // namespace sensorwindow
