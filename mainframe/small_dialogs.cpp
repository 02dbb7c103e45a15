/*
 * Small modal dialogs that move values between public members and controls by their ids. The
 * opener fills the members before running a dialog and reads them after OK; DoDataExchange serves
 * both directions. The ANY mass dialog checks its limits itself because they are set at run time,
 * while the fixed limits are checked in the exchange.
 */
#include "mainframe/small_dialogs.h"

#include "platform/core/cformat.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_geometry.h"
#include "resources/address_dialog_resources.h"

CDlgANYMass::CDlgANYMass(QWidget* parent) : plat::ui::Dialog(res::AnyMassTemplate(), parent) {}

bool CDlgANYMass::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetRange(1561, m_nMassMin, m_nMassMax);
    SetDlgItemInt(1560, m_nMass);
    return true;
}

void CDlgANYMass::DoDataExchange(plat::ui::DataExchange& dx) { DDX_Text(&dx, 1560, m_nMass); }

// A failed exchange or a number outside the limits keeps the dialog open. Both limits are allowed:
// with 10 to 50 set, 50 is accepted and 51 brings the message and returns to the field.
void CDlgANYMass::OnOK() {
    if (!UpdateData(true))
        return;
    if (m_nMass < m_nMassMin || m_nMass > m_nMassMax) {
        plat::ui::MessageBox(plat::cformat("Set the mass number range at %d to %d.", m_nMassMin, m_nMassMax),
                             "Fault of set value", plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
        GotoDlgCtrl(1560);
        return;
    }
    EndDialog(plat::ui::IDOK);
}

CDlgCaliSet::CDlgCaliSet(QWidget* parent) : plat::ui::Dialog(res::CaliSetTemplate(), parent) {}

// Padded to a fixed width: step 37 gives "DAC =   37".
std::string CDlgCaliSet::DacText(int step) { return plat::cformat("DAC = %4d", step); }
std::string CDlgCaliSet::AmuText(double mass) { return plat::cformat("AMU = %6.2f", mass); }

void CDlgCaliSet::DoDataExchange(plat::ui::DataExchange& dx) {
    DDX_Text(&dx, 1153, m_nMassNo);
    DDV_MinMaxInt(&dx, 1153, m_nMassNo, 1, 400);
    DDX_Text(&dx, 1233, m_strAmu);
    DDX_Text(&dx, 1232, m_strDac);
}

CDlgCaliReset::CDlgCaliReset(QWidget* parent) : plat::ui::Dialog(res::CaliResetTemplate(), parent) {}

std::string CDlgCaliReset::MassText(int massNo) { return plat::cformat("m/z = %3d", massNo); }

void CDlgCaliReset::DoDataExchange(plat::ui::DataExchange& dx) { DDX_Text(&dx, 1233, m_strMassNo); }

CDlgCaliEnd::CDlgCaliEnd(QWidget* parent) : plat::ui::Dialog(res::CaliEndTemplate(), parent) {}

bool CDlgCaliEnd::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    plat::ui::CenterWindow(this, parentWidget());
    // m_bSuccess must be set before the dialog runs; a text put into m_strMessage by the opener is
    // overwritten here, and UpdateData(false) then shows the chosen one.
    m_strMessage = m_bSuccess ? "The calibration ended successfully." : "The calibration did not end normally.";
    UpdateData(false);
    return true;
}

void CDlgCaliEnd::DoDataExchange(plat::ui::DataExchange& dx) { DDX_Text(&dx, 1049, m_strMessage); }

CDlgCmntInput::CDlgCmntInput(QWidget* parent) : plat::ui::Dialog(res::CommentInputTemplate(), parent) {}

void CDlgCmntInput::DoDataExchange(plat::ui::DataExchange& dx) {
    DDX_Text(&dx, 1153, m_strComment);
    DDV_MaxChars(&dx, 1153, m_strComment, 52);
}
