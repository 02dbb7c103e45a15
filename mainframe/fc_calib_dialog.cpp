/*
 * Builds a dialog with sixteen pairs of pressure and ion current, lets the user change those of
 * the sensors that qualify, and copies them back into the application's sensor table.
 * EditStoredFcValues drives it: it fills the dialog's two arrays, runs the dialog and writes back
 * after OK. Editable is the one test behind enabling the edits, checking their values and writing
 * them back, so a change to it changes all three. The dialog itself holds the application as const
 * and stores nothing there.
 */
#include "mainframe/fc_calib_dialog.h"

#include <string>

#include "app/varnix_app.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/fc_fields.h"
#include "sensorwindow/fc_settings.h"

using namespace plat::ui;

// The ids follow two patterns and never collide: sensors 1 to 4 use 1237 to 1240 here and 1241 to
// 1244 for the current, while from sensor 5 on the two alternate, from 1245 with 1246 up to 1267
// with 1268.
int FcCalibPressureEdit(int n) { return n <= 4 ? 1236 + n : n <= 8 ? 1245 + 2 * (n - 5) : 1253 + 2 * (n - 9); }
int FcCalibCurrentEdit(int n) { return n <= 4 ? 1240 + n : n <= 8 ? 1246 + 2 * (n - 5) : 1254 + 2 * (n - 9); }
int FcCalibUnitLabel(int n) { return 1541 + n; }

const DialogTemplate& FcCalibTemplate() {
    static const DialogTemplate t = [] {
        using K = ControlKind;
        DialogTemplate d{IDD_FC_CALIB, "Sensitivity Calibration (FC)", "MS Sans Serif", 8, 516, 250, ds::SysMenu, {}};
        d.controls.push_back(
            {IDC_STATIC, K::Static, "Setting the calibration value when the Faraday cup is used is set.", 8, 6, 400, 9});
        constexpr unsigned kEdit = cs::Border | cs::TabStop | cs::Group;
        for (int n = 1; n <= kFcCalibSensors; ++n) {
            // Four boxes to a row, in dialog units: sensor 6 is column 1 of row 1 counted from 0,
            // which gives x = 134 and y = 70.
            const int x = 8 + ((n - 1) % 4) * 126, y = 20 + ((n - 1) / 4) * 50;
            d.controls.push_back({IDC_STATIC, K::GroupBox, "Sensor " + std::to_string(n), x, y, 122, 46});
            d.controls.push_back({IDC_STATIC, K::Static, "pressure", x + 6, y + 14, 40, 8});
            d.controls.push_back({FcCalibPressureEdit(n), K::Edit, "", x + 48, y + 12, 46, 12, kEdit});
            d.controls.push_back({FcCalibUnitLabel(n), K::Static, "Pa", x + 97, y + 14, 22, 8});
            d.controls.push_back({IDC_STATIC, K::Static, "Ion current", x + 6, y + 30, 40, 8});
            d.controls.push_back({FcCalibCurrentEdit(n), K::Edit, "", x + 48, y + 28, 46, 12, kEdit});
            d.controls.push_back({IDC_STATIC, K::Static, "A", x + 97, y + 30, 22, 8});
        }
        d.controls.push_back({IDOK, K::PushButton, "OK", 196, 226, 50, 14, cs::Default | cs::TabStop | cs::Group});
        d.controls.push_back({IDCANCEL, K::PushButton, "Cancel", 270, 226, 50, 14, cs::TabStop});
        return d;
    }();
    return t;
}

CDlgFcCalib::CDlgFcCalib(const CVarnixMVXApp& app, QWidget* parent) : Dialog(FcCalibTemplate(), parent), app_(app) {}

bool CDlgFcCalib::Editable(int n) const {
    // The range of n is tested first because n indexes Link and Sensor. The type below is likewise
    // held against both the count and the table size before it indexes SensorTypes.
    if (n < 1 || n > kFcCalibSensors || app_.Link[n].Connected.load())
        return false;
    const int type = app_.Sensor[n].Type;
    return type >= 0 && type < app_.SensorTypeCount && type < kMaxSensorTypes &&
           app_.SensorTypes[type].collectorSelectable != 0;
}

bool CDlgFcCalib::OnInitDialog() {
    Dialog::OnInitDialog();
    const char* unit = sensorwindow::PressureUnitText(app_.PressUnit);
    for (int n = 1; n <= kFcCalibSensors; ++n) {
        SetDlgItemText(FcCalibUnitLabel(n), unit);
        EnableDlgItem(FcCalibPressureEdit(n), Editable(n));
        EnableDlgItem(FcCalibCurrentEdit(n), Editable(n));
    }
    return true;
}

void CDlgFcCalib::DoDataExchange(DataExchange& dx) {
    for (int n = 1; n <= kFcCalibSensors; ++n) {
        float& p = m_fPressure[std::size_t(n - 1)];
        float& i = m_fIonCurrent[std::size_t(n - 1)];
        DDX_Text(&dx, FcCalibPressureEdit(n), p);
        DDX_Text(&dx, FcCalibCurrentEdit(n), i);
        // A sensor whose values cannot be edited keeps them as stored, so
        // they do not hold the dialog open.
        if (Editable(n))
            DDV_MinMaxFloat(&dx, FcCalibCurrentEdit(n), i, 1e-14f, 1e-5f);
    }
}

void CDlgFcCalib::OnOK() {
    if (!UpdateData(true))
        return;
    const double u = sensorwindow::PressureUnitFactor(app_.PressUnit);
    for (int n = 1; n <= kFcCalibSensors; ++n) {
        if (!Editable(n))
            continue;
        // The two numbers are judged together, with the factor of the application's pressure unit.
        // The first abnormal pair ends the loop and keeps the dialog open.
        if (sensorwindow::FcPairAbnormal(m_fPressure[std::size_t(n - 1)], m_fIonCurrent[std::size_t(n - 1)], u)) {
            plat::ui::MessageBox(sensorwindow::kFcAbnormalText, "Fault of set value", MB_OK | MB_ICONEXCLAMATION);
            GotoDlgCtrl(FcCalibPressureEdit(n));
            return;
        }
    }
    EndDialog(IDOK);
}

void EditStoredFcValues(CVarnixMVXApp& app, QWidget* parent) {
    CDlgFcCalib dlg(app, parent);
    for (int n = 1; n <= kFcCalibSensors; ++n) {
        dlg.m_fPressure[std::size_t(n - 1)] = static_cast<float>(app.Sensor[n].SensFC1);
        dlg.m_fIonCurrent[std::size_t(n - 1)] = static_cast<float>(app.Sensor[n].SensFC2);
    }
    if (dlg.DoModal() != IDOK)
        return;
    // Only what could be edited comes back: the others keep their stored
    // values exactly rather than as the dialog's text showed them.
    for (int n = 1; n <= kFcCalibSensors; ++n) {
        // Asked again after the dialog has closed: a sensor that connected while it was open is
        // skipped here, and what was typed for it is dropped.
        if (!dlg.Editable(n))
            continue;
        app.Sensor[n].SensFC1 = dlg.m_fPressure[std::size_t(n - 1)];
        app.Sensor[n].SensFC2 = dlg.m_fIonCurrent[std::size_t(n - 1)];
        app.NoteSensorSettingsChanged(n);
    }
}
