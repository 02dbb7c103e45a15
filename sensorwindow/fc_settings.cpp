#include "sensorwindow/fc_settings.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompts.h"
#include "resources/calibration_setting_resources.h"
#include "sensorlink/connect/doc_commands.h"

namespace sensorwindow {

// ------------------------------------------------------------- the dialog

CDlgFcCalibLocal::CDlgFcCalibLocal(QWidget* parent) : plat::ui::Dialog(res::FcCalibLocalTemplate(), parent) {}

bool CDlgFcCalibLocal::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetDlgItemText(res::IDC_FC_UNIT, PressureUnitText(m_nPressUnit));
    return true;
}

void CDlgFcCalibLocal::DoDataExchange(plat::ui::DataExchange& dx) {
    DDX_Text(&dx, res::IDC_FC_CURRENT, m_fIonCurrent);
    DDV_MinMaxFloat(&dx, res::IDC_FC_CURRENT, m_fIonCurrent, 1e-14f, 1e-5f);
    DDX_Text(&dx, res::IDC_FC_PRESSURE, m_fPressure);
    DDV_MinMaxFloat(&dx, res::IDC_FC_PRESSURE, m_fPressure, 1.1754944e-38f, 3.4028235e38f);
}

void CDlgFcCalibLocal::OnOK() {
    if (!UpdateData(true))
        return;
    if (m_fIonCurrent < 1e-14f || m_fIonCurrent > 1e-5f)
        return;
    if (FcPairAbnormal(m_fPressure, m_fIonCurrent, PressureUnitFactor(m_nPressUnit))) {
        plat::ui::MessageBox(kFcAbnormalText, "Fault of set value", plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
        GotoDlgCtrl(res::IDC_FC_PRESSURE);
        return;
    }
    EndDialog(plat::ui::IDOK);
}

// ------------------------------------------------------------ the exchanges

void SetAnyMassNumber(CVarnixMVXApp& app, CVarnixMVXDoc& doc, FcSettingsHost& host) {
    const int n = doc.SensorNumber;
    if (n < 1 || n > kMaxSensors)
        return;
    // The dialog belongs to the sensor window, which its close, File > Exit
    // or a termination may take down while it is open: it lives on the heap
    // and goes with whichever of the two ends first.
    plat::ui::OwnedDialog<CDlgANYMass> owned(host.DialogParent());
    QPointer<CDlgANYMass>& dlg = owned.dialog;
    dlg->m_nMass = app.Sensor[n].ANYMassNo;
    dlg->m_nMassMin = doc.SensorTypeCopy.minMass;
    dlg->m_nMassMax = doc.SensorTypeCopy.maxMass;
    const int answer = host.RunDialog(*dlg);
    if (!dlg || answer != plat::ui::IDOK || host.Gone())
        return;
    const int mass = std::clamp(dlg->m_nMass, 0, 999);
    if (host.SendCommand(plat::cformat("AM%03d", mass), "Setting ANY mass number")) {
        app.Sensor[n].ANYMassNo = mass;
        app.NoteSensorSettingsChanged(n);
    }
}

bool SetFcSensitivity(CVarnixMVXApp& app, CVarnixMVXDoc& doc, FcSettingsHost& host) {
    const int n = doc.SensorNumber;
    if (n < 1 || n > kMaxSensors)
        return false;
    SensorSettings& s = app.Sensor[n];
    host.SendCommand("CM0", "Old power supply");
    if (host.Gone())
        return false;
    std::string reply;
    double factor = 0;
    // A reply without a usable factor field is a failed read: nothing is
    // proposed from a value the sensor did not send.
    const bool read = host.ReadMultiLine("DP2", reply) && ReadFcFactorField(reply, factor);
    if (host.Gone())
        return false;
    if (!read) {
        host.MessageBox("DP2 Failed!!", "", plat::ui::MB_OK);
    } else {
        const int unit = doc.PressureUnit;
        const double u = PressureUnitFactor(unit);
        const FcPair proposal = ProposeFcPair(s.SensFCCalibFirst != 0, unit, doc.SensorKind, factor, s.SensFC1,
                                              s.SensFC2);
        // The dialog belongs to the sensor window, which a termination or
        // File > Exit may take down while it is open: it lives on the heap
        // and goes with whichever of the two ends first.
        plat::ui::OwnedDialog<CDlgFcCalibLocal> owned(host.DialogParent());
        QPointer<CDlgFcCalibLocal>& dlg = owned.dialog;
        dlg->m_fPressure = static_cast<float>(proposal.pressure);
        dlg->m_fIonCurrent = static_cast<float>(proposal.current);
        dlg->m_nSensorNo = n;
        dlg->m_nPressUnit = unit;
        const int answer = host.RunDialog(*dlg);
        if (!dlg || host.Gone())
            return false;
        if (answer == plat::ui::IDOK) {
            const double p = dlg->m_fPressure, i = dlg->m_fIonCurrent;
            const std::string command = i > 0 ? FcFactorCommand(p / i / u) : std::string();
            if (command.empty()) {
                host.MessageBox(kFcAbnormalText, "Fault of set value",
                                plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
            } else if (host.SendCommand(command, "Setting the FC sensitivity factor") && !host.Gone()) {
                doc.SensitivityPressureFc = static_cast<float>(p);
                doc.SensitivityCurrentFc = static_cast<float>(i * u);
                doc.AmpToPaFc = static_cast<float>(p / (i * u));
                s.SensFC1 = p;
                s.SensFC2 = i * u;
                s.SensFCCalibFirst = 0;
                app.NoteSensorSettingsChanged(n);
            }
        }
    }
    if (host.Gone())
        return false;
    return host.SendCommand("CM2", "CorvaneRGA Standard");
}

}  // namespace sensorwindow
