/*
 * Runs the inspection steps as timer-driven state machines, with h_ doing the outside work and s_
 * holding the shared state. Begin holds the unit and puts an activity in state 10; a Tick then
 * runs one state of its table, which arms a state with a delay or calls End. A measurement is a
 * handshake: Started marks it, RunEnded reports its end and Ended consumes that, while Record
 * stores readings that arrive in the measuring states. A waiting state arms itself again. After
 * End the activity is in state 0 and must not be armed again by the same tick.
 */
#include "inspection/inspection_steps.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "document/doc_naming.h"
#include "inspection/inspection_settings.h"
#include "sensorlink/transport/frame_checks.h"

namespace inspection {

namespace {

constexpr int kWaitMs = 100, kSwitchMs = 3000, kSecondMs = 1000, kSettleMs = 2000;

}  // namespace

// ------------------------------------------------------------ helpers

std::optional<std::string> CoDigits(double c) {
    // Zero, negative, infinite and NaN factors have no digits. This also catches CoCoefficient's
    // result for a zero pressure, which is infinite.
    if (!std::isfinite(c) || c <= 0.0)
        return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%e", c);
    // d.dddddde<sign><digits>: the exponent as printed decides, so that a
    // c just below a power of ten that prints rounded up keeps its digits.
    const char* e = std::strchr(text, 'e');
    if (!e || text[1] != '.')
        return std::nullopt;
    // 9.9999999 prints as 1.000000e+01 and so gets code 6, matching its printed digits; an
    // exponent taken from the number itself would give 5.
    const long exponent = std::strtol(e + 1, nullptr, 10);
    char code;
    switch (exponent) {
    case -1: code = '4'; break;
    case 0: code = '5'; break;
    case 1: code = '6'; break;
    default: return std::nullopt;
    }
    // The digits are cut, not rounded: 1.2399 prints as 1.239900e+00 and becomes "1235", that is
    // 1.23 with code 5 for exponent 0. Printed exponents outside -1..1 were refused above.
    return std::string{text[0], text[2], text[3], code};
}

// For kind 1 a pressure of 0.001 gives 5.0, which CoDigits turns into "5005". Zero or negative
// pressure is not checked here; CoDigits refuses what comes of it.
double CoCoefficient(float pressure, int sensorKind) {
    return (sensorKind == 1 ? 0.005 : 0.0005) / double(pressure);
}

// Returns the largest number among the fields of one reply, starting at column s. The row's
// position in the list of reads decides how many fields the reply holds, so row must be the index
// into ParameterReads. The result is never below 0, since best starts there and only grows, and an
// unlisted maxMass gives 0.
int ParseParameterMaximum(const std::string& reply, int s, int row, int maxMass) {
    int best = 0;
    auto field = [&](int col) {
        // A short reply is no error: fields past its end are skipped, and one cut by the end is
        // read as far as it goes.
        if (col < 0 || std::size_t(col) >= reply.size())
            return;
        // One byte more than the five copied, all zero, so that atoi finds a terminator. A field
        // without a leading number counts as 0.
        char buf[6] = {};
        reply.copy(buf, 5, std::size_t(col));
        const int v = std::atoi(buf);
        if (v > best)
            best = v;
    };
    // Fields 7 apart, 8 after every 5th and 18 after every 10th.
    auto walk = [&](int n) {
        // From s = 84 the fields start at 84, 91, 98, 105, 112, then 120 to 148, then 166. walk
        // moves s itself, so afterwards s stands at the next field after the n read.
        for (int i = 1; i <= n; ++i) {
            field(s);
            s += i % 10 == 5 ? 8 : i % 10 == 0 ? 18 : 7;
        }
    };
    const bool even = row % 2 == 0;
    // Fields are spread over consecutive rows: 54 on the even row for 50, 100 + 4 over two rows
    // for 100, 100 + 105 over two rows for 200, and 3 x 100 + 6 over four rows for 300.
    switch (maxMass) {
    case 50:
        if (even)
            walk(54);
        break;
    case 100:
        if (even)
            walk(100);
        else
            for (int i = 0; i < 4; ++i)
                field(s + 7 * i);
        break;
    case 200:
        walk(100);
        // s already stands behind the hundred fields walked, so these five continue the same row.
        if (!even)
            for (int i = 0; i < 5; ++i)
                field(s + 7 * i);
        break;
    case 300:
        if (row % 4 != 3) {
            walk(100);
        } else {
            for (int i = 1; i <= 6; ++i) {
                field(s);
                s += i == 5 ? 8 : 7;
            }
        }
        break;
    default:
        break;
    }
    return best;
}

// Builds the page commands in the order ParameterLines numbers its rows, since the table is
// matched by index alone. Type 7 gives DP501..DP578 and DP601..DP678, the others DP21..DP98,
// leaving out numbers ending in 9 or 0. That makes 8 decades of 8, so 64 commands a series and 128
// for type 7. The second number is the column where the first field starts.
std::vector<ParameterRead> ParameterReads(int sensorType) {
    std::vector<ParameterRead> out;
    char cmd[16];
    if (sensorType == 7) {
        for (int p = 5; p <= 6; ++p)
            for (int m = 1; m <= 78; ++m) {
                if (m % 10 == 0 || m % 10 == 9)
                    continue;
                std::snprintf(cmd, sizeof cmd, "DP%d%02d", p, m);
                out.push_back({cmd, p == 5 ? (m < 40 ? 84 : 89) : (m < 40 ? 85 : 90)});
            }
    } else {
        for (int n = 21; n <= 98; ++n) {
            if (n % 10 == 0 || n % 10 == 9)
                continue;
            std::snprintf(cmd, sizeof cmd, "DP%d", n);
            out.push_back({cmd, n < 40 ? 84 : n < 60 ? 89 : n < 80 ? 85 : 90});
        }
    }
    return out;
}

// Turns the table into one line a row, rebuilding the command numbers instead of taking them from
// ParameterReads. A change to the numbering there has to be repeated here. A row is OK from 0 to
// 200; the -1 of an unread row gives NG.
std::vector<std::string> ParameterLines(int sensorType, const std::array<int, 128>& table) {
    const int count = sensorType == 7 ? 128 : 64;
    long number = sensorType == 7 ? 501 : 21;
    std::vector<std::string> lines;
    char line[64];
    for (int i = 0; i < count; ++i) {
        const int v = table[std::size_t(i)];
        std::snprintf(line, sizeof line, "DP%ld = %5ld : %s", number, long(v), v >= 0 && v <= 200 ? "OK" : "NG");
        lines.push_back(line);
        // Skips the numbers ending in 9 and 0: 528 is followed by 531. After 578 this yields 581,
        // which the next check turns into 601, the start of the second series.
        number += number % 10 == 8 ? 3 : 1;
        if (number == 581)
            number = 601;
    }
    return lines;
}


// ------------------------------------------------------------ the engine

void InspectionSteps::arm(InspectActivity a, int next, int ms) {
    state(a) = next;
    h_.SetTimer(sensorwindow::kInspectTimerIds[std::size_t(a)], ms);
}

namespace {

// The activities that are steps (the full initialisation and the two
// windows count as busy but have no step).
bool isStep(InspectActivity a) {
    return a != InspectActivity::InitAll && a != InspectActivity::ResolutionWindow && a != InspectActivity::RfPanel &&
           a != InspectActivity::Count;
}

}  // namespace

// Gives the first step whose state is not 0, or -1. RunEnded and the switch-on callback use it to
// tell whether a step is still there to be told.
int InspectionSteps::Running() const {
    for (int i = 0; i < sensorwindow::kInspectActivityCount; ++i)
        if (isStep(InspectActivity(i)) && s_.State[std::size_t(i)] != 0)
            return i;
    return -1;
}

// Nothing starts when the unit cannot be held. The filament's state is noted before the step
// touches it, because End needs it to decide whether to put the filament back. SubStep is left
// alone: sens, inspect and base count on from the value it has, so it must be 0 for them to begin
// with the first sub-step.
void InspectionSteps::Begin(InspectActivity a) {
    if (!h_.HoldUnit(a))
        return;
    filamentBefore_ = h_.FilamentOn();
    switchedOn_ = false;
    interrupted_ = false;
    arm(a, 10, kWaitMs);
}

// The one way out of a step, whatever the reason. The measurement and the filament are dealt with
// while the unit is still held, and the unit is released last. The handshake and interrupted_ are
// cleared after the measurement is toggled off, so that a report RunEnded makes of that stop does
// not carry over into the next step.
void InspectionSteps::End(InspectActivity a, StepEnd why) {
    const std::size_t i = std::size_t(a);
    switchOnPending_ = false;
    if (const int timer = sensorwindow::kInspectTimerIds[i])
        h_.KillTimer(timer);
    // A measurement the step started and that still runs ends with it.
    if (s_.MeasurementEndHandshake == 1 && h_.Measuring())
        h_.ToggleMeasurement();
    // A step cut short puts back the filament it switched on, unless the
    // operator had it on before the step. A step that ran to its end leaves
    // the sensor as its own table leaves it, so does the countdown's stop,
    // and a unit the plant took is the plant's.
    if (switchedOn_ && !filamentBefore_ && (why == StepEnd::Interrupted || why == StepEnd::Refused))
        h_.RestFilament();
    switchedOn_ = false;
    s_.MeasurementEndHandshake = 0;
    s_.StopRequested[i] = 0;
    h_.CloseCountdown();
    h_.CloseBaseResult();
    if (a == InspectActivity::Gc1Gc2 || a == InspectActivity::Gc1)
        h_.CloseMaintenance();
    state(a) = 0;
    interrupted_ = false;
    h_.ReleaseUnit(why);
}

// Takes the news of a run's end but does not act on it: the step reacts in its next tick. A normal
// end counts only while the handshake is 1, so a run no step started leaves it untouched. Any
// other end marks the running step as interrupted, and Tick then ends it.
void InspectionSteps::RunEnded(bool normal) {
    if (normal) {
        if (s_.MeasurementEndHandshake == 1)
            s_.MeasurementEndHandshake = 2;
        return;
    }
    if (Running() >= 0)
        interrupted_ = true;
}

// Called again on later ticks of the same state. The first call asks for the filament, the
// following ones just watch until the callback has moved the step on. If the filament is already
// on, the step goes straight to next after ms and switchedOn_ keeps its value, so End does not
// switch off a filament the step found on.
void InspectionSteps::switchOn(InspectActivity a, int next, int ms) {
    if (switchOnPending_) {
        // The step's watch while its switch-on settles: a switch-on cut
        // without an end of its own (switched off meanwhile) ends the step.
        if (h_.SwitchingOn()) {
            arm(a, state(a), kWaitMs);
            return;
        }
        switchOnPending_ = false;
        End(a, StepEnd::Interrupted);
        return;
    }
    if (h_.FilamentOn()) {
        arm(a, next, ms);
        return;
    }
    // Both flags are set before the request, because its callback may run before SwitchFilamentOn
    // returns.
    switchedOn_ = true;
    switchOnPending_ = true;
    // The step stays in its state while the switch-on settles; its end
    // moves the step on. An end of the step meanwhile leaves nothing for it.
    const int at = state(a);
    // The weak pointer guards against a callback that outlives this object. The activity and the
    // state it was asked in are compared as well, so an answer that comes after the step has ended
    // or moved on arms nothing.
    h_.SwitchFilamentOn([this, life = std::weak_ptr<int>(life_), a, at, next, ms](bool on) {
        if (life.expired())
            return;
        switchOnPending_ = false;
        if (Running() != static_cast<int>(a) || state(a) != at)
            return;
        // A filament that did not light measures nothing: the step ends
        // with the refusal's one box, nothing of it started or written.
        if (!on) {
            End(a, StepEnd::Refused);
            return;
        }
        arm(a, next, ms);
    });
    // Still pending means the callback has not run yet, so the watch is armed. If it has run, it
    // has already armed the next state or ended the step, and arming here would undo that.
    if (switchOnPending_)
        arm(a, at, kWaitMs);
}

// A condition or recipe the unit refused ends the step as a refused "R1"
// does: the refusal's one box, nothing measured on it, nothing written.
bool InspectionSteps::sendConditions(InspectActivity a) {
    if (h_.SendConditions())
        return true;
    End(a, StepEnd::Refused);
    return false;
}

void InspectionSteps::applyRecipe(InspectActivity a, int slot, int next) {
    if (!h_.ApplyRecipe(slot)) {
        End(a, StepEnd::Refused);
        return;
    }
    arm(a, next, kWaitMs);
}

// Returns false when it has already ended the step; the caller must then return without arming, or
// the ended step would come alive again. Once the filament is off, switchedOn_ is cleared, since
// nothing is left for End to put back.
bool InspectionSteps::switchOff(InspectActivity a) {
    if (!h_.FilamentOn())
        return true;
    if (!h_.SwitchFilamentOff()) {
        End(a, StepEnd::Refused);
        return false;
    }
    switchedOn_ = false;
    return true;
}

// Polls every 100 ms until MesReady, then waits ms more before next. There is no time limit: the
// wait lasts as long as the filament stays on, and its loss ends the step as interrupted.
void InspectionSteps::whenMesReady(InspectActivity a, int next, int ms) {
    if (h_.MesReady())
        arm(a, next, ms);
    else if (!h_.FilamentOn())
        End(a, StepEnd::Interrupted);
    else
        arm(a, state(a), kWaitMs);
}

// The handshake is 0 with no run of the step, 1 while its run is under way and 2 once the run has
// ended normally.
void InspectionSteps::Started() { s_.MeasurementEndHandshake = 1; }

// True once for a run: the 2 is reset to 0 on reading, so the caller has to move on to another
// state or end the step in that same tick.
bool InspectionSteps::Ended() {
    if (s_.MeasurementEndHandshake != 2)
        return false;
    s_.MeasurementEndHandshake = 0;
    return true;
}

// Resets countdown_ first, so that a stop left from an earlier wait does not end this one. The
// window is given this member itself and changes it, which is how countdownTick learns of the
// buttons.
void InspectionSteps::startCountdown(InspectActivity a, int wait, int next) {
    countdown_ = {};
    countdown_.wait = wait;
    countdown_.remaining = wait;
    h_.OpenCountdown(countdown_);
    arm(a, next, kWaitMs);
}

// Counts one second a tick. With a wait of 3 the count goes 2, 1, 0 at 0.1, 1.1 and 2.1 s, and
// next runs a second later. A wait of 0 closes the window at the first tick.
void InspectionSteps::countdownTick(InspectActivity a, int next) {
    --countdown_.remaining;
    h_.RefreshCountdown();
    // Checked before the count runs out, so a stop pressed in the last second still ends the whole
    // step instead of letting it go on.
    if (countdown_.stop == 1) {
        h_.CloseCountdown();
        End(a, StepEnd::Stopped);
        return;
    }
    if (countdown_.remaining < 1) {
        h_.CloseCountdown();
        arm(a, next, kSecondMs);
        return;
    }
    arm(a, state(a), kSecondMs);
}

// Ends an analog run after the given time; in other modes the run ends by itself. StopRequested
// lets the toggle happen once a run, as a second one could start a new measurement. This just asks
// for the stop: the step still waits for Ended. With 0 seconds the run is stopped as soon as it is
// seen measuring.
bool InspectionSteps::analogStopByTime(InspectActivity a, int seconds) {
    if (!h_.AnalogMode() || s_.StopRequested[std::size_t(a)])
        return false;
    if (h_.Now() - s_.AnalogStart >= seconds && h_.Measuring()) {
        s_.StopRequested[std::size_t(a)] = 1;
        h_.ToggleMeasurement();
        return true;
    }
    return false;
}

// The single gate for results: nothing is written unless AccessChecked holds, and an empty list is
// dropped.
void InspectionSteps::write(const std::vector<DbItem>& items) {
    if (h_.AccessChecked() && !items.empty())
        h_.WriteResults(items);
}

void InspectionSteps::Tick(int id) {
    const int a = sensorwindow::InspectActivityOfTimer(id);
    if (a < 0)
        return;
    const auto act = InspectActivity(a);
    // A tick that arrives after its activity has ended finds state 0 and is ignored.
    if (state(act) == 0)
        return;
    // An interrupted run, or the plant owning the unit, ends the step here:
    // no result comes from a run the step did not finish.
    // A run the step started that neither measures nor is starting any
    // more, without an end it heard of (a start given up), ends it too.
    const bool runGone = s_.MeasurementEndHandshake == 1 && !h_.Measuring() && !h_.StartPending();
    if (isStep(act) && (interrupted_ || runGone || h_.PlantOwnsUnit())) {
        // If the plant owns the unit, that reason wins over an interruption, so that End leaves
        // the filament alone.
        End(act, h_.PlantOwnsUnit() ? StepEnd::Remote : StepEnd::Interrupted);
        return;
    }
    switch (act) {
    case InspectActivity::Gc1Gc2:
    case InspectActivity::Gc1: gc(act); break;
    case InspectActivity::Degas: degas(); break;
    case InspectActivity::LeakTest:
    case InspectActivity::Local: simpleMeasure(act); break;
    case InspectActivity::TpCalib: tpCalib(); break;
    case InspectActivity::Sens: sens(); break;
    case InspectActivity::Linearity: linearity(); break;
    case InspectActivity::Inspect: inspect(); break;
    case InspectActivity::Base: base(); break;
    case InspectActivity::Zb: zb(); break;
    case InspectActivity::Parameter: parameter(); break;
    case InspectActivity::Mass:
    case InspectActivity::Reso: massReso(act); break;
    default: break;   // the two windows' timers do nothing
    }
}

// Runs the FC offset and, for Gc1Gc2, the SEM offset after it. The results read 0 while running, 1
// when done, and anything else as failed. Both activities need the maintenance window open
// throughout; End closes it on every way out.
void InspectionSteps::gc(InspectActivity a) {
    const bool both = a == InspectActivity::Gc1Gc2;
    // The maintenance window's close sends "CM2" (after stopping an
    // adjustment still running) when the step ends.
    switch (state(a)) {
    case 10:
        if (!h_.OpenMaintenance()) {
            End(a, StepEnd::Interrupted);
            return;
        }
        h_.StartFcOffset();
        arm(a, 20, kWaitMs);
        break;
    case 20: {
        const int r = h_.FcOffsetResult();
        if (r == 0) {
            arm(a, 20, kWaitMs);
        } else if (r == 1) {
            arm(a, 30, kWaitMs);
        } else {
            // Stopped, refused or failed (a lost link): the step ends there.
            End(a, StepEnd::Interrupted);
        }
        break;
    }
    case 30:
        if (!both) {
            End(a, StepEnd::Done);
            return;
        }
        h_.StartSemOffset();
        arm(a, 40, kWaitMs);
        break;
    case 40: {
        const int r = h_.SemOffsetResult();
        if (r == 0)
            arm(a, 40, kWaitMs);
        else
            End(a, r == 1 ? StepEnd::Done : StepEnd::Interrupted);
        break;
    }
    default:
        End(a, StepEnd::Done);
    }
}

// State 20 does nothing but wait for the run's end. A start that never becomes a measurement is
// caught in Tick by the handshake that Started sets.
void InspectionSteps::degas() {
    const auto a = InspectActivity::Degas;
    if (state(a) == 10) {
        h_.ClickDegasButton();
        Started();
        arm(a, 20, kWaitMs);
    } else if (Ended()) {
        End(a, StepEnd::Done);
    } else {
        arm(a, 20, kWaitMs);
    }
}

// Shared by LeakTest and Local, which differ in their recording: Local clears its values before
// the run and writes them after it, LeakTest writes nothing. No recipe is applied here. State 20
// leaves 2 s between readiness and the start.
void InspectionSteps::simpleMeasure(InspectActivity a) {
    const bool local = a == InspectActivity::Local;
    switch (state(a)) {
    case 10:
        switchOn(a, 20, kWaitMs);
        break;
    case 20: whenMesReady(a, 30, kSettleMs); break;
    case 30:
        if (local)
            s_.LocalValues.fill(sensorwindow::NotRecorded());
        h_.ToggleMeasurement();
        Started();
        arm(a, 40, kWaitMs);
        break;
    case 40:
        arm(a, Ended() ? 50 : 40, kWaitMs);
        break;
    case 50:
        if (local) {
            write(LocalItems(s_.LocalValues));
            arm(a, 60, kWaitMs);
        } else {
            End(a, StepEnd::Done);
        }
        break;
    default:
        End(a, StepEnd::Done);
    }
}

// Measures the total pressure twice. The first run uses factor 1.00, its reading gives the new
// factor, and the second run measures with that factor in place. The filament is switched off
// before each factor is sent.
void InspectionSteps::tpCalib() {
    const auto a = InspectActivity::TpCalib;
    const auto& set = settings("TP_CALIB");
    switch (state(a)) {
    case 10:
        if (switchOff(a))
            arm(a, 20, kSettleMs);
        break;
    case 20:
        // A refused command ends the step: nothing is measured on a factor
        // the unit did not take.
        if (!h_.SendCommand("CO1005", "CO")) {
            h_.TellAfterTick("CO NG", "Sensor" + std::to_string(h_.SensorNumber()));
            End(a, StepEnd::Refused);
            return;
        }
        arm(a, 30, kSwitchMs);
        break;
    case 30:
        switchOn(a, 40, kSwitchMs);
        break;
    case 40: whenMesReady(a, 50, kWaitMs); break;
    case 50: applyRecipe(a, set.Int("RecipeNum1", -1), 60); break;
    case 60:
        // Cleared before the run, so that a run in which Record gets no total does not pass on an
        // older reading.
        s_.TpCalibValue = sensorwindow::NotRecorded();
        h_.ToggleMeasurement();
        Started();
        arm(a, 70, kWaitMs);
        break;
    case 70: arm(a, Ended() ? 80 : 70, kWaitMs); break;
    case 80:
        // Kept apart because the second run overwrites TpCalibValue.
        s_.TpCalibFirst = s_.TpCalibValue;
        if (switchOff(a))
            arm(a, 90, kSettleMs);
        break;
    case 90: {
        const int kind = h_.SensorKind();
        std::optional<std::string> digits;
        if (std::isfinite(s_.TpCalibFirst))
            digits = CoDigits(CoCoefficient(float(s_.TpCalibFirst), kind));
        // Written only once the unit took the factor: the second run
        // measures with it as the corrected value.
        if (!digits || !h_.SendCommand("CO" + *digits, "CO")) {
            h_.TellAfterTick("CO NG", "Sensor" + std::to_string(h_.SensorNumber()));
            // Without digits there was nothing to send, because the reading was missing or its
            // factor out of range, and the step counts as interrupted. With digits, it was the
            // unit that refused.
            End(a, digits ? StepEnd::Refused : StepEnd::Interrupted);
            return;
        }
        write(TpCalibFirstItems(kind, s_.TpCalibFirst, std::atoi(digits->c_str())));
        arm(a, 100, kWaitMs);
        break;
    }
    case 100:
        switchOn(a, 110, kWaitMs);
        break;
    case 110: startCountdown(a, set.Int("WaitTime1"), 120); break;
    case 120: countdownTick(a, 130); break;
    case 130: applyRecipe(a, set.Int("RecipeNum2", -1), 140); break;
    case 140:
        s_.TpCalibValue = sensorwindow::NotRecorded();
        h_.ToggleMeasurement();
        Started();
        arm(a, 150, kWaitMs);
        break;
    case 150:
        if (Ended()) {
            write(TpCalibSecondItems(s_.TpCalibValue));
            arm(a, 160, kWaitMs);
        } else {
            arm(a, 150, kWaitMs);
        }
        break;
    default: End(a, StepEnd::Done);
    }
}

// Loops from state 10 to state 100 once for each sub-step of the kind. State 10 raises SubStep and
// ends the step past the last one; a kind without sub-steps ends at once.
void InspectionSteps::sens() {
    const auto a = InspectActivity::Sens;
    const auto& set = settings("SENS");
    const int kind = h_.SensorKind();
    // Made from SubStep as it stands on entry. State 10 raises it afterwards and does not use k,
    // so the later states see the new number.
    const std::string k = std::to_string(s_.SubStep);
    switch (state(a)) {
    case 10:
        if (++s_.SubStep > SensSubSteps(kind)) {
            End(a, StepEnd::Done);
            return;
        }
        arm(a, 20, kWaitMs);
        break;
    case 20:
        if (switchOff(a))
            arm(a, 30, kWaitMs);
        break;
    case 30:
        // A disabled sub-step goes back to state 10 without a countdown, but its filament has
        // already been switched off in state 20.
        if (set.Int("Enable" + k, 1) != 1) {
            arm(a, 10, kWaitMs);
            return;
        }
        h_.SetSensConditions(kind, s_.SubStep);
        arm(a, 40, kWaitMs);
        break;
    case 40:
        // The step stays in this state while its switch-on settles: the
        // conditions went with its first tick.
        if (switchOnPending_ || sendConditions(a))
            switchOn(a, 50, kSwitchMs);
        break;
    case 50: whenMesReady(a, 60, kWaitMs); break;
    case 60: applyRecipe(a, set.Int("RecipeNum" + k, -1), 70); break;
    case 70:
        s_.SensValue = sensorwindow::NotRecorded();
        h_.ToggleMeasurement();
        Started();
        arm(a, 80, kWaitMs);
        break;
    case 80: arm(a, Ended() ? 90 : 80, kWaitMs); break;
    case 90:
        write(SensItems(kind, s_.SubStep, s_.SensValue, h_.SemValue()));
        startCountdown(a, set.Int("WaitTime" + k), 100);
        break;
    case 100: countdownTick(a, 10); break;
    default: End(a, StepEnd::Done);
    }
}

// One run with the recipe of the LINEARITY section. The step itself writes no result, and it ends
// as done only after the filament has gone off.
void InspectionSteps::linearity() {
    const auto a = InspectActivity::Linearity;
    switch (state(a)) {
    case 10:
        switchOn(a, 20, kSwitchMs);
        break;
    case 20: whenMesReady(a, 30, kWaitMs); break;
    case 30: applyRecipe(a, settings("LINEARITY").Int("RecipeNum", -1), 40); break;
    case 40: h_.ToggleMeasurement(); Started(); arm(a, 50, kWaitMs); break;
    case 50: arm(a, Ended() ? 60 : 50, kWaitMs); break;
    case 60:
        if (switchOff(a))
            End(a, StepEnd::Done);
        break;
    default: End(a, StepEnd::Done);
    }
}

// Up to five runs, each followed by its countdown. The filament is not switched off between them,
// so from the second run on switchOn finds it lit and just waits its 3 s.
void InspectionSteps::inspect() {
    const auto a = InspectActivity::Inspect;
    const auto& set = settings("INSPECT");
    const std::string k = std::to_string(s_.SubStep);
    switch (state(a)) {
    case 10: nextSubStep(a, 5, 11); break;
    case 11:
        arm(a, set.Int("Enable" + std::to_string(s_.SubStep), 1) != 1 ? 10 : 20, kWaitMs);
        break;
    case 20:
        switchOn(a, 30, kSwitchMs);
        break;
    case 30: whenMesReady(a, 40, kWaitMs); break;
    case 40: applyRecipe(a, set.Int("RecipeNum" + k, -1), 60); break;
    case 60:
        h_.ToggleMeasurement();
        Started();
        // Start of the time analogStopByTime measures. The stop flag is cleared with it, or the
        // flag left by the previous sub-step would keep this run from being stopped.
        s_.AnalogStart = h_.Now();
        s_.StopRequested[std::size_t(a)] = 0;
        arm(a, 70, kWaitMs);
        break;
    case 70:
        analogStopByTime(a, set.Int("AnalogMeasTime", 10));
        arm(a, Ended() ? 80 : 70, kWaitMs);
        break;
    case 80: startCountdown(a, set.Int("WaitTime" + k), 90); break;
    case 90: countdownTick(a, 10); break;
    default: End(a, StepEnd::Done);
    }
}

// Raises SubStep and arms next, or ends the step when last is already reached: with last = 5,
// sub-steps 1 to 5 run and the sixth call ends it.
void InspectionSteps::nextSubStep(InspectActivity a, int last, int next) {
    if (s_.SubStep >= last) {
        End(a, StepEnd::Done);
        return;
    }
    ++s_.SubStep;
    arm(a, next, kWaitMs);
}

// States 40 to 80, shared by base and massReso, whose tables must send all these numbers here and
// use none of them otherwise. It returns true once, when the run has ended, and has then armed
// nothing: the caller must arm or end. On false it has armed the next tick or ended the step, and
// the caller must leave the state alone.
bool InspectionSteps::measureWithConditions(InspectActivity a, int recipe, int measTime) {
    switch (state(a)) {
    case 40:
        if (sendConditions(a))
            arm(a, 41, kWaitMs);
        break;
    case 41:
        // Without RF the unit measures nothing: a refusal ends the step.
        if (!h_.SendCommand("R1", "R1")) {
            End(a, StepEnd::Refused);
            return false;
        }
        arm(a, 42, kWaitMs);
        break;
    case 42:
        // A state of its own, so that the repeated ticks of the switch-on send neither the
        // conditions nor "R1" again.
        switchOn(a, 50, kSwitchMs);
        break;
    case 50: whenMesReady(a, 60, kWaitMs); break;
    case 60: applyRecipe(a, recipe, 70); break;
    case 70:
        h_.ToggleMeasurement();
        Started();
        s_.AnalogStart = h_.Now();
        s_.StopRequested[std::size_t(a)] = 0;
        arm(a, 80, kWaitMs);
        break;
    case 80:
        analogStopByTime(a, measTime);
        if (Ended())
            return true;
        arm(a, 80, kWaitMs);
        break;
    default: break;
    }
    return false;
}

// For each of two sub-steps, measures with conditions, finds the peak of the analog sweep, shows
// it and waits for the operator's confirmation before writing it. The filament is switched off
// before the conditions of a sub-step are set.
void InspectionSteps::base() {
    const auto a = InspectActivity::Base;
    const auto& set = settings("BASE");
    const std::string k = std::to_string(s_.SubStep);
    switch (state(a)) {
    case 10: nextSubStep(a, 2, 20); break;
    case 20:
        if (switchOff(a))
            arm(a, 25, kWaitMs);
        break;
    case 25: h_.SetBaseConditions(s_.SubStep, false); arm(a, 30, kWaitMs); break;
    case 30:
        if (set.Int("Enable" + k, 1) != 1) {
            arm(a, 10, kWaitMs);
            return;
        }
        h_.SetBaseConditions(s_.SubStep, true);
        arm(a, 40, kWaitMs);
        break;
    case 40:
    case 41:
    case 42:
    case 50:
    case 60:
    case 70:
    case 80:
        if (measureWithConditions(a, set.Int("RecipeNum" + k, -1), set.Int("MeasTime" + k)))
            arm(a, 85, kWaitMs);
        break;
    case 85: {
        const std::vector<float> sweep = h_.AnalogSweep();
        const auto [first, last] = h_.BaseRange();
        // FLT_MIN is the smallest normal positive float, not the most negative one, so zero and
        // negative samples do not count as a peak. If none is above it, index stays -1, which
        // means no data.
        float best = FLT_MIN;
        int index = -1;
        // The range takes in first but not last and is cut to the samples present. The comparison
        // is strict, so the first of equal peaks wins: 0, 2e-9, 5e-9, 5e-9 gives index 2.
        for (int i = std::max(first, 0); i < last && i < int(sweep.size()); ++i)
            if (sweep[std::size_t(i)] > best) {
                best = sweep[std::size_t(i)];
                index = i;
            }
        s_.BaseIndex = index;
        s_.BaseMaximum = index >= 0 ? best : 0.0f;
        char text[96];
        if (index >= 0)
            std::snprintf(text, sizeof text, "最大値\nDAC=%d Ii=%e", index, double(best));
        else
            std::snprintf(text, sizeof text, "最大値\nデータなし");
        h_.ShowBaseResult(text);
        arm(a, 86, kWaitMs);
        break;
    }
    // Polls until the operator confirms, without a time limit. An interruption still ends the step
    // from Tick, and End closes the box.
    case 86:
        if (!h_.BaseResultConfirmed()) {
            arm(a, 86, kWaitMs);
            return;
        }
        h_.CloseBaseResult();
        // A sweep without a peak writes no record, but the countdown and the next sub-step follow
        // all the same.
        if (s_.BaseIndex >= 0)
            write(BaseItems(s_.SubStep, s_.BaseMaximum));
        startCountdown(a, set.Int("WaitTime" + k), 100);
        break;
    case 100: countdownTick(a, 10); break;
    default: End(a, StepEnd::Done);
    }
}

namespace {

// One to three decimal digits: "000" passes, while "", "12a" and "1000" do not.
bool zbField(const std::string& t) {
    if (t.empty() || t.size() > 3)
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

// Switches the filament off, then does the whole exchange in one tick: "CM0", the ZB1 command and
// the closing "CM2".
void InspectionSteps::zb() {
    const auto a = InspectActivity::Zb;
    if (state(a) == 10) {
        if (switchOff(a))
            arm(a, 20, kWaitMs);
        return;
    }
    const auto& set = settings("ZB");
    const bool commandMode = h_.SendCommand("CM0", "CM0");
    if (commandMode)
        h_.NoteCommandModeZero(true);
    const std::string mz = set.Text("m/z"), vs = set.Text("VS");
    std::string reply;
    // Only digits reach the sensor, and only its acknowledgement is "OK".
    const bool ok = commandMode && zbField(mz) && zbField(vs) && h_.ReadMultiLine("ZB1," + mz + "," + vs, reply) &&
                    sensorlink::IsAcknowledged(reply);
    h_.TellAfterTick(ok ? "OK" : "NG", "Sensor" + std::to_string(h_.SensorNumber()));
    // How the step ends depends on "CM2" alone. An NG answer to ZB1 shows in the box, yet the step
    // still ends as done.
    End(a, leaveCommandModeZero() ? StepEnd::Done : StepEnd::Refused);
}

// The step's closing "CM2". A unit that refuses it is still in command mode
// 0: the step then ends as refused, and its end asks for the command mode
// once more (quietly: the refusal has had its box).
bool InspectionSteps::leaveCommandModeZero() {
    if (!h_.SendCommand("CM2", "CM2")) {
        h_.NoteCommandModeZero(true, true);
        return false;
    }
    h_.NoteCommandModeZero(false);
    return true;
}

// Reads all parameter pages in state 20, shows the verdict list, and writes the log in state 30.
// The table and the log are filled row by row in the order of ParameterReads.
void InspectionSteps::parameter() {
    const auto a = InspectActivity::Parameter;
    switch (state(a)) {
    case 10:
        // Each log holds its own run.
        s_.ParameterLog.clear();
        if (switchOff(a))
            arm(a, 20, kWaitMs);
        break;
    case 20: {
        // A unit that stays out of command mode 0 reads no page: the step
        // ends with the refusal's box, nothing listed, no log.
        if (!h_.SendCommand("CM0", "CM0")) {
            End(a, StepEnd::Refused);
            return;
        }
        h_.NoteCommandModeZero(true);
        std::string reply;
        // These replies are not looked at: the same string is used for each, then cleared, and
        // none of them goes into the log.
        for (const char* c : {"DP1", "DP2", "DP3"})
            h_.ReadMultiLine(c, reply);
        const int type = h_.SensorType();
        const int maxMass = h_.MaxMass();
        s_.ParameterResultTable.fill(0);
        const std::vector<ParameterRead> reads = ParameterReads(type);
        // 128 is the size of the result table. Sensors of other types fill just the first 64 rows,
        // which are also the ones ParameterLines lists for them.
        for (std::size_t row = 0; row < reads.size() && row < 128; ++row) {
            reply.clear();
            if (!h_.ReadMultiLine(reads[row].command, reply)) {
                // This row and every row not read show NG.
                for (std::size_t r = row; r < 128; ++r)
                    s_.ParameterResultTable[r] = -1;
                // What came of the failed page is logged too, so the log ends at the row where
                // reading stopped.
                s_.ParameterLog += reads[row].command + "\n\n" + reply;
                break;
            }
            s_.ParameterLog += reads[row].command + "\n\n" + reply;
            s_.ParameterResultTable[row] = ParseParameterMaximum(reply, reads[row].startColumn, int(row), maxMass);
        }
        h_.ShowParameterResult(ParameterLines(type, s_.ParameterResultTable));
        // The pages read are logged even when the unit refuses to leave
        // command mode 0; the step then ends as refused.
        parameterBack_ = leaveCommandModeZero();
        arm(a, 30, kWaitMs);
        break;
    }
    case 30: {
        char stamp[32] = {};
        const std::time_t now = std::time_t(h_.Now());
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%y%m%d_%H%M%S", &tm);
        // The name is made of "S" and the sensor number, the local time to the second, and the
        // section's text, so later runs of one sensor get a name of their own.
        const std::string name = "S" + std::to_string(h_.SensorNumber()) + "_" + stamp +
                                 doc::InspectionNameText(settings("PARAMETER").Text("Text")) + ".log";
        h_.WriteParameterLog(name, s_.ParameterLog);
        End(a, parameterBack_ ? StepEnd::Done : StepEnd::Refused);
        break;
    }
    default: End(a, StepEnd::Done);
    }
}

// Mass and Reso run the same table and differ in the section their recipe and time come from.
// States 40 to 80 belong to measureWithConditions. The run is not written as a result here, and
// the filament stays on when the step is done.
void InspectionSteps::massReso(InspectActivity a) {
    const auto& set = settings(a == InspectActivity::Mass ? "MASS" : "RESO");
    switch (state(a)) {
    case 10:
        if (switchOff(a))
            arm(a, 30, kWaitMs);
        break;
    case 30:
        if (!h_.SetMassConditions(h_.SensorKind())) {
            End(a, StepEnd::Interrupted);
            return;
        }
        arm(a, 40, kWaitMs);
        break;
    case 40:
    case 41:
    case 42:
    case 50:
    case 60:
    case 70:
    case 80:
        if (measureWithConditions(a, set.Int("RecipeNum", -1), set.Int("MeasTime")))
            End(a, StepEnd::Done);
        break;
    default: End(a, StepEnd::Done);
    }
}

// ------------------------------------------------------------ recording

void InspectionSteps::Record(const TrendRecordValues& v) {
    const int tp = s_.Of(InspectActivity::TpCalib);
    if ((tp == 70 || tp == 150) && v.totalRead)
        s_.TpCalibValue = v.rawTotal;
    if (s_.Of(InspectActivity::Sens) == 80)
        for (const auto& [mass, value] : v.channels)
            if (mass == 28)
                s_.SensValue = value;
    if (s_.Of(InspectActivity::Local) == 40) {
        // The position in this list is the index into LocalValues. A mass that does not arrive
        // keeps the NotRecorded value set before the run.
        static const int masses[5] = {4, 18, 28, 32, 44};
        for (const auto& [mass, value] : v.channels)
            for (int i = 0; i < 5; ++i)
                if (mass == masses[i])
                    s_.LocalValues[std::size_t(i)] = value;
    }
}

}  // namespace inspection
