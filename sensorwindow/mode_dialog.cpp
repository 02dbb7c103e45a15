/*
 * Builds the mode dialog's template in code and handles its choices. The caller fills in the mode
 * and what is allowed before DoModal and reads the results after OK. The radio pair travels
 * through the data exchange, while the check box is followed by its own handler.
 */
#include "sensorwindow/mode_dialog.h"

#include "platform/ui/data_exchange.h"

namespace sensorwindow {

using plat::ui::ControlKind;
namespace cs = plat::ui::cs;

const plat::ui::DialogTemplate& SelectMesModeTemplate() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const plat::ui::DialogTemplate t = [] {
        plat::ui::DialogTemplate d;
        d.id = IDD_SELECT_MES_MODE;
        d.caption = "Select Measurement mode";
        d.fontFace = "MS Sans Serif";
        d.fontPoint = 8;
        d.cx = 187;
        d.cy = 93;
        d.style = plat::ui::ds::SysMenu;
        // Order matters: Group on Local starts the radio group and Group on the check box ends it.
        // DDX_Radio counts within that group, giving Local 0 and Remote 1 although Remote has the
        // lower id.
        d.controls = {
            {-1, ControlKind::GroupBox, "Measurement mode", 10, 8, 100, 50, 0, {}},
            {IDC_MODE_LOCAL, ControlKind::RadioButton, "Local mode", 20, 22, 80, 10, cs::Group | cs::TabStop, {}},
            {IDC_MODE_REMOTE, ControlKind::RadioButton, "Remote mode", 20, 38, 80, 10, 0, {}},
            {IDC_MODE_OTHER_SENSORS, ControlKind::CheckBox, "Change mode for other sensors", 10, 68, 120, 10,
             cs::Group | cs::TabStop, {}},
            {plat::ui::IDOK, ControlKind::PushButton, "OK", 126, 10, 50, 14, cs::Default | cs::TabStop, {}},
            {plat::ui::IDCANCEL, ControlKind::PushButton, "Cancel", 126, 30, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

CDlgSelectMesMode::CDlgSelectMesMode(QWidget* parent) : plat::ui::Dialog(SelectMesModeTemplate(), parent) {
    OnCommand(IDC_MODE_LOCAL, &CDlgSelectMesMode::OnLocal);
    OnCommand(IDC_MODE_OTHER_SENSORS, &CDlgSelectMesMode::OnOtherSensors);
}

void CDlgSelectMesMode::DoDataExchange(plat::ui::DataExchange& dx) { DDX_Radio(&dx, IDC_MODE_LOCAL, m_nMode); }

bool CDlgSelectMesMode::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    // With 1 Local is enabled and Remote greyed; with 2 both are enabled; with 0 neither.
    EnableDlgItem(IDC_MODE_LOCAL, m_nAllowed == 1 || m_nAllowed == 2);
    EnableDlgItem(IDC_MODE_REMOTE, m_nAllowed == 2);
    // Following by the other sensors must be ticked anew at each opening.
    m_bOtherSensors = 0;
    CheckDlgButton(IDC_MODE_OTHER_SENSORS, 0);
    return true;
}

void CDlgSelectMesMode::OnLocal() {
    // Remote may be preselected yet greyed here, so its check is removed explicitly when Local is
    // chosen.
    if (m_nAllowed == 1) {
        CheckDlgButton(IDC_MODE_REMOTE, 0);
        CheckDlgButton(IDC_MODE_LOCAL, 1);
    }
}

void CDlgSelectMesMode::OnOtherSensors() { m_bOtherSensors = IsDlgButtonChecked(IDC_MODE_OTHER_SENSORS) == 1 ? 1 : 0; }

}  // namespace sensorwindow
