#pragma once
// The two settings a sensor window sends straight to its sensor while no
// measurement runs: the ANY mass number ("AM%03d") and the FC sensitivity
// factor ("CD0" + three digits + exponent, read back from "DP2" between "CM0"
// and "CM2"). The field reader and the command encoder are pure functions
// (the reply fuzzer feeds them arbitrary bytes); the exchanges reach the
// sensor, the boxes and the dialog through FcSettingsHost.
#include <string>
#include <string_view>

#include "mainframe/small_dialogs.h"
#include "sensorwindow/fc_fields.h"
#include "platform/ui/dialog.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace sensorwindow {

inline constexpr int ID_ANY_MASS_NUMBER = 32869, ID_FC_SENSITIVITY = 32871;

inline constexpr const char* kFcAbnormalText =
    "The pressure value is abnormal. \nSet the pressure so that it is higher than the ion current value and \n"
    "the sensitivity factor value (pressure divided by ion current) is less than 1.00e+10. ";

// "Sensitivity Calibration (FC)" (template 262): one connected sensor.
class CDlgFcCalibLocal : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgFcCalibLocal(QWidget* parent = nullptr);
    float m_fIonCurrent = 0;
    float m_fPressure = 0;
    int m_nSensorNo = 0;
    int m_nPressUnit = 0;   // the label and the Pa/A check
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// What the two exchanges reach.
class FcSettingsHost {
public:
    virtual ~FcSettingsHost() = default;
    // The document's command operation (reports its own failures).
    virtual bool SendCommand(const std::string& command, const std::string& operation) = 0;
    // One multi-line read of the sensor; false when it failed.
    virtual bool ReadMultiLine(const std::string& command, std::string& reply) = 0;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    // Runs a modal dialog; the dialog's end code.
    virtual int RunDialog(plat::ui::Dialog& dlg) = 0;
    // The window closed while an exchange or the dialog dispatched messages.
    virtual bool Gone() { return false; }
    // The window the dialogs belong to.
    virtual QWidget* DialogParent() { return nullptr; }
};

// 32869: the dialog, "AM%03d", and the sensor's "ANYMassNo" on success.
void SetAnyMassNumber(CVarnixMVXApp& app, CVarnixMVXDoc& doc, FcSettingsHost& host);
// 32871: "CM0", "DP2", the dialog, "CD0...", "CM2". True when the unit
// took its closing "CM2" (it is back in its command mode); false when that
// failed or was never sent.
bool SetFcSensitivity(CVarnixMVXApp& app, CVarnixMVXDoc& doc, FcSettingsHost& host);

}  // namespace sensorwindow
