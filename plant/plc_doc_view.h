#pragma once
// What the PLC words need of a connected sensor's document, on the main
// window's thread. The link never holds a document: it asks for the view of
// sensor n at each call and drops it before returning.
#include <cstdint>
#include <span>
#include <string>

namespace plant {

enum class PlcAlarmCondition { Single = 0, Idle = 1, Process = 2, EndOfStepMax = 3, EndOfStepMin = 4, EndOfStepAve = 5 };

class PlcDocView {
public:
    virtual ~PlcDocView() = default;

    // 1 Scan, 2 Trend, 3 Analog, 4 Calibration, 5 Degas, 6 He leak test.
    virtual int MeasurementMode() const = 0;
    virtual bool RemoteOperation() const = 0;        // the document is in Remote operation
    virtual bool StartedRemotely() const = 0;        // its measurement was started under remote control
    virtual bool CommunicationTypeFlag() const = 0;
    // Recipe unit byte of the current mode (Scan or Trend unit).
    virtual int RecipeUnit() const = 0;
    virtual int HeadFamily() const = 0;              // 1 a TVL-family head

    // Level 0..3 of alarm row `row` (1..22) of a condition's state table.
    virtual bool AlarmLevel(PlcAlarmCondition condition, int row, int level) const = 0;
    // Level 0..3 of Scan alarm row `massRow` (0..302).
    virtual bool ScanAlarmLevel(int massRow, int level) const = 0;
    virtual bool GasPeakAlarm(int index0to31) const = 0;

    // Recipe copy: channel i = 1..20.
    virtual bool ChannelEnabled(int channel) const = 0;
    virtual int ChannelMass(int channel) const = 0;
    virtual bool MassRangeScan() const = 0;          // Scan over a mass range (not channels)
    virtual int ScanStartMass() const = 0;
    virtual int ScanEndMass() const = 0;
    virtual int ScanPoints() const = 0;
    virtual bool ScanTotalPressureOn() const = 0;
    virtual bool ChannelTotalPressureOn() const = 0;
    virtual bool CalcValuesOn() const = 0;
    virtual bool CalcValueEnabled(int index0) const = 0;
    virtual bool RatioEnabled(int ratio1or2) const = 0;
    virtual float RatioValue(int ratio1or2) const = 0;
    // The newest record's stored values (enabled channels or Scan points,
    // then the total pressure) and its calculated values; empty without one.
    // The words are written while a reply is processed: the newest record is
    // the one that reply is making, not yet counted.
    virtual std::span<const float> NewestValues() const = 0;
    virtual std::span<const float> NewestCalcValues() const = 0;

    // Inputs written into the document.
    // The plant's degas word 1 (a degas wanted) and 2 (its stop wanted).
    virtual void SetDegasRequest() = 0;
    virtual void SetDegasStopRequest() = 0;
    virtual void SetStepNumber(int step) = 0;
    virtual void SetLotId(const std::string& text) = 0;
    virtual void SetGlassId(const std::string& text) = 0;

    // Values the worker threads see through the published sensor state.
    virtual bool FilamentOn() const = 0;
    virtual bool StoppedOnSensorError() const = 0;
};

}  // namespace plant
