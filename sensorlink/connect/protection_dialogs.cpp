/*
 * Converts and range-checks a sensor's pressure limits and its T.P. coefficient, and runs the
 * modal dialogs in which they are typed. The two Run functions copy the caller's values into a
 * dialog's members, DoDataExchange moves them between members and controls, and they are copied
 * back after OK alone, so Cancel leaves the caller's values untouched. The dialogs work in the
 * program's unit throughout; converting to and from pascal is a separate step for the caller. One
 * table row per unit supplies factors, limits, label and message text together.
 */
#include "sensorlink/connect/protection_dialogs.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/cformat.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompts.h"

using namespace plat::ui;

namespace sensorconnect {

namespace {

// The limits are in the shown unit, not in pascal. The two factors are rounded separately, so a
// round trip is close but not exact: 1 Pa shows as 0.0075 Torr, which converts back to 0.9999 Pa.
struct UnitRange {
    double shownPerPascal, pascalPerShown, lowest, highest;
    const char* label;
    const char* rangeText;
};

// The unit is clamped, so an index outside 0 to 2 cannot leave the table: -1 is taken as Pa and 5
// as mbar. The table is static, so the reference stays valid.
const UnitRange& rangeOf(int unit) {
    static const UnitRange ranges[3] = {
        {1.0, 1.0, 1e-8, 9.9, "Pa", "1e-8 - 9.9Pa. "},
        {0.0075, 133.32, 7.5e-11, 0.0742, "Torr", "7.5e-11 - 7.42e-2Torr."},
        {0.01, 100.0, 1e-10, 0.099, "mbar", "1e-10 - 9.9e-2mbar."},
    };
    return ranges[std::clamp(unit, 0, 2)];
}

constexpr unsigned kWarnBox = MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL;

}  // namespace

// Zero lies below the lowest limit of each unit and below 0.009, so one value is enough to have an
// unusable entry refused. A NaN must not get through, because the negated test in
// TpCoefficientAccepted would accept it.
double ReadSettingNumber(const std::string& text) {
    const double v = plat::strtodC(text.c_str());
    return std::isfinite(v) ? v : 0.0;
}

// For example 1 Pa in Torr is 0.0075 and gives " 7.50e-03".
std::string ProtectionPressureText(double pascal, int unit) {
    // Nine characters: the sign's place, the mantissa with two decimals and
    // a two-digit exponent (three only where the value needs them).
    return plat::cformat2("%9.2e", pascal * rangeOf(unit).shownPerPascal);
}

double ProtectionPressureToPascal(double shown, int unit) { return shown * rangeOf(unit).pascalPerShown; }

// Both limits are inclusive and compared before any conversion, so the rounding of the factors
// plays no part: in Torr 0.0742 passes and 0.075 does not.
bool ProtectionPressureAccepted(double shown, int unit) {
    const UnitRange& r = rangeOf(unit);
    return shown >= r.lowest && shown <= r.highest;
}

const char* ProtectionCaption(int kind) {
    switch (kind) {
    case kTpInterlock: return "T.P. interlock setting";
    case kTpSetpoint: return "T.P. setpoint setting";
    default: return "SEM interlock setting";
    }
}

// The range text brings its own unit and full stop, so nothing is added after it. It comes from
// the same row as the limits; change both together or the message will name other limits than the
// check uses.
std::string ProtectionRangeMessage(int kind, int unit) {
    const char* lead = kind == kTpInterlock ? "Please set pressure by which the total pressure interlock\n is operated"
                       : kind == kTpSetpoint ? "Please set pressure to output the total pressure\n setpoint"
                                             : "Please set pressure by which the SEM interlock\n is operated";
    return std::string(lead) + " within the range of " + rangeOf(unit).rangeText;
}

// Both limits pass, and the lower one lies a little under the 0.01 named in the message: 0.0095 is
// accepted, 0.008 is not.
bool TpCoefficientAccepted(float value) { return !(value < 0.009f || value > 100.0f); }

// ------------------------------------------------------------------ templates

const DialogTemplate& TpCoefTemplate() {
    using K = ControlKind;
    static const DialogTemplate t{IDD_TP_COEF,
                                  "Setting T.P. coefficient",
                                  "MS Sans Serif",
                                  8,
                                  170,
                                  62,
                                  ds::SysMenu,
                                  {{IDC_STATIC, K::Static, "T.P. coefficient", 12, 14, 70, 8},
                                   {IDC_TP_COEF, K::Edit, "", 86, 12, 50, 12, cs::Border | cs::TabStop | cs::Group},
                                   {IDOK, K::PushButton, "OK", 28, 38, 50, 14, cs::Default | cs::TabStop | cs::Group},
                                   {IDCANCEL, K::PushButton, "Cancel", 92, 38, 50, 14, cs::TabStop}}};
    return t;
}

namespace {

// The caption and the "Pa" label are only starting texts; OnInitDialog replaces them with the
// kind's title and the unit's label. The callers differ in ids and caption.
DialogTemplate pressureTemplate(int id, const char* caption, int checkId, int editId) {
    using K = ControlKind;
    return DialogTemplate{id,
                          caption,
                          "MS Sans Serif",
                          8,
                          186,
                          66,
                          ds::SysMenu,
                          {{checkId, K::CheckBox, "active", 12, 10, 60, 10, cs::TabStop | cs::Group},
                           {editId, K::Edit, "", 12, 26, 90, 12, cs::Border | cs::TabStop | cs::Group},
                           {IDC_PRESSURE_UNIT, K::Static, "Pa", 108, 28, 40, 8},
                           {IDOK, K::PushButton, "OK", 36, 44, 50, 14, cs::Default | cs::TabStop | cs::Group},
                           {IDCANCEL, K::PushButton, "Cancel", 100, 44, 50, 14, cs::TabStop}}};
}

}  // namespace

const DialogTemplate& TpSetTemplate() {
    static const DialogTemplate t = pressureTemplate(IDD_TP_SET, "T.P. Interlock", IDC_TP_SET_ACTIVE, IDC_TP_SET_PRESSURE);
    return t;
}

const DialogTemplate& SemInterlockTemplate() {
    static const DialogTemplate t =
        pressureTemplate(IDD_SEM_INTERLOCK, "SEM Interlock", IDC_SEM_ACTIVE, IDC_SEM_PRESSURE);
    return t;
}

// -------------------------------------------------------------------- dialogs

CDlgTpCoef::CDlgTpCoef(QWidget* parent) : Dialog(TpCoefTemplate(), parent) {}

// Six characters are just enough for "100.00", the upper limit with two decimals.
void CDlgTpCoef::DoDataExchange(DataExchange& dx) {
    DDX_Text(&dx, IDC_TP_COEF, m_strCoefficient);
    DDV_MaxChars(&dx, IDC_TP_COEF, m_strCoefficient, 6);
}

// A failed exchange or a refused value returns without EndDialog, so the dialog stays open with
// the entry in place.
void CDlgTpCoef::OnOK() {
    if (!UpdateData(true))
        return;
    if (!TpCoefficientAccepted(static_cast<float>(ReadSettingNumber(m_strCoefficient)))) {
        plat::ui::MessageBox(kTpCoefficientMessage, "setting T.P. coefficient", kWarnBox);
        GotoDlgCtrl(IDC_TP_COEF);
        return;
    }
    EndDialog(IDOK);
}

CProtectionPressureDialog::CProtectionPressureDialog(const DialogTemplate& t, int kind, int checkId, int editId,
                                                     QWidget* parent)
    : Dialog(t, parent), kind_(kind), checkId_(checkId), editId_(editId) {
    OnCommand(checkId_, &CProtectionPressureDialog::OnActiveClicked);
}

// The sensor number, unit and active state must be set before DoModal, as RunProtectionPressure
// does, because the title, label and the edit's enabled state are made from them here.
bool CProtectionPressureDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    static const char* const titles[] = {"T.P. interlock setting Sensor %d", "T.P. setpoint setting Sensor %d",
                                         "SEM interlock setting Sensor %d"};
    // A kind outside 0 to 2 takes the SEM title, as in ProtectionCaption, and never indexes past
    // the array.
    SetWindowText(plat::cformat(titles[kind_ >= 0 && kind_ <= 2 ? kind_ : 2], m_nSensor));
    SetDlgItemText(IDC_PRESSURE_UNIT, rangeOf(m_nUnit).label);
    EnableDlgItem(editId_, m_bActive != 0);
    return true;
}

