#pragma once
// The document commands of a window that shows a data file. Such a document
// has no sensor: its Control Panel is the view-only form, its recipe is shown
// read-only, its comment can be entered (and is kept by Save As), its
// analyser-protection table can be edited, its calibration points can be
// saved, and Ctrl+R edits the recipes. Nothing here ever reaches a unit.
#include <vector>

class CVarnixMVXApp;
class CMainFrame;

namespace sensorwindow {
class CChildFrame;
}

namespace startup {

// The commands a data-file window handles: 32772, 32773, 32812, 32830,
// 32842, 32883.
const std::vector<int>& FileDocumentCommandIds();

// Installs them, with the document's enabling rules, on `window` (a window
// of a document read from a file).
void InstallFileDocCommands(CVarnixMVXApp& app, CMainFrame& frame, sensorwindow::CChildFrame& window);

}  // namespace startup
