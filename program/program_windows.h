#pragma once
// The program's windows of the alarm and error displays, made on the main
// frame's and the sensor windows' request: the Alarm Display with the alarm
// log's lines and Reset Error over the sensor windows, and the disk-space
// warning.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alarms/alarm_display.h"
#include "inspection/inspection_db.h"
#include "inspection/inspection_window.h"
#include "alarms/lamp_panels.h"
#include "mainframe/frame_services.h"

class CVarnixMVXApp;

namespace sensorwindow {
class CChildFrame;
}
namespace calib {
class CDlgSensUnitMaint;
class CDlgResolution;
}

namespace startup {

class CorvaneServices;

// The sensor unit service windows of a connected sensor's window, modeless
// over it (null when the window has no services or the window could not be
// made): the maintenance window and the resolution window.
calib::CDlgSensUnitMaint* CreateUnitMaintenanceWindow(sensorwindow::CChildFrame& window);
calib::CDlgResolution* CreateResolutionWindow(sensorwindow::CChildFrame& window);

// The gas name of mass 0..400 without trailing blanks; empty outside.
std::string GasNameOf(const CVarnixMVXApp& app, int mass);

class ProgramWindows final : public mf::WindowFactory, private alarms::ResetErrorHost, private alarms::LampPanelHost {
public:
    ProgramWindows(CVarnixMVXApp& app, CorvaneServices& services) : app_(app), services_(services) {}
    // The windows made here go first: they call back into the services.
    ~ProgramWindows() override;
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    QWidget* CreateAlarmDisplay(QWidget* parent) override;
    QWidget* CreateDiskErrorMessage(QWidget* parent, const std::string& text) override;
    QWidget* CreateProtectMessage(QWidget* sensorWindow, int sensor, std::uint32_t mask, int reason) override;
    QWidget* CreateLampPanel(QWidget* sensorWindow, int sensor, int kind, int backgroundCh20) override;

    // The inspection program of a sensor window with the program's result
    // database and windows.
    void InstallInspection(sensorwindow::CChildFrame& window);
    // The sensor unit maintenance window a GC1 / GC2 step drives and the
    // resolution adjustment window: null until those windows are built.
    std::unique_ptr<inspection::MaintenanceControl> CreateInspectionMaintenance(sensorwindow::CChildFrame& window);
    QWidget* CreateInspectionResolution(sensorwindow::CChildFrame& window, std::function<void()> closed);

private:
    // alarms::ResetErrorHost over the sensors' windows and documents.
    bool ErrorReportShown(int sensor) override;
    void CloseErrorReport(int sensor) override;
    int RemoteMode(int sensor) override;
    bool LocalModeCommand(int sensor) override;
    bool RemoteModeCommand(int sensor) override;
    // alarms::LampPanelHost over the sensors' documents.
    CVarnixMVXDoc* Document(int sensor) override;
    bool StepScheme(const CVarnixMVXDoc& doc) override;
    plat::ui::COLORREF ChannelColour(int channel) override;
    void StopOutput(int sensor, int which, bool scan) override;
    void ResetEndOfStep(int sensor, int condition) override;

    CVarnixMVXApp& app_;
    CorvaneServices& services_;
    QPointer<alarms::CDlgAlmDisp> alarmDisplay_;
    inspection::OdbcInspectionDb inspectionDb_;
    bool probeInstalled_ = false;
    // The lamp panels made here (they reach the documents through this).
    std::vector<QPointer<alarms::LampPanel>> panels_;
};

}  // namespace startup
