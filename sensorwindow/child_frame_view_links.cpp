// What the view asks of the main frame through its sensor window: leaving
// the graph-only layout on a double click, and the main message window
// while a search runs.
#include <QMdiSubWindow>

#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "sensorwindow/child_frame.h"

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

}  // namespace sensorwindow
