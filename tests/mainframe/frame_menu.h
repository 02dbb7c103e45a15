#pragma once
// The frame picks its menu from the document windows that are open, so the
// frame's tests show one menu or the other by opening or closing a window.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include "mainframe/main_frame.h"

namespace frametest {

// One window open shows the sensor windows' menu (129); none the main menu (128).
inline void showMenuWithWindows(CMainFrame& frame, bool windowOpen) {
    QMdiArea* area = frame.MdiArea();
    if (windowOpen && area->subWindowList().isEmpty())
        area->addSubWindow(new QWidget)->show();
    if (!windowOpen)
        for (QMdiSubWindow* w : area->subWindowList()) {
            area->removeSubWindow(w);
            delete w;
        }
    frame.UpdateMenuForWindows();
}

}  // namespace frametest
