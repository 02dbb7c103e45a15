#pragma once
// The document half of the main frame's sensor services: reply checks and
// reply processing of the connected sensors' documents, with the
// application's settings behind them. The sensor-window half does nothing
// until the sensor window installs its own.
#include "acquisition/acq_env.h"
#include "acquisition/alarm_state.h"
#include "mainframe/frame_services.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;
class CPLCinterface;

namespace startup {

// Application settings and the per-sensor link state, as reply processing reads them.
class AppAcqHost final : public acq::AcqHost {
public:
    explicit AppAcqHost(CVarnixMVXApp& app) : app_(app) {}
    bool plcFlag() override;
    bool ccLinkFlag() override;
    bool autoStartFlag() override;
    bool autoMesFlag() override;
    bool multiAlarmFlag() override;
    bool tavikFlag() override;
    int communicationType() override;
    bool autoCsvSave() override;
    double tpCoefficient(int sensor) override;
    bool baselineForScan(int sensor) override;
    int arCoefficient() override;
    int backgroundMassNo() override;
    int analogScanMax() override;
    bool isPlcRemoteMeasurement(int sensor) override;
    bool isTolimarRemoteMeasurement(int sensor) override;
    bool semEnabled(int sensor) override;
    bool analogOut2Ready() override;
    void clearRequestBusy(int sensor) override;

private:
    CVarnixMVXDoc* doc(int sensor) const;
    CVarnixMVXApp& app_;
};

// The PLC link, as reply processing writes to it and reads from it.
class PlcAcqPlant final : public acq::AcqPlant {
public:
    explicit PlcAcqPlant(CVarnixMVXApp& app) : app_(app) {}
    void SetPlc(CPLCinterface* plc) { plc_ = plc; }
    void setAlarmBit(int sensor, int bit, bool on, int kind) override;
    void readLotAndGlassId(int sensor, std::string& lot, std::string& glass, int& step) override;
    float plantTotalPressure(int sensor) override;
    void writeMassNumbers(int sensor) override;
    void writeRecipeUnit(int sensor) override;
    void writePressureValues(int sensor) override;

private:
    CVarnixMVXApp& app_;
    CPLCinterface* plc_ = nullptr;
};

// Where the alarm steps of reply processing reach the plant: relay commands
// through the document's command operations, PLC words through the link,
// the application's flags. The alarm log and the sensor window's lamps are
// not served here yet (do-nothing).
class ProgramAlarmOutputs final : public acq::AlarmOutputs {
public:
    explicit ProgramAlarmOutputs(CVarnixMVXApp& app) : app_(app) {}
    void SetPlc(CPLCinterface* plc) { plc_ = plc; }
    void writeChannelAlarm(int sensor, int row, int selector) override;
    void writeChannelStatusBits(int sensor, int row) override;
    void clearChannelAlarms(int sensor) override;
    void writeScanChannelAlarm(int sensor, int channel, int selector) override;
    void clearScanChannelAlarms(int sensor) override;
    int readIdleProcess(int sensor) override;
    int readDischarge(int sensor) override;
    float plantTotalPressure(int sensor) override;
    bool plcFlag() override;
    bool tolimarFlag() override;
    bool ccLinkFlag() override;
    bool multiAlarmFlag() override;
    int scanPlcChannelMax() override;
    void writeGasAlarmWords(int sensor) override;
    void writeCalcAlarmWords(int sensor) override;
    bool peakGas(int g, acq::PeakGas& gas) override;
    double noiseRate() override;
    double peakJudgeRate() override;
    int isDoorValveOpen(int sensor) override;

private:
    CVarnixMVXApp& app_;
    CPLCinterface* plc_ = nullptr;
};

class ProgramSensorServices : public mf::SensorServices {
public:
    explicit ProgramSensorServices(CVarnixMVXApp& app) : app_(app), host_(app), plant_(app), alarms_(app) {}
    // The PLC link once it exists (null: no plant outputs).
    void SetPlc(CPLCinterface* plc) {
        plant_.SetPlc(plc);
        alarms_.SetPlc(plc);
    }
    bool HasDocument(int sensor) override;
    int CheckDataReply(int sensor, int length, int sumOnly) override;
    int CheckReplySum(int sensor, int length) override;
    void ProcessReceivedData(int sensor) override;
    void ProcessDegasReply(int sensor) override;
    float ConvertGaugeReply(int) override { return 0.0f; }
    void CheckAutoStartByPressure(int, float) override {}
    void SetCommandsSuspended(int sensor) override;
    void OnCommunicationError(int, bool) override {}
    void CheckSensorStatus(int) override {}
    void ApplyMeasurementState(int, bool) override {}
    void AbortMeasurementStart(int, bool) override {}

    // The document of a sensor with the application's settings installed
    // behind its reply processing; null when the sensor has none.
    CVarnixMVXDoc* Document(int sensor);
    acq::AcqHost& Host() { return host_; }

private:
    CVarnixMVXApp& app_;
    AppAcqHost host_;
    PlcAcqPlant plant_;
    acq::DocumentFiles files_;
    ProgramAlarmOutputs alarms_;
};

}  // namespace startup
