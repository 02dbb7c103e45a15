#pragma once
// The sensor windows' half of the main frame's sensor services: the frame's
// reply, start/stop and failure handlers reach the window of sensor n. The
// document half goes to the reply processing when it is installed; until then
// a plain stand-in checks the reply's length, sum and status character and
// ends the request (no records are made).
#include <functional>

#include "mainframe/frame_services.h"

class CVarnixMVXApp;

namespace sensorwindow {

class CChildFrame;

class WindowServices final : public mf::SensorServices {
public:
    explicit WindowServices(CVarnixMVXApp& app, std::function<CChildFrame*(int sensor)> windowOf);
    // The reply processing of the documents (null: the stand-in).
    void SetDocuments(mf::SensorServices* documents) { documents_ = documents; }

    bool HasDocument(int sensor) override;
    int CheckDataReply(int sensor, int length, int sumOnly) override;
    int CheckReplySum(int sensor, int length) override;
    void ProcessReceivedData(int sensor) override;
    void ProcessDegasReply(int sensor) override;
    float ConvertGaugeReply(int sensor) override;
    void CheckAutoStartByPressure(int sensor, float pressure) override;
    void SetCommandsSuspended(int sensor) override;

    void OnCommunicationError(int sensor, bool checksumError) override;
    void OnDegasRefused(int sensor) override;
    void OnDataRequestRefused(int sensor) override;
    void NoteLinkLost(int sensor) override;
    void CheckSensorStatus(int sensor) override;
    void ApplyMeasurementState(int sensor, bool running) override;
    void AbortMeasurementStart(int sensor, bool automatic) override;
    void CloseSensorWindow(int sensor) override;
    bool BlocksCloseForRemoteCalibration(int sensor) override;
    void ShowAllBars(int sensor) override;
    void HideAllBars(int sensor) override;

private:
    CVarnixMVXApp& app_;
    std::function<CChildFrame*(int)> windowOf_;
    mf::SensorServices* documents_ = nullptr;
};

}  // namespace sensorwindow