void CProtectionPressureDialog::DoDataExchange(DataExchange& dx) {
    DDX_Check(&dx, checkId_, m_bActive);
    DDX_Text(&dx, editId_, m_strPressure);
    DDV_MaxChars(&dx, editId_, m_strPressure, 100);
    // The range is checked only when values are read from the controls, and an entry that already
    // failed does not get a second message.
    if (!dx.m_bSaveAndValidate || dx.Failed())
        return;
    // An inactive setting is still stored, so its pressure must be sound too.
    if (!ProtectionPressureAccepted(ReadSettingNumber(m_strPressure), m_nUnit)) {
        plat::ui::MessageBox(ProtectionRangeMessage(kind_, m_nUnit), ProtectionCaption(kind_), kWarnBox);
        // The box only informs; failing the exchange is what refuses the entry.
        dx.Fail(editId_);
    }
}

// Unticking greys the edit but keeps its text, which is still range-checked on OK. The message
// appears at the click, before anything is stored.
void CProtectionPressureDialog::OnActiveClicked() {
    const bool on = IsDlgButtonChecked(checkId_) != 0;
    EnableDlgItem(editId_, on);
    if (on)
        return;
    const char* text = kind_ == kTpInterlock  ? "T.P. interlock does not operate."
                       : kind_ == kTpSetpoint ? "T.P. setpoint does not operate."
                                              : "SEM interlock does not operate.";
    plat::ui::MessageBox(text, ProtectionCaption(kind_), kWarnBox);
}

