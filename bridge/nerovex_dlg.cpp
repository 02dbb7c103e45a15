/*
 * Shows the channel, network and area numbers of the application's settings and turns Enter into a
 * stop request. The values are copied once, when the dialog is initialised, so the settings must
 * be read before that. Ending the dialog does not wait for the transfer thread; NerovexApp::Exit
 * does.
 */
#include "bridge/nerovex_dlg.h"

#include <QKeyEvent>
#include <cstdio>

#include "bridge/nerovex_app.h"

namespace bridge {

const plat::ui::DialogTemplate& NerovexTemplate() {
    using namespace plat::ui;
    using K = ControlKind;
    static const plat::ui::DialogTemplate t{
        IDD_NEROVEX_DIALOG, "Nerovex", "MS UI Gothic", 9, 158, 49, ds::SysMenu | ds::MinimizeBox,
        {{IDC_STATIC, K::Static, "Channel No : ", 10, 8, 50, 9},
         {IDC_CHANNEL_NO, K::Static, "-", 62, 8, 40, 9},
         {IDC_STATIC, K::Static, "Network No : ", 10, 20, 50, 9},
         {IDC_NETWORK_NO, K::Static, "-", 62, 20, 40, 9},
         {IDC_STATIC, K::Static, "Area code : ", 10, 32, 50, 9},
         {IDC_AREA_CODE, K::Static, "-", 62, 32, 40, 9},
         {IDC_STATUS, K::Static, "Connecting...", 104, 8, 50, 9},
         {IDOK, K::PushButton, "OK", 104, 30, 46, 14, cs::Default | cs::Hidden}}};
    return t;
}

NerovexDlg::NerovexDlg(NerovexApp& app, std::string title, QWidget* parent)
    : Dialog(NerovexTemplate(), parent), app_(app), title_(std::move(title)) {}

bool NerovexDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetWindowText(title_);
    const BridgeSettings& s = app_.settings();
    SetDlgItemText(IDC_CHANNEL_NO, std::to_string(s.Channel));
    SetDlgItemText(IDC_NETWORK_NO, std::to_string(s.NetworkNo));
    SetDlgItemText(IDC_AREA_CODE, std::to_string(s.AreaCode));
    // Removes the template's "Connecting..." text.
    SetDlgItemText(IDC_STATUS, "");
    return true;
}

void NerovexDlg::keyPressEvent(QKeyEvent* e) {
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; with Shift, Ctrl or
    // Alt held, the key goes to the base dialog instead.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & ~Qt::KeypadModifier) == 0) {
        OnOK();
        return;
    }
    Dialog::keyPressEvent(e);
}

void NerovexDlg::OnOK() {
    // The exit joins the thread; no fixed pause is needed before it.
    app_.RequestStop();
    EndDialog(plat::ui::IDOK);
}

}  // namespace bridge
