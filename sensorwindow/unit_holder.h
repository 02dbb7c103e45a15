#pragma once
// Who holds a sensor's unit now, and what that holder changed at the unit.
//
// Every long step of a sensor (the operator's run, the settling start, a
// degas, a calibration run, the plant's steps, an inspection step, the
// service windows) takes the unit here before it sends anything, and gives
// it back at its end. A step begins only while nothing holds the unit: the
// window greys its command by that rule. Each change the holder makes at the
// unit (filament, RF, SEM, degas mode, command mode, collector, recipe) is
// noted with its undo; whatever ends the step, its end runs the undos that
// are left, latest first. A change the step's own table hands on (a step
// whose end leaves the filament on) is taken off the list.
//
// Every event that can cut a step (a command, Local/Remote, a question
// answered, the close, the exit, a termination, the plant's request,
// withdrawal or stop, a refusal, a silence, a lost link and the link's
// return) reaches the holder first: Interrupt() ends the step through its
// own end with the event as its reason before the event acts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/varnix_doc.h"

namespace sensorwindow {

enum class HolderKind : int {
    Run,                 // the operator's (or the plant's) measurement
    SettlingStart,       // a start waiting for its SEM to settle
    Degas,
    CalibrationRun,
    // The He sensitivity calibration is no holder of its own: it steps the
    // SEM inside the operator's (or the plant's) Trend run, which holds the
    // unit, and ends with that run's every end.
    MassCalibration,
    PlantStep,           // the plant's automatic sequence between its runs
    InspectionStep,
    Maintenance,         // the Sensor Unit Maintenance window
    RfPanel,
    SensitivityFactor,
    ResolutionSend,
};
inline constexpr HolderKind kAllHolderKinds[] = {
    HolderKind::Run,         HolderKind::SettlingStart,  HolderKind::Degas,         HolderKind::CalibrationRun,
    HolderKind::MassCalibration, HolderKind::PlantStep, HolderKind::InspectionStep,
    HolderKind::Maintenance, HolderKind::RfPanel,        HolderKind::SensitivityFactor, HolderKind::ResolutionSend,
};
const char* HolderName(HolderKind k);

// What can cut a step.
enum class UnitEvent : int {
    Command,           // a command of the window enabled while the step runs
    LocalRemote,       // the Mode bar's Local or Remote
    ModeDialog,        // the Measurement mode dialog
    QuestionAnswered,  // a question answered after the step began
    Close,             // the window's close box
    Exit,              // File > Exit
    Termination,       // a termination request (an Exit nobody answers)
    PlantRequest,
    PlantWithdrawal,
    PlantStop,
    Refused,           // the unit answered a command of the step with a NAK
    Silence,           // the unit did not answer
    LinkLost,
    LinkReturn,
    StepDone,          // the step's own end
};
inline constexpr UnitEvent kAllUnitEvents[] = {
    UnitEvent::Command,       UnitEvent::LocalRemote, UnitEvent::ModeDialog,     UnitEvent::QuestionAnswered,
    UnitEvent::Close,         UnitEvent::Exit,        UnitEvent::Termination,    UnitEvent::PlantRequest,
    UnitEvent::PlantWithdrawal, UnitEvent::PlantStop, UnitEvent::Refused,        UnitEvent::Silence,
    UnitEvent::LinkLost,      UnitEvent::LinkReturn,
};
const char* UnitEventName(UnitEvent e);

// A change a holder made at the unit.
enum class UnitChange : int { Filament, Rf, Sem, DegasMode, CommandMode, Collector, Recipe };
const char* UnitChangeName(UnitChange c);

class UnitHolder : public doc::DocExtension {
public:
    // A step's own end routine, called with what ended it. It puts back
    // what its Part asks for (the plant's words, the window) and may leave
    // the remaining undos to the holder, which runs them after it.
    using EndRoutine = std::function<void(UnitEvent why)>;
    // Undoes one change; false when the unit could not be told now (the
    // undo waits: RetryUndos() sends it when commands resume).
    using Undo = std::function<bool()>;

    bool Free() const { return !holder_.has_value(); }
    std::optional<HolderKind> Holder() const { return holder_; }
    bool Holds(HolderKind k) const { return holder_ == k; }
    // A service window has the unit in a command mode of its own (or is
    // sending it settings): the plant's requests wait until it lets go.
    bool HeldByServiceWindow() const {
        return holder_ == HolderKind::Maintenance || holder_ == HolderKind::SensitivityFactor ||
               holder_ == HolderKind::ResolutionSend;
    }

    // Takes the unit for `kind`; false (nothing changes) while another
    // holder has it. Taking it again for the holder that has it is true.
    bool Take(HolderKind kind, EndRoutine end);
    // The step ended by itself (`why` StepDone) or was cut (any other):
    // its end routine runs once, then the undos it left, latest first, and
    // the unit is free. Nothing happens when `kind` does not hold it.
    void End(HolderKind kind, UnitEvent why);
    // An event reaches the holder first: whatever holds the unit ends with
    // `why` as its reason. True when a step was ended.
    bool Interrupt(UnitEvent why);

    // The holder changed the unit; `undo` puts it back.
    void Note(UnitChange c, Undo undo);
    // The step put it back itself, or its table hands it on as it is.
    void Forget(UnitChange c);
    bool Changed(UnitChange c) const;
    std::vector<UnitChange> Changes() const;

    // Undos that could not be sent when their step ended (commands were
    // suspended): sent now, latest first; those still refused stay.
    void RetryUndos();
    bool UndosWaiting() const { return !waiting_.empty(); }
    // The window closes: what still waits is tried one last time, then
    // dropped.
    void FlushUndosAtClose();
    // The link's return has put the unit back to what the window shows:
    // what still waits from before the loss is moot, and sent later it
    // would undo what a new step has switched on since.
    void DropWaitingUndos() { waiting_.clear(); }

    // Every take and end, for the log of the sensor window and the tests:
    // "Degas took", "Degas ended: Refused".
    std::function<void(const std::string& line)> Trace;

private:
    struct Noted {
        UnitChange change;
        Undo undo;
    };
    void runUndos(std::vector<Noted> undos);
    std::optional<HolderKind> holder_;
    EndRoutine end_;
    bool ending_ = false;
    std::vector<Noted> noted_;
    std::vector<Noted> waiting_;
};

UnitHolder& Holder(CVarnixMVXDoc& d);

}  // namespace sensorwindow
