#pragma once
// The document half of the main frame's sensor services: reply checks and
// reply processing of the connected sensors' documents, with the
// application's settings behind them. The sensor-window half does nothing
// until the sensor window installs its own.
#include <QPointer>
#include <QWidget>
#include <array>

#include "acquisition/acq_env.h"
#include "acquisition/alarm_state.h"
#include "acquisition/host_line.h"
#include "mainframe/frame_services.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;
class CPLCinterface;

namespace plant {
class AlarmLogWriter;
class AnalogBoards;
class CTavikTcp;
}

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
    void setSemSensitivity(int sensor, double reference, double measured) override;
    std::string heCalibrationDay(int sensor) override;
    void setHeCalibrationDay(int sensor, const std::string& day) override;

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
    // The host data link once it exists (null or gone: no sample lines).
    void SetHostLink(plant::CTavikTcp* link);
    void addHostResultLine(CVarnixMVXDoc& doc) override;

private:
    CVarnixMVXApp& app_;
    CPLCinterface* plc_ = nullptr;
    QPointer<plant::CTavikTcp> hostLink_;
};

// Where the alarm steps of reply processing reach the plant: relay commands
// through the document's command operations, the E and W lamps of the
// sensor's window, PLC words through the link, lines of the alarm log, the
// analyser protection message and the analog output boards. A part that is
// not installed (null) is skipped.
class ProgramAlarmOutputs final : public acq::AlarmOutputs {
public:
    explicit ProgramAlarmOutputs(CVarnixMVXApp& app) : app_(app) {}
    void SetPlc(CPLCinterface* plc) { plc_ = plc; }
    void SetAlarmLog(plant::AlarmLogWriter* log) { log_ = log; }
    void SetWindows(mf::WindowFactory* windows) { windows_ = windows; }
    void SetAnalogBoards(plant::AnalogBoards* boards) { boards_ = boards; }
    // The serial host line's records (null: the line is not kept).
    void SetHostLine(acq::HostLineSensors* line) { hostLine_ = line; }
    void SetHostLink(plant::CTavikTcp* link);
    // The protection message shown for a sensor (null: none).
    QWidget* ProtectMessage(int sensor) const;

    void setErrorLamp(int sensor, int lampState) override;
    void setWarningLamp(int sensor, int lampState) override;
    void writeAlarmEvent(CVarnixMVXDoc& doc, int rowOrKind, int levelOrReason, bool on, float value, int set) override;
    void writeScanAlarmEvent(CVarnixMVXDoc& doc, int kind, int reason) override;
    void writeScanLevelEvent(CVarnixMVXDoc& doc, int mass, int level, bool on) override;
    void writeGasAlarmEvent(CVarnixMVXDoc& doc, int cleared, const std::string& text) override;
    void writeCalcAlarmEvent(CVarnixMVXDoc& doc, int cleared, const std::string& text) override;
    void showProtectMessage(int sensor, std::uint32_t mask, int reason) override;
    void closeProtectMessage(int sensor) override;
    bool analogOutFlag() override;
    bool sensorAnalogOut(int sensor, int& channel) override;
    void outputPressure(float value, int channel) override;
    bool analogOut2Flag() override;
    bool analogOut2Ready() override;
    bool analogOut2Channel(int channel0to3) override;
    void outputLogPressure(float value, int channel0to3) override;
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
    bool hostComFlag() override;
    int remoteComState(int sensor) override;
    void setRemoteComState(int sensor, int state) override;
    void setRemoteValues(int sensor, const float (&values)[20]) override;
    void setRemoteChannelFlags(int sensor, const char (&flags)[20]) override;
    // The millisecond of the sensor's latest reply, for record `entry`.
    void storeHostMillis(int sensor, int entry) override;

private:
    CVarnixMVXApp& app_;
    acq::HostLineSensors* hostLine_ = nullptr;
    CPLCinterface* plc_ = nullptr;
    QPointer<plant::CTavikTcp> hostLink_;
    plant::AlarmLogWriter* log_ = nullptr;
    mf::WindowFactory* windows_ = nullptr;
    plant::AnalogBoards* boards_ = nullptr;
};

