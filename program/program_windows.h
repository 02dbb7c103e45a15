#pragma once
// The program's windows of the alarm and error displays, made on the main
// frame's and the sensor windows' request: the Alarm Display with the alarm
// log's lines and Reset Error over the sensor windows, and the disk-space
// warning.
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "alarms/alarm_display.h"
#include "alarms/lamp_panels.h"
#include "mainframe/frame_services.h"

class CVarnixMVXApp;

namespace startup {

class CorvaneServices;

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
    // The lamp panels made here (they reach the documents through this).
    std::vector<QPointer<alarms::LampPanel>> panels_;
};

}  // namespace startup
