// The modeless windows a sensor window owns beside it that come from other
// subsystems: the analyser-protection stop window and the partial-pressure
// lamp panel. The window keeps only a guarded pointer; the windows delete
// themselves when they close.
#include "mainframe/main_frame.h"
#include "sensorwindow/child_frame.h"

namespace sensorwindow {

namespace {

bool shown(const QPointer<QWidget>& w) { return w && w->isVisible(); }

void closeAndForget(QPointer<QWidget>& w) {
    if (w) {
        w->close();
        w->deleteLater();
    }
    w = nullptr;
}

}  // namespace

void CChildFrame::ShowProtectMessage(std::uint32_t gasMask, int reason) {
    if (shown(protectMsg_))
        closeAndForget(protectMsg_);
    auto* main = dynamic_cast<CMainFrame*>(GetMainFrame());
    mf::WindowFactory* windows = main ? main->Windows() : nullptr;
    QWidget* w = windows ? windows->CreateProtectMessage(this, Sensor(), gasMask, reason) : nullptr;
    if (!w)
        return;
    protectMsg_ = w;
    w->show();
}

void CChildFrame::CloseProtectMessage() {
    if (!shown(protectMsg_))
        return;
    closeAndForget(protectMsg_);
    if (closing_)
        return;   // the main frame may be going too
    if (auto* main = GetMainFrame())
        if (auto* active = main->MDIGetActive())
            active->update();
}

void CChildFrame::ClosePressureAlarmPanel() {
    // Closed when shown; the pointer stays for the next show.
    if (shown(pressureAlarmPanel_))
        pressureAlarmPanel_->close();
}

}  // namespace sensorwindow
