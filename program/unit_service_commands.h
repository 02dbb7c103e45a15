#pragma once

#include <functional>

// The sensor unit services of a connected sensor's window in the program:
// the maintenance window (32916), the automatic mass-number calibration
// (32948, run on the window's timer 40) and the resolution window (32974).
// One set per live document, kept by it.
class CVarnixMVXApp;
class CSensorLink;

namespace sensorconnect {
class DocCommandOps;
class CalibrationExchange;
}
namespace sensorwindow {
class CChildFrame;
}
namespace calib {
class UnitServiceLink;
class CDlgSensUnitMaint;
class CDlgResolution;
}

namespace startup {

inline constexpr int kCmdInspectResolutionWindow = 32974;

void InstallUnitServiceCommands(CVarnixMVXApp& app, CSensorLink& link, sensorconnect::DocCommandOps& ops,
                                sensorconnect::CalibrationExchange& exchange, sensorwindow::CChildFrame& window);
// What the service windows of `window` reach of its sensor (null before the
// services are installed).
calib::UnitServiceLink* UnitServiceLinkOf(sensorwindow::CChildFrame& window);
// The maintenance window of `window`, opened as 32916 opens it (null when it
// cannot open), and closed without its Cancel's commands (an inspection step
// that drove it).
// The operator's window holds the sensor's unit from its open to its one
// Close(); a step that opens it (`forStep`) holds the unit itself. A sensor
// has one maintenance window at a time: none is made while one is open.
calib::CDlgSensUnitMaint* OpenUnitMaintenance(sensorwindow::CChildFrame& window, bool forStep = false);
void CloseUnitMaintenance(sensorwindow::CChildFrame& window);
// The resolution window of `window`, made or shown again; `closed` also runs
// when it closes.
calib::CDlgResolution* OpenResolutionWindow(sensorwindow::CChildFrame& window, std::function<void()> closed = {});
// The open windows of `window` (null when none).
calib::CDlgSensUnitMaint* UnitMaintenanceWindowOf(sensorwindow::CChildFrame& window);
calib::CDlgResolution* ResolutionWindowOf(sensorwindow::CChildFrame& window);

}  // namespace startup
