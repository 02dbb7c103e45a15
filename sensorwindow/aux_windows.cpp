// The modeless windows a sensor window owns beside it that come from other
// subsystems: the analyser-protection stop window and the partial-pressure
// lamp panel. The window keeps only a guarded pointer; the windows delete
// themselves when they close.
#include <QMdiSubWindow>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/window_geometry.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"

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

// After a restore from minimised or maximised the main frame arranges the
// graph-only layout again.
void CChildFrame::installFrameRules() {
    plat::ui::SetRestoreHandler(this, [this] {
        if (!app_.GraphOnlyLayout)
            return;
        if (auto* main = dynamic_cast<CMainFrame*>(GetMainFrame()))
            main->ArrangeGraphOnly();
        doc_->UpdateAllViews();
    });
}

// The least size is the limit of the operator's drag. It is set whenever the
// layout changes (never by the idle pass, which may come before or after a
// change), and a placement bounds it by the cell: an area tiled into cells
// smaller than a window's least size would otherwise grow the main window.
QSize CChildFrame::LeastTrackSize() const { return app_.GraphOnlyLayout ? QSize(100, 100) : QSize(350, 320); }

void CChildFrame::keepLeastSize(const QSize& bound) {
    const QSize least = LeastTrackSize().boundedTo(bound);
    plat::ui::SetMinTrackSize(this, least.width(), least.height());
}

void CChildFrame::PlaceInCell(const QRect& cell) {
    QMdiSubWindow* sub = SubWindow();
    if (!sub || cell.isEmpty())
        return;
    keepLeastSize(cell.size());
    sub->setGeometry(cell);
}

void CChildFrame::ShowProtectMessage(std::uint32_t gasMask, int reason) {
    auto* main = dynamic_cast<CMainFrame*>(GetMainFrame());
    ShowProtectMessage(main ? main->Windows() : nullptr, gasMask, reason);
}

void CChildFrame::ShowProtectMessage(mf::WindowFactory* windows, std::uint32_t gasMask, int reason) {
    if (protectMsg_)
        closeAndForget(protectMsg_);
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
    // A closed panel deletes itself; the guarded pointer goes null.
    if (shown(pressureAlarmPanel_))
        pressureAlarmPanel_->close();
}

QWidget* CChildFrame::LampPanelWindow(int kind) const {
    switch (kind) {
    case 0: return pressureAlarmPanel_;
    case 1: return scanAlarmPanel_;
    case 2: return multiAlarmPanel_;
    default: return nullptr;
    }
}

int CChildFrame::LampPanelKind() const {
    if (doc_->AppliedRecipe.mode == 1)   // Scan
        return 1;
    return app_.MultiAlarmFlag ? 2 : 0;
}

void CChildFrame::OnErrorWarningDisplay() {
    auto* main = dynamic_cast<CMainFrame*>(GetMainFrame());
    OnErrorWarningDisplay(main ? main->Windows() : nullptr);
}

void CChildFrame::OnErrorWarningDisplay(mf::WindowFactory* windows) {
    const int kind = LampPanelKind();
    QPointer<QWidget>& held = kind == 1 ? scanAlarmPanel_ : kind == 2 ? multiAlarmPanel_ : pressureAlarmPanel_;
    if (shown(held) || !windows)
        return;
    // The single-set and five-condition panels grey channel 20 while it
    // carries the background mass, as the acquisition treats it.
    const int background =
        kind != 1 && doc_->AppliedRecipe.mode == 2 && sensorconnect::BackgroundChannelOn(*doc_, app_.BackgroundMassNo)
            ? 1
            : 0;
    if (held)
        held->close();   // a hidden one: it goes
    held = windows->CreateLampPanel(this, Sensor(), kind, background);
}

}  // namespace sensorwindow
