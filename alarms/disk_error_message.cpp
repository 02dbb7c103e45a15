/*
 * Carries a warning text in a modeless dialog: the constructor creates the window, ShowMessage
 * fills and shows it, and ShowMessage may be called again while the window lives.
 */
#include "alarms/disk_error_message.h"

#include "platform/ui/window_geometry.h"
#include "resources/alarm_window_resources.h"

namespace alarms {

CDiskErrorMsgDlg::CDiskErrorMsgDlg(QWidget* parent) : plat::ui::Dialog(res::DiskErrorTemplate(), parent) {
    setObjectName("CDiskErrorMsgDlg");
    Create(parent, /*deleteOnClose=*/true);
}

void CDiskErrorMsgDlg::ShowMessage(const std::string& text) {
    SetDlgItemText(res::IDC_DISK_MESSAGE, text);
    show();
    // Over the main window (the parent), else the screen.
    plat::ui::CenterWindow(this, parentWidget() ? parentWidget()->window() : nullptr);
    raise();
    activateWindow();
}

std::string CDiskErrorMsgDlg::MessageText() const { return GetDlgItemText(res::IDC_DISK_MESSAGE); }

void CDiskErrorMsgDlg::OnOK() { DestroyWindow(); }
void CDiskErrorMsgDlg::OnCancel() { DestroyWindow(); }

void CDiskErrorMsgDlg::closeEvent(QCloseEvent* e) {
    // HasEnded keeps the dialog from being ended a second time when the close arrives after an
    // earlier end.
    if (!HasEnded())
        EndDialog(plat::ui::IDCANCEL);
    plat::ui::Dialog::closeEvent(e);
}

}  // namespace alarms
