#pragma once
// The Error Report windows of a sensor: one lamp per fault source (Filament,
// SEM, RF, T.P., External). CDlgEsError is shown by a stop on a sensor fault
// and stays until the sensor window destroys it after OK; CDlgEsErrorModeless
// shows the two interlock lamps while an interlock pauses the sensor, is
// hidden by OK and reused.
#include <QImage>

#include "platform/ui/dialog.h"

namespace sensorwindow {

inline constexpr int IDD_ES_ERROR = 192;
inline constexpr int IDC_LAMP_FILAMENT = 1309, IDC_LAMP_SEM = 1310, IDC_LAMP_RF = 1311, IDC_LAMP_TP = 1312,
                     IDC_LAMP_EXTERNAL = 1317;

const plat::ui::DialogTemplate& ErrorReportTemplate();
// Lamp images: red (193) for a fault, green (194) for none; 37 x 13 pixels.
QImage ErrorLampImage(bool fault);
// The lamp control of each SensorErrorFlags bit, in the order 16, 8, 4, 2, 1.
struct ErrorLamp {
    int bit;
    int control;
};
const ErrorLamp (&ErrorLamps())[5];

class CDlgEsError final : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgEsError(QWidget* parent = nullptr);
    int m_nErrorFlags = 0;
    int m_nSensorNo = 0;
    int m_bAcknowledged = 0;
    void OnOK() override;

protected:
    bool OnInitDialog() override;
};

class CDlgEsErrorModeless final : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgEsErrorModeless(QWidget* parent = nullptr);
    int m_nErrorFlags = 0;
    int m_nSensorNo = 0;
    void UpdateStatus();
    void OnOK() override;

protected:
    bool OnInitDialog() override;
};

}  // namespace sensorwindow
