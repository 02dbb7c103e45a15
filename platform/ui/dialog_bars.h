#pragma once
// A menu bar and a tool bar inside a dialog. The menu bar sits above the
// template's controls: they move down by its height and the dialog grows by
// as much, so template coordinates stay the ones below the menu. The tool
// bar fills the top strip of the client area that the template leaves free,
// over the whole width. Both send their commands to the dialog as Clicked
// notifications of the command ids, so handlers registered with OnCommand
// serve menu, tool bar and buttons alike. The update rule decides each
// item's state when a menu opens and whenever UpdateDialogBars runs (after
// every command of the bars).
#include <functional>
#include <vector>

#include "platform/ui/command_tables.h"

class QAction;
class QMenuBar;
class QToolBar;

namespace plat::ui {

class Dialog;

struct DialogBars {
    QMenuBar* menu = nullptr;
    QToolBar* tools = nullptr;
    std::function<bool(int id)> enabled;   // null: everything enabled
};

// Call once the controls exist (in OnInitDialog). Either list may be empty.
// A tool button shows its text (the bars carry no image strip).
DialogBars AddDialogBars(Dialog& dlg, const std::vector<MenuItem>& menu, const std::vector<ToolButton>& tools,
                         std::function<bool(int id)> enabled = {});
void UpdateDialogBars(const DialogBars& bars);
// The menu's or the tool bar's action of a command id, nullptr when none.
QAction* DialogMenuAction(const DialogBars& bars, int id);
QAction* DialogToolAction(const DialogBars& bars, int id);

}  // namespace plat::ui
