#pragma once
// The He sensitivity calibration log windows of the program: the log
// template (137) the start-up registers, command 32857 of a sensor window
// that opens its sensor's log window once, and the refresh after each new
// log record.
class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace sensorwindow {
class CChildFrame;
}

namespace startup {

// The log template in the application (`HeLogDocTemplate`).
void RegisterHeLogTemplate(CVarnixMVXApp& app);
// 32857 on a sensor window.
void InstallHeLogCommand(CVarnixMVXApp& app, sensorwindow::CChildFrame& window);
// The open log window of `sensor` copies `doc`'s log again.
void ReloadHeLogWindow(CVarnixMVXApp& app, int sensor, CVarnixMVXDoc& doc);
// Closes every log window (program end).
void CloseHeLogWindows(CVarnixMVXApp& app);

}  // namespace startup
