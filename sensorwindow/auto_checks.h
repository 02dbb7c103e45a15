#pragma once
// The document's automatic start and stop decisions while its window is in
// Remote operation with automatic measurement on: the external gauge's
// pressure against the sensor's thresholds, the plant's permission,
// calibration and degas words, or the two switch inputs of the Ver.2 analog
// board. One object per document serves the window's sequence, the gauge
// replies of the main frame and the end of the data-reply processing.
#include <cstdint>
#include <functional>

#include "sensorwindow/auto_sequence.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace sensorwindow {

class WindowHost;

// What the checks do to the window, the plant and the analog board.
class AutoCheckHost {
public:
    virtual ~AutoCheckHost() = default;
    virtual void SwitchMeasurement(bool start) = 0;
    // The window's switch-on: `done` hears at its end whether the unit was
    // switched on; a switch-on cut meanwhile calls nobody.
    virtual void SwitchFilamentOn(std::function<void(bool)> done) = 0;
    // A switch-on is still settling.
    virtual bool SwitchingOn() = 0;
    // false when the filament could not be switched off.
    virtual bool SwitchFilamentOff() = 0;
    virtual bool IsMeasurementAllowed(int n) = 0;
    virtual int ReadCalibStart(int n) = 0;
    virtual void WriteCalibStatus(int n, int status) = 0;
    // The sensor's whole plant status word cleared.
    virtual void ClearPlantStatus(int n) = 0;
    virtual void CloseMainMessage() = 0;
    // The trend redrawn when the view follows the newest data.
    virtual void RedrawIfFollowing() = 0;
    // A digital input of the Ver.2 board with its polarity setting applied.
    virtual bool DigitalInput(int bit, int polarity) = 0;
};

// Thresholds of the gauge regime in the document's pressure unit.
struct GaugeThresholds {
    float start = 0, stop = 0;
    float floor = 0;   // gauge kind 3 only; kind 2 has none
    bool kind2 = false;
};
GaugeThresholds GaugeThresholdsOf(const CVarnixMVXDoc& doc);

class DocumentAutoChecks final : public AutoStartChecks {
public:
    DocumentAutoChecks(CVarnixMVXApp& app, CVarnixMVXDoc& doc, WindowHost& window, AutoCheckHost& host);

    // The pressure is in the document's unit; a value that is not a number
    // (a reply without a reading) decides nothing in the gauge regime.
    int CheckAutoStartByPressure(float pressure) override;
    int CheckAutoStartBySwitch() override;

private:
    // Stage 1 of each regime: the start and stop conditions.
    void gaugeConditions(float pressure, bool& start, bool& stop);
    void plantConditions(bool& start, bool& stop);
    // Stages 2 to 4.
    int confirmAndAct(bool start, bool stop, bool plant);
    int sensor() const;
    bool sensorMeasuring() const;
    bool holdWithoutFilament();
    bool startInProgress() const;
    bool startMeasurementWithFilament();

    CVarnixMVXApp& app_;
    CVarnixMVXDoc& doc_;
    WindowHost& window_;
    AutoCheckHost& host_;
};

// Measurement-request (bit 1) and filament/RF-request (bit 0) inputs of the
// Ver.2 board.
inline constexpr int kMeasurementInputBit = 1, kFilamentInputBit = 0;

}  // namespace sensorwindow
