#pragma once
// The mass-calibration commands of a connected sensor's window in the
// program: 32830 (save), 32831 (open) and 32832 (send) with the document's
// enabling rules, and the Analog graph's right click that sets a point.
#include <vector>

class CSensorLink;

namespace sensorconnect {
class DocCommandOps;
class CalibrationExchange;
}
namespace sensorwindow {
class CChildFrame;
}

namespace startup {

inline constexpr int kCmdSaveCalibration = 32830, kCmdOpenCalibration = 32831, kCmdSendCalibration = 32832;
const std::vector<int>& CalibrationCommandIds();

// Made once per live document (kept by it) and installed in its window.
sensorconnect::CalibrationExchange& InstallCalibrationCommands(CSensorLink& link, sensorconnect::DocCommandOps& ops,
                                                                sensorwindow::CChildFrame& window);
// A data-file window's one calibration command: 32830 saves the file's
// calibration points (the others need the sensor).
void InstallFileCalibrationCommands(sensorwindow::CChildFrame& window);

}  // namespace startup
