#pragma once
// The connect sequence inside the program: boxes through the window layer,
// the main frame's connect message and layout, companion programs, and the
// sensor window of each connected sensor. Plant and host-port
// calls go to the hooks the program's services install; one left unset does
// nothing.
#include <QPointer>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/stop_signals.h"
#include "sensorlink/connect/connect_env.h"
#include "sensorlink/connect/sensor_connector.h"

class CVarnixMVXApp;
class CMainFrame;
class CSensorLink;

namespace sensorwindow {
class CChildFrame;
class FrameModeHost;
class WindowAutomation;
}

namespace startup {

class ProgramConnectEnv final : public sensorconnect::ConnectEnvironment {
public:
    ProgramConnectEnv(CVarnixMVXApp& app, CSensorLink& link);
    ~ProgramConnectEnv() override;

    void SetFrame(CMainFrame* frame) { frame_ = frame; }
    sensorconnect::SensorConnector& Connector() { return *connector_; }
    // Connects the sensor; its new window and document stay (a close
    // meanwhile deletes them) until the connect has ended. Asked while
    // another sensor's connect runs, it waits for that one: it runs right
    // after it, and this call returns false at once.
    bool ConnectSensor(int sensor);
    sensorwindow::CChildFrame* WindowOf(int sensor) const;

    // Plant links (recording in tests, the plant code later).
    std::function<void()> startPlcLink;
    // The inspection program of a live sensor window (InspectionFlag).
    std::function<void(sensorwindow::CChildFrame& window)> installInspection;
    std::function<void(int sensor, int kind)> outputsAtRest;
    std::function<void(int sensor)> settlePlantOutputs;
    // The PLC link's calibration-start address of a sensor (0: none).
    std::function<int(int sensor)> calibrationStartAddress;
    // The sensor's remote-calibration state (0, 2 or 3) the close refusal asks.
    std::function<int(int sensor)> remoteCalibrationState;
    std::function<bool(int port, int baud, int mode)> openHostPort;
    // The serial host line's record of a sensor: cleared, or in error.
    std::function<void(int sensor)> clearHostSensor;
    std::function<void(int sensor)> hostLineError;
    std::function<void(int sensor)> clearHostLineError;
    // The host data link (TavikFlag): result header, lines per block.
    std::function<void(CVarnixMVXDoc& doc)> buildHostResultHeader;
    std::function<int(int sensor)> hostSampleCount;
    std::function<void(int sensor, int count)> setHostSampleCount;
    std::function<void(int output, int value)> setDigitalOutput;
    std::function<void(int level)> setStatusLevel;
    std::function<void()> zeroAnalogOut2;
    std::function<void(int sensor, bool firstBoard)> zeroAnalogOutputs;
    // Sensor windows: partial-pressure alarms cleared, PLC measured values cleared.
    std::function<void(int sensor, bool scan)> clearPressureAlarms;
    std::function<void(int sensor)> clearPlcMeasuredValues;
    std::function<void(CVarnixMVXDoc& doc, bool scan, int reason)> clearDocumentAlarms;
    std::function<int(CVarnixMVXDoc& doc, bool active)> recipeAlarmOutputs;
    // A new sensor window's automatic operation reaches the plant.
    std::function<void(sensorwindow::WindowAutomation&)> setUpAutomation;
    // ... and so do its changes between Local and Remote operation.
    std::function<void(sensorwindow::FrameModeHost&)> setUpModeHost;

    // From a termination request or the main window's close on, a connect
    // under way ends after its exchange, and the connect's boxes are written
    // to the error stream and the box log with the answer a termination
    // gives them (plat::ui::AnswerWhileEnding) instead of waiting for a
    // person: the program is ending.
    void SetTerminating() { terminating_ = true; }
    bool ConnectShouldEnd() override { return terminating_ || plat::TerminationRequested(); }

    int MessageBox(const std::string& text, const std::string& caption, unsigned style,
                   sensorconnect::BoxOwner owner) override;
    void ShowConnectMessage(int sensor) override;
    void CloseConnectMessage() override;
    void SetAlarmBit(int sensor, int bit, bool on, int kind) override;
    void PutOutputsAtRest(int sensor, int kind) override;
    void SettlePlantOutputs(int sensor) override;
    void StartPlcLink() override;
    bool OpenHostPort(int port, int baud, int mode) override;
    void ClearHostSensor(int sensor) override;
    void ClearHostLineError(int sensor) override;
    void BuildHostResultHeader(CVarnixMVXDoc& doc) override;
    int HostSampleCount(int sensor) override;
    void SetHostSampleCount(int sensor, int count) override;
    void SetDigitalOutput(int output, int value) override;
    void SetStatusLevel(int level) override;
    void ZeroAnalogOut2() override;
    void ZeroAnalogOutputs(int sensor, bool firstBoard) override;
    void ClearPressureAlarms(CVarnixMVXDoc& doc, bool scan, int reason) override;
    int RecipeAlarmOutputs(CVarnixMVXDoc& doc, bool active) override;
    bool ProgramPresent(const std::string& title) override;
    bool StartProgram(const std::string& path) override;
    void After(int ms, std::function<void()> fn) override;
    void ArrangeGraphOnly() override;
    void SaveSensorSettings(int sensor) override;
    void FlushProfile() override;
    CVarnixMVXDoc* CreateSensorDocument(int sensor) override;
    void InstallDocumentCommands(int sensor, sensorconnect::DocCommandOps& ops) override;
    sensorconnect::SensorWindowCalls* Window(int sensor) override;
    // Held back while a reply or timer step of the sensor is under way,
    // else through the sensor's window (CChildFrame::ReportBox); unshown
    // while the program ends.
    void ReportSensorBox(int sensor, const std::string& text, const std::string& caption, unsigned style) override;

private:
    // The callbacks of After() not fired yet.
    struct Pending {
        unsigned token = 0;
        std::shared_ptr<bool> fired;
    };
    std::vector<Pending> after_;
    CVarnixMVXApp& app_;
    CSensorLink& link_;
    QPointer<CMainFrame> frame_;
    std::array<QPointer<sensorwindow::CChildFrame>, 33> windows_;
    std::array<std::shared_ptr<void>, 33> connectHolds_;
    std::unique_ptr<sensorconnect::SensorConnector> connector_;
    int connecting_ = 0;          // the sensor whose connect runs now (window thread)
    std::deque<int> waiting_;     // connects asked meanwhile, in order
    bool connectOne(int sensor);
    std::atomic<bool> terminating_{false};
};

}  // namespace startup
