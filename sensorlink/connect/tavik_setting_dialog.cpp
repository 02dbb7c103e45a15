/*
 * Asks for one sensor's sample count in a small modal dialog. RunTavikSetting puts the sensor
 * number and the current text in the dialog's members, and the edited text goes back to the caller
 * on OK; any other way out leaves the caller's text as it was. The count stays text throughout.
 */
#include "sensorlink/connect/tavik_setting_dialog.h"

#include "platform/ui/data_exchange.h"

using namespace plat::ui;

const DialogTemplate& TavikSetTemplate() {
    using K = ControlKind;
    static const DialogTemplate t{IDD_TAVIK_SET,
                                  "TAVIK Communication setting",
                                  "MS Sans Serif",
                                  8,
                                  170,
                                  66,
                                  ds::SysMenu,
                                  {{IDC_TAVIK_SENSOR, K::Static, "Sensor", 7, 7, 120, 8},
                                   {IDC_STATIC, K::Static, "&Sample count (1-99):", 7, 24, 80, 8},
                                   {IDC_TAVIK_COUNT, K::Edit, "", 90, 22, 40, 12, cs::TabStop | cs::Group},
                                   {IDOK, K::PushButton, "OK", 58, 45, 50, 14, cs::Default | cs::TabStop | cs::Group},
                                   {IDCANCEL, K::PushButton, "Cancel", 113, 45, 50, 14, cs::TabStop}}};
    return t;
}

CDlgTavikSet::CDlgTavikSet(QWidget* parent) : Dialog(TavikSetTemplate(), parent) {}

// One line serves both directions: member to edit box when the dialog opens, edit box to member
// when it is accepted.
void CDlgTavikSet::DoDataExchange(DataExchange& dx) { DDX_Text(&dx, IDC_TAVIK_COUNT, m_strCount); }

bool CDlgTavikSet::OnInitDialog() {
    Dialog::OnInitDialog();
    SetDlgItemText(IDC_TAVIK_SENSOR, "Sensor" + std::to_string(m_nSensor));
    return true;
}

bool RunTavikSetting(int sensor, std::string& count, QWidget* parent) {
    CDlgTavikSet dlg(parent);
    // Both members must be set before DoModal, since the dialog's setup reads them.
    dlg.m_nSensor = sensor;
    dlg.m_strCount = count;
    if (dlg.DoModal() != IDOK)
        return false;
    count = dlg.m_strCount;
    return true;
}
