// Rebuilding the shared drawing objects after a colour setting changed.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "view/drawing_objects.h"
#include "view/varnix_view.h"

void CMainFrame::RecreateColorObjects() {
    view::BuildDrawingObjects(app_);
    if (!MdiArea()) return;
    for (QMdiSubWindow* sub : MdiArea()->subWindowList()) {
        for (CVarnixMVXView* v : sub->findChildren<CVarnixMVXView*>()) {
            v->Invalidate();
            v->repaint();
        }
    }
}