class ProgramSensorServices : public mf::SensorServices {
public:
    explicit ProgramSensorServices(CVarnixMVXApp& app) : app_(app), host_(app), plant_(app), alarms_(app) {}
    // The PLC link once it exists (null: no plant outputs).
    void SetPlc(CPLCinterface* plc) {
        plant_.SetPlc(plc);
        alarms_.SetPlc(plc);
    }
    // The alarm log, the windows of other subsystems and the analog output
    // boards once they exist (null: nothing is written or shown).
    void SetAlarmLog(plant::AlarmLogWriter* log) { alarms_.SetAlarmLog(log); }
    void SetWindows(mf::WindowFactory* windows) { alarms_.SetWindows(windows); }
    void SetAnalogBoards(plant::AnalogBoards* boards) { alarms_.SetAnalogBoards(boards); }
    void SetHostLine(acq::HostLineSensors* line) { alarms_.SetHostLine(line); }
    // The host data link (TavikFlag) once made.
    void SetHostLink(plant::CTavikTcp* link) {
        plant_.SetHostLink(link);
        alarms_.SetHostLink(link);
    }
    bool HasDocument(int sensor) override;
    int CheckDataReply(int sensor, int length, int sumOnly) override;
    int CheckReplySum(int sensor, int length) override;
    void ProcessReceivedData(int sensor) override;
    void ProcessDegasReply(int sensor) override;
    // Gauge 1 of the sensor's "AN" reply in the program's unit; not a number
    // when the reply carries no reading (the check then decides nothing).
    float ConvertGaugeReply(int sensor) override;
    void CheckAutoStartByPressure(int sensor, float pressure) override;
    void SetCommandsSuspended(int sensor) override;
    void OnCommunicationError(int, bool) override {}
    void CheckSensorStatus(int) override {}
    void ApplyMeasurementState(int, bool) override {}
    void AbortMeasurementStart(int, bool) override {}

    // The document of a sensor with the application's settings installed
    // behind its reply processing; null when the sensor has none.
    CVarnixMVXDoc* Document(int sensor);
    acq::AcqHost& Host() { return host_; }
    ProgramAlarmOutputs& Alarms() { return alarms_; }

    // Switches a document's partial-pressure alarms off (both levels): the
    // Scan state in Scan mode, the Trend state otherwise. reason as the
    // alarm log's clear lines (0 measurement stop, 1 sensor shut-off, ...).
    void ClearPressureAlarms(CVarnixMVXDoc& doc, bool scan, int reason);
    // The gas-peak, calculated-value and AND alarm states of a Scan
    // document zeroed, and their PLC words written.
    void ClearGasAndCalcAlarms(CVarnixMVXDoc& doc);
    // A lamp panel's Stop Output: which 1 errors, 2 warnings. The request
    // keeps that kind from being raised again; the clear switches it off.
    void StopOutput(int sensor, int which, bool scan);
    // The five-condition panel's reset of one end-of-step condition
    // (recipes::AlarmCondition EndOfStepMax..EndOfStepAve).
    void ResetEndOfStep(int sensor, int condition);
    // A recipe applied to the document: with its outputs active, the
    // outputs its alarm state has on (bit 0 error, bit 1 warning; the Scan
    // table in Scan mode); with them off, the single-set and Scan tables
    // cleared (the caller switches the relays and greys the lamps).
    static int RecipeAlarmOutputs(CVarnixMVXDoc& doc, bool active);

private:
    // Installs the program's settings and outputs behind a document's reply
    // processing (once).
    void install(CVarnixMVXDoc& d);
    CVarnixMVXApp& app_;
    AppAcqHost host_;
    PlcAcqPlant plant_;
    acq::DocumentFiles files_;
    ProgramAlarmOutputs alarms_;
};

}  // namespace startup
