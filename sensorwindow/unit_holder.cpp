/*
 * Lets one kind of step at a time hold a sensor's unit and puts back what that step changed.
 * Take() stores the holder and its end routine, Note() and Forget() keep the list of open changes
 * while the step runs, and End(), directly or through Interrupt(), calls the routine and then the
 * undos. An undo that returns false moves to a second list, which outlives the step and is tried
 * again by RetryUndos().
 */
#include "sensorwindow/unit_holder.h"

#include <algorithm>
#include <utility>

namespace sensorwindow {

const char* HolderName(HolderKind k) {
    switch (k) {
    case HolderKind::Run: return "Run";
    case HolderKind::SettlingStart: return "Settling start";
    case HolderKind::Degas: return "Degas";
    case HolderKind::CalibrationRun: return "Calibration run";
    case HolderKind::MassCalibration: return "Mass calibration";
    case HolderKind::PlantStep: return "Plant step";
    case HolderKind::InspectionStep: return "Inspection step";
    case HolderKind::Maintenance: return "Maintenance";
    case HolderKind::RfPanel: return "RF panel";
    case HolderKind::SensitivityFactor: return "Sensitivity factor";
    case HolderKind::ResolutionSend: return "Resolution send";
    }
    return "?";
}

const char* UnitEventName(UnitEvent e) {
    switch (e) {
    case UnitEvent::Command: return "Command";
    case UnitEvent::LocalRemote: return "Local/Remote";
    case UnitEvent::ModeDialog: return "Mode dialog";
    case UnitEvent::QuestionAnswered: return "Question answered";
    case UnitEvent::Close: return "Close";
    case UnitEvent::Exit: return "Exit";
    case UnitEvent::Termination: return "Termination";
    case UnitEvent::PlantRequest: return "Plant request";
    case UnitEvent::PlantWithdrawal: return "Plant withdrawal";
    case UnitEvent::PlantStop: return "Plant stop";
    case UnitEvent::Refused: return "Refused";
    case UnitEvent::Silence: return "Silence";
    case UnitEvent::LinkLost: return "Link lost";
    case UnitEvent::LinkReturn: return "Link return";
    case UnitEvent::StepDone: return "Done";
    }
    return "?";
}

const char* UnitChangeName(UnitChange c) {
    switch (c) {
    case UnitChange::Filament: return "filament";
    case UnitChange::Rf: return "RF";
    case UnitChange::Sem: return "SEM";
    case UnitChange::DegasMode: return "degas mode";
    case UnitChange::CommandMode: return "command mode";
    case UnitChange::Collector: return "collector";
    case UnitChange::Recipe: return "recipe";
    }
    return "?";
}

bool UnitHolder::Take(HolderKind kind, EndRoutine end) {
    // The same kind may take again: its notes stay, so earlier changes are still undone, and only
    // the end routine is replaced. The list is emptied on a fresh take alone.
    if (holder_ && *holder_ != kind)
        return false;
    if (ending_)
        return false;   // the unit is being put back: nothing begins inside that
    if (!holder_) {
        holder_ = kind;
        noted_.clear();
        if (Trace)
            Trace(std::string(HolderName(kind)) + " took");
    }
    end_ = std::move(end);
    return true;
}

void UnitHolder::End(HolderKind kind, UnitEvent why) {
    if (holder_ != kind || ending_)
        return;
    // Set before anything runs, with holder_ still in place: a nested End() or Interrupt() from
    // the routine or an undo returns at once, and Take() refuses even the same kind until the last
    // undo is through.
    ending_ = true;
    EndRoutine end = std::move(end_);
    end_ = nullptr;
    if (Trace)
        Trace(std::string(HolderName(kind)) + " ended: " + UnitEventName(why));
    if (end)
        end(why);
    // Collected only after the routine has run, so a change it put back and forgot is not undone
    // twice.
    std::vector<Noted> undos = std::move(noted_);
    noted_.clear();
    runUndos(std::move(undos));
    holder_.reset();
    ending_ = false;
}

bool UnitHolder::Interrupt(UnitEvent why) {
    if (!holder_ || ending_)
        return false;
    End(*holder_, why);
    return true;
}

void UnitHolder::Note(UnitChange c, Undo undo) {
    // Keeps one entry per change, and the renewed one goes to the back. Noting Filament, Rf,
    // Filament leaves Rf, Filament; the end then undoes the filament first, with the newer undo.
    Forget(c);
    noted_.push_back({c, std::move(undo)});
}

void UnitHolder::Forget(UnitChange c) {
    std::erase_if(noted_, [c](const Noted& n) { return n.change == c; });
}

bool UnitHolder::Changed(UnitChange c) const {
    return std::any_of(noted_.begin(), noted_.end(), [c](const Noted& n) { return n.change == c; });
}

std::vector<UnitChange> UnitHolder::Changes() const {
    std::vector<UnitChange> out;
    for (const auto& n : noted_)
        out.push_back(n.change);
    return out;
}

void UnitHolder::runUndos(std::vector<Noted> undos) {
    // Latest first; one that cannot be sent now waits with the older ones
    // behind it, in the same order.
    for (auto it = undos.rbegin(); it != undos.rend(); ++it) {
        // An empty undo counts as done and never waits.
        if (!it->undo || it->undo())
            continue;
        if (Trace)
            Trace(std::string("undo waits: ") + UnitChangeName(it->change));
        // Inserting at the front restores the noted order: if Filament, Rf and Sem are all
        // refused, they arrive as Sem, Rf, Filament and wait as Filament, Rf, Sem, so the retry
        // again starts with Sem.
        waiting_.insert(waiting_.begin(), std::move(*it));
    }
}

void UnitHolder::RetryUndos() {
    if (waiting_.empty())
        return;
    // Emptied first, because runUndos() puts each refused undo back into waiting_ while it walks
    // the list.
    std::vector<Noted> undos = std::move(waiting_);
    waiting_.clear();
    runUndos(std::move(undos));
}

void UnitHolder::FlushUndosAtClose() {
    RetryUndos();
    waiting_.clear();
}

UnitHolder& Holder(CVarnixMVXDoc& d) { return d.Extension<UnitHolder>(); }

}  // namespace sensorwindow
