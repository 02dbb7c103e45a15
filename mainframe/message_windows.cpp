#include "mainframe/message_windows.h"

#include <QCloseEvent>

#include "platform/ui/window_geometry.h"
#include "resources/mainframe_resources.h"

void CentreOver(QWidget* w, QWidget* parent) {
    plat::ui::CenterWindow(w, parent);
}

CTextMessageWindow::CTextMessageWindow(const plat::ui::DialogTemplate& t, QWidget* parent)
    : plat::ui::Dialog(t, parent) {
    // A caption but no close box: only the owner ends the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void CTextMessageWindow::CreateNow(QWidget* parent) {
    Create(parent, /*deleteOnClose=*/true);
}

void CTextMessageWindow::SetMessageText(std::string text) {
    SetDlgItemText(1049, text);
}

std::string CTextMessageWindow::MessageText() const {
    return GetDlgItemText(1049);
}

void CTextMessageWindow::closeEvent(QCloseEvent* e) {
    // The window system's close request (Alt+F4) is refused; DestroyWindow by
    // the owner is not spontaneous and goes through.
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    plat::ui::Dialog::closeEvent(e);
}

CDlgMainMsg::CDlgMainMsg(QWidget* parent) : CTextMessageWindow(res::MainMessageTemplate(), parent) {
    CreateNow(parent);
}

bool CDlgMainMsg::OnInitDialog() {
    CTextMessageWindow::OnInitDialog();
    CentreOver(this, parentWidget());
    return true;
}

CDlgChildMsg::CDlgChildMsg(QWidget* parent) : CTextMessageWindow(res::ChildMessageTemplate(), parent) {
    CreateNow(parent);
}

bool CDlgChildMsg::OnInitDialog() {
    CTextMessageWindow::OnInitDialog();
    SetWindowText("CorvaneRGA");
    CentreOver(this, parentWidget());
    return true;
}

CDlgCommOpen::CDlgCommOpen(QWidget* parent) : CTextMessageWindow(res::CommOpenTemplate(), parent) {
    CreateNow(parent);
}

CDlgMessage::CDlgMessage(QWidget* parent) : plat::ui::Dialog(res::MessageTemplate(), parent) {}

bool CDlgMessage::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetDlgItemText(2439, m_strText);
    SetWindowText(m_strCaption);
    return true;
}

void CDlgMessage::closeEvent(QCloseEvent* e) {
    // The close box acknowledges like OK; the owner removes the window.
    if (e->spontaneous()) {
        m_bAcknowledged = 1;
        e->ignore();
        return;
    }
    plat::ui::Dialog::closeEvent(e);
}
