#pragma once
// The fourteen timer-driven inspection steps of a sensor window. Each step
// is a small state machine over the window's InspectionState: a tick runs
// the current state once and re-arms the step's timer with the next delay.
// What a step reaches of the window, the sensor and the operator goes
// through StepHost.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inspection/inspection_db.h"
#include "sensorwindow/inspection_state.h"

namespace inspection {

using sensorwindow::InspectActivity;
using sensorwindow::InspectionState;

// The countdown shown between two measurements; its window's buttons set
// the stop flag or add another wait.
struct Countdown {
    int wait = 0;
    int remaining = 0;
    int stop = 0;
};

// Why a step ended: its end routine is told by every path that ends it.
enum class StepEnd {
    Done,          // its last state
    Stopped,       // the countdown window's stop button
    Interrupted,   // its run ended otherwise than by its own stop, or cannot start
    Refused,       // the unit refused one of the step's commands
    Remote,        // the plant took the unit
};

class StepHost {
public:
    virtual ~StepHost() = default;
    virtual int SensorNumber() = 0;
    virtual int SensorType() = 0;
    virtual int SensorKind() = 0;
    virtual bool SemFitted() = 0;
    virtual int MaxMass() = 0;
    // The window's FIL sequence has the sensor switched on and the unit took
    // the filament where the switch-on settings select it.
    virtual bool FilamentOn() = 0;
    // The window's switch-on: `done` hears at its end whether it went
    // through (false when the unit refused a part the switch-on settings
    // select, or its status stopped the switch-on); a switch-on cut
    // meanwhile calls nobody.
    virtual void SwitchFilamentOn(std::function<void(bool)> done) = 0;
    virtual bool SwitchingOn() = 0;
    // False when the unit refused part of the switch-off.
    virtual bool SwitchFilamentOff() = 0;
    // The filament a step switched on goes off again once the run the step
    // stopped has ended (not while the plant owns the unit).
    virtual void RestFilament() = 0;
    // The unit took "CM0" (true) or "CM2" (false) for the step: while it is
    // in command mode 0, every end of the step puts it back. `refusalTold`:
    // the unit refused the step's own "CM2" and its box has told that, so
    // the end asks once more without a second box.
    virtual void NoteCommandModeZero(bool inZero, bool refusalTold = false) {
        (void)inZero;
        (void)refusalTold;
    }
    virtual bool MesReady() = 0;
    virtual bool Measuring() = 0;
    // A start was asked for and has neither begun measuring nor ended.
    virtual bool StartPending() = 0;
    // The window's start/stop toggle.
    virtual void ToggleMeasurement() = 0;
    virtual bool AnalogMode() = 0;
    // False when the unit refused the recipe's download (a slot the table
    // does not hold sends nothing and is no refusal).
    virtual bool ApplyRecipe(int slot) = 0;
    virtual bool SendCommand(const std::string& command, const std::string& operation) = 0;
    virtual bool ReadMultiLine(const std::string& command, std::string& reply) = 0;
    // False when the unit refused one of the measurement conditions.
    virtual bool SendConditions() = 0;
    virtual void ClickDegasButton() = 0;
    // The document's measurement conditions of a SENS sub-step, of a BASE
    // sub-step and of MASS/RESO (false: the kind has none).
    virtual void SetSensConditions(int kind, int k) = 0;
    virtual void SetBaseConditions(int subStep, bool conditionsOnly) = 0;
    virtual bool SetMassConditions(int kind) = 0;
    // SEM value of the database (the setting clamped to the head, as -kV).
    virtual double SemValue() = 0;
    // The Analog sweep and the point range the BASE maximum searches.
    virtual std::vector<float> AnalogSweep() = 0;
    virtual std::pair<int, int> BaseRange() = 0;
    virtual void SetTimer(int id, int ms) = 0;
    virtual void KillTimer(int id) = 0;
    virtual std::int64_t Now() = 0;
    // An OK box shown once the tick has returned: nobody is waited for
    // inside a step's tick.
    virtual void TellAfterTick(const std::string& text, const std::string& caption) = 0;
    // The plant owns the unit (Remote): no step runs.
    virtual bool PlantOwnsUnit() = 0;
    // Results: written only while the Access box is checked.
    virtual bool AccessChecked() = 0;
    virtual void WriteResults(const std::vector<DbItem>& items) = 0;
    // Modeless windows held per sensor window.
    virtual void OpenCountdown(Countdown& c) = 0;
    virtual void RefreshCountdown() = 0;
    virtual void CloseCountdown() = 0;
    virtual void ShowBaseResult(const std::string& text) = 0;
    virtual bool BaseResultConfirmed() = 0;
    virtual void CloseBaseResult() = 0;
    virtual void ShowParameterResult(const std::vector<std::string>& lines) = 0;
    virtual bool WriteParameterLog(const std::string& fileName, const std::string& text) = 0;
    // The sensor unit maintenance window for GC1 (and GC2): false when it
    // could not be opened.
    virtual bool OpenMaintenance() = 0;
    virtual void StartFcOffset() = 0;
    virtual void StartSemOffset() = 0;
    // 0 while the adjustment runs, 1 finished, otherwise stopped or failed.
    virtual int FcOffsetResult() = 0;
    virtual int SemOffsetResult() = 0;
    // Through the window's own close, after its calls have returned.
    virtual void CloseMaintenance() = 0;
    // The unit is the step's from its start to its end: false when another
    // holder has it (the step does not begin). What cuts the step from
    // outside (the window's close) ends it through End().
    virtual bool HoldUnit(InspectActivity) { return true; }
    // The step has ended: what it noted is put back, the unit is free.
    virtual void ReleaseUnit(StepEnd) {}
};

// The CO command's four characters for a coefficient c: the leading digit
// and the first two decimals of c's "%e" text, and "4", "5" or "6" for the
// printed exponent -1, 0 or +1. None for another exponent, a c that is not
// finite or not positive.
std::optional<std::string> CoDigits(double c);
// c = 0.005 / p on kind 1, 0.0005 / p on other kinds.
double CoCoefficient(float pressure, int sensorKind);

// The largest five-character field of a parameter reply row, read from the
// start column as the head's maximum mass lays the row out (0 when none).
int ParseParameterMaximum(const std::string& reply, int startColumn, int row, int maxMass);
struct ParameterRead {
    std::string command;
    int startColumn;
};
// The parameter table reads of a sensor type (128 for type 7, else 64).
std::vector<ParameterRead> ParameterReads(int sensorType);
// The result lines; a value below 0 was not read.
std::vector<std::string> ParameterLines(int sensorType, const std::array<int, 128>& table);

// The values one Trend record offers the steps.
struct TrendRecordValues {
    bool totalRead = false;
    float rawTotal = 0.0f;          // as read, before factor and unit
    std::vector<std::pair<int, float>> channels;   // (mass, value) of the enabled channels
};


class InspectionSteps {
public:
    InspectionSteps(InspectionState& state, StepHost& host) : s_(state), h_(host) {}

