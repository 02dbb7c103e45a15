#pragma once
// The protection values of one sensor that relate to its total-pressure
// gauge: the T.P. coefficient (dialog 267), the T.P. interlock and setpoint
// pressures (dialog 208, two kinds) and the SEM interlock pressure (dialog
// 259). Pressures are shown and taken in the program's unit; the ranges are
// checked whether or not "active" is ticked.
#include <string>

#include "platform/ui/dialog.h"

namespace sensorconnect {

inline constexpr int IDD_TP_COEF = 267, IDC_TP_COEF = 1591;
inline constexpr int IDD_TP_SET = 208, IDC_TP_SET_ACTIVE = 1400, IDC_TP_SET_PRESSURE = 1399;
inline constexpr int IDD_SEM_INTERLOCK = 259, IDC_SEM_ACTIVE = 1566, IDC_SEM_PRESSURE = 1565;
inline constexpr int IDC_PRESSURE_UNIT = 1550;

// The kinds of pressure setting: dialog 208's two and dialog 259.
enum ProtectionKind : int { kTpInterlock = 0, kTpSetpoint = 1, kSemInterlock = 2 };

// A setting typed as text: its leading number, 0 when there is none or it is
// not finite ("nan" and "inf" read as 0, so the range checks refuse them).
double ReadSettingNumber(const std::string& text);

// The pressure field's text: `pascal` in the unit (0 Pa, 1 Torr, 2 mbar) with
// two decimals and a two-digit exponent after a leading blank, " 1.00e-05".
std::string ProtectionPressureText(double pascal, int unit);
// A pressure typed in the unit, in Pa.
double ProtectionPressureToPascal(double shown, int unit);
// Whether a pressure typed in the unit lies in the accepted range.
bool ProtectionPressureAccepted(double shown, int unit);
// The message that refuses a pressure of `kind` in the unit, and its caption.
std::string ProtectionRangeMessage(int kind, int unit);
const char* ProtectionCaption(int kind);

// Whether a T.P. coefficient may be confirmed (0.009 up to 100).
bool TpCoefficientAccepted(float value);
inline constexpr const char* kTpCoefficientMessage =
    "Please set total pressure coefficient\n within the range of 0.01 - 100.00 ";

// "Setting T.P. coefficient".
class CDlgTpCoef final : public plat::ui::Dialog {
public:
    explicit CDlgTpCoef(QWidget* parent = nullptr);
    std::string m_strCoefficient;
    void OnOK() override;

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// The pressure dialogs share one shape: an "active" box, the pressure edit
// that follows it and the unit label.
class CProtectionPressureDialog : public plat::ui::Dialog {
public:
    int m_nSensor = 0;
    int m_nUnit = 0;
    int m_bActive = 0;
    std::string m_strPressure;
    int Kind() const { return kind_; }

protected:
    CProtectionPressureDialog(const plat::ui::DialogTemplate& t, int kind, int checkId, int editId, QWidget* parent);
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    void OnActiveClicked();

private:
    int kind_, checkId_, editId_;
};

// T.P. interlock (kind 0) or T.P. setpoint (kind 1).
class CDlgTpSet final : public CProtectionPressureDialog {
public:
    CDlgTpSet(int kind, QWidget* parent = nullptr);
};

class CDlgSEMInterlockSet final : public CProtectionPressureDialog {
public:
    explicit CDlgSEMInterlockSet(QWidget* parent = nullptr);
};

const plat::ui::DialogTemplate& TpCoefTemplate();
const plat::ui::DialogTemplate& TpSetTemplate();
const plat::ui::DialogTemplate& SemInterlockTemplate();

// Runs the dialog of `kind` for `sensor` on `pressure` (the field's text) and
// `active`; true on OK with the values entered.
bool RunProtectionPressure(int kind, int sensor, int unit, std::string& pressure, int& active,
                           QWidget* parent = nullptr);
// Runs the coefficient dialog on `text`; true on OK with the text entered.
bool RunTpCoefficient(std::string& text, QWidget* parent = nullptr);

}  // namespace sensorconnect
