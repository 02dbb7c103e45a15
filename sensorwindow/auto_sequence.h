#pragma once
// The window's side of automatic Remote operation: timer 21 drives the
// sequence while the sensor is not measuring (gauge readings, the plant's
// start checks, the calibration and degas hand-overs and their return),
// timer 22 watches for the automatic stop while it measures, and the degas
// timer hands a finished or withdrawn automatic degas back.
//
// The start and stop decisions themselves (pressure thresholds, plant words,
// switch inputs) are the document's automatic checks, reached through
// AutoStartChecks; the recipe and Local/Remote commands, the view's degas
// button and the plant words through AutoSequenceHost.
#include <cstdint>
#include <string>

#include "document/varnix_doc.h"
#include "sensorwindow/unit_holder.h"

class CVarnixMVXApp;

namespace sensorwindow {

class WindowHost;

// Document state of the automatic operation (no data file carries it).
struct AutoState : doc::DocExtension {
    int SwitchBusy = 0;              // the automatic stop is switching the filament off
    int CalibrationState = 0;        // 0 idle, 1 requested while measuring, 2 switch now, 3 running or refused, 4 finished
    int ModeBeforeCalibration = 0;   // 1 Scan or 2 Trend
    int PlcCalibrationStatus = 0;    // last calibration status written to the plant (3 refused)
    int DegasState = 0;              // 0 idle, 1 requested while measuring, 2 switch now, 3 started, 4 completed
    int ModeBeforeDegas = 0;         // 1 Scan or 2 Trend
    // The plant's degas and degas-stop requests are the document's own
    // (CVarnixMVXDoc::DegasRequestFlag, DegasStopRequestFlag): the plant's
    // link sets them.
    int ReturnToLocalAfterDegas = 0;
    // The start (armed by SequenceState::AutoStartCountdown) and the stop
    // wait for their deadlines, seconds on the program's clock.
    std::int64_t StartDeadline = 0;
    int StopCountdown = 0;
    std::int64_t StopDeadline = 0;
    // The plant's last answer to the start check is kept with the chamber
    // line (view::MeasurementAllowed), which shows it.
};

AutoState& Automation(CVarnixMVXDoc& d);

// Messages of the automatic operation.
inline constexpr const char* kNoCalibrationRecipe = "Calibration recipe is nothing.";
inline constexpr const char* kDegasStopping = "Degassing is being stopped.";

// The document's automatic start and stop checks.
class AutoStartChecks {
public:
    virtual ~AutoStartChecks() = default;
    // 1 when it started (or tried to start) a measurement. The plant regime
    // ignores the pressure (callers pass 0).
    virtual int CheckAutoStartByPressure(float pressure) = 0;
    // The switch inputs of the Ver.2 analog board (sensor 1 in Trend).
    virtual int CheckAutoStartBySwitch() = 0;
};

// What the sequence does to its window, the link and the plant.
class AutoSequenceHost {
public:
    virtual ~AutoSequenceHost() = default;
    virtual void RequestGaugeReading(int n) = 0;
    // The previous recipe of a mode (Scan, Trend, Calibration, Degas); false
    // when the unit refused its download (the refusal has its box).
    [[nodiscard]] virtual bool RunPreviousRecipe(int mode) = 0;
    virtual void OnRemoteMode() = 0;
    virtual void OnLocalMode() = 0;
    // The view's Degas button.
    virtual void ToggleDegas() = 0;
    // The document's main-message window (made when missing).
    virtual void ShowMainMessage(const std::string& text) = 0;
    virtual void ShowChildMessage(const std::string& text) = 0;
    virtual void CloseChildMessage() = 0;
    virtual void WriteCalibStatus(int n, int status) = 0;
    virtual void WriteDegasComplete(int n, int value) = 0;
    virtual bool IsMeasurementAllowed(int n) = 0;
};

// The recipe `k` may be switched to for an automatic `mode` run: refused
// with TavikFlag in Remote, for a document read from a file or for a negative
// number; allowed when the recipe is the sensor type's and of that mode and
// the document is not measuring (without TavikFlag: and not held), or when
// the document measures in that mode already. A number past the table counts
// as not fitting.
bool AutoRecipeAllowed(CVarnixMVXApp& app, CVarnixMVXDoc& doc, int k, int mode);

// A degas the plant asked for that was begun and ends before its time (a
// lost link) or never runs (the unit refused its degas mode): true when
// there was one. The run then counts as over, so that the window goes back
// to the recipe it measured on, and its request is dropped, so that it holds
// no start back; the caller tells the plant, as for a refused degas (the
// degas-complete word 0 and the "degas failed" bit).
bool EndUnfinishedAutomaticDegas(CVarnixMVXDoc& doc);

class AutoSequence {
public:
    // `checks` may be null while the document has none: the sequence then
    // reads the gauge (or steps the plant states) without starting anything.
    AutoSequence(CVarnixMVXApp& app, CVarnixMVXDoc& doc, WindowHost& window, AutoSequenceHost& host,
                 AutoStartChecks* checks);

    void SetChecks(AutoStartChecks* checks) { checks_ = checks; }
    // The document's checks (null while none is installed).
    AutoStartChecks* Checks() const { return checks_; }
    // Timer 21 (already killed): its entry test, then one step.
    void OnSequenceTimer();
    // A clean stop acknowledgement in Remote: with the host data link the
    // window returns to its previous Trend recipe; the sequence resumes in 200 ms.
    void ResumeAfterStop();
    // Timer 22 after the window's busy deferral.
    void OnStopWatchTimer();
    // After a degas tick: true when a completed automatic degas took the
    // degas timer over (the caller does not re-arm it).
    bool AfterDegasTick();
    // The plant withdrew its permission during an automatic degas.
    void DegasStopCheck();

private:
    // What the plant's step between its runs is doing while it holds the
    // unit: switching to its Calibration or Degas recipe, or going back to
    // the recipe the plant measured on.
    enum class PlantPhase { None, CalibrationSwitch, CalibrationBack, DegasSwitch, DegasBack };
    void step();
    int sensor() const;
    // Takes the unit for the plant's step; false (nothing begins, the
    // sequence asks again at its next step) while another step holds it.
    bool takePlantStep(PlantPhase phase);
    // The plant's step was cut while it worked (its end has run): the
    // sequence goes no further with it.
    bool plantStepCut() const;
    void endPlantStep();
    // The plant's step's own end when an event cuts it: the plant is told
    // that its degas or calibration did not come, and the sequence holds
    // until Local, as after any failed automatic step.
    void onPlantStepCut(UnitEvent why);

    CVarnixMVXApp& app_;
    CVarnixMVXDoc& doc_;
    WindowHost& window_;
    AutoSequenceHost& host_;
    AutoStartChecks* checks_;
    PlantPhase phase_ = PlantPhase::None;
};

}  // namespace sensorwindow