    // The start of a step (state 10, its timer armed): the filament as the
    // operator has it is noted for the step's end.
    void Begin(InspectActivity a);
    // One tick of the step of timer `id` (101-116).
    void Tick(int id);
    // The Trend processing's record, kept for the step measuring now.
    void Record(const TrendRecordValues& values);
    // The measurement handshake for a step that started a measurement.
    void Started();
    bool Ended();
    // The sensor window tells every end of a run: `normal` for the
    // acknowledged stop a step waits for (and for the degas end), otherwise
    // an interruption (a refused start or stop, a communication error, a
    // sensor error) that ends the running step at its next tick.
    void RunEnded(bool normal);
    // The one end of a step: its timer, its windows, a measurement it
    // started and still runs, the filament it switched on, its handshake
    // and its state. Every end of a step, the normal one and each
    // interruption, comes here with its reason.
    void End(InspectActivity a, StepEnd why);
    // The step now running (-1: none).
    int Running() const;

private:
    InspectionState& s_;
    StepHost& h_;
    Countdown countdown_;
    bool interrupted_ = false;
    // The operator had the filament on when the step began; the step
    // switched it on since.
    bool filamentBefore_ = false;
    bool switchedOn_ = false;
    // A step's switch-on is settling; what its end checks: these steps
    // still exist.
    bool switchOnPending_ = false;
    // PARAMETER's unit took its closing "CM2".
    bool parameterBack_ = true;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    int& state(InspectActivity a) { return s_.Of(a); }
    const sensorwindow::InspectSection& settings(const char* section) { return s_.Settings[section]; }
    void arm(InspectActivity a, int next, int ms);
    // The step's switch-on, then state `next` after `ms`; a refusal ends
    // the step. A step already switched on goes on at once.
    void switchOn(InspectActivity a, int next, int ms);
    bool leaveCommandModeZero();
    // False when the switch-off did not go through (the step has ended then).
    bool switchOff(InspectActivity a);
    // The conditions and a recipe download; a refusal ends the step.
    bool sendConditions(InspectActivity a);
    void applyRecipe(InspectActivity a, int slot, int next);
    // The wait for MES of a step that switched the sensor on: `next` once
    // MES is ready; the step ends when the filament is off (refused, a
    // fault, a lost link, FIL unchecked), as MES then never comes.
    void whenMesReady(InspectActivity a, int next, int ms);
    void startCountdown(InspectActivity a, int wait, int next);
    void countdownTick(InspectActivity a, int next);
    bool analogStopByTime(InspectActivity a, int seconds);
    void write(const std::vector<DbItem>& items);
    // States 40 to 80 of BASE, MASS and RESO: conditions, "R1", switch on,
    // MES ready, the recipe, start, an Analog stop by time; true once the
    // measurement ended.
    bool measureWithConditions(InspectActivity a, int recipe, int measTime);
    // State 10 of a step of `last` sub-steps: the next one, or the end.
    void nextSubStep(InspectActivity a, int last, int next);

    void gc(InspectActivity a);
    void degas();
    void simpleMeasure(InspectActivity a);   // LEAKTEST and LOCAL
    void tpCalib();
    void sens();
    void linearity();
    void inspect();
    void base();
    void zb();
    void parameter();
    void massReso(InspectActivity a);
};

}  // namespace inspection
