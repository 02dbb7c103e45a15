#pragma once
// Partial-pressure alarm state of a document and its judgement: the state
// tables of the threshold sets, the stop-output requests of the lamp panels,
// the judgement of a Trend or He-leak record and the clears that switch the
// relays, lamps, PLC words and state off at once.
//
// Rows follow recipes/alarm_sets.h: Trend rows 1..20 are Ch1..Ch20, 21 and
// 22 the ratios, row 0 holds the set's output flags; Scan rows are mass
// numbers 1..302. Level columns 0..3 follow recipes::AlarmLevel.
#include <cstdint>
#include <string>

#include "acquisition/acq_env.h"
#include "document/varnix_doc.h"

class CVarnixMVXDoc;

namespace acq {

inline constexpr int kAlarmStateRows = 23;
inline constexpr int kAlarmStateColumns = 5;
inline constexpr int kScanAlarmStateRows = 303;

// One threshold set's live state. state[0][0] is the set's error-output
// flag, state[0][1] its warning-output flag; rows 1..22 hold level states,
// exceed counts (consecutive readings beyond) and clear counts (within).
struct AlarmStateTable {
    int state[kAlarmStateRows][kAlarmStateColumns] = {};
    int exceed[kAlarmStateRows][kAlarmStateColumns] = {};
    int clear[kAlarmStateRows][kAlarmStateColumns] = {};

    int& errorOutput() { return state[0][0]; }
    int& warningOutput() { return state[0][1]; }
    // Zeroes level, exceed and clear count of one column.
    void zero(int row, int column) { state[row][column] = exceed[row][column] = clear[row][column] = 0; }
    bool anyOn(int columnA, int columnB) const;
};

// The same for the Scan set, one row per mass number.
struct ScanAlarmStateTable {
    int state[kScanAlarmStateRows][kAlarmStateColumns] = {};
    int exceed[kScanAlarmStateRows][kAlarmStateColumns] = {};
    int clear[kScanAlarmStateRows][kAlarmStateColumns] = {};

