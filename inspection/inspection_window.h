#pragma once
// The inspection program of one sensor window: the seventeen commands with
// their enabling rule, the set-up sequence over "Inspect%d.INI", the full
// initialisation, the RF panel, and the steps' reach into the window, the
// sensor and the result database.
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace sensorwindow {
class CChildFrame;
}

namespace inspection {

class InspectionDb;

// The sensor unit maintenance window as the GC1 and GC2 steps drive it.
class MaintenanceControl {
public:
    virtual ~MaintenanceControl() = default;
    // No confirmations while a step drives it.
    virtual void SetAutomatic(bool on) = 0;
    virtual void StartFcOffset() = 0;
    virtual void StartSemOffset() = 0;
    // 0 while the adjustment runs, 1 finished, otherwise refused, stopped
    // or failed (a window closed meanwhile counts as stopped).
    virtual int FcResult() = 0;
    virtual int SemResult() = 0;
    // The window's own close (a running adjustment stopped, "CM2"), which
    // clears its open flag and enables the FIL box; inside one of the
    // window's own calls it runs once that call has returned.
    virtual void Close() = 0;
};

// What the program gives every window's inspection program.
struct InspectionServices {
    InspectionDb* db = nullptr;
    // The maintenance window opened for a step (null: none can open).
    std::function<std::unique_ptr<MaintenanceControl>(sensorwindow::CChildFrame&)> openMaintenance;
    // The resolution adjustment window, modeless (null: none can open); it
    // runs `closed` when it closes.
    std::function<QWidget*(sensorwindow::CChildFrame&, std::function<void()> closed)> openResolution;
};

// Installs the commands and the steps in a live sensor window (kept with
// its document).
void InstallInspection(sensorwindow::CChildFrame& window, InspectionServices services);

// The Access ID check of the set-up: empty or any character outside the
// digits (or too large) is refused with the message.
inline constexpr const char* kAccessIdMessage = "Access IDに数値を入れてください";

}  // namespace inspection