// A kind other than the setpoint becomes the interlock, so this template never runs with the SEM
// title.
CDlgTpSet::CDlgTpSet(int kind, QWidget* parent)
    : CProtectionPressureDialog(TpSetTemplate(), kind == kTpSetpoint ? kTpSetpoint : kTpInterlock, IDC_TP_SET_ACTIVE,
                                IDC_TP_SET_PRESSURE, parent) {}

CDlgSEMInterlockSet::CDlgSEMInterlockSet(QWidget* parent)
    : CProtectionPressureDialog(SemInterlockTemplate(), kSemInterlock, IDC_SEM_ACTIVE, IDC_SEM_PRESSURE, parent) {}

bool RunProtectionPressure(int kind, int sensor, int unit, std::string& pressure, int& active, QWidget* parent) {
    std::unique_ptr<CProtectionPressureDialog> made;
    if (kind == kSemInterlock)
        made = std::make_unique<CDlgSEMInterlockSet>(parent);
    else
        made = std::make_unique<CDlgTpSet>(kind, parent);
    CProtectionPressureDialog& dlg = *made;
    dlg.m_nSensor = sensor;
    dlg.m_nUnit = unit;
    dlg.m_bActive = active;
    dlg.m_strPressure = pressure;
    // Both values are written back together or not at all.
    if (dlg.DoModal() != IDOK)
        return false;
    pressure = dlg.m_strPressure;
    active = dlg.m_bActive;
    return true;
}

bool RunTpCoefficient(std::string& text, QWidget* parent) {
    CDlgTpCoef dlg(parent);
    dlg.m_strCoefficient = text;
    if (dlg.DoModal() != IDOK)
        return false;
    text = dlg.m_strCoefficient;
    return true;
}

}  // namespace sensorconnect
