#include "plant/dlg_plc_err.h"

#include "resources/mainframe_resources.h"

CDlgPlcErr::CDlgPlcErr(QWidget* parent) : plat::ui::Dialog(res::PlcErrorTemplate(), parent) {
    setObjectName("CDlgPlcErr");
}

bool CDlgPlcErr::CreateAndShow(QWidget* parent) {
    if (!Create(parent, /*deleteOnClose=*/true))
        return false;
    show();
    return true;
}

std::string CDlgPlcErr::MessageText() const { return GetDlgItemText(kTextId); }

bool CDlgPlcErr::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetDlgItemText(kTextId, m_strMessage);
    return true;
}

// A modeless window ends by hiding: the object and its window stay until
// the creator destroys them.
void CDlgPlcErr::OnOK() { hide(); }
void CDlgPlcErr::OnCancel() { hide(); }
