#pragma once
// What the main frame needs of the subsystems built above it: the sensor
// documents and windows, the alarm and plant windows, the application's
// commands. Those subsystems implement these interfaces; until one is
// installed the frame uses the defaults, which behave as "no document".
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class CMainFrame;

namespace mf {

class CombineHost;

// The document and window of one connected sensor, as the message handlers
// use them. Every call names the sensor 1..32; the frame calls the others
// only after HasDocument() said yes.
class SensorServices {
public:
    virtual ~SensorServices() = default;
    virtual bool HasDocument(int sensor) = 0;
    // Document (CVarnixMVXDoc)
    virtual int CheckDataReply(int sensor, int length, int sumOnly) = 0;  // -1 sum, 1 status, 0 good
    virtual int CheckReplySum(int sensor, int length) = 0;                // 0 good, -1 bad
    virtual void ProcessReceivedData(int sensor) = 0;
    virtual void ProcessDegasReply(int sensor) = 0;
    virtual float ConvertGaugeReply(int sensor) = 0;
    virtual void CheckAutoStartByPressure(int sensor, float pressure) = 0;
    virtual void SetCommandsSuspended(int sensor) = 0;
    // Sensor window (CChildFrame)
    virtual void OnCommunicationError(int sensor, bool checksumError) = 0;
    // The unit refused a degas power step.
    virtual void OnDegasRefused(int sensor) {}
    // The unit refused the data request of its run.
    virtual void OnDataRequestRefused(int sensor) {}
    // The unit's link fell silent outside the run's data exchange (a start
    // that got no reply at all): its return brings the unit back first.
    virtual void NoteLinkLost(int sensor) {}
    virtual void CheckSensorStatus(int sensor) = 0;
    virtual void ApplyMeasurementState(int sensor, bool running) = 0;
    virtual void AbortMeasurementStart(int sensor, bool automatic) = 0;
    // Close rule: a sensor in Calibration mode under Remote operation whose
    // remote calibration state is 2 or more.
    virtual bool BlocksCloseForRemoteCalibration(int sensor) { return false; }
    virtual void ShowAllBars(int sensor) {}
    virtual void HideAllBars(int sensor) {}
    // Asks the sensor's window to close (Ctrl + its connect button).
    virtual void CloseSensorWindow(int sensor) {}
};

// Windows of other subsystems the frame creates on request.
class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    // The Alarm Display window (CDlgAlmDisp); null when not available.
    virtual QWidget* CreateAlarmDisplay(QWidget* parent) { return nullptr; }
    // The disk-space warning (CDiskErrorMsgDlg); null: the frame shows its own.
    virtual QWidget* CreateDiskErrorMessage(QWidget* parent, const std::string& text) { return nullptr; }
    // The analyser protection message of a sensor window
    // (CDlgAnaPipeProtectMsg): bit e of `mask` is protection row e + 1;
    // reason 0 a current warning, 1 a protection stop. Null: not available.
    virtual QWidget* CreateProtectMessage(QWidget* sensorWindow, int sensor, std::uint32_t mask, int reason) {
        return nullptr;
    }
    // The partial-pressure lamp panel of a sensor window, shown: kind 0 the
    // one-set panel, 1 the Scan panel, 2 the five-condition panel. Null: not
    // available.
    virtual QWidget* CreateLampPanel(QWidget* sensorWindow, int sensor, int kind, int backgroundCh20) {
        return nullptr;
    }
};

// Application-side operations the frame calls.
class AppServices {
public:
    virtual ~AppServices() = default;
    // Opens a data file as a document; false when it cannot be opened.
    virtual bool OpenDocumentFile(const std::string& path) = 0;
    // Runs the connect sequence of a sensor (its result is not used).
    virtual void ConnectSensor(int sensor) {}
    // Documents in windows for combining files; null while there are none.
    virtual CombineHost* Combiner() { return nullptr; }
    // The measurement server's presence (NOLD mode rules): it answers a
    // ping within a second.
    virtual bool ServerPresent() { return false; }
    // The same asked without waiting, for the window thread's checks: the
    // answer of the ping that ended since the last call, nullopt while none
    // has (the next ping is asked meanwhile).
    virtual std::optional<bool> ServerAnswered() { return ServerPresent(); }
    // The measurement server's name is still registered (it may be busy).
    virtual bool ServerRegistered() { return ServerPresent(); }
    virtual void MinimiseServer() {}
};

}  // namespace mf
