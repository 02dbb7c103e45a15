// A degas run of a sensor window: its tick (the power steps, the filament
// lit after 30 s, the power off 30 s before its end) and its one end, the
// unit taken out of degas and the window, the plant and the waiting steps
// told.
#include <cstdint>
#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/ui/ui_types.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/unit_holder.h"
#include "view/view_state.h"

namespace sensorwindow {

using plat::cformat;

void WindowSequencer::OnDegasTick() {
    view::ViewDocState& x = view::Extra(doc_);
    SequenceState& s = Sequence(doc_);
    const int n = Sensor();
    // The run's way out waits on the unit between its steps: nothing else is
    // sent to the unit until it has run.
    if (degasWayOutBusy_) {
        host_.DrawDegasStatus();
        return;
    }
    // A unit whose link failed is sent nothing: the failure ended its run.
    if (x.DegasStartTime != 0 && !doc_.CommandsSuspendedFlag.load()) {
        // The plant sees a Remote degas in progress at every tick.
        if (plcRemote())
            host_.WriteDegasComplete(n, 1);
        const std::int64_t elapsed = host_.Now() - x.DegasStartTime;
        const std::int64_t total = x.DegasEndTime;
        const recipes::RecipeRecord& r = doc_.AppliedRecipe;
        if (elapsed >= total) {
            if (!EndDegas(DegasEnd::EndTime))
                return;
        } else if (elapsed >= total - 30) {
            if (x.DegasPowerOn) {
                if (!doc_.DegasRequestFlag)
                    host_.SetDegasButton("Stop", false);
                startDegasWayOut(WayOut::PowerOffBeforeEnd);
                if (host_.Gone())
                    return;
            }
        } else if (elapsed > 30) {
            if (!doc_.DegasFilamentOnFlag) {
                const bool lit = host_.SetFilament(true);
                if (host_.Gone())
                    return;
                if (!lit) {
                    // Without its filament the run cannot degas: it ends
                    // as refused instead of asking again every second.
                    if (!EndDegas(DegasEnd::Refused))
                        return;
                    host_.DrawDegasStatus();
                    return;
                }
                host_.Beep();
                doc_.DegasFilamentOnFlag = 1;
                host_.SetLamp(Lamp::Filament, 1);
            }
            x.DegasStep = NextDegasStep(r.degasMode, elapsed - 30, r.degasMaxPower, x.DegasStep, s.DegasStepInterval);
            host_.StartDegasCommand(n, x.DegasStep);
        }
    }
    host_.DrawDegasStatus();
}

plat::seq::Task<bool> WindowSequencer::degasUnitBack(plat::seq::Context& c, bool modeChange, bool powerOffRefused) {
    view::ViewDocState& x = view::Extra(doc_);
    const int n = Sensor();
    const bool plantDegas = (app_.PlcFlag && doc_.DegasRequestFlag) || Automation(doc_).DegasState == 3;
    app_.Link[n].Measuring = 0;
    x.DegasStep = 0;
    bool ok = true;
    if (doc_.DegasFilamentOnFlag) {
        if (!powerOffRefused && co_await host_.AwaitQuery(c, "DG000", 20) == 20) {
            host_.SetAlarmBit(n, kPlcCommError, false);
        } else {
            host_.SetAlarmBit(n, kPlcCommError, true);
            const std::string text =
                cformat("Sensor%d\nThe communication error occurred by %s", n, "Degas power off");
            // A degas the plant asked for reports to the plant: no one may
            // be there to click a box away.
            if (plantDegas)
                host_.SetAlarmBit(n, kPlcDegasFailed, true);
            else
                host_.MessageBoxAfterTick(text, "Communication error",
                                          plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
            if (app_.QLogFlag)
                host_.AppendCommLog("<CommError> " + text + "\n\n");
        }
        if (host_.Gone())
            co_return false;
        // The unit's own time between its power off and its filament off;
        // the other sensors go on meanwhile.
        co_await c.after(750);
        if (host_.Gone() || doc_.CommandsSuspendedFlag.load())
            co_return false;
        if (co_await host_.AwaitSwitch(c, 'F', false)) {
            host_.SetLamp(Lamp::Filament, 0);
            doc_.DegasFilamentOnFlag = 0;
        } else {
            ok = false;
        }
        if (host_.Gone())
            co_return false;
        if (modeChange) {
            co_await c.after(2000);
            if (host_.Gone())
                co_return false;
        }
    }
    x.DegasPowerOn = 0;
    // A link lost meanwhile leaves the unit as it is: the link's return takes
    // it out of degas.
    if (!doc_.CommandsSuspendedFlag.load() &&
        co_await host_.AwaitCommand(c, "DM0", modeChange ? "Degas mode off" : "returns to the normal mode")) {
        doc_.DegasModeFlag = 0;
    } else {
        // Still in degas mode: the unit is taken out of it when the window
        // leaves its Degas recipe.
        ok = false;
    }
    if (host_.Gone())
        co_return false;
    if (modeChange)
        co_await c.after(3000);
    co_return ok;
}

void WindowSequencer::OnDegasRefused() {
    view::ViewDocState& x = view::Extra(doc_);
    const int n = Sensor();
    // A refusal that comes back after the run ended has nothing to end.
    if (x.DegasStartTime == 0 || !x.DegasPowerOn || doc_.CommandsSuspendedFlag.load())
        return;
    const bool plantDegas = (app_.PlcFlag && doc_.DegasRequestFlag) || Automation(doc_).DegasState == 3;
    const std::string text = cformat("Sensor%d\nThe communication error occurred by %s", n, "Degas power on");
    if (app_.QLogFlag)
        host_.AppendCommLog("<CommError> " + text + "\n\n");
    // The unit is taken out of degas before anyone is told. A degas the
    // plant asked for was reported to the plant by its end: no one may be
    // there to click a box away.
    EndDegas(DegasEnd::Refused, [this, plantDegas, text] {
        if (!plantDegas)
            host_.MessageBoxAfterTick(text, "Communication error",
                                      plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
    });
}

void WindowSequencer::StopDegasPower() {
    if (degasWayOutBusy_ || view::Extra(doc_).DegasStartTime == 0)
        return;
    startDegasWayOut(WayOut::OperatorStop);
}

plat::seq::Task<> WindowSequencer::degasOperatorStop(plat::seq::Context& c) {
    view::ViewDocState& x = view::Extra(doc_);
    const int n = Sensor();
    if (co_await host_.AwaitQuery(c, "DG000", 20) == 20) {
        host_.SetAlarmBit(n, kPlcCommError, false);
        co_await c.after(10);
        if (host_.Gone())
            co_return;
        if (co_await host_.AwaitSwitch(c, 'F', false)) {
            host_.SetLamp(Lamp::Filament, 0);
            doc_.DegasFilamentOnFlag = 0;
        }
        if (host_.Gone())
            co_return;
        // The run ends 30 s from now; its tick then sends "DM0" and ends it.
        x.DegasEndTime = (host_.Now() - x.DegasStartTime) + 30;
    } else if (x.DegasStartTime != 0 && !doc_.CommandsSuspendedFlag.load() && !degasEndAsked_) {
        // The unit keeps its degas power: the run ends now through the degas
        // end (filament off, normal mode, the plant told), and its report
        // comes after that, never while the filament burns.
        degasEndAsked_ = DegasEndAsked{DegasEnd::Refused, true};
    }
}

void WindowSequencer::OnDegasStarted() {
    // Every way a run ends goes through EndDegas, which gives the unit back
    // once the unit is out of degas: the holder has no end of its own to run.
    Holder(doc_).Take(HolderKind::Degas, nullptr);
    // A new run takes the unit as the last one left it: its own end switches
    // the power and filament off.
    doc_.Extension<sensorconnect::ConnectDocState>().DegasPowerLeftOn = 0;
}

namespace {
UnitEvent unitEventOf(DegasEnd why) {
    switch (why) {
    case DegasEnd::Refused: return UnitEvent::Refused;
    case DegasEnd::LinkLost: return UnitEvent::LinkLost;
    case DegasEnd::ModeChange: return UnitEvent::LocalRemote;
    case DegasEnd::EndTime:
    case DegasEnd::SensorError: break;
    }
    return UnitEvent::StepDone;
}
}  // namespace

bool WindowSequencer::EndDegas(DegasEnd why, std::function<void()> then) {
    return beginDegasEnd(why, false, std::move(then));
}

bool WindowSequencer::beginDegasEnd(DegasEnd why, bool powerOffRefused, std::function<void()> then) {
    if (then)
        afterDegasEnd_.push_back(std::move(then));
    if (degasWayOutBusy_) {
        // One end for the run: an end asked for while the power goes off
        // follows that; one asked for while the end runs is that end, and
        // whoever asked goes on after it.
        if (!degasEnding_ && !degasEndAsked_)
            degasEndAsked_ = DegasEndAsked{why, powerOffRefused};
        return !host_.Gone();
    }
    degasEndAsked_ = DegasEndAsked{why, powerOffRefused};
    startDegasWayOut(WayOut::EndAsked);
    return !host_.Gone();
}

void WindowSequencer::AfterDegasEnd(std::function<void()> then) {
    if (!then)
        return;
    if (degasWayOutBusy_)
        afterDegasEnd_.push_back(std::move(then));
    else
        then();
}

void WindowSequencer::startDegasWayOut(WayOut way) {
    degasWayOutBusy_ = true;
    degasEnd_.start(degasWayOut(degasEnd_.context(), way));
}

void WindowSequencer::cancelDegasWayOut() {
    degasEnd_.cancel();
    degasWayOutBusy_ = false;
    degasEnding_ = false;
    degasEndAsked_.reset();
    afterDegasEnd_.clear();
}

plat::seq::Task<> WindowSequencer::degasWayOut(plat::seq::Context c, WayOut way) {
    if (way == WayOut::OperatorStop) {
        co_await degasOperatorStop(c);
        if (host_.Gone())
            co_return;
    } else if (way == WayOut::PowerOffBeforeEnd) {
        const bool back = co_await degasUnitBack(c, false, false);
        if (host_.Gone())
            co_return;
        // A refusal ends the run now: the unit is not where the run's end
        // would leave it.
        if (!back && !degasEndAsked_)
            degasEndAsked_ = DegasEndAsked{DegasEnd::Refused, false};
    }
    if (degasEndAsked_) {
        const DegasEndAsked asked = *degasEndAsked_;
        degasEndAsked_.reset();
        degasEnding_ = true;
        co_await endDegas(c, asked.why, asked.powerOffRefused);
        if (host_.Gone())
            co_return;
    }
    degasEnding_ = false;
    degasWayOutBusy_ = false;
    // Whoever waited for the end goes on now, in the order they asked.
    while (!afterDegasEnd_.empty() && !host_.Gone()) {
        std::function<void()> next = std::move(afterDegasEnd_.front());
        afterDegasEnd_.erase(afterDegasEnd_.begin());
        next();
    }
}

plat::seq::Task<> WindowSequencer::endDegas(plat::seq::Context& c, DegasEnd why, bool powerOffRefused) {
    view::ViewDocState& x = view::Extra(doc_);
    SequenceState& s = Sequence(doc_);
    const int n = Sensor();
    const bool running = x.DegasStartTime != 0 || x.DegasPowerOn;
    bool unitAnswers =
        why != DegasEnd::LinkLost && why != DegasEnd::SensorError && !doc_.CommandsSuspendedFlag.load();
    // The unit is taken out of degas unless it is out already, or refused
    // that just now (it is then taken out when the window leaves its Degas
    // recipe).
    const bool inDegas = x.DegasPowerOn || powerOffRefused ||
                         (why != DegasEnd::Refused && (doc_.DegasFilamentOnFlag || doc_.DegasModeFlag));
    if (running && unitAnswers && inDegas) {
        const bool back = co_await degasUnitBack(c, why == DegasEnd::ModeChange, powerOffRefused);
        if (host_.Gone())
            co_return;
        if (doc_.CommandsSuspendedFlag.load()) {
            // The link was lost while the unit was taken out of degas: it is
            // left as it was, and the run ends as for a lost link.
            why = DegasEnd::LinkLost;
            unitAnswers = false;
        } else if (!back && why == DegasEnd::EndTime) {
            why = DegasEnd::Refused;
        }
    }
    const recipes::RecipeRecord& r = doc_.AppliedRecipe;
    const std::int64_t recipeTime = std::int64_t(r.degasHours) * 3600 + std::int64_t(r.degasMinutes) * 60;
    const bool shortened = x.DegasEndTime != recipeTime;
    x.DegasStartTime = 0;
    x.DegasPowerOn = 0;
    x.DegasStep = 0;
    x.DegasEndTime = recipeTime;
    doc_.MeasuringFlag = 0;
    app_.Link[n].Measuring = 0;
    if (!unitAnswers) {
        // A lost link leaves the unit as it was: its degas power and
        // filament are switched off before anything else is sent to it.
        if (why == DegasEnd::LinkLost && doc_.DegasFilamentOnFlag)
            doc_.Extension<sensorconnect::ConnectDocState>().DegasPowerLeftOn = 1;
        doc_.DegasFilamentOnFlag = 0;
    }
    host_.SetDegasButton("Start", true);
    Holder(doc_).End(HolderKind::Degas, unitEventOf(why));
    if (!running)
        co_return;
    // Steps waiting on the degas (an inspection's DEGAS step) hear its end;
    // they act on their own next tick.
    NoteRunEnded(why == DegasEnd::LinkLost ? RunEnd::CommError : RunEnd::DegasEnded);
    switch (why) {
    case DegasEnd::EndTime:
        // The unit is switched on again as before the degas; its settle
        // waits are the degas end's own, before the plant hears it is done.
        if (s.FilState)
            co_await switchOn(c, false);
        if (host_.Gone())
            co_return;
        if (plcRemote()) {
            host_.WriteDegasComplete(n, 0);
            s.DegasCompleted = 1;
        } else {
            host_.MessageBoxAfterTick(shortened ? "Degassing was interrupted by user. " : "Degassing ended normally.",
                                      "Degas Mode",
                                      plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION | plat::ui::MB_TASKMODAL);
        }
        break;
    case DegasEnd::ModeChange:
        host_.WriteDegasComplete(n, 0);
        // A plant's degas ended by Local is over: Local takes the window
        // back to the recipe it measured on, and the plant's request no
        // longer holds its next start.
        EndUnfinishedAutomaticDegas(doc_);
        break;
    case DegasEnd::Refused:
    case DegasEnd::LinkLost:
    case DegasEnd::SensorError:
        // A degas of the plant's that died: the plant hears that it failed
        // instead of seeing it in progress for good, and the sequence holds
        // until Local instead of asking again while the plant's word
        // stands. The operator was told by the failing command.
        if (EndUnfinishedAutomaticDegas(doc_)) {
            host_.WriteDegasComplete(n, 0);
            host_.SetAlarmBit(n, kPlcDegasFailed, true);
            if (AutoRemote())
                holdAutomaticOperation();
        }
        break;
    }
}

}  // namespace sensorwindow