    int& errorOutput() { return state[0][0]; }
    int& warningOutput() { return state[0][1]; }
    void zero(int row, int column) { state[row][column] = exceed[row][column] = clear[row][column] = 0; }
};

// Gas peak alarms: per gas of the 32 peak-alarm gases.
inline constexpr int kPeakGases = 32;
struct GasPeakAlarmStateTable {
    unsigned on[kPeakGases] = {}, off[kPeakGases] = {}, state[kPeakGases] = {};
};

// Calculated-value alarms (lower, upper, band) and AND alarms.
inline constexpr int kCalcAlarms = 100;
struct CalcAlarmStateTable {
    struct Counter {
        unsigned on = 0, off = 0, state = 0;
    };
    Counter lower[kCalcAlarms], upper[kCalcAlarms], band[kCalcAlarms];
    Counter andAlarm[kCalcAlarms];
};

// One peak-alarm gas: name, up to five peaks (mass 0 = not used) with their
// relative intensity in %.
struct PeakGas {
    std::string name;
    int mass[5] = {};
    double percent[5] = {};
};

// End-of-step statistics of the multi-condition scheme. Index s: 0 MAX,
// 1 MIN, 2 AVE.
struct EndOfStepState {
    // The step in progress, accumulated as its replies arrive (a record list
    // restarted inside a step does not lose its first records). The
    // references, the day's accumulators and the 30-day history are the
    // document's own members, which the day and 30-day files carry over.
    int StepInProgress = 0;
    int StepRecords = 0;
    float StepMax[kAlarmStateRows] = {}, StepMin[kAlarmStateRows] = {}, StepSum[kAlarmStateRows] = {};
};

// Index of a table in AlarmStates::Sets.
enum AlarmSetIndex : int { SingleSet = 0, IdleSet = 1, ProcessSet = 2, MaxSet = 3, MinSet = 4, AveSet = 5 };

// The document's alarm state (all zero after construction).
struct AlarmStates final : doc::DocExtension {
    AlarmStateTable Sets[6];
    ScanAlarmStateTable Scan;
    GasPeakAlarmStateTable GasPeak;
    EndOfStepState EndOfStep;
    CalcAlarmStateTable Calc;
    // Set by a lamp panel's Stop Output: while set, the levels and outputs
    // of that kind are not raised.
    int ErrorStopRequest = 0;
    int WarningStopRequest = 0;
    // The PLC door/valve state of this reply (1 when not read) and the last
    // one read, which survives replies and measurements.
    int DoorValveState = 1;
    int LastDoorValveState = 1;
    // Record value indexes of the analog outputs (Ver.1 of the sensor, Ver.2
    // CH1..CH4 on board channels 0..3), chosen when the measurement starts
    // and by the output settings; -1 none.
    int AnalogOutIndex = -1;
    int AnalogOut2Index[4] = {-1, -1, -1, -1};
};

AlarmStates& Alarms(CVarnixMVXDoc& doc);

// Everything the judgement and the clears command or report. The defaults
// send relay commands through the document's command operations and do
// nothing else; the program routes the lamps to the sensor window, the words
// to the PLC link and the events to the alarm log.
class AlarmOutputs {
public:
    virtual ~AlarmOutputs() = default;
    // The relay command (acknowledged or not; failures are reported by the
    // command operations themselves).
    virtual bool sendCommand(CVarnixMVXDoc& doc, const std::string& command, const std::string& operationName);
    // LampState: 0 unlit, 1 lit.
    virtual void setErrorLamp(int sensor, int lampState) { (void)sensor; (void)lampState; }
    virtual void setWarningLamp(int sensor, int lampState) { (void)sensor; (void)lampState; }
    // PLC words. Selector 0 all levels, 1 errors only, 2 warnings only.
    virtual void writeChannelAlarm(int sensor, int row, int selector) { (void)sensor; (void)row; (void)selector; }
    virtual void writeChannelStatusBits(int sensor, int row) { (void)sensor; (void)row; }
    virtual void clearChannelAlarms(int sensor) { (void)sensor; }
    virtual void writeScanChannelAlarm(int sensor, int channel, int selector) { (void)sensor; (void)channel; (void)selector; }
    virtual void clearScanChannelAlarms(int sensor) { (void)sensor; }
    virtual int readIdleProcess(int sensor) { (void)sensor; return 0; }
    virtual int readDischarge(int sensor) { (void)sensor; return 0; }
    virtual float plantTotalPressure(int sensor) { (void)sensor; return 0.0f; }
    // Alarm log: a row's level (row 1..22, level 0..3) or a clear kind
    // (-1 errors, -2 warnings, -3 both) with its reason; set 0 single,
    // 1 Idle, 2 Process, 3..5 end of step MAX, MIN, AVE.
    virtual void writeAlarmEvent(CVarnixMVXDoc& doc, int rowOrKind, int levelOrReason, bool on, float value, int set) {
        (void)doc; (void)rowOrKind; (void)levelOrReason; (void)on; (void)value; (void)set;
    }
    virtual void writeScanAlarmEvent(CVarnixMVXDoc& doc, int kind, int reason) { (void)doc; (void)kind; (void)reason; }
    // Scan mass row (1..300) with its level, or a clear kind with its reason.
    virtual void writeScanLevelEvent(CVarnixMVXDoc& doc, int mass, int level, bool on) {
        (void)doc; (void)mass; (void)level; (void)on;
    }
    // Gas and calculated-value alarm lines (cleared 1 for the "OK" line) and
    // their PLC words.
    virtual void writeGasAlarmEvent(CVarnixMVXDoc& doc, int cleared, const std::string& text) {
        (void)doc; (void)cleared; (void)text;
    }
    virtual void writeGasAlarmWords(int sensor) { (void)sensor; }
    virtual void writeCalcAlarmEvent(CVarnixMVXDoc& doc, int cleared, const std::string& text) {
        (void)doc; (void)cleared; (void)text;
    }
    virtual void writeCalcAlarmWords(int sensor) { (void)sensor; }
    // Peak-alarm gas g (0..31) of the application; false when none is known.
    virtual bool peakGas(int g, PeakGas& gas) { (void)g; (void)gas; return false; }
    virtual double noiseRate() { return 100.0; }
    virtual double peakJudgeRate() { return 50.0; }
    // Trend outputs: the host data link's millisecond table (entry 1..300,000),
    // the door/valve input, the serial host line and the analog boards.
    virtual void storeHostMillis(int sensor, int entry) { (void)sensor; (void)entry; }
    virtual int isDoorValveOpen(int sensor) { (void)sensor; return 1; }
    virtual bool hostComFlag() { return false; }
    virtual int remoteComState(int sensor) { (void)sensor; return 0; }
    virtual void setRemoteComState(int sensor, int state) { (void)sensor; (void)state; }
    virtual void setRemoteValues(int sensor, const float (&values)[20]) { (void)sensor; (void)values; }
    virtual void setRemoteChannelFlags(int sensor, const char (&flags)[20]) { (void)sensor; (void)flags; }
    virtual bool heCalibrationInProgress(CVarnixMVXDoc& doc) { (void)doc; return false; }
    virtual bool heCalibrationOn(CVarnixMVXDoc& doc) { (void)doc; return false; }
    virtual bool analogOutFlag() { return false; }
    virtual bool sensorAnalogOut(int sensor, int& channel) { (void)sensor; (void)channel; return false; }
    virtual void outputPressure(float value, int channel) { (void)value; (void)channel; }
    virtual bool analogOut2Flag() { return false; }
    virtual bool analogOut2Ready() { return false; }
    virtual bool analogOut2Channel(int channel0to3) { (void)channel0to3; return false; }
    virtual void outputLogPressure(float value, int channel0to3) { (void)value; (void)channel0to3; }
    // Analyser protection window: bit e of `mask` is protection row e + 1;
    // reason 0 a current warning, 1 a dose stop.
    virtual void showProtectMessage(int sensor, std::uint32_t mask, int reason) { (void)sensor; (void)mask; (void)reason; }
    virtual void closeProtectMessage(int sensor) { (void)sensor; }
    // Stops the measurement (default: the document's sensor window). A
    // nested message loop may close the document.
    virtual void stopMeasurement(CVarnixMVXDoc& doc);
    // Application settings.
    virtual bool plcFlag() { return false; }
    virtual bool tolimarFlag() { return false; }
    virtual bool ccLinkFlag() { return false; }
    virtual bool multiAlarmFlag() { return false; }
    virtual int scanPlcChannelMax() { return 0; }
};

// Judges the newest record of a Trend or He-leak measurement (the record in
// slot RecordCount) against the applied recipe's real-time thresholds and
// drives the outputs. The caller checks the recipe's "Pressure warning"
// switch. With the multi-condition scheme the end-of-step sets are left as
// they are.
void JudgeTrendAlarms(CVarnixMVXDoc& doc, const CMVXData& record, AlarmOutputs& out);

// Judges a Scan record against the recipe's Scan thresholds (row = mass
// number, masses 1..300 within first..last): counts only while the recipe's
// "Pressure warning" switch is on, state changes and outputs always.
void JudgeScanAlarms(CVarnixMVXDoc& doc, const CMVXData& record, AlarmOutputs& out);

// Gas peak alarms of a Scan record (recipe's gas alarm switch), then the
// calculated-value and AND alarms (calculated-value switch, Scan mode).
void JudgeGasPeakAlarms(CVarnixMVXDoc& doc, const CMVXData& record, AlarmOutputs& out);
void JudgeCalcAlarms(CVarnixMVXDoc& doc, const CMVXData& record, AlarmOutputs& out);

// Analyser protection of one data reply (the record in slot RecordCount
// has its elapsed time): current warnings, dose accumulation and the dose
// stop. Protection switches come from the sensor's connect state; the
// background mass and the Ar coefficient are the application's.
void CheckAnalyserProtection(CVarnixMVXDoc& doc, AlarmOutputs& out, int backgroundMassNo, int arCoefficient);
// Forgets every sensor's reported mask and previous values (tests).
void ResetProtectionState();

// The outputs of a Trend or He-leak reply: host-link and PLC values (right
// after the time stamp), serial host values and analog outputs (Trend).
void TrendHostAndPlcValues(CVarnixMVXDoc& doc, CMVXData& record, AlarmOutputs& out);
void TrendSerialHostValues(CVarnixMVXDoc& doc, const CMVXData& record, AlarmOutputs& out);
void TrendAnalogOutputs(CVarnixMVXDoc& doc, const CMVXData& record, AlarmOutputs& out);

// which: 0 errors and warnings, 1 errors only, 2 warnings only. reason goes
// to the alarm log (0 measurement stop, 1 sensor shut-off, 2 mode change,
// 3 door/valve change, 4 Stop Output).
void ClearTrendPressureAlarms(CVarnixMVXDoc& doc, AlarmOutputs& out, int which, int reason);
void ClearScanPressureAlarms(CVarnixMVXDoc& doc, AlarmOutputs& out, int which, int reason);
// The operator's reset of one end-of-step condition (recipes::AlarmCondition
// EndOfStepMax..EndOfStepAve): latched levels off with their PLC words and a
// clear line, counters, references, limits and the day's figures zeroed, the
// day file rewritten; for AVE also the 30-day history and its file. The
// outputs and the other conditions stay as they are.
void ResetEndOfStepCondition(CVarnixMVXDoc& doc, AlarmOutputs& out, int condition);

// The alarm steps of one document's reply processing; the other steps go
// to `next` (do-nothing when null).
class AlarmSteps : public AcqSteps {
public:
    AlarmSteps(CVarnixMVXDoc& doc, AlarmOutputs& out, AcqSteps* next = nullptr) : doc_(doc), out_(out), next_(next) {}
    void trendAlarmJudgement() override;
    void scanAlarmJudgement() override;
    void gasPeakAlarms() override;
    void calcAndAndAlarms() override;
    void checkAnalyserProtection() override;
    void trendHostAndPlcValues() override;
    void trendSerialHostValues() override;
    void trendAnalogOutputs() override;
    void checkAutoStartByPressure(float p) override { if (next_) next_->checkAutoStartByPressure(p); }
    void checkAutoStartBySwitch() override { if (next_) next_->checkAutoStartBySwitch(); }
    bool autoStopRequested() override { return next_ && next_->autoStopRequested(); }

private:
    CVarnixMVXDoc& doc_;
    AlarmOutputs& out_;
    AcqSteps* next_;
};

}  // namespace acq
