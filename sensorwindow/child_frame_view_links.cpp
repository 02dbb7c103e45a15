// What the view asks of the main frame through its sensor window: leaving
// the graph-only layout on a double click, the main message window while a
// search runs, the plant's host data and the sensor's names.
#include <QMdiSubWindow>

#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "sensorwindow/child_frame.h"
#include "view/chamber_line.h"

namespace sensorwindow {

void CChildFrame::LeaveGraphOnlyLayout() {
    if (CMainFrame* f = app_.MainWnd) f->OnTile();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
    else showMaximized();
}

void CChildFrame::ShowMainMessage(const std::string& text) {
    if (CMainFrame* f = app_.MainWnd) f->ShowMainMessage(text);
}

void CChildFrame::CloseMainMessage() {
    if (CMainFrame* f = app_.MainWnd) f->CloseMainMessage();
}

// The view runs them as the document's own operations, whatever their menu
// items show.
void CChildFrame::ShowRecipe() { runDocumentCommand(32812); }
void CChildFrame::InputComment() { runDocumentCommand(32842); }

void CChildFrame::runDocumentCommand(int id) {
    for (plat::ui::CommandTarget* t : CommandChain())
        if (t && t->RunCommand(id)) return;
}

namespace {
bool validSensor(int n) { return n >= 1 && n <= 32; }
}  // namespace

view::HostDataOptions CChildFrame::HostData(int sensor) {
    const view::ChamberPlantSource* plant = view::InstalledChamberPlantSource();
    return plant && validSensor(sensor) ? plant->HostData(sensor) : view::HostDataOptions{};
}

float CChildFrame::HostPressure(int sensor) {
    const view::ChamberPlantSource* plant = view::InstalledChamberPlantSource();
    return plant && validSensor(sensor) ? plant->ChamberPressure(sensor) : 0.0f;
}

bool CChildFrame::StatusError(int sensor) {
    const view::ChamberPlantSource* plant = view::InstalledChamberPlantSource();
    return plant && validSensor(sensor) && plant->StatusError(sensor);
}

std::string CChildFrame::ChamberName(int sensor) {
    return validSensor(sensor) ? app_.ChamberNames[std::size_t(sensor)] : std::string();
}

std::string CChildFrame::EquipmentName(int sensor) {
    return validSensor(sensor) ? app_.EquipmentNames[std::size_t(sensor)] : std::string();
}

void CChildFrame::DeleteMainMenuCommand(int id) {
    if (CMainFrame* f = app_.MainWnd) f->RemoveMenuCommand(id);
}

// The window has its normal size from its first showing on (the main
// frame gives it), so Restore goes back to that size.
void CChildFrame::MaximizeFrame() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
}

}  // namespace sensorwindow
