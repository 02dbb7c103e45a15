#include "sensorwindow/auto_sequence.h"

#include "app/varnix_app.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/unit_holder.h"
#include "sensorwindow/window_commands.h"
#include "view/chamber_line.h"
#include "view/view_state.h"

namespace sensorwindow {

AutoState& Automation(CVarnixMVXDoc& d) { return d.Extension<AutoState>(); }

bool AutoRecipeAllowed(CVarnixMVXApp& app, CVarnixMVXDoc& doc, int k, int mode) {
    const int n = doc.SensorNumber;
    if (n < 1 || n > 32)
        return false;
    if ((app.TavikFlag && doc.RemoteModeFlag) || doc.LoadedFromFileFlag || k < 0)
        return false;
    const bool measuring = doc.MeasuringFlag.load() != 0;
    // The number is checked against the table before the record is read.
    if (k < kRecipeSlots) {
        const auto& r = app.Recipe(k);
        const bool fits = int(r.sensorType) == app.Sensor[n].Type && int(r.mode) == mode;
        if (fits && !measuring && (app.TavikFlag || Sequence(doc).AutoHold == 0))
            return true;
    }
    return doc.MeasurementMode == mode && measuring;
}

bool EndUnfinishedAutomaticDegas(CVarnixMVXDoc& doc) {
    AutoState& a = Automation(doc);
    if (a.DegasState != 3 || Sequence(doc).DegasCompleted)
        return false;
    a.DegasState = 4;
    doc.DegasRequestFlag = 0;
    return true;
}

AutoSequence::AutoSequence(CVarnixMVXApp& app, CVarnixMVXDoc& doc, WindowHost& window, AutoSequenceHost& host,
                           AutoStartChecks* checks)
    : app_(app), doc_(doc), window_(window), host_(host), checks_(checks) {}

int AutoSequence::sensor() const { return doc_.SensorNumber; }

void AutoSequence::OnSequenceTimer() {
    const int n = sensor();
    if (!app_.AutoMesFlag || n < 1 || n > 32)
        return;
    const SensorLinkState& st = app_.Link[n];
    const AutoState& a = Automation(doc_);
    const bool measuring = st.Measuring.load() != 0;
    const bool suspended = doc_.CommandsSuspendedFlag.load() != 0;
    const bool trouble = Sequence(doc_).SensorTrouble != 0;
    // A held sequence stays off until the operator chooses Local.
    const bool held = Sequence(doc_).AutoHold != 0;
    // Ending leaves the timer off: whoever clears the condition arms it again.
    if (a.DegasState != 0) {
        if (measuring || suspended || trouble)
            return;
    } else if (measuring || !doc_.RemoteModeFlag || suspended || trouble || held) {
        return;
    }
    // The sensor's maintenance window (an adjustment may run) or the
    // Sensitivity Factor exchange has the unit in its own command mode, or
    // the resolution table is being sent: the automatic start, the plant's
    // calibration and degas wait until the unit is let go.
    if (WindowState(doc_).UnitMaintOpen || Holder(doc_).HeldByServiceWindow()) {
        window_.SetTimer(kAutoSequence, 1000);
        return;
    }
    if (st.GaugeBusy.load()) {
        window_.SetTimer(kAutoSequence, 200);
        return;
    }
    if (a.SwitchBusy) {
        window_.SetTimer(kAutoSequence, 1000);
        return;
    }
    step();
}

void AutoSequence::step() {
    const int n = sensor();
    AutoState& a = Automation(doc_);
    if (!app_.PlcFlag && !app_.AutoStartFlag) {
        if (app_.AnaOut2Flag && app_.AnalogOut2Ready && n == 1 && doc_.MeasurementMode == kTrend) {
            const int started = checks_ ? checks_->CheckAutoStartBySwitch() : 0;
            if (window_.Gone())
                return;
            if (started == 0)
                window_.SetTimer(kAutoSequence, 1000);
        } else {
            app_.Link[n].ExpectedReplyLength = 17;
            host_.RequestGaugeReading(n);
            window_.SetTimer(kAutoSequence, 1000);
        }
        return;
    }
    if (checks_) {
        const int started = checks_->CheckAutoStartByPressure(0.0f);
        if (window_.Gone())
            return;
        if (started == 1) {
            window_.SetTimer(kAutoStopWatch, 1000);
            return;
        }
    }
    window_.SetTimer(kAutoSequence, 1000);
    window_.KillTimer(kAutoStopWatch);

    // The plant's step between its runs begins only on a free unit: a run
    // that has not given the unit back yet ends first, and the step waits
    // for the next tick.
    const bool switching = a.CalibrationState == 2 || (a.CalibrationState == 4 && !doc_.MeasuringFlag.load()) ||
                           a.DegasState == 2 || (a.DegasState == 4 && !doc_.MeasuringFlag.load());
    if (switching && !Holder(doc_).Free())
        return;
    // The states move before the commands run: the recipe and mode commands
    // may dispatch, and a nested tick must not switch a second time.
    if (a.CalibrationState == 2) {
        a.CalibrationState = 3;
        if (AutoRecipeAllowed(app_, doc_, app_.Sensor[n].RecipeNo[kCalibration], kCalibration) &&
            takePlantStep(PlantPhase::CalibrationSwitch)) {
            const bool taken = host_.RunPreviousRecipe(kCalibration);
            if (window_.Gone() || plantStepCut())
                return;
            // A Calibration recipe the unit refused is a refused calibration
            // for the plant; the refusal's box tells the operator.
            if (!taken) {
                endPlantStep();
                host_.WriteCalibStatus(n, 3);
                window_.SetAlarmBit(n, kPlcCalibFailed, true);
                a.PlcCalibrationStatus = 3;
                HoldAutomaticOperation(doc_, window_);
                return;
            }
            host_.OnRemoteMode();
            if (window_.Gone() || plantStepCut())
                return;
            // The Calibration run the plant's start begins takes the unit
            // itself.
            endPlantStep();
        } else {
            host_.WriteCalibStatus(n, 3);
            window_.SetAlarmBit(n, kPlcCalibFailed, true);
            a.PlcCalibrationStatus = 3;
            host_.ShowMainMessage(kNoCalibrationRecipe);
            if (window_.Gone())
                return;
        }
    }
    if (a.CalibrationState == 4 && !doc_.MeasuringFlag.load() && takePlantStep(PlantPhase::CalibrationBack)) {
        a.CalibrationState = 0;
        // The Calibration recipe moved an FC sensor to the SEM: it goes back
        // to the Faraday cup it measured on before.
        auto& st = doc_.Extension<sensorconnect::ConnectDocState>();
        const bool switched = st.CollectorSwitched != 0;
        st.CollectorSwitched = 0;
        if (switched) {
            window_.SendCommand("SF", "コレクター選択");
            doc_.CollectorSelect = 1;
        } else {
            window_.SendCommand("SS", "コレクター選択");
            doc_.CollectorSelect = 0;
        }
        if (window_.Gone() || plantStepCut())
            return;
        if (a.ModeBeforeCalibration == kTrend || a.ModeBeforeCalibration == kScan) {
            const bool taken = host_.RunPreviousRecipe(a.ModeBeforeCalibration);
            if (window_.Gone() || plantStepCut())
                return;
            if (!taken) {
                endPlantStep();
                HoldAutomaticOperation(doc_, window_);
                return;
            }
        }
        host_.OnRemoteMode();
        if (window_.Gone() || plantStepCut())
            return;
        endPlantStep();
    }
    if (a.DegasState == 2) {
        if (AutoRecipeAllowed(app_, doc_, app_.Sensor[n].RecipeNo[kDegas], kDegas) &&
            takePlantStep(PlantPhase::DegasSwitch)) {
            a.DegasState = 3;
            // The Degas recipe itself sends nothing to the unit.
            const bool taken = host_.RunPreviousRecipe(kDegas);
            if (window_.Gone() || plantStepCut())
                return;
            if (!taken) {
                endPlantStep();
                HoldAutomaticOperation(doc_, window_);
                return;
            }
            host_.OnRemoteMode();
            if (window_.Gone() || plantStepCut())
                return;
            // The degas run takes the unit over for its own step.
            endPlantStep();
            host_.ToggleDegas();
            if (window_.Gone())
                return;
            // The unit refused the degas (its degas mode or switching off
            // what was on): the plant hears it as a refused degas, and the
            // sequence holds, as after any failure of the unit, instead of
            // asking again at every step while the plant's word stands.
            if (view::Extra(doc_).DegasStartTime == 0 && EndUnfinishedAutomaticDegas(doc_)) {
                host_.WriteDegasComplete(n, 0);
                window_.SetAlarmBit(n, kPlcDegasFailed, true);
                HoldAutomaticOperation(doc_, window_);
            }
        } else {
            // Refused: answered as a finished degas is, so that the request
            // no longer holds the automatic start back. A word still at 1
            // asks again and is refused again.
            a.DegasState = 0;
            doc_.DegasRequestFlag = 0;
            host_.WriteDegasComplete(n, 0);
            window_.SetAlarmBit(n, kPlcDegasFailed, true);
        }
    }
    if (a.DegasState == 3 && Sequence(doc_).DegasCompleted)
        a.DegasState = 4;
    if (a.DegasState == 4 && !doc_.MeasuringFlag.load() && takePlantStep(PlantPhase::DegasBack)) {
        a.DegasState = 0;
        doc_.DegasRequestFlag = 0;
        const int before = a.ModeBeforeDegas;
        const bool known = before == kTrend || before == kScan;
        // A way back whose recipe the unit refused ends there: the unit does
        // not measure on a recipe it did not take, and the sequence holds
        // until Local, as after any failure of the unit.
        bool taken = true;
        if (a.ReturnToLocalAfterDegas) {
            host_.OnLocalMode();
            if (window_.Gone() || plantStepCut())
                return;
            if (known)
                taken = host_.RunPreviousRecipe(before);
        } else {
            if (known)
                taken = host_.RunPreviousRecipe(before);
            if (window_.Gone() || plantStepCut())
                return;
            if (taken)
                host_.OnRemoteMode();
        }
        if (window_.Gone() || plantStepCut())
            return;
        endPlantStep();
        if (!taken)
            HoldAutomaticOperation(doc_, window_);
        host_.CloseChildMessage();
    }
}

bool AutoSequence::takePlantStep(PlantPhase phase) {
    if (!Holder(doc_).Take(HolderKind::PlantStep, [this](UnitEvent why) { onPlantStepCut(why); }))
        return false;
    phase_ = phase;
    return true;
}

bool AutoSequence::plantStepCut() const { return !Holder(doc_).Holds(HolderKind::PlantStep); }

void AutoSequence::endPlantStep() { Holder(doc_).End(HolderKind::PlantStep, UnitEvent::StepDone); }

void AutoSequence::onPlantStepCut(UnitEvent why) {
    const PlantPhase phase = phase_;
    phase_ = PlantPhase::None;
    if (why == UnitEvent::StepDone)
        return;
    const int n = sensor();
    AutoState& a = Automation(doc_);
    // Leaving the window puts the plant's words to rest by itself, with no
    // failure to report.
    const bool leaving = why == UnitEvent::Close || why == UnitEvent::Exit || why == UnitEvent::Termination;
    switch (phase) {
    case PlantPhase::DegasSwitch:
        // No degas ran: the request is answered as a refused one, so that
        // it no longer holds the plant's start back.
        a.DegasState = 0;
        doc_.DegasRequestFlag = 0;
        host_.WriteDegasComplete(n, 0);
        if (!leaving)
            window_.SetAlarmBit(n, kPlcDegasFailed, true);
        break;
    case PlantPhase::CalibrationSwitch:
        host_.WriteCalibStatus(n, leaving ? 0 : 3);
        if (!leaving)
            window_.SetAlarmBit(n, kPlcCalibFailed, true);
        break;
    case PlantPhase::CalibrationBack:
    case PlantPhase::DegasBack:
    case PlantPhase::None:
        break;
    }
    if (leaving)
        return;
    host_.CloseChildMessage();
    HoldAutomaticOperation(doc_, window_);
}

void AutoSequence::ResumeAfterStop() {
    if (app_.TavikFlag && doc_.MeasurementMode != kTrend) {
        const bool taken = host_.RunPreviousRecipe(kTrend);
        if (window_.Gone())
            return;
        if (!taken) {
            HoldAutomaticOperation(doc_, window_);
            return;
        }
    }
    window_.SetTimer(kAutoSequence, 200);
}

void AutoSequence::OnStopWatchTimer() {
    if (!app_.AutoMesFlag || !doc_.RemoteModeFlag)
        return;
    // A held sequence stays stopped until Local, and a unit that lost its
    // link is not asked again: the watch would otherwise see the start
    // condition and switch the unit on by itself. Ending leaves the timer
    // off; the next automatic start arms it again.
    if (Sequence(doc_).AutoHold || doc_.CommandsSuspendedFlag.load())
        return;
    if (checks_) {
        checks_->CheckAutoStartByPressure(0.0f);
        if (window_.Gone())
            return;
    }
    window_.SetTimer(kAutoStopWatch, 1000);
}

bool AutoSequence::AfterDegasTick() {
    AutoState& a = Automation(doc_);
    if (a.DegasState == 0 || !Sequence(doc_).DegasCompleted)
        return false;
    view::Extra(doc_).DegasStartTime = 0;
    window_.KillTimer(kDegasStep);
    window_.SetTimer(kAutoSequence, 1000);
    doc_.DegasRequestFlag = 0;
    return true;
}

void AutoSequence::DegasStopCheck() {
    AutoState& a = Automation(doc_);
    if (a.DegasState == 0 || doc_.DegasStopRequestFlag)
        return;
    // Only a degas that runs can be stopped: the view's button would start
    // one instead. A trouble stop or a lost link ended the run already.
    if (view::Extra(doc_).DegasStartTime == 0 || doc_.CommandsSuspendedFlag.load())
        return;
    // The answer is the one the chamber line shows. Reading it also takes
    // the plant's degas word, whose 2 asks for the stop by itself.
    view::SetMeasurementAllowed(doc_, host_.IsMeasurementAllowed(sensor()));
    if (!view::MeasurementAllowed(doc_))
        doc_.DegasStopRequestFlag = 1;
    if (!doc_.DegasStopRequestFlag)
        return;
    host_.ToggleDegas();
    if (window_.Gone())
        return;
    host_.CloseChildMessage();
    // A stop the unit refused ended the run at once: nothing is being
    // stopped any more.
    if (view::Extra(doc_).DegasStartTime != 0)
        host_.ShowChildMessage(kDegasStopping);
}

}  // namespace sensorwindow
